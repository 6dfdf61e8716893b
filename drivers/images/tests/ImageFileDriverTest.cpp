// Image files through the I/O manager's image manager: loads of what Qt 5
// reads (files written here by Qt, by libpng through Qt's 16-bit formats),
// saves read back by stb_image, and the refusals.

#include "ImgTestSupport.h"
#include "qzImagePixels.h"

#include <QzTestSupport.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

namespace {

using qz::qzImage;
using qztest::Pixel;

// As a load mode, IT_QUANTITY asks for the layout that the file itself leads to.
constexpr qzImage::FormatMode kOwnLayout = qzImage::IT_QUANTITY;

bool load(qz::qzPointer<qzImage>& image, const std::string& path, qzImage::FormatMode mode,
          const std::string& name = "") {
  return qztest::images().loadImage(image, path, name, mode);
}

// A Qt image of `format` whose pixel (x, y) is patternPixel(x, y).
QImage patternQt(int width, int height, QImage::Format format) {
  // The pattern is drawn in ARGB32, where setPixel stores the value exactly. Any loss comes from
  // the single conversion at the end, and keptByQt can read it back.
  QImage argb(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const Pixel p = qztest::patternPixel(x, y);
      argb.setPixel(x, y, qRgba(p[0], p[1], p[2], p[3]));
    }
  return argb.convertToFormat(format);
}

// What Qt keeps of patternPixel(x, y) in `format`, as RGBA.
Pixel keptByQt(const QImage& qt, int x, int y) {
  // Tests compare with this rather than with patternPixel, because a palette or a grey format has
  // already changed the colours before the file is written.
  const QColor c = qt.pixelColor(x, y);
  return {static_cast<unsigned char>(c.red()), static_cast<unsigned char>(c.green()),
          static_cast<unsigned char>(c.blue()), static_cast<unsigned char>(c.alpha())};
}

struct StbPicture {
  int width = 0, height = 0;
  // The pixels are allocated by stb_image and must go back through stbi_image_free.
  std::unique_ptr<unsigned char, void (*)(void*)> rgba{nullptr, stbi_image_free};
  Pixel at(int x, int y) const {
    const unsigned char* p = rgba.get() + (std::size_t(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
};

StbPicture readWithStb(const std::string& path) {
  StbPicture picture;
  int channels = 0;
  // The last argument asks for four channels whatever the file holds, which at() relies on. On
  // failure rgba is null, so tests assert it before reading pixels.
  picture.rgba.reset(stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4));
  return picture;
}

// Fixes the row order in both directions. Reading the saved file with stb_image matters: a driver
// that flipped wrongly both ways would still agree with itself.
TEST(ImageFileDriver, TopLeftOfTheFileIsTheFirstPixelOfTheLastRowAndSavesBackThere) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("pattern.png");
  ASSERT_TRUE(patternQt(3, 2, QImage::Format_ARGB32).save(QString::fromStdString(path)));
  qz::qzPointer<qzImage> image;
  ASSERT_TRUE(load(image, path, kOwnLayout));
  ASSERT_EQ(image->GetFormat(), qzImage::IT_RGBA8888);
  ASSERT_EQ(image->GetBound(0), 3);
  ASSERT_EQ(image->GetBound(1), 2);
  EXPECT_EQ(image->GetQuantity(), 6);
  // The image has two rows of 3 pixels at 4 bytes, so the last row starts at byte 12.
  const unsigned char* lastRow = image->GetData() + 1 * 3 * 4;
  EXPECT_EQ((Pixel{lastRow[0], lastRow[1], lastRow[2], lastRow[3]}), qztest::patternPixel(0, 0));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(qztest::pictureAt(*image, x, y), qztest::patternPixel(x, y));

  const std::string saved = dir.file("saved.png");
  ASSERT_TRUE(qztest::images().saveImage(*image, saved));
  const StbPicture back = readWithStb(saved);
  ASSERT_TRUE(back.rgba);
  ASSERT_EQ(back.width, 3);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(back.at(x, y), qztest::patternPixel(x, y)) << x << "," << y;
}

// Qt writes each file from the same 5 x 3 pattern. The expected layout follows what Qt's reader
// returns, not what was written: an RGB PNG comes back as 32-bit pixels and so loads as RGBA.
TEST(ImageFileDriver, WhatEachKindOfFileLoadsAs) {
  struct Case {
    const char* name;
    const char* file;
    QImage::Format written; // what Qt is given to write
    qzImage::FormatMode mode;
    qzImage::FormatMode expected;
    bool keepsAlpha;
    int tolerance;
  };
  const Case cases[] = {
      {"ARGB PNG keeps alpha", "argb.png", QImage::Format_ARGB32, kOwnLayout, qzImage::IT_RGBA8888,
       true, 0},
      {"ARGB PNG to RGB", "argb.png", QImage::Format_ARGB32, qzImage::IT_RGB888, qzImage::IT_RGB888,
       false, 0},
      {"RGB PNG", "rgb.png", QImage::Format_RGB888, kOwnLayout, qzImage::IT_RGBA8888, false, 0},
      // Width 5: rows are padded to 8 bytes in Qt, packed in the image.
      {"palette PNG", "palette.png", QImage::Format_Indexed8, kOwnLayout, qzImage::IT_RGB888, false,
       0},
      {"palette PNG to RGBA", "palette.png", QImage::Format_Indexed8, qzImage::IT_RGBA8888,
       qzImage::IT_RGBA8888, false, 0},
      {"grey PNG", "grey.png", QImage::Format_Grayscale8, kOwnLayout, qzImage::IT_RGB888, false, 0},
      {"grey JPEG", "grey.jpg", QImage::Format_Grayscale8, kOwnLayout, qzImage::IT_RGB888, false,
       12},
      {"colour JPEG", "colour.jpeg", QImage::Format_RGB32, kOwnLayout, qzImage::IT_RGBA8888, false,
       40},
      {"16-bit RGBA PNG", "rgba64.png", QImage::Format_RGBA64, kOwnLayout, qzImage::IT_RGBA8888,
       true, 1},
      {"16-bit RGB PNG", "rgbx64.png", QImage::Format_RGBX64, kOwnLayout, qzImage::IT_RGBA8888,
       false, 1},
      {"16-bit grey PNG", "grey16.png", QImage::Format_Grayscale16, kOwnLayout, qzImage::IT_RGB888,
       false, 1},
      {"ARGB TIFF", "argb.tiff", QImage::Format_ARGB32, kOwnLayout, qzImage::IT_RGBA8888, true, 2},
      {"RGB TIFF", "rgb.tiff", QImage::Format_RGB32, qzImage::IT_RGB888, qzImage::IT_RGB888, false,
       0},
  };
  qztest::ScopedTempDir dir;
  for (const Case& c : cases) {
    const QImage written = patternQt(5, 3, c.written);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(written.save(QString::fromStdString(path))) << c.name;
    // A fresh, empty slot for each case, so that no result of an earlier load can pass for this
    // one.
    qz::qzPointer<qzImage> image;
    ASSERT_TRUE(load(image, path, c.mode)) << c.name;
    EXPECT_EQ(image->GetFormat(), c.expected) << c.name;
    ASSERT_EQ(image->GetBound(0), 5) << c.name;
    ASSERT_EQ(image->GetBound(1), 3) << c.name;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        Pixel expected = keptByQt(written, x, y);
        // Opaque 255 is expected for sources without alpha and also where an ARGB file is loaded
        // as RGB.
        if (!c.keepsAlpha) expected[3] = 255;
        EXPECT_TRUE(qztest::near(qztest::pictureAt(*image, x, y), expected, c.tolerance))
            << c.name << " at " << x << "," << y;
      }
  }
}

// No file holds an index beyond its palette, but a Qt indexed image can (a
// palette shorter than its indices): such pixels give opaque black.
TEST(ImageFileDriver, ColourIndicesBeyondTheTableAreOpaqueBlack) {
  QImage indexed(3, 1, QImage::Format_Indexed8);
  // The first entry has an alpha of 40, yet the result below must be 255: colour tables supply no
  // alpha.
  indexed.setColorTable({qRgba(10, 20, 30, 40), qRgb(40, 50, 60)});
  indexed.bits()[0] = 0;
  indexed.bits()[1] = 1;
  // The table has only the entries 0 and 1, so 7 lies past its end.
  indexed.bits()[2] = 7;
  unsigned char pixels[12] = {};
  qz::impl::copyFromQt(indexed, qzImage::IT_RGBA8888, pixels);
  EXPECT_EQ((Pixel{pixels[0], pixels[1], pixels[2], pixels[3]}), (Pixel{10, 20, 30, 255}));
  EXPECT_EQ((Pixel{pixels[4], pixels[5], pixels[6], pixels[7]}), (Pixel{40, 50, 60, 255}));
  EXPECT_EQ((Pixel{pixels[8], pixels[9], pixels[10], pixels[11]}), (Pixel{0, 0, 0, 255}));
}

// One slot is used throughout: two loads fill it, then a series of failures must leave the second
// image in place.
TEST(ImageFileDriver, NamesPathsAndRefusals) {
  qztest::ScopedTempDir dir;
  // The name has accented letters in UTF-8, so a path passed on in another encoding would not find
  // the file.
  const std::string path = dir.file("\xC3\xA9t\xC3\xA9.png");
  ASSERT_TRUE(patternQt(2, 2, QImage::Format_ARGB32).save(QString::fromUtf8(path.c_str())));
  qz::qzPointer<qzImage> image;
  ASSERT_TRUE(load(image, path, kOwnLayout));
  // An empty name makes the path the image's name.
  EXPECT_EQ(image->GetName(), path);
  ASSERT_TRUE(load(image, path, qzImage::IT_RGB888, "albedo"));
  EXPECT_EQ(image->GetName(), "albedo");

  // A failed load leaves the slot as it was.
  const qzImage* before = image.get();
  // The file itself is readable, so these loads fail because of the requested mode alone.
  for (const qzImage::FormatMode mode : {qzImage::IT_DXT1, qzImage::IT_RED8UI, qzImage::IT_PNG})
    EXPECT_FALSE(load(image, path, mode)) << mode;
  EXPECT_FALSE(load(image, dir.file("missing.png"), kOwnLayout));
  qztest::writeFile(dir.file("garbage.png"), "not a picture at all");
  EXPECT_FALSE(load(image, dir.file("garbage.png"), kOwnLayout));
  EXPECT_FALSE(load(image, dir.file("x.tif"), kOwnLayout)); // no driver for the extension
  EXPECT_EQ(image.get(), before);

  // One bit per pixel is a format that the driver does not read. The 1 in the expected message is
  // the value of QImage::Format_Mono.
  QImage mono(8, 2, QImage::Format_Mono);
  mono.fill(1);
  ASSERT_TRUE(mono.save(QString::fromStdString(dir.file("mono.png"))));
  bool loaded = true;
  const std::string err =
      qztest::stderrOf([&] { loaded = load(image, dir.file("mono.png"), kOwnLayout); });
  EXPECT_FALSE(loaded);
  EXPECT_EQ(err, "Error qzImageIODriver::loadImage : format not supported Img format : 1\n");
}

// Qt 5 allocates whatever a header declares: the size is checked before.
TEST(ImageFileDriver, HeadersDeclaringTooManyPixelsAreRefusedBeforeDecoding) {
  struct Case {
    std::uint32_t width, height;
    bool refused;
  };
  // 16384 x 16384 is exactly 2^28 pixels and passes, while 16385 x 16385 is 268468225 and does
  // not. 600000 x 600 shows that the product counts, not the individual sides.
  const Case cases[] = {
      {40000, 40000, true}, {16385, 16385, true}, {16384, 16384, false}, {600000, 600, true}};
  qztest::ScopedTempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("declared.png");
    qztest::writeFile(path, qztest::pngDeclaring(c.width, c.height));
    qz::qzPointer<qzImage> image;
    bool loaded = true;
    const std::string err = qztest::stderrOf([&] { loaded = load(image, path, kOwnLayout); });
    // The accepted size must fail to load as well, only without the message about the size.
    EXPECT_FALSE(loaded) << c.width;
    EXPECT_EQ(err.find("image too large") != std::string::npos, c.refused)
        << c.width << ": " << err;
    EXPECT_EQ(image.get(), nullptr);
  }
}

