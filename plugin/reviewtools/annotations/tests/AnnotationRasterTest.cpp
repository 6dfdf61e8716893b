// Raster lookup by name, the bounded decoding of raster bytes, and the
// renderer's raster callback over cut-short pictures.
#include "AnnotationTestHost.h"
#include "ClaimedRasters.h"

#include <QzLogCapture.h>

#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using annotationtest::AnnotationTestHost;
using annotationtest::Encoded;
using annotationtest::JpegClaiming;
using annotationtest::PngClaiming;
using kv::client::AnnotationViewManager;

// Empty if the resource cannot be opened, which would let a comparison with empty bytes succeed;
// the first test therefore also checks that the bytes are not empty.
QByteArray MissingPicture() {
  QFile file(QStringLiteral(":/rendering/raster_missing.png"));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(AnnotationRaster, NamesReadAsCIntegers) {
  // Base prefixes count: "0x0C" is hexadecimal and "014" octal, both 12. A leading space or plus
  // sign is accepted, but anything after the digits, even a NUL character, gives 0. So does a
  // value above 4294967295, and 0 thus means that the name is no raster id.
  const std::vector<std::pair<std::string, std::uint32_t>> rows = {
      {"12", 12},         {" 0x0C", 12},  {"014", 12},          {"+12", 12},        {"4294967295", 4294967295u},
      {"4294967296", 0},  {"0", 0},       {"-12", 0},           {"12 ", 0},         {"", 0},
      {"1e3", 0},         {"logo.png", 0}, {"0x", 0},           {std::string("12\0", 3), 0},
      {"99999999999999999999", 0},
  };
  for (const auto& row : rows) EXPECT_EQ(AnnotationViewManager::ParseRasterId(row.first), row.second) << row.first;
}

TEST(AnnotationRaster, BytesComeFromTheCacheTheActiveTaskOrTheMissingPicture) {
  AnnotationTestHost host;
  host.open();
  host.table->rasters = {{12, {QByteArray("twelve"), std::string("jpg")}}};
  host.addActiveTask("logo.png", "logo bytes");
  // This task becomes the active one, so "logo.png" now belongs to a task that is no longer looked
  // at.
  host.addActiveTask("12", "named twelve");
  qztest::LogCapture log;
  QByteArray bytes;
  std::string format;

  // Not received yet: the task's resource "12" has no extension.
  kv::tAnnotationViewInfo info;
  info.viewId = 10;
  info.rasterIds = {12};
  // Makes the manager ask for raster 12; the host's table holds the request back until answer() is
  // called.
  host.manager.addInstanceViews(kv::tPartInstanceId(1, kv::BuildSource), {info});
  AnnotationTestHost::turn();
  host.manager.getRasterBytes("12", bytes, format);
  EXPECT_EQ(bytes, MissingPicture());
  EXPECT_FALSE(bytes.isEmpty());
  EXPECT_EQ(format, "png");
  EXPECT_TRUE(log.has(qz::WARNING, "", "Unknown raster name '12'"));

  ASSERT_TRUE(host.table->answer());
  AnnotationTestHost::turn();
  // Both spellings read as id 12, so both reach the same cached raster.
  for (const char* name : {"12", " 0x0C"}) {
    host.manager.getRasterBytes(name, bytes, format);
    EXPECT_EQ(bytes, QByteArray("twelve")) << name;
    EXPECT_EQ(format, "jpg") << name;
  }

  // A resource of another task is not looked at.
  host.manager.getRasterBytes("logo.png", bytes, format);
  EXPECT_EQ(bytes, MissingPicture());
  host.addActiveTask("Logo.PNG", "logo bytes");
  host.manager.getRasterBytes("Logo.PNG", bytes, format);
  EXPECT_EQ(bytes, QByteArray("logo bytes"));
  // The format is the extension in lower case.
  EXPECT_EQ(format, "png");
}

TEST(AnnotationRaster, PicturesBeyondTheBoundAreNotDecoded) {
  struct Row {
    const char* name;
    QByteArray bytes;
    const char* format;
    bool decoded;
  };
  // The rows probe different limits: 20000 x 2 is only 40000 pixels, so its width is what rules it
  // out, while 8192 x 8193 is 67117056 pixels, one row more than 8192 x 8192.
  const std::vector<Row> rows = {
      {"small PNG", Encoded(20, 10, "PNG"), "png", true},
      {"small JPEG", Encoded(20, 10, "JPEG"), "jpg", true},
      {"PNG of 40000 x 40000", PngClaiming(40000, 40000), "png", false},
      {"PNG 20000 wide", PngClaiming(20000, 2), "png", false},
      {"PNG of 8192 x 8193", PngClaiming(8192, 8193), "png", false},
      {"JPEG of 30000 x 30000", JpegClaiming(30000, 30000), "jpg", false},
      {"JPEG 17000 high", JpegClaiming(2, 17000), "jpg", false},
      {"not a picture", QByteArray("not a picture"), "png", false},
      {"empty", QByteArray(), "png", false},
  };
  for (const Row& row : rows) {
    qztest::LogCapture log;
    const QImage image = AnnotationViewManager::DecodeRaster(row.bytes, row.format);
    EXPECT_EQ(!image.isNull(), row.decoded) << row.name;
    // The "too large" warning is due only where the bytes begin with the signature of the format,
    // picked by its first letter. "not a picture" and the empty bytes fail for another reason.
    if (!row.decoded && !row.bytes.isEmpty() && row.bytes.startsWith(row.format[0] == 'p' ? "\x89PNG" : "\xFF\xD8"))
      EXPECT_TRUE(log.has(qz::WARNING, "", "too large")) << row.name;
  }
  EXPECT_EQ(AnnotationViewManager::DecodeRaster(Encoded(20, 10, "PNG"), "png").size(), QSize(20, 10));
}

TEST(AnnotationRaster, TheRenderersCallbackDecodesWhatTheNameGives) {
  AnnotationTestHost host;
  host.open();
  // The name is found but its bytes are no picture, which separates a decoding failure from a
  // failed lookup.
  host.addActiveTask("b.jpg", "garbage");
  qz::qzPointer<qz::qzImage> image = host.renderer.raster("b.jpg");
  ASSERT_TRUE(image);
  // Undecodable bytes give the renderer its own default picture.
  EXPECT_EQ(image->GetName(), "DefaultRaster");
  host.addActiveTask("a.png", Encoded(20, 10, "PNG"));
  image = host.renderer.raster("a.png");
  ASSERT_TRUE(image);
  EXPECT_EQ(image->GetBound(0), 20);
  EXPECT_EQ(image->GetBound(1), 10);
  // Unbound: no callback left.
  host.manager.reset();
  // The same name was decoded just before, so the default picture can only come from the missing
  // callback.
  EXPECT_EQ(host.renderer.raster("a.png")->GetName(), "DefaultRaster");
}

TEST(AnnotationRaster, CutShortPicturesGiveNullOrAPicture) {
  for (const char* format : {"PNG", "JPEG"}) {
    const QByteArray whole = Encoded(40, 30, format);
    // Runs from no bytes to the whole picture. A decoder may give up or fill in what is missing,
    // but an image that does come back must have the full size.
    for (int length = 0; length <= whole.size(); ++length) {
      const QImage image = AnnotationViewManager::DecodeRaster(whole.left(length), format);
      if (!image.isNull()) EXPECT_EQ(image.size(), QSize(40, 30)) << format << " " << length;
    }
    // Without this check the loop would also pass if nothing were ever decoded.
    EXPECT_FALSE(AnnotationViewManager::DecodeRaster(whole, format).isNull()) << format;
  }
  AnnotationTestHost host;
  host.open();
  const QByteArray whole = Encoded(40, 30, "PNG");
  for (int length = 0; length <= whole.size(); length += 7) {
    host.addActiveTask("cut.png", whole.left(length));
    // Unlike DecodeRaster, the callback must not give null at any length, since it falls back to
    // the default picture.
    EXPECT_TRUE(host.renderer.raster("cut.png")) << length;
  }
}

} // namespace
