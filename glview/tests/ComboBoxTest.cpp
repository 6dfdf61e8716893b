/*
 * Checks a combo box that shows its entries as push buttons in its own popup. The entries exist
 * three times over, in the base combo box, in the list of buttons and in the popup's layout, and
 * expectInStep verifies that the three agree after each kind of change. Geometry tests replace the
 * available desktop area, so popup placement does not depend on the real screen. Buttons carry the
 * full text in the rawData property, because the visible text may be shortened or escaped.
 */
#include <qzGlView/qzComboBox.h>

#include <QApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The available desktop area is the test's, so that a box can stand near
// the edge of a screen larger than the Xvfb one.
class PlacedComboBox : public qz::qzComboBox {
public:
  using qz::qzComboBox::qzComboBox;
  // Public so that a test can set it before showPopup; the override below hands it to the
  // placement code.
  QRect area{0, 0, 1920, 1080};

protected:
  QRect getAvailableGeometry() const override { return area; }
};

QVBoxLayout* scrollLayout(qz::qzComboBox& box) { return box.getPopup()->findChild<QVBoxLayout*>("scrollLayout"); }
// The distance from the top of one row to the top of the next, which is also how far one row
// scrolls.
int rowStep(qz::qzComboBox& box) { return scrollLayout(box)->spacing() + qz::qzComboBox::kItemHeight; }
// There is one gap fewer than there are rows. Three rows with a spacing of 2, for example, give
// 126 + 4 + 14 = 144.
int popupHeight(qz::qzComboBox& box, int rows) {
  return 42 * rows + scrollLayout(box)->spacing() * (rows - 1) + 14;
}

void fill(qz::qzComboBox& box, int count) {
  for (int i = 0; i < count; ++i) box.addItem(QString("entry %1").arg(i), i);
}

// What the base, the popup's entries and its layout hold, in order.
void expectInStep(qz::qzComboBox& box) {
  const QList<QPushButton*>& items = box.getItems();
  // A failed ASSERT leaves only this helper, so the caller goes on, but the loop never indexes
  // lists of different lengths.
  ASSERT_EQ(items.size(), box.count());
  QVBoxLayout* layout = scrollLayout(box);
  for (int i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i]->property("rawData").toString(), box.itemText(i)) << i;
    EXPECT_EQ(layout->itemAt(i)->widget(), items[i]) << i;
  }
}

TEST(ComboBox, EntriesAreElidedWithTheFullTextAsToolTipAndShowAmpersands) {
  PlacedComboBox box;
  box.resize(200, 30);
  box.addItem("A text much too long to be shown whole in a box that is two hundred pixels wide", 1);
  box.addItem("R&D", 2);
  box.showPopup();
  const QList<QPushButton*>& items = box.getItems();
  // U+2026 is the ellipsis character that marks shortened text.
  EXPECT_TRUE(items[0]->text().endsWith(QChar(0x2026)));
  EXPECT_LT(items[0]->text().size(), items[0]->property("rawData").toString().size());
  EXPECT_EQ(items[0]->toolTip(), items[0]->property("rawData").toString());
  // A button treats a single ampersand as a shortcut marker, so it has to be doubled to be
  // displayed. The tool tip stays empty because this text fits in full.
  EXPECT_EQ(items[1]->text(), "R&&D");
  EXPECT_TRUE(items[1]->toolTip().isEmpty());
  EXPECT_EQ(items[1]->property("userData").toInt(), 2);
  EXPECT_EQ(box.itemData(1).toInt(), 2);
  EXPECT_EQ(items[0]->height(), 42);
  EXPECT_EQ(box.getPopup()->width(), 200);
  box.hidePopup();
}