// A shortened file may fail or may load, if the reader copes with the missing end, but a loaded
// image must have the full 6 x 5 size.
TEST(ImageFileDriver, EveryTruncationOfAFileFailsOrLoadsWhole) {
  qztest::ScopedTempDir dir;
  for (const char* name : {"t.png", "t.jpg", "t.tiff"}) {
    ASSERT_TRUE(
        patternQt(6, 5, QImage::Format_ARGB32).save(QString::fromStdString(dir.file(name))));
    const std::string bytes = qztest::readFile(dir.file(name));
    // The original name comes last to keep the extension, which selects the driver.
    const std::string cut = dir.file(std::string("cut-") + name);
    testing::internal::CaptureStderr(); // Qt's readers complain about broken files
    // Length 0 is included, so an empty file is tried as well.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      qztest::writeFile(cut, bytes.substr(0, length));
      qz::qzPointer<qzImage> image;
      if (load(image, cut, kOwnLayout)) {
        EXPECT_EQ(image->GetBound(0), 6) << name << " cut at " << length;
        EXPECT_EQ(image->GetBound(1), 5) << name << " cut at " << length;
      }
    }
    testing::internal::GetCapturedStderr();
  }
}

TEST(ImageFileDriver, SavesOfEachFormat) {
  struct Case {
    const char* name;
    qzImage::FormatMode format;
    const char* file;
    int tolerance;
  };
  const Case cases[] = {
      {"RGBA PNG", qzImage::IT_RGBA8888, "rgba.png", 0},
      {"RGB PNG", qzImage::IT_RGB888, "rgb.png", 0},
      {"RGB JPEG", qzImage::IT_RGB888, "rgb.jpg", 40},
      {"RGB jpeg", qzImage::IT_RGB888, "rgb.jpeg", 40},
      {"grey PNG", qzImage::IT_RED8UI, "grey.png", 0},
      {"normalised grey PNG", qzImage::IT_RED8UI_NORMALIZED, "n.png", 0},
  };
  qztest::ScopedTempDir dir;
  for (const Case& c : cases) {
    const qz::qzPointer<qzImage> image = qztest::patternImage(c.format, 7, 4);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(qztest::images().saveImage(*image, path)) << c.name;
    // Read by stb_image rather than by the driver, so that an error shared by saving and loading
    // cannot hide.
    const StbPicture back = readWithStb(path);
    ASSERT_TRUE(back.rgba) << c.name;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 7; ++x) {
        Pixel expected = qztest::patternPixel(x, y);
        // A grey image stores only the red value of the pattern, and the saved file must repeat it
        // in all three colours.
        if (c.format == qzImage::IT_RED8UI || c.format == qzImage::IT_RED8UI_NORMALIZED)
          expected = {expected[0], expected[0], expected[0], 255};
        else if (c.format == qzImage::IT_RGB888)
          expected[3] = 255;
        // stb_image gives the top row first, as the pattern counts its rows, so y needs no
        // reversal.
        EXPECT_TRUE(qztest::near(back.at(x, y), expected, c.tolerance))
            << c.name << " at " << x << "," << y;
      }
  }
  // TIFF, which stb does not read, comes back through the driver; Qt keeps
  // its colours premultiplied by alpha, which costs a step of rounding.
  const qz::qzPointer<qzImage> image = qztest::patternImage(qzImage::IT_RGBA8888, 7, 4);
  ASSERT_TRUE(qztest::images().saveImage(*image, dir.file("rgba.tiff")));
  qz::qzPointer<qzImage> back;
  ASSERT_TRUE(load(back, dir.file("rgba.tiff"), kOwnLayout));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_TRUE(qztest::near(qztest::pictureAt(*back, x, y), qztest::patternPixel(x, y), 2))
          << x << "," << y;
}

