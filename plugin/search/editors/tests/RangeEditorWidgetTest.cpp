/*
 * Checks how the range editor shows a filter's stored ranges and writes edits back, and how it
 * copes with malformed records. The data is a list of attribute name, type and range records; the
 * editor gives an item widget to a record that is a list, and the item turns stored values into
 * shown ones (square roots for the object diagonal, UTC dates for seconds). An edit travels back
 * from item to editor to filter, adds one undo step and reloads the items, which collapses them.
 * The items are reused between filters, so a test must expand an item again after a commit. The
 * last part checks the clamping of date bounds and that unfinished typing is never written by a
 * reload or a destruction.
 */
#include "EditorTestHost.h"
#include "RangeFilterData.h"

#include <LumerisPlugin/RangeEditorWidget.h>
#include <LumerisPlugin/RangeItemWidget.h>

#include <JsonQtKit/Json2Qt.h>

#include <QApplication>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUndoStack>
#include <QContextMenuEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using kv::client::Filter;
using kv::client::RangeEditorWidget;
using kv::client::RangeFilterData;
using kv::client::RangeItemWidget;

/// 2024-03-05 10:15:30 UTC and 18:20:00 the same day.
const qlonglong cMorning = QDateTime(QDate(2024, 3, 5), QTime(10, 15, 30), Qt::UTC).toSecsSinceEpoch();
const qlonglong cEvening = QDateTime(QDate(2024, 3, 5), QTime(18, 20), Qt::UTC).toSecsSinceEpoch();

// Everything is reckoned in UTC, so the expected values do not depend on the time zone of the
// machine running the tests.
qlonglong Seconds(int year, int month, int day, int hour, int minute, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC).toSecsSinceEpoch();
}

// Builds one stored record, read by position: lower bound, upper bound, two flags that are true
// throughout these tests, and whether the times count. Range(1, 2) gives 1, 2, true, true, false.
QVariantList Range(const QVariant& lower, const QVariant& upper, bool withTime = false) {
  return {lower, upper, true, true, withTime};
}

// The clock given to the editor reads the fixture's `now`, so what the add button proposes for
// dates can be foretold. The editor is declared after the host and so is destroyed before it.
class RangeEditorWidgetTest : public ::testing::Test {
protected:
  void SetUp() override {
    editor = std::make_unique<RangeEditorWidget>(host.environment(), &host.mainWidget);
    editor->setClock([this] { return now; });
    // Edits are committed on a change of focus, and Qt gives the focus only inside the active
    // window.
    QApplication::setActiveWindow(&host.mainWidget);
  }

