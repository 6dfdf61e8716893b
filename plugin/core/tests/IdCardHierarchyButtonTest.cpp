#include <QzLogCapture.h>

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/IdCardHierarchyButton.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using kv::client::IdCardHierarchyButton;

// The button alone on a black host, its push-button face made transparent
// as the panel's style sheet does.
QImage Render(int shape, int colorIndex, bool badge, bool checked) {
  QWidget host;
  host.setObjectName("host");
  host.setStyleSheet("#host{background:black;} QPushButton{background-color:transparent;border:none;}");
  host.setAttribute(Qt::WA_StyledBackground);
  host.resize(30, 30);
  auto* button = new IdCardHierarchyButton(&host);
  button->setAppearance(shape, colorIndex, badge);
  button->setChecked(checked);
  return host.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Antialiased edges are compared with a tolerance per channel.
::testing::AssertionResult Near(const QImage& image, int x, int y, QColor expected, int tolerance = 24) {
  const QColor actual = QColor(image.pixel(x, y));
  if (std::abs(actual.red() - expected.red()) <= tolerance &&
      std::abs(actual.green() - expected.green()) <= tolerance &&
      std::abs(actual.blue() - expected.blue()) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") is " << actual.name().toStdString()
                                       << ", expected " << expected.name().toStdString();
}

const QColor kBlack(0, 0, 0);
const QColor kGrey(160, 160, 160);
const QColor kDark(48, 48, 48);

enum Node { Square, Circle, Hexagon };

// Shapes 0..4, unchecked and without highlight: the connectors, the tag
// and the node of each. The node is told apart by two pixels: the
// rounded square's bottom-left corner at (8, 22), which the circle and
// the hexagon leave empty, and the hexagon's top-right corner at (20, 7),
// outside the circle.
TEST(IdCardHierarchyButton, paintsEachShapeAsItsNodeWithItsConnectorsAndTag) {
  struct Case {
    int shape;
    bool left;
    bool right;
    bool tag;
    Node node;
  };
  const Case cases[] = {
      {0, false, true, false, Square}, {1, false, false, true, Square}, {2, true, true, false, Circle},
      {3, true, false, true, Circle},  {4, true, false, false, Hexagon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const QImage image = Render(c.shape, 0, false, false);
    EXPECT_TRUE(Near(image, 2, 14, c.left ? kGrey : kBlack));
    // The tag's dark box covers x 23..29, y 13..16, with grey ticks at 24,
    // 26 and 28 on rows 14 and 15.
    EXPECT_TRUE(Near(image, 27, 14, c.right ? kGrey : c.tag ? kDark : kBlack, 8));
    EXPECT_TRUE(Near(image, 27, 16, c.tag ? kDark : kBlack, 8));
    if (c.tag) EXPECT_TRUE(Near(image, 26, 15, kGrey, 8));
    EXPECT_TRUE(Near(image, 8, 22, c.node == Square ? kGrey : kBlack, 40));
    EXPECT_TRUE(Near(image, 20, 7, c.node == Circle ? kBlack : kGrey, 40));
    EXPECT_TRUE(Near(image, 15, 15, kBlack, 0)) << "no fill, no dot";
  }
}

// The node's centre: the fill when checked, the highlight dot when not.
TEST(IdCardHierarchyButton, fillsAndDotsByCheckedStateAndHighlightLevel) {
  const QColor orange = kv::client::getIdCardHighlightColor(3);
  ASSERT_EQ(orange, QColor(255, 165, 0));
  struct Case {
    int shape;
    int colorIndex;
    bool checked;
    QColor centre;
    QColor outline;
  };
  const Case cases[] = {
      {1, 0, true, QColor(75, 104, 150), Qt::white}, {1, 3, true, orange, Qt::white},
      {2, 0, true, QColor(75, 104, 150), Qt::white}, {4, 3, true, orange, Qt::white},
      {2, 3, false, orange, kGrey},                  {1, 3, false, orange, kGrey},
      {4, 0, false, kBlack, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shape << "/" << c.colorIndex << "/" << c.checked);
    const QImage image = Render(c.shape, c.colorIndex, false, c.checked);
    EXPECT_TRUE(Near(image, 15, 15, c.centre, 0));
    // The left side of the node's outline.
    EXPECT_TRUE(Near(image, 7, 15, c.outline, 40));
    // Between the unchecked dot (radius 4 or 4.5) and the outline: empty.
    if (!c.checked) EXPECT_TRUE(Near(image, 9, 15, kBlack, 8));
  }
}

TEST(IdCardHierarchyButton, badgeIsGreyOrWhiteInsideADarkRing) {
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked);
    const QImage with = Render(2, 0, true, checked);
    EXPECT_TRUE(Near(with, 21, 4, kDark, 16));
    EXPECT_TRUE(Near(with, 21, 8, checked ? QColor(Qt::white) : kGrey, 8));
    EXPECT_TRUE(Near(Render(2, 0, false, checked), 21, 4, kBlack, 0));
  }
}

TEST(IdCardHierarchyButton, colourIndexOutOfRangeIsLoggedAndPaintsAsNone) {
  for (const int index : {6, -1}) {
    qztest::LogCapture log;
    IdCardHierarchyButton button;
    button.setAppearance(3, index, false);
    EXPECT_EQ(log.count("IdCardHierarchyButton color out of range " + std::to_string(index)), 1);
    EXPECT_EQ(button.getColorIndex(), 0);
    EXPECT_EQ(Render(3, index, false, false), Render(3, 0, false, false));
  }
  qztest::LogCapture log;
  IdCardHierarchyButton button;
  button.setAppearance(3, 5, true);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(button.getColorIndex(), 5);
}

TEST(IdCardHierarchyButton, isAFixedExclusiveCheckableSquare) {
  QWidget strip;
  auto* first = new IdCardHierarchyButton(&strip);
  auto* second = new IdCardHierarchyButton(&strip);
  EXPECT_EQ(first->size(), QSize(30, 30));
  EXPECT_EQ(first->minimumSize(), first->maximumSize());
  EXPECT_EQ(first->getShape(), IdCardHierarchyButton::SingleShape);
  first->setChecked(true);
  second->setChecked(true);
  EXPECT_FALSE(first->isChecked());
}

} // namespace