// One row or one column: the row loops and the in-place reversal at their
// edges (a single row is its own middle); rows longer than the reversal's
// pieces, with a middle row.
TEST(ImageFileDriver, OneRowAndOneColumnRoundTrip) {
  qztest::ScopedTempDir dir;
  // 65536 is 16 whole pieces of 4096 pixels, and 4097 leaves a last piece of one pixel. A height
  // of 3 adds a middle row to it.
  for (const auto& [width, height] :
       {std::pair{65536, 1}, std::pair{1, 65536}, std::pair{1, 1}, std::pair{4097, 3}}) {
    const qz::qzPointer<qzImage> image = qztest::patternImage(qzImage::IT_RGBA8888, width, height);
    const std::string path = dir.file("line.png");
    ASSERT_TRUE(qztest::images().saveImage(*image, path)) << width << " x " << height;
    qz::qzPointer<qzImage> back;
    ASSERT_TRUE(load(back, path, kOwnLayout)) << width << " x " << height;
    ASSERT_EQ(back->GetFormat(), qzImage::IT_RGBA8888);
    ASSERT_EQ(back->GetBound(0), width);
    ASSERT_EQ(back->GetBound(1), height);
    // Rows are packed without padding, so one comparison covers the whole image, its row order
    // included.
    EXPECT_EQ(std::memcmp(back->GetData(), image->GetData(), std::size_t(width) * height * 4), 0)
        << width << " x " << height;
  }
}

