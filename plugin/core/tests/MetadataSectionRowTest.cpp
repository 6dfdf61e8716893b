// The section row of an entry with children, alone over the rows' fixture;
// inside a real metadata list in MetadataListTest.
#include "LinkRecorder.h"
#include "MetadataRowsFixture.h"

#include <QzLogCapture.h>

#include <LumerisPlugin/MetadataExpandingWidget.h>
#include <LumerisPlugin/MetadataLumerisWidget.h>

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using kv::client::MetadataExpandingWidget;
using kv::client::tIdCard;
using kv::client::tIdCardEntry;
using kv::client::tIdCardRow;
using lumerisplugintest::Child;

class MetadataSectionRowTest : public lumerisplugintest::MetadataRowsFixture {
protected:
  std::unique_ptr<MetadataExpandingWidget> row = makeRow<MetadataExpandingWidget>(300);
  // Declared after row, so it is destroyed before it; the one test that hands its address to the
  // row has reset the row by then.
  kv::client::MetadataLumerisWidget list{nullptr, nullptr};
};

// Compares pixels, since QPixmap has no equality operator; a label without a pixmap counts as not
// showing the arrow.
bool ShowsArrow(const MetadataExpandingWidget& row, const char* name) {
  const QPixmap* pixmap = Child<QLabel>(row, "expandIcon").pixmap();
  return pixmap &&
         pixmap->toImage() == QPixmap(QStringLiteral(":/icons/icons/%1.png").arg(name)).toImage();
}

TEST_F(MetadataSectionRowTest, aClickTogglesTheSectionAndTellsTheIdFillingTellsNothing) {
  // New from the pool: collapsed.
  EXPECT_TRUE(ShowsArrow(*row, "arrow_right"));
  EXPECT_EQ(Child<QLabel>(*row, "summaryExpandText").text(), "...");
  // isVisibleTo asks whether the label would show if the row did; plain isVisible would be false
  // here, as the row is not shown until the mouse click below.
  EXPECT_TRUE(Child(*row, "summaryExpandText").isVisibleTo(row.get()));
  EXPECT_EQ(row->layout()->contentsMargins(), QMargins());

  // Keeps every emission in order, so the comparison after the clicks checks count, id and state
  // at once.
  std::vector<std::pair<std::size_t, bool>> told;
  QObject::connect(row.get(), &MetadataExpandingWidget::expandingChanged,
                   [&](std::size_t id, bool expanded) { told.emplace_back(id, expanded); });
  // The eighth argument is the expanded state: true turns the arrow down and hides the dots, false
  // brings both back.
  row->setData(7, "k", "", "Group", QVariant(), 0, 0, true, nullptr);
  EXPECT_TRUE(ShowsArrow(*row, "arrow_down"));
  EXPECT_FALSE(Child(*row, "summaryExpandText").isVisibleTo(row.get()));
  row->setData(7, "k", "", "Group", QVariant(), 0, 0, false, nullptr);
  EXPECT_TRUE(ShowsArrow(*row, "arrow_right"));
  // Must come before the first click, while an emission caused by filling can still be told from
  // one caused by the button.
  EXPECT_TRUE(told.empty());

  QPushButton& button = Child<QPushButton>(*row, "expandButton");
  // The row was last filled collapsed, so the first click reports {7, true} and the second {7,
  // false}.
  button.click();
  button.click();
  EXPECT_EQ(told, (std::vector<std::pair<std::size_t, bool>>{{7, true}, {7, false}}));
  EXPECT_TRUE(Child(*row, "summaryExpandText").isVisibleTo(row.get()));

  // The name is most of the row: a click on it toggles too.
  row->show();
  QLabel& name = Child<QLabel>(*row, "expandText");
  // Two clicks left the section collapsed, so a checked button here can only come from this click
  // reaching it through the label.
  QTest::mouseClick(&name, Qt::LeftButton, {}, QPoint(name.width() / 2, name.height() / 2));
  EXPECT_TRUE(button.isChecked());
  EXPECT_EQ(told.back(), (std::pair<std::size_t, bool>{7, true}));
}

