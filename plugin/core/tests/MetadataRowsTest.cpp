// The identity card's pooled rows: see the fixture for what they work with.
#include "MetadataRowsFixture.h"

#include <QzLogCapture.h>

#include <LumerisPlugin/FullIdCardWidget.h>
#include <LumerisPlugin/IdCardItemView.h>
#include <LumerisPlugin/IdCardManager.h>
#include <LumerisPlugin/IdCardRowNeighbours.h>
#include <LumerisPlugin/MetadataDefaultWidget.h>
#include <LumerisPlugin/MetadataEmptyWidget.h>
#include <LumerisPlugin/MetadataHtmlWidget.h>
#include <LumerisPlugin/MetadataNullWidget.h>
#include <LumerisPlugin/MetadataPartFooterWidget.h>
#include <LumerisPlugin/MetadataPartHeaderWidget.h>

#include <qzSceneGraph/qzAnnotationText.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace {

using kv::client::IdCardManager;
using kv::client::IdCardRowNeighbours;
using kv::client::MetadataDefaultWidget;
using kv::client::MetadataDefaultWidgetBase;
using kv::client::MetadataHtmlWidget;
using kv::client::MetadataPartHeaderWidget;
using kv::client::tIdCardItemView;
using kv::client::tIdCardRow;
using lumerisplugintest::Action;
using lumerisplugintest::CardRows;
using lumerisplugintest::Child;
using lumerisplugintest::Texts;

// Gives the shared fixture a suite name of its own.
class MetadataRowsTest : public lumerisplugintest::MetadataRowsFixture {};

// Paints the row onto a background of a known colour, so that a test can tell painted pixels from
// untouched ones. The row need not be shown for this.
QImage Render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  // Without the window background: what the row itself paints.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

/// The bounding box of the pixels of that colour; empty when none.
QRect Pixels(const QImage& image, QColor colour) {
  QRect box;
  // Unites one-pixel rectangles; a null rectangle united with another gives the other, so the
  // first match starts the box. A stray pixel of the same colour would widen it, which makes
  // comparing the box a check of position and size at once.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == colour) box |= QRect(x, y, 1, 1);
  return box;
}

/// How many pixels of the marker's place, for a row without indentation,
/// still show the background.
int BackgroundAtMarker(const QImage& image) {
  int count = 0;
  // The place is 5 by 5 pixels, so 25 means that nothing was painted there and 0 that it is
  // covered. The colour must be the one Render() fills with.
  for (int y = 14; y <= 18; ++y)
    for (int x = 3; x <= 7; ++x) count += image.pixelColor(x, y) == QColor(10, 20, 30);
  return count;
}

TEST_F(MetadataRowsTest, theMarkerSitsRightOfTheIndentationForLevelsOneToFiveOnly) {
  const QColor orange(255, 165, 0);
  struct Case {
    int level;
    int depth;
    QRect marker;
  };
  // The marker starts 3 pixels right of the indentation, which is 20 per depth: depth 2 gives 2 *
  // 20 + 3 = 43. Levels 0 and 6 lie just outside the range that has a marker; their null rectangle
  // stands for "none".
  const Case cases[] = {
      {3, 0, QRect(QPoint(3, 14), QPoint(7, 18))},
      {3, 2, QRect(QPoint(43, 14), QPoint(47, 18))},
      {0, 0, QRect()},
      {6, 0, QRect()},
  };
  tIdCardItemView rows = CardRows(0);
  for (const Case& c : cases) {
    auto row = makeRow<MetadataDefaultWidget>(300);
    // The arguments are the row's index, the attribute key, the link, the shown name, the value,
    // the highlight level, the nesting depth and the rows the index refers to.
    row->setData(1, "k", "", "Key", "v", c.level, c.depth, &rows);
    EXPECT_EQ(row->getIndentation(), 20 * c.depth);
    const QImage image = Render(*row);
    // Looking for orange would miss a marker in the colour of another level, so these cases check
    // that the background is untouched.
    if (!c.marker.isNull()) {
      EXPECT_EQ(Pixels(image, orange), c.marker) << c.level << " " << c.depth;
      continue;
    }
    // No marker of any colour where it would be.
    EXPECT_EQ(BackgroundAtMarker(image), 25) << c.level;
  }
  // A fresh row, before any entry: level 6, no marker.
  auto fresh = makeRow<MetadataDefaultWidget>(300);
  EXPECT_EQ(BackgroundAtMarker(Render(*fresh)), 25);
}