  Filter* rangeFilter(const QVariant& data, bool inverted = false) {
    return host.add({Filter::RangeFilter}, data, inverted);
  }
  void open(const Filter* filter) { host.open(*editor, filter); }
  RangeItemWidget* item(std::size_t index) const { return editor->getRangeItems().at(index); }
  int shownItems() const {
    int shown = 0;
    // Unneeded items are hidden and kept, so the size of the list is not the number of ranges.
    // isHidden() tells whether the item itself was hidden, whatever the state of its parents.
    for (const RangeItemWidget* each : editor->getRangeItems()) shown += each->isHidden() ? 0 : 1;
    return shown;
  }
  template <class T> T* child(QWidget* parent, const char* name) const {
    return parent->findChild<T*>(QString::fromLatin1(name));
  }
  QString summary(RangeItemWidget* range, const char* part = "resumeLeftPart") const {
    return child<QLabel>(range, part)->text();
  }
  // The records are the third element. Missing or wrongly typed data gives an empty list here and
  // no failure.
  static QVariantList ranges(const Filter* filter) { return filter->getFilterData().toList().value(2).toList(); }
  /// Gives the focus to `field`, lets `change` edit it, then moves the
  /// focus to `next` as the user's click or tab would.
  template <class Change> void edit(QWidget* field, Change change, QWidget* next) {
    // The change must be made while the field has the focus, since it is the focus leaving that
    // commits. With `next` inside the same item nothing is committed yet.
    field->setFocus(Qt::TabFocusReason);
    change();
    next->setFocus(Qt::TabFocusReason);
  }
  /// Opens `range`'s context menu, notes its entries and picks `entry`.
  QStringList pickFromMenu(RangeItemWidget* range, const QString& entry) {
    QStringList entries;
    // Must be queued before the event is sent: the tests count on sendEvent returning only once
    // the menu is closed, so the timer fires inside the menu's own loop. For the same reason
    // `entries` and `entry` may be captured by reference.
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      // With no menu open the returned list stays empty, and the caller's comparison of entries
      // fails.
      if (!menu) return;
      QAction* chosen = nullptr;
      for (QAction* action : menu->actions()) {
        entries << action->text();
        if (action->text() == entry) chosen = action;
        EXPECT_TRUE(action->icon().isNull());
        EXPECT_TRUE(action->shortcut().isEmpty());
      }
      // The menu is closed before the action runs, as the action may reload or hide the item that
      // opened it.
      menu->close();
      if (chosen) chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), range->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(range, &event);
    return entries;
  }
  QWidget* validButton() const { return child<QPushButton>(editor.get(), "validButton"); }

  editortest::EditorTestHost host;
  std::unique_ptr<RangeEditorWidget> editor;
  // In milliseconds, with 999 to spare: a proposed date has to drop them (08:30:45) and not round
  // up to 08:30:46.
  std::int64_t now = Seconds(2025, 6, 1, 8, 30, 45) * 1000 + 999;
};

TEST_F(RangeEditorWidgetTest, ShowsEachKindOfRange) {
  struct Case {
    QVariant data;
    QString label;
    bool helperShown;
    QStringList summaries; // left part, and the right part when two bounds show
  };
  const Case cases[] = {
      {QVariantList{"weight", "real", QVariantList{Range(1.5, 2.25), Range(3, 3)}}, "weight", false,
       {"1.5>2.25", "3"}},
      {QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening)}}, "created", true, {"05/03/2024"}},
      {QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening, true)}}, "created", true,
       {"05/03/2024 10:15>05/03/2024 18:20"}},
      {QVariantList{"obbdiagonalsquared", "unknown", QVariantList{Range(4.0, 9.0)}}, "Object Diagonal", false,
       {"2>3"}},
      // Another user's unknown attribute is a number.
      {QVariantList{"other", "unknown", QVariantList{Range(-1, 7)}}, "other", false, {"-1>7"}},
      // A name that looks like markup reads as it stands.
      {QVariantList{"<b>mass</b> &amp;", "real", QVariantList{Range(1, 2)}}, "<b>mass</b> &amp;", false, {"1>2"}},
  };
  for (const Case& c : cases) {
    open(rangeFilter(c.data));
    EXPECT_EQ(editor->findChild<QLabel*>("attributeLabel")->text(), c.label);
    EXPECT_EQ(editor->findChild<QLabel*>("attributeLabel")->textFormat(), Qt::PlainText) << c.label.toStdString();
    EXPECT_EQ(!editor->findChild<QLabel*>("helperLabel")->isHidden(), c.helperShown) << c.label.toStdString();
    // The first case shows two items and the others one, so from the second case on the spare item
    // must have been hidden.
    ASSERT_EQ(shownItems(), c.summaries.size());
    for (int at = 0; at < c.summaries.size(); ++at) {
      RangeItemWidget* range = item(std::size_t(at));
      // Equal bounds such as 3 and 3 read as a single value, and so do two times on the same day
      // when the times do not count: both are 05/03/2024.
      const QString shown = range->hasTwoBounds()
                                ? summary(range) + ">" + summary(range, "resumeRightPart")
                                : summary(range);
      EXPECT_EQ(shown, c.summaries.at(at)) << c.label.toStdString();
      EXPECT_EQ(child<QLabel>(range, "resumeSeparator")->isHidden(), !range->hasTwoBounds());
    }
  }
  // Two is the most ranges any case has; six filters opened in turn made no further items.
  EXPECT_EQ(editor->getRangeItems().size(), 2u); // items are reused
  EXPECT_EQ(host.undoSteps(), 0);
}