TEST_F(MetadataSectionRowTest, theNameIsPlainTextOrAnEscapedLinkAndTheValueIsNeverShown) {
  QLabel& text = Child<QLabel>(*row, "expandText");
  // With an empty url the name is set as plain text, so its tags appear literally instead of
  // making it bold.
  row->setData(1, "k", "", "<b>Group</b>", "secret value", 0, 0, false, nullptr);
  EXPECT_EQ(text.textFormat(), Qt::PlainText);
  EXPECT_EQ(text.text(), "<b>Group</b>");
  // With a url the label turns to rich text, so both parts need escaping: the quote becomes %22
  // and cannot end the href, and the ampersand becomes &amp;.
  row->setData(1, "k", "http://h/\"x", "A&B", "secret value", 0, 0, false, nullptr);
  EXPECT_EQ(text.textFormat(), Qt::RichText);
  EXPECT_EQ(text.text(), "<a style=\"color:rgb(138,169,255)\" href=\"http://h/%22x\">A&amp;B</a>");
  EXPECT_FALSE(text.openExternalLinks()) << "links go through the scheme check";
  // The search covers labels at any depth in the row, so the value may not turn up under another
  // name either.
  for (const QLabel* label : row->findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains("secret"));
  // A name of a million characters (a script's dump) shows only its head.
  const QString huge = QString("abc def ").repeated(125000);
  // The name takes a different path with and without a url, and both have to shorten it. For the
  // link the limit also covers the markup around the name.
  for (const QString& url : {QString(), QString("http://h/")}) {
    row->setData(1, "k", url, huge, QVariant(), 0, 0, false, nullptr);
    EXPECT_LT(text.text().size(), 5000) << url.toStdString();
    // This text spans two of the eight-character repeats, so the head must keep the name's own
    // order and blanks.
    EXPECT_TRUE(text.text().contains("abc def abc")) << url.toStdString();
  }
}

TEST_F(MetadataSectionRowTest, aLinkOpensOnlyForTheAllowedSchemes) {
  // The refused schemes are recorded too; otherwise a link that was opened by mistake would leave
  // no trace in the recorder.
  lumerisplugintest::LinkRecorder recorder({"https", "javascript", "smb"});
  qztest::LogCapture log;
  row->setData(1, "k", "https://h/doc", "Doc", QVariant(), 0, 0, false, nullptr);
  QLabel& text = Child<QLabel>(*row, "expandText");
  // Emitting the signal directly shows that the check applies to the link that arrives, not to the
  // url the row was filled with.
  for (const char* link : {"https://h/doc", "javascript:alert(1)", "smb://share/x"})
    emit text.linkActivated(link);
  EXPECT_EQ(recorder.opened, QStringList{"https://h/doc"});
  EXPECT_TRUE(log.has(qz::WARNING, "", "'javascript'"));
  EXPECT_TRUE(log.has(qz::WARNING, "", "'smb'"));
}

TEST_F(MetadataSectionRowTest, depthIndentsTheButtonAndTheStripFollowsTheCardsLevelUntilReset) {
  // The list's rows: a header of level 2 and this section.
  tIdCard card;
  card.mLevel = 2;
  tIdCardEntry group;
  group.mName = "Group";
  // One child is enough to make the entry a group: the list then has the header at row 0, the
  // group at row 1 and the child at row 2.
  group.mChildren.resize(1);
  card.mEntries = {group};
  list.setIdCards({card}, 0);
  ASSERT_EQ(list.getModel().mRows[1].mKind, tIdCardRow::cEntryGroup);

  // Id 1 is the group's index in the list. The 3 is the row's own level, drawn as the marker, and
  // the 1 is its depth, which gives the 20 pixels of indentation.
  row->setData(1, "k", "", "Group", QVariant(), 3, 1, true, &list);
  EXPECT_EQ(row->getIndentation(), 20);
  EXPECT_EQ(Child(*row, "expandButtonFrame").contentsMargins().left(), 20);
  // The marker of level 3 moves with the indentation, and the button that
  // covers the row does not hide it.
  QImage image(row->size(), QImage::Format_RGB32);
  image.fill(QColor(10, 20, 30));
  // DrawChildren alone leaves out the row's own background, so the fill stays wherever no child
  // paints.
  row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // Grows into the bounding box of all pixels in the marker's colour; a stray one elsewhere would
  // widen it and fail the comparison.
  QRect marker;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y) == QColor(255, 165, 0)) marker |= QRect(x, y, 1, 1);
  EXPECT_EQ(marker, QRect(QPoint(23, 14), QPoint(27, 18)));
  QWidget& strip = Child(*row, "selectFrame");
  EXPECT_FALSE(strip.isVisibleTo(row.get())) << "the manager's level is 0";
  // The strip compares with level 2 of the card's header in the list, not with the row's own level
  // 3: 2 shows it, 1 hides it again.
  emit manager.selectedLevelChanged(2);
  EXPECT_TRUE(strip.isVisibleTo(row.get()));
  emit manager.selectedLevelChanged(1);
  EXPECT_FALSE(strip.isVisibleTo(row.get()));

  // Reset: neither the manager nor the list is heard or told any more.
  row->reset();
  EXPECT_EQ(row->mId, MetadataExpandingWidget::npos);
  emit manager.selectedLevelChanged(2);
  EXPECT_FALSE(strip.isVisibleTo(row.get()));
  // Row 2 is the group's child, whose visibility a toggle of the section would change; comparing
  // with the state before the click avoids relying on a default.
  const bool wasOpen = list.getModel().mRows[2].mIsVisible;
  Child<QPushButton>(*row, "expandButton").click();
  EXPECT_EQ(list.getModel().mRows[2].mIsVisible, wasOpen);
}

} // namespace
