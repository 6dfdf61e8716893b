// The metadata list over real row widgets from a widget builder of its
// own, the rows finding no plug-in neighbours.
#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataGeometryWidget.h>
#include <LumerisPlugin/MetadataIdWidget.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>
#include <LumerisPlugin/MetadataPartHeaderWidget.h>
#include <LumerisPlugin/MetadataWidgetBase.h>

#include <LumerisWidgets/WidgetBuilder.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <memory>
#include <vector>

namespace {

using kv::client::IdCardRowNeighbours;
using kv::client::MetadataIdWidget;
using kv::client::MetadataLumerisWidget;
using kv::client::tIdCard;
using kv::client::tIdCardEntry;
using kv::client::tIdCardRow;
using kv::client::WidgetBuilder;

// The key is derived from the name, so Entry("Plain", ...) gets the key "key.Plain". Children make
// the entry a group: the list gives it an expanding row and puts the children's rows right after
// it.
tIdCardEntry Entry(const QString& name, const QVariant& value, std::vector<tIdCardEntry> children = {}) {
  tIdCardEntry entry;
  entry.mName = name;
  entry.mAttributeKey = "key." + name;
  entry.mValue = value;
  entry.mChildren = std::move(children);
  return entry;
}

// Entries are named E0, E1 and so on, with their index as an integer value, so each becomes a
// default row. With `entries` at 0 the card still gets one row between header and footer, the
// empty one, which the row numbers in the tests count on.
tIdCard Card(const QString& name, int level, std::size_t entries) {
  tIdCard card;
  card.mName = name;
  card.mLevel = level;
  for (std::size_t i = 0; i < entries; ++i) card.mEntries.push_back(Entry(QString("E%1").arg(i), int(i)));
  return card;
}

// The numbers follow the order of names in mapsTheRowClassesToTheirKinds: 0 header, 1 null, 2
// default, 3 html, 4 expanding, 5 document, 6 empty, 7 footer, 8 geometry. Rows of closed groups
// are included, since they stay in the model.
std::vector<int> Kinds(const MetadataLumerisWidget& list) {
  std::vector<int> kinds;
  for (const tIdCardRow& row : list.getModel().mRows) kinds.push_back(row.mKind);
  return kinds;
}

// `row` repeats the map key of Shown(), and `y` is relative to the content widget, so a row
// scrolled partly out at the top has a negative value.
struct Placed {
  QWidget* widget;
  std::size_t row;
  int y;
};

// The row widgets shown under the list's content, by row index.
std::map<std::size_t, Placed> Shown(const MetadataLumerisWidget& list) {
  std::map<std::size_t, Placed> shown;
  const QWidget* content = list.findChild<QWidget*>("uiContent");
  // Only direct children are looked at. The cast skips children that are no row widgets, and
  // isHidden() asks for the widget's own flag, so the answer does not depend on whether its
  // parents are on screen. Two visible widgets with the same id would collapse into one map item.
  for (QObject* child : content->children())
    if (auto* widget = qobject_cast<MetadataIdWidget*>(child))
      if (!widget->isHidden()) shown[widget->mId] = {widget, widget->mId, widget->y()};
  return shown;
}

class MetadataListTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The source is static, shared by all rows of the process, so it is set before the pool makes
    // its first row and cleared again in TearDown. Rows get neighbours without a manager,
    // dictionary or settings.
    IdCardRowNeighbours::SetSource([](kal::qzDMIApplication*) { return IdCardRowNeighbours(); });
    mList.resize(400, 320);
    // Makes the pooled rows up front; theWarmUpFillsThePoolOfEachPooledRowClass counts exactly
    // what this call leaves. The height of 320 set above is what the scroll numbers in the tests
    // are based on.
    mList.initializeWidgetPool();
    mList.show();
  }
  void TearDown() override { IdCardRowNeighbours::SetSource({}); }

  // Declared before the list, so it is constructed first and destroyed last: the list's destructor
  // still has a pool to give its rows back to.
  WidgetBuilder mBuilder{nullptr, nullptr};
  MetadataLumerisWidget mList{nullptr, nullptr};
};