TEST_F(RangeEditorWidgetTest, DiagonalFieldsShowLengthsAndStoreSquares) {
  Filter* filter = rangeFilter(QVariantList{"obbdiagonalsquared", "unknown", QVariantList{Range(4.0, 9.0)}});
  open(filter);
  RangeItemWidget* range = item(0);
  range->on_mainButton_clicked();
  auto* lower = child<QDoubleSpinBox>(range, "lowerBoundNumeric");
  auto* upper = child<QDoubleSpinBox>(range, "upperBoundNumeric");
  // The stored 4 and 9 are squares, so the fields show 2 and 3.
  EXPECT_DOUBLE_EQ(lower->value(), 2.0);
  EXPECT_DOUBLE_EQ(upper->value(), 3.0);
  EXPECT_TRUE(child<QDateTimeEdit>(range, "lowerBoundDate")->isHidden());
  edit(upper, [&] { upper->setValue(5.5); }, validButton());
  // Only the upper bound was typed: 5.5 is stored as 5.5 x 5.5 = 30.25, and the lower one goes
  // back to the very 4 it was read from.
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(4.0, 30.25))});
  EXPECT_EQ(filter->getFilterData().toList().mid(0, 2), (QVariantList{"obbdiagonalsquared", "unknown"}));

  // A length whose square is beyond the reals is stored as the largest
  // one: an infinity would be written to the document as null.
  range = item(0);
  // The commit reloaded the items and collapsed them, so the range has to be expanded again before
  // its field can take the focus.
  range->on_mainButton_clicked();
  upper = child<QDoubleSpinBox>(range, "upperBoundNumeric");
  edit(upper, [&] { upper->setValue(1e200); }, validButton());
  // The square of 1e200 would be 1e400, while a double ends near 1.8e308.
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(4.0, std::numeric_limits<double>::max()))});
}

TEST_F(RangeEditorWidgetTest, DatesAreStoredAsWholeDaysOrExactTimes) {
  Filter* filter = rangeFilter(QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening)}});
  open(filter);
  RangeItemWidget* range = item(0);
  // The bounds lie on one day and the times do not count, so the item shows one date although the
  // two stored seconds differ.
  EXPECT_FALSE(range->hasTwoBounds());
  // Converting proposes the range at once, with the times the fields hold.
  range->toggleIsDateTime();
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(cMorning, cEvening, true))});
  EXPECT_TRUE(item(0)->isDateTime());
  item(0)->on_mainButton_clicked();
  // Fetched from the item as first obtained; this works after the reload because item widgets are
  // reused. The fields are used again further down for the same reason.
  auto* lower = child<QDateTimeEdit>(range, "lowerBoundDate");
  auto* upper = child<QDateTimeEdit>(range, "upperBoundDate");
  const qlonglong later = Seconds(2024, 3, 7, 21, 5);
  edit(upper, [&] { upper->setDateTime(QDateTime::fromSecsSinceEpoch(later, Qt::UTC)); }, validButton());
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(cMorning, later, true))});
  // The range now ends on 7 March, so both bounds are shown.
  EXPECT_TRUE(item(0)->hasTwoBounds());

  // Without time the days are taken whole, whatever the fields' times.
  item(0)->toggleIsDateTime();
  // The lower bound falls back from 10:15:30 to 00:00:00 on 5 March, and the upper one moves on
  // from 21:05 to 23:59:59 on 7 March, so the last day is included entirely.
  EXPECT_EQ(ranges(filter),
            QVariantList{QVariant(Range(Seconds(2024, 3, 5, 0, 0), Seconds(2024, 3, 7, 23, 59, 59), false))});
  item(0)->on_mainButton_clicked();
  edit(lower, [&] { lower->setDateTime(QDateTime::fromSecsSinceEpoch(Seconds(2024, 3, 1, 13, 0), Qt::UTC)); },
       validButton());
  // The 13:00 typed on 1 March is dropped in the same way, while the upper bound, already at the
  // end of its day, does not move.
  EXPECT_EQ(ranges(filter),
            QVariantList{QVariant(Range(Seconds(2024, 3, 1, 0, 0), Seconds(2024, 3, 7, 23, 59, 59), false))});
  // Two conversions and two field edits, one step each.
  EXPECT_EQ(host.undoSteps(), 4);
}

