/*
 * Checks the drop shadow widget at two levels. The blur is compared pixel by pixel with a plain
 * reference written here, and the finished widget is painted into an image whose extent and alpha
 * are measured. Panel supplies the scene for the painting tests: a shadowed widget with a 30-pixel
 * margin around one empty child, so what gets painted is the shadow. Expected positions combine
 * the child's geometry with the vertical offset of the chosen level.
 */
#include <qzGlView/qzDropShadowWidget.h>

#include <QHBoxLayout>
#include <QImage>
#include <QWidget>

#include "WidgetPaint.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The using declaration makes the base's blurred callable from the tests without a widget
// instance.
class OpenShadow : public qz::qzDropShadowWidget {
public:
  using qz::qzDropShadowWidget::blurred;
  using qz::qzDropShadowWidget::qzDropShadowWidget;
};

// The blur written out plainly over 32-bit pixels: the reference the
// widget's blur must equal exactly.
std::vector<std::uint32_t> referenceBlur(std::vector<std::uint32_t> pixels, int width, QRect r, int radius,
                                         bool alphaOnly) {
  static const int factors[] = {14, 10, 8, 6, 5, 5, 4, 3, 3, 3, 3, 2, 2, 2, 2, 2, 2};
  // A factor of 16 copies each pixel unchanged and 1 gives the strongest smoothing. The table
  // covers radii 1 to 17; the conditions around it keep the index in range.
  const int a = radius < 1 ? 16 : radius > 17 ? 1 : factors[radius - 1];
  // Starting at bit 24 limits the work to the top byte, which is alpha in this format, and leaves
  // the colours alone.
  const int firstShift = alphaOnly ? 24 : 0;
  auto channel = [&](int x, int y, int shift) { return int((pixels[y * width + x] >> shift) & 0xff); };
  auto set = [&](int x, int y, int shift, int value) {
    std::uint32_t& p = pixels[y * width + x];
    p = (p & ~(0xffu << shift)) | (std::uint32_t(value) << shift);
  };
  // One line from (x0, y0) stepping by (dx, dy), n pixels.
  auto pass = [&](int x0, int y0, int dx, int dy, int n) {
    for (int shift = firstShift; shift < 32; shift += 8) {
      // The accumulator holds the channel times 16, which keeps four fractional bits. The first
      // pixel of a line seeds it and is not rewritten.
      int acc = channel(x0, y0, shift) * 16;
      for (int i = 1; i < n; ++i) {
        const int x = x0 + i * dx, y = y0 + i * dy;
        // Moves the accumulator a / 16 of the way towards the pixel. Going from 0 to 255 with
        // radius 5 (a = 5), it becomes 4080 * 5 / 16 = 1275 and the stored value is 1275 >> 4 =
        // 79. The integer rounding is part of the expected result, so the arithmetic must not be
        // rearranged.
        acc += (channel(x, y, shift) * 16 - acc) * a / 16;
        set(x, y, shift, acc >> 4);
      }
    }
  };
  // The passes run down, right, up and left, each on the output of the one before. Because of the
  // rounding, another order could give different pixels.
  for (int x = r.left(); x <= r.right(); ++x) pass(x, r.top(), 0, 1, r.height());
  for (int y = r.top(); y <= r.bottom(); ++y) pass(r.left(), y, 1, 0, r.width());
  for (int x = r.left(); x <= r.right(); ++x) pass(x, r.bottom(), 0, -1, r.height());
  for (int y = r.top(); y <= r.bottom(); ++y) pass(r.right(), y, -1, 0, r.width());
  return pixels;
}