// Three cards give 19 rows: the empty card takes rows 0 to 4, the leaf 5 to 15 and the last card
// 16 to 18. The fixed row numbers below rest on this split.
TEST_F(MetadataListTest, buildsTheRowsOfEachCard) {
  tIdCard empty = Card("Empty", 0, 0);
  empty.mDocuments.resize(2);
  empty.mDocuments[0].name = "plan";
  empty.mDocuments[0].timestamp = 77;
  tIdCard leaf = Card("Leaf", 1, 0);
  // The kind comes from the value: an invalid QVariant gives a null row, "a<br>b" an html row,
  // while "<b>x</b>" stays a default row in spite of its tag. Children win over the null value of
  // "Group", which becomes an expanding row.
  leaf.mEntries = {Entry("Null", QVariant()), Entry("Html", "a<br>b"), Entry("Plain", "<b>x</b>"),
                   Entry("Group", QVariant(), {Entry("Child", 1)})};
  leaf.mIsLeafInstance = true;
  leaf.mIsFilled = true;
  // With this extent and the diagonal the leaf gets all four geometry rows. In
  // geometryRowsShowTheirValuesAndLetGoOfTheirRecords a first extent of -1 leaves only two of
  // them.
  leaf.mBox.Extent[0] = 1.0f;
  leaf.mOBBDiagonalSquared = 4.0f;
  leaf.mPartInstanceId = kv::tPartInstanceId(0x1234, kv::BuildSource);
  leaf.mStatusBitField = 0x25;
  leaf.mHighlightLevel = 3;
  // The copy keeps box, diagonal and transformation, so the leaf flag alone accounts for the
  // geometry rows it lacks. Cutting the entries to one leaves just the null entry.
  tIdCard notLeaf = leaf;
  notLeaf.mIsLeafInstance = false;
  notLeaf.mEntries.resize(1);
  mList.setIdCards({empty, leaf, notLeaf}, 0);

  EXPECT_EQ(Kinds(mList), (std::vector<int>{0, 6, 5, 5, 7,                   // no entries, two documents
                                            0, 1, 3, 2, 4, 2, 8, 8, 8, 8, 7, // a leaf: entries, geometry
                                            0, 1, 7}));                      // no geometry off a leaf
  const auto& rows = mList.getModel().mRows;
  std::vector<int> geometry;
  for (const tIdCardRow& row : rows)
    if (row.mKind == tIdCardRow::cGeometry) geometry.push_back(row.mGeometryKind);
  // The geometry rows come in a fixed order that is not the numeric order of their kinds.
  EXPECT_EQ(geometry, (std::vector<int>{3, 1, 2, 4}));
  // Indices run on across cards, and heights depend on the kind alone. The parent is the header of
  // the row's own card: 0 for rows 1 to 3, 5 for rows 6 to 14, 16 for row 17. A nested entry is no
  // exception, as row 10, "Child", has parent 5 and not its group's row 9. Headers and footers
  // have -1.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].mIndex, std::int64_t(i));
    EXPECT_EQ(rows[i].mHeight, MetadataLumerisWidget::rowHeight(rows[i].mKind));
    const bool edge = rows[i].mKind == tIdCardRow::cLevelHeader || rows[i].mKind == tIdCardRow::cLevelFooter;
    EXPECT_EQ(rows[i].mParentIndex, edge ? -1 : i < 5 ? 0 : i < 16 ? 5 : 16) << i;
  }
  // A document row reuses entry fields: the document's name travels in mKey and its timestamp, 77,
  // in mHighlightLevel.
  EXPECT_EQ(rows[2].mKey, "plan");
  EXPECT_EQ(rows[2].mHighlightLevel, 77u);
  const tIdCardRow& header = rows[5];
  EXPECT_EQ(header.mName, "Leaf");
  // A header carries its part instance id as its value, next to the card's status bits, highlight
  // level and level.
  EXPECT_EQ(header.mValue.toUInt(), 0x1234u);
  EXPECT_EQ(header.mStatusBitField, 0x25u);
  EXPECT_EQ(header.mHighlightLevel, 3u);
  EXPECT_EQ(header.mLevel, 1u);
  EXPECT_FALSE(header.mIsExpandable) << "no annotation views";
  EXPECT_EQ(rows[10].mName, "Child");
  // On an entry row mLevel is the nesting depth, 1 for a child of a top-level group; on a header
  // row it is the level of the card.
  EXPECT_EQ(rows[10].mLevel, 1u);
  EXPECT_TRUE(rows[9].mIsExpandable);
  // A null panel is the favourite mode: every group open, every entry seen.
  EXPECT_TRUE(rows[9].mIsExpanded);
  EXPECT_TRUE(rows[10].mIsVisible);
}