TEST_F(RangeEditorWidgetTest, TheContextMenuConvertsDatesAndRemovesRanges) {
  Filter* dates = rangeFilter(QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening)}});
  open(dates);
  EXPECT_EQ(pickFromMenu(item(0), "Convert to date time"), (QStringList{"Convert to date time", "Remove range item"}));
  EXPECT_EQ(ranges(dates), QVariantList{QVariant(Range(cMorning, cEvening, true))});
  // The first entry now offers the way back, as the range became one with times. The picked entry
  // removes the record but leaves the filter in place.
  EXPECT_EQ(pickFromMenu(item(0), "Remove range item"), (QStringList{"Convert to date", "Remove range item"}));
  EXPECT_TRUE(ranges(dates).isEmpty());

  Filter* numbers = rangeFilter(QVariantList{"weight", "real", QVariantList{Range(1, 2)}});
  open(numbers);
  // Nothing is picked, so the menu just closes. Numbers have no conversion to offer, and the step
  // count below stays at the two made on the dates.
  EXPECT_EQ(pickFromMenu(item(0), QString()), QStringList{"Remove range item"});
  EXPECT_EQ(host.undoSteps(), 2);
}

TEST_F(RangeEditorWidgetTest, ExpandedWidthsFollowTheKindOfRange) {
  struct Case {
    QVariant data;
    int width;
  };
  const Case cases[] = {
      {QVariantList{"weight", "real", QVariantList{Range(1, 2)}}, 225},
      {QVariantList{"obbdiagonalsquared", "unknown", QVariantList{Range(1, 2)}}, 225},
      {QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening)}}, 275},
      {QVariantList{"created", "datetime", QVariantList{Range(cMorning, cEvening, true)}}, 350},
  };
  for (const Case& c : cases) {
    open(rangeFilter(c.data));
    RangeItemWidget* range = item(0);
    // Taken before the first click, to check that collapsing gives back the same width and not
    // merely a smaller one.
    const int collapsed = range->minimumWidth();
    range->on_mainButton_clicked();
    EXPECT_TRUE(range->isExpanded());
    EXPECT_EQ(range->minimumWidth(), c.width);
    EXPECT_EQ(range->maximumWidth(), c.width);
    range->on_mainButton_clicked();
    // Expanding fixes both the minimum and the maximum width; if collapsing did not lower the
    // maximum again, the item could stay wide.
    EXPECT_EQ(range->maximumWidth(), collapsed);
    EXPECT_LT(collapsed, c.width);
  }
}

TEST_F(RangeEditorWidgetTest, TypingCommitsOnlyWhenTheFocusLeavesTheItem) {
  Filter* filter = rangeFilter(QVariantList{"weight", "real", QVariantList{Range(1, 2)}});
  open(filter);
  RangeItemWidget* range = item(0);
  range->on_mainButton_clicked();
  auto* lower = child<QDoubleSpinBox>(range, "lowerBoundNumeric");
  auto* upper = child<QDoubleSpinBox>(range, "upperBoundNumeric");
  // From the lower to the upper field: nothing yet.
  edit(lower, [&] { lower->setValue(8); }, upper);
  EXPECT_EQ(host.undoSteps(), 0);
  // A lower bound above the upper one is kept as entered.
  upper->setValue(5);
  validButton()->setFocus(Qt::TabFocusReason);
  // Both new bounds arrive in a single step, 8 before 5, without being swapped or clamped.
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(8.0, 5.0))});
  EXPECT_EQ(host.undoSteps(), 1);
  EXPECT_FALSE(item(0)->isExpanded()); // reloaded by the change
}