TEST_F(MetadataRowsTest, keyAndValueAreElidedToTheRowKeyFirstAtMostFortyPercent) {
  tIdCardItemView rows = CardRows(0);
  const QString longKey = QString("Key ").repeated(30);
  const QString longValue = QString("value ").repeated(40);
  struct Case {
    const char* what;
    QString key;
    QString value;
    bool keyCut;
    bool valueCut;
  };
  const Case cases[] = {
      {"both long", longKey, longValue, true, true},
      {"short key", "Mass", longValue, false, true},
      {"both fit", "Mass", "12 kg", false, false},
  };
  for (const Case& c : cases) {
    auto row = makeRow<MetadataDefaultWidget>(400);
    row->setData(1, "k", "", c.key, c.value, 0, 0, &rows);
    QLabel& keyLabel = Child<QLabel>(*row, "keyLabel");
    QLabel& valueLabel = Child<QLabel>(*row, "valueLabel");
    const QFontMetrics metrics = valueLabel.fontMetrics();
    // The width left for both texts together. The separator is measured because it depends on the
    // font: were it 5 wide, 378 pixels would remain and the key could take 378 * 2 / 5 = 151 of
    // them.
    const int available = 400 - 3 - Child(*row, "charSeparator").sizeHint().width() - 2 - 12;
    EXPECT_EQ(keyLabel.text() != c.key, c.keyCut) << c.what;
    // The value is shown with its white space simplified, so a text that only lost its trailing
    // blank does not count as cut. The key is compared as given.
    EXPECT_EQ(valueLabel.text() != c.value.simplified(), c.valueCut) << c.what;
    // A tool tip appears only on a label whose text was cut, and then holds the full text.
    EXPECT_EQ(keyLabel.toolTip(), c.keyCut ? c.key : QString()) << c.what;
    EXPECT_EQ(valueLabel.toolTip(), c.valueCut ? c.value.simplified() : QString()) << c.what;
    if (c.keyCut) EXPECT_LE(metrics.horizontalAdvance(keyLabel.text()), available * 2 / 5) << c.what;
    EXPECT_LE(metrics.horizontalAdvance(keyLabel.text()) + metrics.horizontalAdvance(valueLabel.text()),
              available)
        << c.what;
  }
  // The html row leaves its button's width; the default row has none.
  auto plain = makeRow<MetadataDefaultWidget>(400);
  auto html = makeRow<MetadataHtmlWidget>(400);
  // Same key, value and row width in both rows, so the difference in the shown text comes from the
  // button alone.
  plain->setData(1, "k", "", "Mass", longValue, 0, 0, &rows);
  html->setData(1, "k", "", "Mass", longValue, 0, 0, &rows);
  const QFontMetrics metrics = Child<QLabel>(*plain, "valueLabel").fontMetrics();
  const int plainWidth = metrics.horizontalAdvance(Child<QLabel>(*plain, "valueLabel").text());
  const int htmlWidth = metrics.horizontalAdvance(Child<QLabel>(*html, "valueLabel").text());
  // Texts are cut at whole characters, so the html row may give up a little less than the button's
  // 28 pixels; the width of a "W" is the tolerance.
  EXPECT_GE(plainWidth - htmlWidth, 28 - metrics.horizontalAdvance("W"));
  // isVisibleTo() tells whether the button would show if the row did; isVisible() would be false
  // for both, as these rows are not on screen.
  EXPECT_TRUE(Child<QPushButton>(*html, "openHtmlButton").isVisibleTo(html.get()));
  EXPECT_FALSE(Child<QPushButton>(*plain, "openHtmlButton").isVisibleTo(plain.get()));
}