TEST_F(MetadataListTest, headerIsExpandableWithViewsOfItsOwnOrCascaded) {
  tIdCard own = Card("Own", 0, 1);
  // Each card has one entry and so takes three rows, header, entry and footer, which puts the
  // headers at rows 0, 3 and 6.
  own.mAnnotationViews.emplace_back();
  tIdCard cascaded = Card("Cascaded", 1, 1);
  // The cascaded list pairs a part instance with its views. A pair whose view list is empty does
  // not make the header expandable; the third card adds a pair with one view, and that does.
  cascaded.mCascadedAnnotationViews.push_back({kv::tPartInstanceId(), {}});
  tIdCard cascadedWithView = cascaded;
  cascadedWithView.mCascadedAnnotationViews.push_back({kv::tPartInstanceId(), {kv::tAnnotationViewInfo()}});
  mList.setIdCards({own, cascaded, cascadedWithView}, 0);
  const auto& rows = mList.getModel().mRows;
  EXPECT_TRUE(rows[0].mIsExpandable);
  EXPECT_FALSE(rows[3].mIsExpandable) << "a pair without views";
  EXPECT_TRUE(rows[6].mIsExpandable);
}

TEST(MetadataList, nestedEntriesStartHiddenInAllMetadataModeOnly) {
  // This test does not use the fixture, as it needs the list inside a real panel, whose display
  // mode decides what starts open. It therefore sets the neighbours' source itself and has to
  // clear it at the end.
  IdCardRowNeighbours::SetSource([](kal::qzDMIApplication*) { return IdCardRowNeighbours(); });
  tIdCard card = Card("Card", 0, 0);
  // Gives six rows: header, Group, A, Inner, B and footer, with depths 0, 1, 1 and 2 for the four
  // in between.
  card.mEntries = {Entry("Group", QVariant(), {Entry("A", 1), Entry("Inner", QVariant(), {Entry("B", 2)})})};
  kv::client::FullIdCardWidget panel(nullptr);
  for (const bool allMetadata : {false, true}) {
    SCOPED_TRACE(allMetadata);
    // The panel starts in the favourite mode, and one click on the selector switches it to all
    // metadata. The assertion after it stops the test if the mode is not the one this round is
    // about.
    if (allMetadata) panel.findChild<QPushButton*>("idcardModeSelector")->click();
    ASSERT_EQ(panel.getDisplayMode() == kv::client::FullIdCardWidget::AllMetadataMode, allMetadata);
    panel.getMetadataList()->setIdCards({card}, 0);
    const auto& rows = panel.getMetadataList()->getModel().mRows;
    // Hidden rows stay in the model, so the count is six in both modes and only the flags differ.
    ASSERT_EQ(rows.size(), 6u);
    const std::uint32_t depths[] = {0, 1, 1, 2};
    for (std::size_t i = 1; i <= 4; ++i) {
      EXPECT_EQ(rows[i].mLevel, depths[i - 1]);
      // With all metadata only depth 0 is visible at first, here "Group"; A, Inner and B wait for
      // it to be opened. The expanded flag follows the mode for every entry row, even those
      // without children.
      EXPECT_EQ(rows[i].mIsVisible, !allMetadata || depths[i - 1] == 0) << i;
      EXPECT_EQ(rows[i].mIsExpanded, !allMetadata) << i;
    }
  }
  IdCardRowNeighbours::SetSource({});
}