TEST(DropShadow, BlurEqualsTheIntegerPassesExactly) {
  const int width = 23, height = 17;
  // A fixed seed gives the same random sequence on each run.
  std::mt19937 random(7);
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  std::vector<std::uint32_t> pixels(width * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int alpha = int(random() % 256);
      // Keeps each colour at or below alpha, as premultiplied pixels require.
      auto below = [&] { return int(random() % (alpha + 1)); };
      pixels[y * width + x] = qRgba(below(), below(), below(), alpha);
      image.setPixel(x, y, pixels[y * width + x]);
    }
  const struct {
    int radius;
    bool alphaOnly;
    QRect rect;
  } cases[] = {{0, false, image.rect()},          {1, false, image.rect()}, {5, false, image.rect()},
               {5, true, QRect(3, 2, 12, 9)},     {17, false, QRect(1, 1, 20, 15)},
               {18, false, image.rect()},         {60, true, image.rect()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    const QImage result = OpenShadow::blurred(image, c.rect, c.radius, c.alphaOnly);
    ASSERT_EQ(result.format(), QImage::Format_ARGB32_Premultiplied);
    const std::vector<std::uint32_t> expected = referenceBlur(pixels, width, c.rect, c.radius, c.alphaOnly);
    // Compares the whole image and not just the rectangle, so a blur that writes outside c.rect
    // fails as well.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) ASSERT_EQ(result.pixel(x, y), expected[y * width + x]) << x << "," << y;
  }
  // Radius 18 and beyond blur with the widest factor, 17 does not.
  EXPECT_EQ(OpenShadow::blurred(image, image.rect(), 18, false), OpenShadow::blurred(image, image.rect(), 99, false));
  EXPECT_NE(OpenShadow::blurred(image, image.rect(), 17, false), OpenShadow::blurred(image, image.rect(), 18, false));
}

// A shadowed panel with room for the shadow: the child paints nothing.
struct Panel {
  qz::qzDropShadowWidget shadow;
  // Adding the child to the layout makes it a child widget of the shadow, which then deletes it.
  // The panel must not delete it again.
  QWidget* child = new QWidget;
  Panel(int level) {
    auto* layout = new QHBoxLayout(&shadow);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->addWidget(child);
    shadow.resize(220, 170);
    shadow.setElevationLevel(level);
    shadow.show();
  }
};

TEST(DropShadow, LevelOneReachesTenPixelsAroundThePanelShiftedThreeDown) {
  Panel panel(1);
  const QRect core = panel.child->geometry();
  // The widget measures 220 x 170, and 30 pixels of margin on each side leave 160 x 110.
  ASSERT_EQ(core, QRect(30, 30, 160, 110));
  const QImage image = qztest::paintWidget(panel.shadow);
  const QRect bounds = qztest::paintedBounds(image);
  // Grown by 10 on each side and moved down by 3, the panel gives (20, 23) with a size of 180 x
  // 130. The painted bounds may fall short by 2 in each dimension, because the outermost fringe
  // can fade to nothing.
  const QRect reach = core.adjusted(-10, -10, 10, 10).translated(0, 3);
  EXPECT_TRUE(reach.contains(bounds)) << bounds.x() << "," << bounds.y() << " " << bounds.width() << "x"
                                       << bounds.height();
  EXPECT_GE(bounds.width(), reach.width() - 2);
  EXPECT_GE(bounds.height(), reach.height() - 2);
  // Black, nearly at alpha 125 at the panel's edge, fading outward; inside
  // the panel the children paint.
  const int x = core.center().x();
  // The samples lie 9 pixels inside and 9 pixels outside the shadow's top edge, which is 3 below
  // the panel's. The colour channels are combined with OR, so a single non-zero one fails the
  // check.
  const QRgb inner = image.pixel(x, core.top() + 3 + 9);
  EXPECT_NEAR(qAlpha(inner), 125, 6);
  EXPECT_EQ(qRed(inner) | qGreen(inner) | qBlue(inner), 0);
  EXPECT_LT(qAlpha(image.pixel(x, core.top() + 3 - 9)), 30);
  EXPECT_GT(qAlpha(image.pixel(x, core.top() + 3)), qAlpha(image.pixel(x, core.top() + 3 - 5)));
  // The middle of the panel stays transparent, so the shadow forms a ring and does not lie behind
  // the child.
  EXPECT_EQ(qAlpha(image.pixel(core.center())), 0);
  // Both sides have their fringe.
  const int y = core.center().y();
  EXPECT_GT(qAlpha(image.pixel(core.left() - 4, y)), 0);
  EXPECT_GT(qAlpha(image.pixel(core.right() + 4, y)), 0);
  EXPECT_NEAR(qAlpha(image.pixel(core.left() + 9, y)), 125, 6);
}

TEST(DropShadow, NoShadowWithoutLevelOrChildren) {
  // Level 3 paints no shadow even though its child is visible.
  Panel other(3);
  EXPECT_FALSE(qztest::paintedBounds(qztest::paintWidget(other.shadow)).isValid());
  Panel hidden(1);
  // Hiding the only child is enough to remove the shadow at a level that otherwise has one.
  hidden.child->hide();
  EXPECT_FALSE(qztest::paintedBounds(qztest::paintWidget(hidden.shadow)).isValid());
}

TEST(DropShadow, AChangeShowsAtTheNextPaint) {
  Panel panel(0);
  const QImage first = qztest::paintWidget(panel.shadow);
  // Painting again without a change must give the identical image.
  EXPECT_EQ(qztest::paintWidget(panel.shadow), first);
  panel.shadow.setColor(QColor(200, 0, 0, 115));
  const QImage red = qztest::paintWidget(panel.shadow);
  // Four pixels inside the shadow's top edge, which level 0 moves down by 2.
  const QPoint edge(panel.child->geometry().center().x(), panel.child->geometry().top() + 2 + 4);
  EXPECT_GT(qRed(red.pixel(edge)), 0);
  EXPECT_EQ(qRed(first.pixel(edge)), 0);
  // The new colour changes the tint only. Its alpha of 115 gives the same coverage as before, so
  // the comparison can be exact.
  EXPECT_EQ(qAlpha(red.pixel(edge)), qAlpha(first.pixel(edge)));
  panel.shadow.setOffset(QPoint(0, 20));
  EXPECT_EQ(qztest::paintedBounds(qztest::paintWidget(panel.shadow)).top(),
            qztest::paintedBounds(red).top() + 18);
}

} // namespace