TEST_F(MetadataRowsTest, aLinkedValueIsAnEscapedLinkNeverElidedAndOtherValuesArePlainText) {
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataDefaultWidget>(200);
  // 200 characters in a row of 200 pixels would be cut as plain text, and each "<" has to be
  // escaped. Cutting the finished link could split a tag or an entity.
  const QString longValue = QString("doc<").repeated(50);
  row->setData(1, "k", "http://h/\"x", "Doc", longValue, 0, 0, &rows);
  QLabel& value = Child<QLabel>(*row, "valueLabel");
  EXPECT_EQ(value.textFormat(), Qt::RichText);
  // The quote in the address becomes %22, otherwise it would end the href attribute early. The
  // value is escaped separately, so its "<" is text and not a tag.
  EXPECT_EQ(value.text(), "<a href=\"http://h/%22x\">" + longValue.toHtmlEscaped() + "</a>");
  EXPECT_TRUE(value.toolTip().isEmpty());
  EXPECT_FALSE(value.openExternalLinks()) << "links go through the scheme check";

  // Markup in a value or a name is shown as it stands, never rendered.
  row->setData(1, "k", "", "<i>Doc</i>", "<b>x</b>", 0, 0, &rows);
  EXPECT_EQ(value.textFormat(), Qt::PlainText);
  EXPECT_EQ(value.text(), "<b>x</b>");
  EXPECT_EQ(Child<QLabel>(*row, "keyLabel").textFormat(), Qt::PlainText);
  EXPECT_EQ(Child<QLabel>(*row, "keyLabel").text(), "<i>Doc</i>");

  // A link on rich text is not shown.
  qztest::LogCapture log;
  // "a<br>b" counts as rich text: the link is dropped with a log line and the value is shown as
  // plain text, the tag replaced by a blank.
  row->setData(1, "k", "http://h/", "Doc", "a<br>b", 0, 0, &rows);
  EXPECT_EQ(log.count("Could not display url on rich text metadata"), 1);
  EXPECT_EQ(value.text(), "a b");
}

TEST_F(MetadataRowsTest, aRefillWithTheSameEntryKeepsItsTextsUnlessTheWidthChanged) {
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataDefaultWidget>(300);
  QLabel& value = Child<QLabel>(*row, "valueLabel");
  const QString longValue = QString("value ").repeated(40);
  qztest::LogCapture log;
  // Three identical fills must log once. The list fills its rows again on each layout, so without
  // the comparison with the last entry every scroll step would repeat the text work and the
  // message.
  for (int i = 0; i < 3; ++i) row->setData(1, "k", "http://h/", "Notes", "a<br>b", 0, 0, &rows);
  EXPECT_EQ(log.count("Could not display url on rich text metadata"), 1) << "one entry, one line";
  row->setData(1, "k", "", "Notes", longValue, 0, 0, &rows);
  const QString narrow = value.text();
  // The entry is the same but the room is not: the width belongs to what is compared, or the text
  // would stay cut for 300 pixels in a row of 600.
  row->setFixedSize(600, 32);
  row->setData(1, "k", "", "Notes", longValue, 0, 0, &rows);
  EXPECT_GT(value.text().size(), narrow.size());
  // Only the depth differs here. The indentation must follow even when the texts are kept: 2 * 20
  // = 40.
  row->setData(1, "k", "", "Notes", longValue, 0, 2, &rows);
  EXPECT_EQ(row->getIndentation(), 40);
}

TEST_F(MetadataRowsTest, labelsAreSelectableOnlyWhileTheMouseIsOverThem) {
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataDefaultWidget>(300);
  row->setData(1, "k", "", "Mass", "12 kg", 0, 0, &rows);
  // At rest a label takes clicks on links only.
  const Qt::TextInteractionFlags resting = Qt::LinksAccessibleByMouse;
  const Qt::TextInteractionFlags hovered = Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse;
  for (const char* name : {"keyLabel", "valueLabel"}) {
    QLabel& label = Child<QLabel>(*row, name);
    EXPECT_EQ(label.textInteractionFlags(), resting) << name;
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&label, &enter);
    EXPECT_EQ(label.textInteractionFlags(), hovered) << name;
    // A selection outlives the mouse leaving, not the row's reuse.
    label.setSelection(0, 2);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.textInteractionFlags(), hovered) << name;
    label.setSelection(0, 0);
    QApplication::sendEvent(&label, &leave);
    EXPECT_EQ(label.textInteractionFlags(), resting) << name;
    // Entered again and then reset without a leave event, as happens when the row goes back to the
    // pool under the mouse. The next entry must not inherit the hovered state.
    QApplication::sendEvent(&label, &enter);
    row->reset();
    EXPECT_EQ(label.textInteractionFlags(), resting) << name;
  }
}