// Thousands of entries: widgets only for the rows in view, each on its row,
// and a one-pixel scroll keeps every widget whose row stays in view.
TEST_F(MetadataListTest, showsOnlyTheRowsInViewAndKeepsWidgetsOnTheirRows) {
  mList.setIdCards({Card("Big", 0, 5000)}, 0);
  const QScrollBar* bar = mList.getScrollBar();
  EXPECT_TRUE(bar->isVisible());
  // The content is a header of 40, 5000 entries of 32 and a footer of 16, together 160056 pixels.
  // The bar's maximum is that less the view's height of 320, so 159736.
  EXPECT_EQ(bar->maximum(), 40 + 5000 * 32 + 16 - mList.height());
  auto check = [&](const std::map<std::size_t, Placed>& shown) {
    const auto& model = mList.getModel();
    ASSERT_FALSE(shown.empty());
    // A height of 320 holds ten entries; the two extra allow for rows cut off at the top and at
    // the bottom. More widgets would mean that rows out of view keep theirs.
    EXPECT_LE(shown.size(), std::size_t(mList.height() / 32 + 2));
    for (const auto& [index, placed] : shown) {
      // The header's 40 pixels come first, then 32 for each entry: row 3 starts at 40 + 2 * 32 =
      // 104. On screen it sits that far down less the scroll offset, and at least one pixel of it
      // must lie in the view.
      std::int64_t top = index == 0 ? 0 : 40 + std::int64_t(index - 1) * 32;
      EXPECT_EQ(placed.y, top - std::int64_t(model.mScrollOffset)) << index;
      EXPECT_LT(placed.y, mList.height());
      EXPECT_GT(placed.y + std::int64_t(model.mRows[index].mHeight), 0);
    }
  };
  const auto before = Shown(mList);
  check(before);
  // At offset 1 the header still shows 39 of its 40 pixels, so it too must keep its widget.
  mList.getScrollBar()->setValue(1);
  const auto after = Shown(mList);
  check(after);
  for (const auto& [index, placed] : before)
    if (after.count(index)) EXPECT_EQ(after.at(index).widget, placed.widget) << index;
  // Far down, the rows that left lend their widgets to those that came.
  mList.getScrollBar()->setValue(100000);
  const auto far = Shown(mList);
  check(far);
  // At offset 100000 the top row is 1 + (100000 - 40) / 32 = 3124. The map is ordered by row
  // index, so its first item is the topmost row shown.
  EXPECT_GE(far.begin()->first, 3000u);
}

// Every kind of row, the document's included, gets its pooled widget; a
// child outside the row classes is never touched.
TEST_F(MetadataListTest, everyKindHasItsWidgetAndStrangersStay) {
  // A label put straight into the content widget beside the rows. The list must neither move it to
  // a pool nor hide it while it lays out its own children.
  auto* stranger = new QLabel("mine", mList.findChild<QWidget*>("uiContent"));
  stranger->show();
  tIdCard card = Card("Card", 0, 0);
  card.mEntries = {Entry("A", 1), Entry("Group", QVariant(), {Entry("B", 2)}), Entry("C", 3)};
  card.mDocuments.resize(1);
  mList.setIdCards({card}, 0);
  const auto shown = Shown(mList);
  // Rows 0 to 6 are header, A, Group, B, C, document and footer, 216 pixels in all, so the whole
  // card fits into the view and every row has a widget.
  ASSERT_EQ(Kinds(mList), (std::vector<int>{0, 2, 4, 2, 2, 5, 7}));
  ASSERT_EQ(shown.count(5), 1u);
  EXPECT_STREQ(shown.at(5).widget->metaObject()->className(), "kv::client::AttachedDocumentWidget");
  ASSERT_EQ(shown.count(6), 1u);
  EXPECT_EQ(shown.at(6).y, 40 + 5 * 32);
  EXPECT_EQ(stranger->parentWidget(), mList.findChild<QWidget*>("uiContent"));
  EXPECT_TRUE(stranger->isVisible());
  // Closing the group hides its child: the next entry moves up into its
  // place, and the child's widget goes.
  QWidget* last = shown.at(4).widget;
  // The argument is the group's row index, and closing it does not renumber the rows: C remains
  // row 4 and keeps its widget, but moves from 40 + 3 * 32 = 136 up to 104.
  mList.onChildExpandingChanged(2, false);
  const auto closed = Shown(mList);
  EXPECT_EQ(closed.count(3), 0u);
  ASSERT_EQ(closed.count(4), 1u);
  EXPECT_EQ(closed.at(4).widget, last);
  EXPECT_EQ(closed.at(4).y, 40 + 2 * 32);
  mList.onChildExpandingChanged(2, true);
  EXPECT_EQ(Shown(mList).at(4).y, 40 + 3 * 32);
  EXPECT_TRUE(stranger->isVisible());
}

