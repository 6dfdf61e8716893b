// The Qt image wrapper and its conversion.

#include "ImgTestSupport.h"

#include <qzImgDrivers/qzQTImage.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace {

using qz::qzImage;

TEST(QTImage, ConversionKeepsTheRowOrderAndTheChannels) {
  for (const qzImage::FormatMode format : {qzImage::IT_RGB888, qzImage::IT_RGBA8888}) {
    // At width 5 an RGB888 row takes 15 bytes, not a multiple of four, so a mix-up between packed
    // rows and Qt's usual 32-bit row alignment would show as shifted pixels.
    const qz::qzPointer<qzImage> image = qztest::patternImage(format, 5, 3);
    QImage qt;
    ASSERT_TRUE(qz::qzQTImage::ConvertQzImageToQImage(*image, qt)) << format;
    EXPECT_EQ(qt.format(),
              format == qzImage::IT_RGB888 ? QImage::Format_RGB888 : QImage::Format_ARGB32);
    ASSERT_EQ(qt.size(), QSize(5, 3));
    // No reversal: stored row r is Qt row r.
    for (int r = 0; r < 3; ++r)
      for (int x = 0; x < 5; ++x) {
        // patternImage stores the bottom picture row first, so stored row 0 holds picture row 2.
        // Pixel x = 1 there is (43, 127, 123, 105), different enough to reveal swapped channels.
        const qztest::Pixel p = qztest::patternPixel(x, 2 - r);
        const QColor c = qt.pixelColor(x, r);
        EXPECT_EQ(c.red(), p[0]);
        EXPECT_EQ(c.green(), p[1]);
        EXPECT_EQ(c.blue(), p[2]);
        EXPECT_EQ(c.alpha(), format == qzImage::IT_RGBA8888 ? p[3] : 255);
      }
  }
}

TEST(QTImage, OtherFormatsAndMissingPixelsAreRefused) {
  qz::qzPointer<qzImage> grey = qztest::patternImage(qzImage::IT_RED8UI, 2, 2);
  // Starts as a real picture, so the null check below proves that a refused conversion clears its
  // output.
  QImage qt(4, 4, QImage::Format_RGB32);
  bool converted = true;
  EXPECT_EQ(qztest::stderrOf([&] { converted = qz::qzQTImage::ConvertQzImageToQImage(*grey, qt); }),
            "not supported\n");
  EXPECT_FALSE(converted);
  EXPECT_TRUE(qt.isNull());

  // The format is supported and the size is set, but AllocateData() is not called, so only the
  // missing pixels can cause the refusal.
  qz::qzPointer<qzImage> empty = new qzImage(qzImage::IT_RGBA8888, 64, 64, nullptr, "empty");
  qt = QImage(4, 4, QImage::Format_RGB32);
  EXPECT_NE(qztest::stderrOf([&] {
              converted = qz::qzQTImage::ConvertQzImageToQImage(*empty, qt);
            }).find("empty"),
            std::string::npos);
  EXPECT_FALSE(converted);
  EXPECT_TRUE(qt.isNull());
}

// The views read the wrapped image without linking this library: through
// the interface's layout followed by the one pointer.
TEST(QTImage, WrapsWithoutOwningInTheLayoutTheViewsRead) {
  const QImage picture(2, 2, QImage::Format_ARGB32);
  const qz::qzQTImage wrapper(&picture);
  EXPECT_EQ(wrapper.getImage(), &picture);
  // Going through the base reference makes the offset count from the interface part. A member
  // placed before the pointer in the wrapper would break this read.
  const qz::qzImageInterface& handle = wrapper;
  const QImage* const* field = reinterpret_cast<const QImage* const*>(
      reinterpret_cast<const char*>(&handle) + sizeof(qz::qzImageInterface));
  EXPECT_EQ(*field, &picture);
}

} // namespace