TEST_F(MetadataRowsTest, keyAndColonFollowTheEmptinessOfTheNameAcrossReuse) {
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataDefaultWidget>(300);
  // The order matters: the empty name hides key and colon, and the "Length" after it must bring
  // them back on the same widget. "Width" adds a change from one name to another.
  for (const QString& name : {QString("Mass"), QString(), QString("Length"), QString("Width")}) {
    row->setData(1, "k", "", name, "v", 0, 0, &rows);
    EXPECT_EQ(Child(*row, "keyLabel").isVisibleTo(row.get()), !name.isEmpty()) << name.toStdString();
    EXPECT_EQ(Child(*row, "charSeparator").isVisibleTo(row.get()), !name.isEmpty()) << name.toStdString();
    row->reset();
  }
}

TEST_F(MetadataRowsTest, theSelectionStripFollowsTheLevelOfTheRowsCardUntilReset) {
  // The header at row 0 has level 2. The entry at row 1 has no card level of its own and finds it
  // through its parent index.
  tIdCardItemView rows = CardRows(2);
  auto row = makeRow<MetadataDefaultWidget>(300);
  QWidget& strip = Child(*row, "selectFrame");
  row->setData(1, "k", "", "Key", "v", 0, 0, &rows);
  EXPECT_FALSE(strip.isVisibleTo(row.get())) << "the manager's level is 0";
  // The signal is emitted directly, so the row has to go by the level it is handed; the manager
  // itself has selected nothing.
  emit manager.selectedLevelChanged(2);
  EXPECT_TRUE(strip.isVisibleTo(row.get()));
  emit manager.selectedLevelChanged(1);
  EXPECT_FALSE(strip.isVisibleTo(row.get()));
  // Filled again: still one connection, still following.
  row->setData(1, "k", "", "Key", "v", 0, 0, &rows);
  emit manager.selectedLevelChanged(2);
  EXPECT_TRUE(strip.isVisibleTo(row.get()));
  // Pooled: neither listens nor reads the rows.
  row->reset();
  // With the rows gone, a pooled widget that still looked up its parent would read past the end of
  // an empty vector. Level 0 would also have hidden the strip, so its staying visible shows that
  // the signal was not handled.
  rows.mRows.clear();
  emit manager.selectedLevelChanged(0);
  EXPECT_TRUE(strip.isVisibleTo(row.get()));
}

TEST_F(MetadataRowsTest, theRowMenuTogglesTheFavouriteAndCopiesTheRawValue) {
  tIdCardItemView rows = CardRows(0);
  // "length" is in the list twice: removing the favourite has to take out both, which leaves just
  // "mat".
  views.settings()->setFilteredIdCardKeys({"length", "mat", "length"});
  struct Case {
    const char* key;
    bool diag;
    QStringList texts;
    QStringList after;
  };
  // The cases build on each other. The second starts from the {"mat"} the first one leaves and
  // appends "weight". Diagnostic mode adds the json entry to the menu.
  const Case cases[] = {
      {"length",
       false,
       {"Remove favorite field", "Copy", "Copy Id-card content"},
       {"mat"}},
      {"weight",
       true,
       {"Add favorite field", "Copy", "Copy Id-card content", "Copy full hierarchy json"},
       {"mat", "weight"}},
  };
  for (const Case& c : cases) {
    setDiagMode(c.diag);
    auto row = makeRow<MetadataDefaultWidget>(120);
    row->setData(1, c.key, "", "Key", "x", 0, 0, &rows);
    MetadataDefaultWidget::RowMenu menu = row->buildContextMenu();
    EXPECT_EQ(Texts(*menu.menu), c.texts) << c.key;
    // The first action is the toggle in both cases. The menu is built and its choice applied in
    // separate calls, so the test can pick an action without a menu on screen.
    row->applyMenuChoice(menu, Action(*menu.menu, c.texts.front()));
    EXPECT_EQ(views.settings()->getFilteredIdCardKeys(), c.after) << c.key;
  }
  // "Copy" takes the raw value, not the elided or linked text.
  setDiagMode(false);
  auto row = makeRow<MetadataDefaultWidget>(120);
  // 220 characters in a row 120 wide, so the shown text is cut. The trailing blank counts too: the
  // copy must be the value as it was given, not simplified.
  const QString longValue = QString("long value ").repeated(20);
  for (const QString& url : {QString(), QString("http://h/")}) {
    row->setData(1, "weight", url, "Key", longValue, 0, 0, &rows);
    // Emptied before each copy, or the text of the round before would satisfy the check.
    QApplication::clipboard()->clear();
    MetadataDefaultWidget::RowMenu menu = row->buildContextMenu();
    row->applyMenuChoice(menu, Action(*menu.menu, "Copy"));
    EXPECT_EQ(QApplication::clipboard()->text(), longValue) << url.toStdString();
  }
}