// The group's own row: a click on it closes and opens its rows in the list,
// deeper groups included, and the row keeps its widget throughout.
TEST_F(MetadataListTest, aClickOnASectionClosesAndOpensItsRows) {
  // Rows: 0 header, 1 Outer, 2 A, 3 Inner, 4 B, 5 C, 6 footer.
  tIdCard card = Card("Card", 0, 0);
  card.mEntries = {Entry("Outer", QVariant(), {Entry("A", 1), Entry("Inner", QVariant(), {Entry("B", 2)})}),
                   Entry("C", 3)};
  mList.setIdCards({card}, 0);
  ASSERT_EQ(Kinds(mList), (std::vector<int>{0, 4, 2, 4, 2, 2, 7}));
  const auto open = Shown(mList);
  ASSERT_EQ(open.size(), 7u);
  QWidget* outer = open.at(1).widget;
  EXPECT_STREQ(outer->metaObject()->className(), "kv::client::MetadataExpandingWidget");
  // One nesting level indents by 20 pixels, and Inner is at depth 1.
  EXPECT_EQ(static_cast<kv::client::MetadataWidgetBase*>(open.at(3).widget)->getIndentation(), 20);
  auto* button = outer->findChild<QPushButton*>("expandButton");
  ASSERT_TRUE(button->isChecked()) << "favourite mode: open";

  button->click();
  const auto closed = Shown(mList);
  // Header, Outer, C and footer remain. B goes with the rest although its own group was open, and
  // C moves up to right below Outer, at 40 + 32 = 72.
  EXPECT_EQ(closed.size(), 4u);
  for (std::size_t hidden : {2u, 3u, 4u}) EXPECT_EQ(closed.count(hidden), 0u) << hidden;
  EXPECT_EQ(closed.at(1).widget, outer);
  EXPECT_EQ(closed.at(5).y, 40 + 32);
  EXPECT_FALSE(mList.getModel().mRows[1].mIsExpanded);

  // Opened again: its direct rows come back, the inner group closed.
  button->click();
  const auto reopened = Shown(mList);
  EXPECT_EQ(reopened.count(2), 1u);
  ASSERT_EQ(reopened.count(3), 1u);
  EXPECT_EQ(reopened.count(4), 0u);
  EXPECT_FALSE(reopened.at(3).widget->findChild<QPushButton*>("expandButton")->isChecked());
  // Outer, A and Inner stand above C, so it is at 136, not at the 168 it had while B was shown
  // too.
  EXPECT_EQ(reopened.at(5).y, 40 + 3 * 32);
}