TEST_F(RangeEditorWidgetTest, AddsAndRemovesRanges) {
  Filter* numbers = rangeFilter(QVariantList{"length", "integer", QVariantList{Range(1, 2)}});
  open(numbers);
  editor->on_addButton_clicked();
  ASSERT_EQ(ranges(numbers).size(), 2);
  const QVariantList zero = ranges(numbers).at(1).toList();
  EXPECT_EQ(zero, (QVariantList{0, 0, true, true, false}));
  // QVariant compares numbers of different types by value, so the comparison above would also
  // accept 0.0; the type is checked apart to be sure an integer attribute gets integers.
  EXPECT_EQ(zero.at(0).type(), QVariant::Int);
  EXPECT_EQ(shownItems(), 2);
  // Two ranges make 0 and 1 the valid indexes. The first one past the end and one far beyond must
  // both be ignored, by the item and by the editor's own slots, leaving only the step of the
  // addition.
  for (const qzUInt32 beyond : {2u, 99u}) item(0)->removeRangeItem(beyond);
  editor->onRemoveRangeItem(2);
  editor->onRangeItemDataChanged(2, Range(5, 6));
  EXPECT_EQ(host.undoSteps(), 1);
  // The last range goes first, so the index of the other does not shift in between.
  item(1)->removeRangeItem();
  item(0)->removeRangeItem();
  // The third element stays as an empty list; without it the data would no longer have the three
  // elements the add button needs.
  EXPECT_EQ(numbers->getFilterData(), (QVariantList{"length", "integer", QVariantList{}}));
  EXPECT_EQ(shownItems(), 0);

  Filter* dates = rangeFilter(QVariantList{"created", "datetime", QVariantList{}});
  open(dates);
  editor->on_addButton_clicked();
  // The clock counts milliseconds and the filter stores seconds; the division cuts off the 999.
  // Both bounds start at that same second.
  const qlonglong second = now / 1000;
  EXPECT_EQ(ranges(dates), QVariantList{QVariant(Range(second, second))});

  // Data without its three elements is not changed.
  Filter* broken = rangeFilter(QVariantList{"weight", "real"});
  open(broken);
  editor->on_addButton_clicked();
  EXPECT_EQ(broken->getFilterData(), (QVariantList{"weight", "real"}));
  EXPECT_EQ(shownItems(), 0);
}

TEST_F(RangeEditorWidgetTest, CancelRestoresWhatWasOpenedInOneMoreStep) {
  const QVariant opened = QVariantList{"weight", "real", QVariantList{Range(1, 2)}};
  Filter* filter = rangeFilter(opened, true);
  open(filter);
  QSignalSpy finished(editor.get(), &RangeEditorWidget::editingFinished);
  editor->on_addButton_clicked();
  // Removes the range that was there at opening, not the added one, so the data really differs
  // from `opened` when the edit is cancelled.
  item(0)->removeRangeItem();
  filter->setInverted(false);
  const int edits = host.undoSteps();
  // The addition and the removal; setting the inversion directly on the filter records no step.
  EXPECT_EQ(edits, 2);
  editor->on_cancelButton_clicked();
  EXPECT_EQ(filter->getFilterData(), opened);
  EXPECT_TRUE(filter->isInverted());
  const QUndoStack& stack = host.services.actions.getUndoStack();
  // Cancelling undoes nothing: it adds one step that writes back data and inversion together, so
  // the cancel can itself be undone.
  ASSERT_EQ(stack.count(), edits + 1);
  for (int step = 0; step < stack.count(); ++step) EXPECT_EQ(stack.text(step), QStringLiteral("Update filter"));
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(finished.count(), 1);

  // Valid only closes, once.
  open(filter);
  child<QPushButton>(editor.get(), "validButton")->click();
  // The spy has been counting since before the cancel, so this is one from the cancel and one from
  // Valid.
  EXPECT_EQ(finished.count(), 2);
  EXPECT_EQ(stack.count(), edits + 1);
}