// The menu waits in a loop of its own: the list may give the row another
// entry meanwhile (a new card, a scroll); the choice is the menu's entry's.
TEST_F(MetadataRowsTest, theMenuChoiceAppliesToTheEntryItWasOpenedOn) {
  tIdCardItemView rows = CardRows(0);
  views.settings()->setFilteredIdCardKeys({"length", "mat"});
  auto row = makeRow<MetadataDefaultWidget>(120);
  for (const char* choice : {"Remove favorite field", "Copy"}) {
    row->setData(1, "length", "", "Length", "12", 0, 0, &rows);
    MetadataDefaultWidget::RowMenu menu = row->buildContextMenu();
    // Between building the menu and applying the choice the widget is reset and given another
    // entry, as the list may do. RowMenu therefore has to carry key and value itself: reading them
    // from the row would remove "weight" or copy "3 kg".
    row->reset();
    row->setData(2, "weight", "", "Weight", "3 kg", 0, 0, &rows);
    QApplication::clipboard()->clear();
    row->applyMenuChoice(menu, Action(*menu.menu, choice));
    if (QString(choice) == "Copy")
      EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "12");
    else
      EXPECT_EQ(views.settings()->getFilteredIdCardKeys(), QStringList{"mat"});
  }
}

TEST_F(MetadataRowsTest, inDiagnosticModeTheRowShowsTheAttributesPathAndType) {
  // Set before the row is filled, since the tool tip is made for the entry while filling.
  setDiagMode(true);
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataDefaultWidget>(300);
  row->setData(1, "color", "", "Colour", "red", 0, 0, &rows);
  EXPECT_EQ(row->toolTip(), "parts/string");
  // A key the dictionary does not know has no path, which leaves the slash in front of the type
  // "unknown".
  row->setData(1, "nope", "", "Nope", "x", 0, 0, &rows);
  EXPECT_EQ(row->toolTip(), "/unknown");
  // A new row is used, so that no tool tip of the diagnostic mode can be left over on it.
  setDiagMode(false);
  auto plain = makeRow<MetadataDefaultWidget>(300);
  plain->setData(1, "color", "", "Colour", "red", 0, 0, &rows);
  EXPECT_EQ(plain->toolTip(), "");
}

TEST_F(MetadataRowsTest, theBrowserButtonOpensTheRawHtmlUnderTheShownKey) {
  tIdCardItemView rows = CardRows(0);
  auto row = makeRow<MetadataHtmlWidget>(300);
  row->setData(1, "k", "", "Notes", "a<br>b", 0, 0, &rows);
  // The label shows the text without its tag, while the opener below has to receive "a<br>b"
  // unchanged.
  EXPECT_EQ(Child<QLabel>(*row, "valueLabel").text(), "a b");
  // Without an opener the click only writes a log line; nothing may be called.
  qztest::LogCapture log;
  Child<QPushButton>(*row, "openHtmlButton").click();
  EXPECT_EQ(log.count("No text viewer to open the metadata in"), 1);
  QStringList opened;
  // The opener is shared by all rows, and this one refers to the local `opened`. The fixture's
  // TearDown clears it, so no later test can call into a list that is gone.
  MetadataDefaultWidgetBase::SetHtmlOpener([&](const QString& title, const QString& html) { opened << title << html; });
  Child<QPushButton>(*row, "openHtmlButton").click();
  EXPECT_EQ(opened, (QStringList{"Notes", "a<br>b"}));
}