TEST(ComboBox, PopupShowsUpToNineRowsWithTheCurrentEntryOverTheBox) {
  QWidget window;
  window.setGeometry(100, 500, 300, 30);
  PlacedComboBox box(&window);
  box.setGeometry(0, 0, 300, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  fill(box, 3);
  box.showPopup();
  EXPECT_EQ(box.getPopup()->height(), popupHeight(box, 3));
  box.hidePopup();

  // Clearing must empty the base and the button list together, or the 30 entries added next would
  // be out of step.
  box.clearCombo();
  EXPECT_EQ(box.count(), 0);
  EXPECT_TRUE(box.getItems().isEmpty());
  fill(box, 30);
  box.setCurrentIndex(15);
  box.showPopup();
  QWidget* popup = box.getPopup();
  EXPECT_EQ(popup->height(), popupHeight(box, 9));
  EXPECT_EQ(popup->width(), 300);
  // Entries 11 to 19 are in view: four above the current one, which lies
  // over the box.
  const int boxRowTop = box.mapToGlobal(QPoint(0, 0)).y() + (30 - 42) / 2;
  EXPECT_EQ(box.getItems()[15]->mapToGlobal(QPoint(0, 0)).y(), boxRowTop);
  auto* scroll = popup->findChild<QScrollArea*>("scrollArea");
  EXPECT_EQ(scroll->verticalScrollBar()->value(), 11 * rowStep(box));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(box.getItems()[i]->isChecked(), i == 15) << i;

  // A click on an entry makes it current and closes the popup.
  box.getItems()[17]->click();
  EXPECT_EQ(box.currentIndex(), 17);
  EXPECT_FALSE(popup->isVisible());
  box.showPopup();
  // Clicking the entry that is already current changes no index, yet the popup must still close.
  box.getItems()[17]->click();
  EXPECT_EQ(box.currentIndex(), 17);
  EXPECT_FALSE(popup->isVisible());
}

// Near the bottom, nine rows take at least 9 * 42 = 378 pixels and would run past 1079 if they
// started at the box, so the popup moves up. On the short screen, 260 pixels cannot hold them, and
// the popup is held at the area's top, 40.
TEST(ComboBox, PopupStaysInsideTheAvailableArea) {
  struct Case {
    const char* name;
    QRect area;
    int boxTop;
    int expectedTop; // -1: the last row ends at the area's bottom
  } cases[] = {
      {"near the bottom", QRect(0, 0, 1920, 1080), 1000, -1},
      {"short screen", QRect(0, 40, 1920, 260), 250, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.setGeometry(100, c.boxTop, 300, 30);
    PlacedComboBox box(&window);
    box.area = c.area;
    box.setGeometry(0, 0, 300, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    fill(box, 30);
    box.showPopup();
    const int top = box.getPopup()->y();
    if (c.expectedTop < 0)
      EXPECT_EQ(top + 9 * rowStep(box), c.area.bottom());
    else
      EXPECT_EQ(top, c.expectedTop);
    box.hidePopup();
  }
}

TEST(ComboBox, RemovingSettingAndClassesKeepToTheirEntry) {
  PlacedComboBox box;
  fill(box, 3);
  // An index just outside either end is ignored and leaves both lists at three entries.
  box.removeItem(-1);
  box.removeItem(3);
  EXPECT_EQ(box.count(), 3);
  EXPECT_EQ(box.getItems().size(), 3);
  box.removeItem(1);
  // The later entry moves down to index 1, so the following rename applies to what was "entry 2".
  EXPECT_EQ(box.itemText(1), "entry 2");
  box.setItemText(1, "renamed");
  box.setItemText(5, "nowhere");
  expectInStep(box);

  box.addClass(0, "error");
  box.addClass(0, "error");
  box.addClass(7, "error");
  // Adding a class twice stores it twice, and one removeClass takes out both while the built-in
  // class stays. Index 7 has no entry and is ignored.
  EXPECT_EQ(box.getItems()[0]->property("class").toList(),
            QVariantList({QString("comboBoxItem"), QString("error"), QString("error")}));
  EXPECT_EQ(box.getItems()[1]->property("class").toList(), QVariantList({QString("comboBoxItem")}));
  box.removeClass(0, "error");
  EXPECT_EQ(box.getItems()[0]->property("class").toList(), QVariantList({QString("comboBoxItem")}));
}

TEST(ComboBox, SortingKeepsTheCurrentTextAndTheData) {
  PlacedComboBox box;
  box.addItem("b", 1);
  box.addItem("A", 2);
  box.addItem("a", 3);
  // The current entry starts at index 0 and ends at 2 after sorting, so the selection has to
  // follow the text and not the index.
  box.setCurrentIndex(0);
  box.sort();
  EXPECT_EQ(box.itemText(2), "b");
  EXPECT_EQ(box.itemData(2).toInt(), 1);
  // The order of "A" and "a" relative to each other is left open; the check only asks that both
  // come before "b".
  EXPECT_EQ(QStringList({box.itemText(0), box.itemText(1)}).join("").toLower(), "aa");
  EXPECT_EQ(box.currentText(), "b");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(box.getItems()[i]->property("userData"), box.itemData(i));
  expectInStep(box);
  // The click has to select the row where the button now stands and not the one it had before
  // sorting.
  box.getItems()[1]->click();
  EXPECT_EQ(box.currentText(), box.getItems()[1]->property("rawData").toString());
}

// The list grows from x y to a b x y, then a b x m y, and the insertion at 99 is appended as z.
// The button for x was created at index 0 and must now select 2, so a click cannot rely on the
// index at creation.
TEST(ComboBox, InsertingInFrontOfEntriesKeepsClicksOnTheEntryShown) {
  PlacedComboBox box;
  box.insertItems(0, {"x", "y"});
  box.insertItems(0, {"a", "b"});
  box.insertItems(3, {"m"});
  box.insertItems(99, {"z"});
  expectInStep(box);
  EXPECT_EQ(box.itemText(3), "m");
  EXPECT_EQ(box.itemText(5), "z");
  for (int i = 0; i < box.count(); ++i) {
    box.getItems()[i]->click();
    EXPECT_EQ(box.currentIndex(), i);
    EXPECT_EQ(box.currentText(), box.getItems()[i]->property("rawData").toString());
  }
}

} // namespace