TEST_F(RangeEditorWidgetTest, OtherUsersRecordsAreReadByPositionWithoutReadingPastThem) {
  const double huge = 1e300;
  // A stored list of every length, and every record of it cut at every length.
  const QVariantList full{"created", "datetime",
                          QVariantList{Range(cMorning, cEvening, true), "no range",
                                       QVariantList{huge, -huge, true, true, true},
                                       QVariantList{std::numeric_limits<double>::quiet_NaN(), "x"}}};
  // The cuts give 0 to 3 elements. Only the full three hold the records, and of the four records
  // the text "no range" gets no item, which leaves 3.
  for (int length = 0; length <= full.size(); ++length) {
    open(rangeFilter(full.mid(0, length)));
    EXPECT_EQ(shownItems(), length == 3 ? 3 : 0);
  }
  // A record cut down to nothing is still a list and keeps its item, so three items are expected
  // at every cut; the text record is passed on uncut.
  for (int cut = 0; cut <= 5; ++cut) {
    QVariantList records;
    for (const QVariant& record : full.at(2).toList())
      records << (record.type() == QVariant::List ? QVariant(record.toList().mid(0, cut)) : record);
    Filter* filter = rangeFilter(QVariantList{full.at(0), full.at(1), records});
    open(filter);
    ASSERT_EQ(shownItems(), 3);
    // The items stand for records 0, 2 and 3. An item that used its place among the items as its
    // index would overwrite the text at 1.
    EXPECT_EQ(item(1)->getIndex(), 2) << "the item edits its own record";
    // The flag for times is the fifth element, so any shorter record reads as a range without
    // times.
    EXPECT_EQ(item(0)->isDateTime(), cut == 5);
    // A huge bound shows as the last date the fields can hold.
    if (cut >= 1) {
      const auto* lower = child<QDateTimeEdit>(item(1), "lowerBoundDate");
      EXPECT_EQ(lower->dateTime().toSecsSinceEpoch(), RangeFilterData::LastDateSecond());
    }
    // This item belongs to record 3, which has two elements at most. Writing it fills it up to
    // five, and record 1 must come through untouched.
    item(2)->toggleIsDateTime();
    EXPECT_EQ(ranges(filter).at(1), QVariant("no range"));
    EXPECT_EQ(ranges(filter).at(3).toList().size(), 5);
  }
  // The stored filter's JSON cut at every length reads or fails cleanly.
  const QByteArray json = QByteArrayLiteral(
      R"({"data":["created","datetime",[[1709633730,1709662800,true,true,true],"no range",)"
      R"([1e300,-1e300,true,true,true],[null,"x"]]]})");
  for (int length = 0; length <= json.size(); ++length) {
    // Made anew in each pass, so nothing read from one cut can be left over for the next.
    QVariantMap read;
    // A refused text is an accepted outcome. Where a cut text is read all the same, the editor
    // must show no ranges for it.
    if (!qz::json::Json2Qt::Convert(json.constData(), std::uint64_t(length), read)) continue;
    open(rangeFilter(read.value("data")));
    EXPECT_EQ(shownItems(), length == json.size() ? 3 : 0);
  }
}