// A leaf's geometry rows show their values, and go back to the pool reset
// when the cards change.
TEST_F(MetadataListTest, geometryRowsShowTheirValuesAndLetGoOfTheirRecords) {
  tIdCard leaf = Card("Leaf", 0, 0);
  leaf.mIsLeafInstance = true;
  leaf.mIsFilled = true;
  leaf.mTransformation.SetTranslate(Wm4::Vector3<float>(7.0f, 8.0f, 9.0f));
  // A negative first extent leaves out the two box rows; the transformation and the diagonal
  // remain, at rows 2 and 3 after the header and the empty row.
  leaf.mBox.Extent[0] = -1.0f;
  // The card holds the square of the diagonal and the row shows its root: 16 becomes 4 mm.
  leaf.mOBBDiagonalSquared = 16.0f;
  mList.setIdCards({leaf}, 0);
  ASSERT_EQ(Kinds(mList), (std::vector<int>{0, 6, 8, 8, 7}));
  const auto shown = Shown(mList);
  auto* xform = static_cast<kv::client::MetadataGeometryWidget*>(shown.at(2).widget);
  auto* diagonal = static_cast<kv::client::MetadataGeometryWidget*>(shown.at(3).widget);
  EXPECT_EQ(xform->findChild<QLabel*>("z_value")->text(), " 9 mm");
  EXPECT_EQ(diagonal->findChild<QLabel*>("d_value")->text(), " 4 mm");
  // The widget points into the model's own row vector, which the next setIdCards() fills anew. The
  // pointer must be dropped by then, or it would dangle.
  EXPECT_EQ(xform->getItem(), &mList.getModel().mRows[2]);
  // Becomes null if the widget is deleted, so the assertion below guards the uses of the plain
  // pointer `xform` after the cards have changed.
  QPointer<QWidget> kept = xform;
  mList.setIdCards({Card("Other", 0, 1)}, 0);
  ASSERT_TRUE(kept);
  EXPECT_EQ(xform->getItem(), nullptr);
  EXPECT_EQ(xform->parent(), nullptr);
}