TEST_F(MetadataRowsTest, theFactoriesMakeParentlessRowsWithTheirForms) {
  // valueClass is null for the rows without a key and a value. The default, html and null rows
  // share one form and thus one object name; the class property of the value label is what tells
  // them apart, besides the button of the html row.
  const struct {
    QWidget* (*factory)(kv::client::ServicesInterface*, void*);
    const char* objectName;
    int height;
    const char* valueClass;
    bool button;
  } cases[] = {
      {&MetadataDefaultWidget::WidgetFactory, "MetadataDefaultWidget", 32, "default", false},
      {&MetadataHtmlWidget::WidgetFactory, "MetadataDefaultWidget", 32, "html", true},
      {&kv::client::MetadataNullWidget::WidgetFactory, "MetadataDefaultWidget", 32, "null", false},
      {&kv::client::MetadataEmptyWidget::WidgetFactory, "MetadataEmptyWidget", 32, nullptr, false},
      {&kv::client::MetadataPartFooterWidget::WidgetFactory, "MetadataPartFooterWidget", 16, nullptr, false},
      {&MetadataPartHeaderWidget::WidgetFactory, "MetadataPartHeaderWidget", 40, nullptr, false},
  };
  for (const auto& c : cases) {
    // A row without parent belongs to whoever asked for it, here the smart pointer.
    std::unique_ptr<QWidget> row(c.factory(nullptr, application()));
    EXPECT_EQ(row->parent(), nullptr);
    EXPECT_EQ(row->objectName(), c.objectName);
    EXPECT_EQ(row->minimumHeight(), c.height) << c.objectName;
    EXPECT_EQ(row->maximumHeight(), c.height) << c.objectName;
    if (!c.valueClass) continue;
    // Valid only for the first three cases, whose classes derive from this base; the line above
    // has left the others out.
    auto* keyValue = static_cast<MetadataDefaultWidgetBase*>(row.get());
    EXPECT_EQ(Child<QLabel>(*keyValue, "valueLabel").property("class").toString(), c.valueClass);
    EXPECT_EQ(Child<QPushButton>(*keyValue, "openHtmlButton").isVisibleTo(row.get()), c.button) << c.valueClass;
    EXPECT_EQ(keyValue->mId, kv::client::MetadataIdWidget::npos);
  }
}

TEST_F(MetadataRowsTest, theHeaderListsTheStatusProblemsTheSubTreeOnesAtTheSelectedLevelOnly) {
  struct Case {
    std::uint32_t bits;
    int level;
    const char* tip;
  };
  // Bit 0 says that geometry is there, so 0x0 reports its absence and 0x1 alone reports nothing.
  // 0x25 adds bits 2 and 5, the two sub-tree problems: they show at level 0, which the manager has
  // selected, and not at level 1. 0xDA has bit 0 clear, so "No geometry available" comes first,
  // before the part's own problems.
  const Case cases[] = {
      {0x1, 0, nullptr},
      {0x0, 1, "No geometry available"},
      {0x25, 1, nullptr},
      {0x25, 0, "Geometry flag in sub tree\nSub Part definition incomplete"},
      {0xDA, 1, "No geometry available\nGeometry missing\nPart definition incomplete\nOut of bounding volume\n"
                "Geometry altered"},
  };
  for (const Case& c : cases) {
    auto header = makeRow<MetadataPartHeaderWidget>(400);
    // makeRow() sets the height of an entry row, 32; a header is 40 high.
    header->setFixedHeight(40);
    // The arguments are the row's index, the name, the part instance id, the status bits, the
    // card's level and whether the header has annotation views to open.
    header->setPart(0, "Part", 7, c.bits, c.level, false);
    const QPushButton& info = Child<QPushButton>(*header, "mPushButtonInfo");
    EXPECT_EQ(info.isVisibleTo(header.get()), c.tip != nullptr) << c.bits;
    if (c.tip) {
      EXPECT_EQ(info.toolTip().toStdString(), c.tip) << c.bits;
      // The button is there for its tool tip and cannot be pressed.
      EXPECT_FALSE(info.isEnabled());
    }
    EXPECT_EQ(Child<QPushButton>(*header, "partNameButton").isChecked(), c.level == 0);
  }
  // The sub-tree problems come and go with the selected level.
  auto header = makeRow<MetadataPartHeaderWidget>(400);
  header->setPart(0, "Part", 7, 0x25, 3, false);
  const QPushButton& info = Child<QPushButton>(*header, "mPushButtonInfo");
  // Status 0x25 holds nothing but sub-tree problems, so the button appears when level 3 is
  // selected and goes away again with level 2. The header has to work this out anew on each
  // signal, without another setPart().
  emit manager.selectedLevelChanged(3);
  EXPECT_EQ(info.toolTip(), "Geometry flag in sub tree\nSub Part definition incomplete");
  EXPECT_TRUE(Child<QPushButton>(*header, "partNameButton").isChecked());
  emit manager.selectedLevelChanged(2);
  EXPECT_FALSE(info.isVisibleTo(header.get()));
  EXPECT_FALSE(Child<QPushButton>(*header, "partNameButton").isChecked());
  // Pooled: level -1, nothing selected.
  header->reset();
  // Level -1 matches no card, so a pooled header cannot take itself for the selected one.
  EXPECT_EQ(header->getLevel(), -1);
  EXPECT_EQ(header->getStatusBits(), 0u);
  EXPECT_EQ(header->mId, kv::client::MetadataIdWidget::npos);
}