// Fields count in milliseconds: the largest 64-bit number of seconds times 1000 would overflow, so
// the limits have to be applied to the seconds. Finite values beyond them go to the nearest limit,
// even when given as text or unsigned; infinity, NaN, plain words and lists count as 0. Fractions
// are cut, so 12.9 gives 12.
TEST(RangeFilterDataTest, DateBoundsAreClampedBeforeTheyBecomeMilliseconds) {
  struct Case {
    QVariant bound;
    std::int64_t seconds;
  };
  // The limits are taken from the class itself, so the cases hold whatever range of dates it
  // allows.
  const std::int64_t first = RangeFilterData::FirstDateSecond();
  const std::int64_t last = RangeFilterData::LastDateSecond();
  const Case cases[] = {
      {QVariant(qlonglong(1700000000)), 1700000000},
      {QVariant(std::numeric_limits<qlonglong>::max()), last},
      {QVariant(std::numeric_limits<qlonglong>::min()), first},
      {QVariant(std::numeric_limits<qulonglong>::max()), last},
      {QVariant(1e300), last},
      {QVariant(-1e300), first},
      {QVariant(std::numeric_limits<double>::infinity()), 0},
      {QVariant(std::numeric_limits<double>::quiet_NaN()), 0},
      {QVariant(12.9), 12},
      {QVariant("99999999999999999999"), last},
      {QVariant("42"), 42},
      {QVariant("soon"), 0},
      {QVariant(), 0},
      {QVariant(QVariantList{1}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(RangeFilterData::DateSeconds(c.bound), c.seconds) << c.bound.toString().toStdString();
}

} // namespace

namespace {

TEST_F(RangeEditorWidgetTest, DestroyedWhileAFieldIsBeingEdited) {
  Filter* filter = rangeFilter(QVariantList{"weight", "real", QVariantList{Range(1, 2)}});
  open(filter);
  item(0)->on_mainButton_clicked();
  auto* lower = child<QDoubleSpinBox>(item(0), "lowerBoundNumeric");
  lower->setFocus(Qt::TabFocusReason);
  lower->setValue(8);
  // The field has the focus and an uncommitted 8 in it. Its loss of focus during destruction must
  // not be taken for the end of an edit, and the filter, kept by the host, still reads 1 to 2.
  editor.reset();
  EXPECT_EQ(host.undoSteps(), 0);
  EXPECT_EQ(ranges(filter), QVariantList{QVariant(Range(1, 2))});
}

// Covers a switch of filter while a value is typed but not committed: the value must reach neither
// the filter being left nor the one being opened.
TEST_F(RangeEditorWidgetTest, ReloadingAnItemBeingEditedWritesNothing) {
  // The field being typed in is reloaded for the next filter, or hidden
  // when that filter has fewer ranges (its other record is no range).
  const QVariantList opened{"weight", "real", QVariantList{Range(1, 2), Range(3, 4)}};
  const QVariantList next{"length", "real", QVariantList{Range(100, 200), "no range"}};
  // Item 0 is reloaded with 100 to 200. Item 1 is hidden, as the next filter has one usable range,
  // and hiding a focused field makes it lose the focus.
  for (const std::size_t edited : {std::size_t(0), std::size_t(1)}) {
    Filter* first = rangeFilter(opened);
    Filter* second = rangeFilter(next);
    open(first);
    item(edited)->on_mainButton_clicked();
    auto* lower = child<QDoubleSpinBox>(item(edited), "lowerBoundNumeric");
    lower->setFocus(Qt::TabFocusReason);
    lower->setValue(8);
    // Counted right before the switch, since both passes share one undo stack.
    const int steps = host.undoSteps();
    open(second);
    // If the typed 8 were committed late, it would be written here, into the record with the same
    // index.
    EXPECT_EQ(second->getFilterData(), QVariant(next)) << edited;
    EXPECT_EQ(first->getFilterData(), QVariant(opened)) << edited;
    EXPECT_EQ(host.undoSteps(), steps) << edited;
  }
}

} // namespace