TEST(ImageFileDriver, SavesThatCannotBeMade) {
  qztest::ScopedTempDir dir;
  const qz::qzPointer<qzImage> rgb = qztest::patternImage(qzImage::IT_RGB888, 5, 5);
  // Formats the driver does not write, an image short of pixels, a folder
  // that does not exist: false, and no file.
  qz::qzPointer<qzImage> dxt = qztest::patternImage(qzImage::IT_RGB888, 5, 5);
  // The pixels are left as they were and only the label changes, so the format alone must cause
  // the refusal.
  dxt->SetFormat(qzImage::IT_DXT1);
  EXPECT_FALSE(qztest::images().saveImage(*dxt, dir.file("dxt.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("dxt.png")));
  // 100 x 100 RGBA pixels need 40000 bytes, but the image has 4: the driver must compare sizes
  // before it reads.
  qz::qzPointer<qzImage> shortOfPixels =
      new qzImage(qzImage::IT_RGBA8888, 100, 100, new unsigned char[4](), "s");
  shortOfPixels->SetQuantity(1);
  EXPECT_FALSE(qztest::images().saveImage(*shortOfPixels, dir.file("short.png")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("short.png")));
  EXPECT_FALSE(qztest::images().saveImage(*rgb, dir.file("missing/folder.png")));

  // A write the disk refuses part-way: the file-size limit, which holds for
  // root too.
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is ignored, the
  // write fails with an error that the driver can report.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  // Only the soft limit is lowered, so the old value can be restored without special rights.
  small.rlim_cur = 1024;
  const qz::qzPointer<qzImage> big = qztest::patternImage(qzImage::IT_RGBA8888, 256, 256);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = qztest::images().saveImage(*big, dir.file("big.png"));
  // Limit and signal handler are restored before the result is checked, because they apply to the
  // whole process and would affect the test's own output and later tests.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);

  // A full device (a copy of /dev/full) takes nothing.
  if (geteuid() == 0) {
    // Creating a device node needs root, so other users skip this part. The name ends in .png for
    // the driver to be chosen.
    const std::string full = dir.file("full.png");
    ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    EXPECT_FALSE(qztest::images().saveImage(*rgb, full));
  }
}

} // namespace