TEST_F(MetadataRowsTest, theHeaderElidesALongNameWithTheFullNameAsToolTip) {
  auto header = makeRow<MetadataPartHeaderWidget>(300);
  header->setFixedHeight(40);
  QLabel& label = Child<QLabel>(*header, "partNameButtonLabel");
  const QString longName = QString("Assembly ").repeated(20);
  header->setPart(0, longName, 7, 1, 0, false);
  EXPECT_NE(label.text(), longName);
  // U+2026 is the ellipsis that eliding puts at the end.
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label.toolTip(), longName);
  EXPECT_LE(label.fontMetrics().horizontalAdvance(label.text()), label.width());
  // A short name on the same header: the tool tip of the long one must go, and the tags are shown
  // as text.
  header->setPart(0, "<b>Bolt</b>", 7, 1, 0, false);
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
  EXPECT_EQ(label.text(), "<b>Bolt</b>");
  EXPECT_EQ(label.toolTip(), "");
}

// Texts of a million characters (a script's dump in one value, a card's
// name): rows show and measure only a head no screen is wide enough to
// show in full, plain, linked, as key or as a header's name, and their
// tool tips are no longer; "Copy" still copies the whole value.
TEST_F(MetadataRowsTest, textsFarLongerThanAnyRowAreHandledByTheirHead) {
  tIdCardItemView rows = CardRows(0);
  // 8 characters repeated 125000 times make exactly one million.
  const QString huge = QString("abc def ").repeated(125000);
  // An upper limit for this test, well above what fits into the 300 pixels of the row and far
  // below the million.
  const int bound = 5000;
  auto row = makeRow<MetadataDefaultWidget>(300);
  QLabel& key = Child<QLabel>(*row, "keyLabel");
  QLabel& value = Child<QLabel>(*row, "valueLabel");
  for (const QString& url : {QString(), QString("http://h/")}) {
    // With a link the value is not elided to the row, so here the cut to the head alone keeps the
    // text short.
    row->setData(1, "k", url, "Key", huge, 0, 0, &rows);
    EXPECT_LT(value.text().size(), bound) << url.toStdString();
    EXPECT_LT(value.toolTip().size(), bound) << url.toStdString();
    // The short text must still be the beginning of the value, with its blanks in place, and not
    // an empty label.
    EXPECT_TRUE(value.text().contains("abc def abc")) << url.toStdString();
    QApplication::clipboard()->clear();
    MetadataDefaultWidget::RowMenu menu = row->buildContextMenu();
    row->applyMenuChoice(menu, Action(*menu.menu, "Copy"));
    // The copy takes the entry's value and not the label's text, so all of the million characters
    // arrive.
    EXPECT_EQ(QApplication::clipboard()->text().size(), huge.size()) << url.toStdString();
  }
  // The name is held to the same limit as the value, in the label and in its tool tip.
  row->setData(1, "k", "", huge, "v", 0, 0, &rows);
  EXPECT_LT(key.text().size(), bound);
  EXPECT_LT(key.toolTip().size(), bound);

  auto header = makeRow<MetadataPartHeaderWidget>(300);
  header->setFixedHeight(40);
  header->setPart(0, huge, 7, 1, 0, false);
  QLabel& name = Child<QLabel>(*header, "partNameButtonLabel");
  EXPECT_TRUE(name.text().endsWith(QChar(0x2026)));
  EXPECT_LT(name.toolTip().size(), bound);
}

/// Cards of levels 0 to 2 whose levels 1 and 2 carry one annotation view.
std::vector<kv::client::tIdCard> AnnotatedCards() {
  std::vector<kv::client::tIdCard> cards(3);
  // Level k gets part instance k + 1 and view 100 + k: view 101 on instance 2 at level 1, view 102
  // on instance 3 at level 2. Level 0 stays without views. The test below uses these numbers in
  // its table and its setPart() calls.
  for (std::uint32_t k = 0; k < 3; ++k) {
    cards[k].mLevel = static_cast<int>(k);
    cards[k].mPartInstanceId = kv::tPartInstanceId(k + 1, kv::BuildSource);
    if (k == 0) continue;
    kv::tAnnotationViewInfo view;
    view.viewId = 100 + k;
    view.annotationCount = 1;
    cards[k].mAnnotationViews.push_back(view);
  }
  return cards;
}