TEST_F(MetadataListTest, wheelStepsNotchesAndCapsModifiedStepsAtAPage) {
  mList.setIdCards({Card("Big", 0, 200)}, 0);
  struct Case {
    int delta;
    Qt::KeyboardModifiers modifiers;
    int moved;
  };
  // Read from the application instead of assumed, as the plain step depends on it: 6 pixels per
  // line, so 18 for a notch of three lines.
  const int lines = QApplication::wheelScrollLines();
  // A notch is 120. Half a notch does not move the list and three notches move three steps. With
  // Control or Shift the step is capped at 48 pixels, which one notch already reaches, so ten
  // notches move no further.
  const Case cases[] = {
      {-60, Qt::NoModifier, 0},          {-120, Qt::NoModifier, 6 * lines},
      {-360, Qt::NoModifier, 18 * lines}, {-1200, Qt::ControlModifier, 48},
      {-1200, Qt::ShiftModifier, 48},     {-120, Qt::ControlModifier, 48},
  };
  for (const Case& c : cases) {
    // Each case starts from 500, far enough from both ends (the maximum is 6136) that the range of
    // the bar does not cut the step short.
    mList.getScrollBar()->setValue(500);
    QWheelEvent wheel(QPointF(10, 10), mList.mapToGlobal(QPoint(10, 10)), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                      c.modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&mList, &wheel);
    EXPECT_EQ(mList.getScrollBar()->value(), 500 + c.moved) << c.delta << " " << c.modifiers;
    EXPECT_EQ(mList.getModel().mScrollOffset, std::uint64_t(500 + c.moved));
  }
  // Upwards the cap is the same: 500 - 48 = 452.
  mList.getScrollBar()->setValue(500);
  QWheelEvent up(QPointF(10, 10), QPointF(), QPoint(), QPoint(0, 1200), Qt::NoButton, Qt::ControlModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(&mList, &up);
  EXPECT_EQ(mList.getScrollBar()->value(), 452);
}

TEST_F(MetadataListTest, resizingKeepsTheEndInViewAndResetsWhenAllFits) {
  mList.setIdCards({Card("Card", 0, 20)}, 0);
  // 696 pixels, so at a height of 320 the end of the content is reached at offset 376.
  const int content = 40 + 20 * 32 + 16;
  mList.getScrollBar()->setValue(content - 320);
  ASSERT_EQ(mList.getModel().mScrollOffset, std::uint64_t(content - 320));
  // A smaller view raises the maximum to 496, so offset 376 is still valid and stays, although the
  // end is then out of view.
  mList.resize(400, 200);
  EXPECT_EQ(mList.getModel().mScrollOffset, std::uint64_t(content - 320)) << "shrinking keeps the offset";
  // At a height of 400 the maximum is 296. Keeping 376 would leave 80 empty pixels below the
  // footer, so the offset is pulled back and the bar with it.
  mList.resize(400, 400);
  EXPECT_EQ(mList.getModel().mScrollOffset, std::uint64_t(content - 400));
  EXPECT_EQ(mList.getScrollBar()->value(), content - 400);
  EXPECT_EQ(mList.getScrollBar()->maximum(), content - 400);
  // Ten pixels more than the content needs: nothing is left to scroll, so the offset returns to 0
  // and the bar hides.
  mList.resize(400, content + 10);
  EXPECT_EQ(mList.getModel().mScrollOffset, 0u);
  EXPECT_TRUE(mList.getScrollBar()->isHidden());
  // Values beyond the content are refused.
  mList.resize(400, 320);
  mList.getScrollBar()->setValue(10);
  // setValue() would clamp 696 to the bar's maximum of 376, so the signal is emitted by hand to
  // bring an excessive value to the list's own check.
  emit mList.getScrollBar()->valueChanged(content);
  EXPECT_EQ(mList.getModel().mScrollOffset, 10u);
}

TEST_F(MetadataListTest, newCardsScrollToTheSelectedLevelsHeader) {
  const std::vector<tIdCard> cards = {Card("L0", 0, 10), Card("L1", 1, 10), Card("L2", 2, 2)};
  // A card of ten entries is 376 pixels high, and the whole content 2 * 376 + 120 = 872.
  const std::uint64_t block = 40 + 10 * 32 + 16;
  const std::uint64_t content = 2 * block + 40 + 2 * 32 + 16;
  struct Case {
    int level;
    std::uint64_t offset;
  };
  // Level 1 has its header at 376. The header of level 2, at 752, cannot reach the top, so the
  // offset stops at the maximum, 872 - 320 = 552. No card has level 7, and the list goes to the
  // top instead of staying at the 552 of the case before.
  const Case cases[] = {{1, block}, {0, 0}, {2, content - 320}, {7, 0}};
  for (const Case& c : cases) {
    mList.setIdCards(cards, c.level);
    EXPECT_EQ(mList.getModel().mScrollOffset, c.offset) << c.level;
    EXPECT_EQ(std::uint64_t(mList.getScrollBar()->value()), c.offset) << c.level;
    const auto shown = Shown(mList);
    ASSERT_FALSE(shown.empty());
    // The topmost row starts at or above the edge of the view, so no gap is left there.
    EXPECT_LE(shown.begin()->second.y, 0);
  }
  // The same jump without new cards, starting from offset 0 where the last case left the list.
  mList.scrollToLevel(1);
  EXPECT_EQ(mList.getModel().mScrollOffset, block);
  EXPECT_EQ(std::uint64_t(mList.getScrollBar()->value()), block);
}

// Rows go back to the pool reset and without parent, when they leave the
// view and when the list goes.
TEST_F(MetadataListTest, givesRowsBackResetAndParentless) {
  mList.setIdCards({Card("Big", 0, 100)}, 0);
  QPointer<QWidget> header = Shown(mList).at(0).widget;
  ASSERT_TRUE(header);
  EXPECT_STREQ(header->metaObject()->className(), "kv::client::MetadataPartHeaderWidget");
  // At offset 2000 the header, 40 pixels high, is far out of view. Its QPointer shows that the
  // widget went to the pool and was not deleted.
  mList.getScrollBar()->setValue(2000);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->parent(), nullptr);
  EXPECT_TRUE(header->isHidden());
  // npos marks a widget that stands for no row. An old id left on a pooled widget could pass for a
  // row that is still shown.
  EXPECT_EQ(static_cast<MetadataIdWidget*>(header.data())->mId, MetadataIdWidget::npos);
  EXPECT_EQ(static_cast<kv::client::MetadataPartHeaderWidget*>(header.data())->getLevel(), -1);

  // A second list that the test can destroy by itself while the fixture's builder, and with it the
  // pool, lives on.
  auto list = std::make_unique<MetadataLumerisWidget>(nullptr, nullptr);
  list->resize(400, 320);
  list->show();
  list->setIdCards({Card("Small", 0, 2)}, 0);
  std::vector<QPointer<QWidget>> rows;
  for (const auto& [index, placed] : Shown(*list)) rows.emplace_back(placed.widget);
  ASSERT_EQ(rows.size(), 4u);
  // Qt deletes a widget's children with it, so a row survives only if the list takes it out of its
  // content widget first. The pointers were collected before, since the list cannot be asked
  // afterwards.
  list.reset();
  for (const QPointer<QWidget>& row : rows) {
    ASSERT_TRUE(row) << "kept by the pool";
    EXPECT_EQ(row->parent(), nullptr);
    EXPECT_EQ(static_cast<MetadataIdWidget*>(row.data())->mId, MetadataIdWidget::npos);
  }
}