/// A database view of one annotation.
qz::qzPointer<qz::qzAnnotationView> ViewOfOne() {
  // One annotation, to agree with the annotationCount of 1 in the cards.
  qz::qzPointer<qz::qzAnnotationView> view = new qz::qzAnnotationView();
  qz::qzPointer<qz::qzAnnotationText> text = new qz::qzAnnotationText();
  view->mAnnotations.emplace_back(text.get());
  return view;
}

TEST_F(MetadataRowsTest, automaticAnnotationsAreShownOnceNotAgainOnEveryLayout) {
  ASSERT_NE(views.table, nullptr);
  // The table has to know the same view and instance ids as the cards, or the request would find
  // nothing to place.
  views.table->views = {{101, ViewOfOne()}, {102, ViewOfOne()}};
  views.table->transformations = {{kv::tPartInstanceId(2, kv::BuildSource), {}},
                                  {kv::tPartInstanceId(3, kv::BuildSource), {}}};
  manager.getPanel()->setIdCards(AnnotatedCards(), false);
  // Switched on before the header is filled, because setPart() is what triggers the automatic
  // display.
  views.settings()->setDisplayAutomaticAnnotation(true);
  auto header = makeRow<MetadataPartHeaderWidget>(400);
  header->setPart(0, "Part", 3, 1, 2, true);
  // The header of level 2 shows the views of its own level and of level 1 above it, so there are
  // two. They are recorded at once, before the database has answered.
  ASSERT_EQ(manager.getShownAnnotationViews().size(), 2u);
  // The order is needed: this turn of the event loop sends the request off, answer() then delivers
  // the views, and the second turn lets them be placed in the 3D view.
  annotationtest::AnnotationTestHost::turn();
  ASSERT_TRUE(views.table->answer());
  annotationtest::AnnotationTestHost::turn();
  ASSERT_EQ(views.renderer.placed.size(), 2u);
  EXPECT_TRUE(Child<QPushButton>(*header, "mPushButtonAnnot").isVisibleTo(header.get()));
  EXPECT_TRUE(Child<QPushButton>(*header, "mPushButtonAnnot").isChecked());

  // The next layouts find the same records: no view leaves the 3D view
  // to come back.
  for (int i = 0; i < 3; ++i) {
    header->setPart(0, "Part", 3, 1, 2, true);
    annotationtest::AnnotationTestHost::turn();
  }
  // Counted over all layouts so far: a header that released and showed its views again each time
  // would have raised both numbers.
  EXPECT_EQ(views.renderer.released, 0);
  EXPECT_EQ(views.renderer.placed.size(), 2u);

  // Views withdrawn meanwhile are shown again; another level replaces them.
  views.manager.releaseInstances(kv::tPartInstanceId(3, kv::BuildSource), {102});
  header->setPart(0, "Part", 3, 1, 2, true);
  EXPECT_TRUE(views.manager.hasAnnotationsOnInstances(kv::tPartInstanceId(3, kv::BuildSource), {102}));
  // Part 2 at level 1 has only view 101 to show. View 102 of the deeper level must go, not stay
  // beside it.
  header->setPart(0, "Part", 2, 1, 1, true);
  ASSERT_EQ(manager.getShownAnnotationViews().size(), 1u);
  EXPECT_FALSE(views.manager.hasAnnotationsOnInstances(kv::tPartInstanceId(3, kv::BuildSource), {102}));

  // Without automatic annotations the header only reports.
  views.settings()->setDisplayAutomaticAnnotation(false);
  // Clears what the automatic display left, so that the empty list after the next setPart() shows
  // that the header added nothing.
  manager.releaseShownAnnotationViews();
  header->setPart(0, "Part", 3, 1, 2, true);
  EXPECT_TRUE(manager.getShownAnnotationViews().empty());
  EXPECT_FALSE(Child<QPushButton>(*header, "mPushButtonAnnot").isChecked());
  // The setting governs the automatic display only: a click on the button still shows the views.
  Child<QPushButton>(*header, "mPushButtonAnnot").click();
  EXPECT_TRUE(views.manager.hasAnnotationsOnInstances(kv::tPartInstanceId(2, kv::BuildSource), {101}));
}

} // namespace