TEST_F(MetadataListTest, mapsTheRowClassesToTheirKinds) {
  const char* names[] = {"kv::client::MetadataPartHeaderWidget", "kv::client::MetadataNullWidget",
                         "kv::client::MetadataDefaultWidget",    "kv::client::MetadataHtmlWidget",
                         "kv::client::MetadataExpandingWidget",  "kv::client::AttachedDocumentWidget",
                         "kv::client::MetadataEmptyWidget",      "kv::client::MetadataPartFooterWidget",
                         "kv::client::MetadataGeometryWidget"};
  // The position in the array is the kind's number, so the order of the names above matters. A
  // class that is no row gives -1.
  for (int kind = 0; kind < 9; ++kind) EXPECT_EQ(mList.kindOfClassName(names[kind]), kind);
  EXPECT_EQ(mList.kindOfClassName("QLabel"), -1);
  // Every class that the pool supplies answers its key as its Qt name.
  mList.setIdCards({Card("Card", 0, 0), Card("Other", 1, 2)}, 0);
  std::set<int> kinds;
  for (const auto& [index, placed] : Shown(mList)) {
    const int kind = mList.kindOfClassName(placed.widget->metaObject()->className());
    EXPECT_EQ(kind, mList.getModel().mRows[index].mKind);
    kinds.insert(kind);
  }
  EXPECT_EQ(kinds, (std::set<int>{0, 2, 6, 7}));
}

// The warm-up leaves in the pools, by class, what the first cards need.
TEST_F(MetadataListTest, theWarmUpFillsThePoolOfEachPooledRowClass) {
  std::map<std::string, int> counts;
  // allWidgets() covers the whole process and includes parentless widgets, which is how pooled
  // rows are found. Rows still alive from another test would raise the counts.
  for (QWidget* widget : QApplication::allWidgets())
    if (qobject_cast<MetadataIdWidget*>(widget)) ++counts[widget->metaObject()->className()];
  const std::map<std::string, int> expected = {
      {"kv::client::MetadataPartHeaderWidget", 10}, {"kv::client::MetadataPartFooterWidget", 10},
      {"kv::client::MetadataNullWidget", 10},       {"kv::client::MetadataHtmlWidget", 10},
      {"kv::client::MetadataExpandingWidget", 10},  {"kv::client::MetadataGeometryWidget", 15},
      {"kv::client::MetadataEmptyWidget", 1},       {"kv::client::MetadataDefaultWidget", 50},
      {"kv::client::AttachedDocumentWidget", 10},
  };
  // Every row the warm-up made, and nothing else.
  EXPECT_EQ(counts, expected);
}

TEST_F(MetadataListTest, noCardsNoRowsNoScrollBar) {
  mList.setIdCards({Card("Big", 0, 100)}, 0);
  mList.setIdCards({}, 0);
  EXPECT_TRUE(mList.getModel().mRows.empty());
  EXPECT_TRUE(Shown(mList).empty());
  EXPECT_TRUE(mList.getScrollBar()->isHidden());
  // Start values unlike the expected results, so that the checks on the two floats hold only if
  // the call writes them. Without rows they come back as 0 and 1.
  std::uint32_t first = 9, last = 9;
  float a = -1, b = -1;
  mList.getVisibleLevelRange(first, a, last, b);
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 1.0f);
}

} // namespace
