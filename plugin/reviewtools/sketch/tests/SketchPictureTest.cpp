/*
 * Feeds whole, damaged and oversized image bytes to the picture reader and checks the status,
 * size, PNG data and id it reports. Small helpers make the input in memory: real images are
 * encoded by Qt, while oversized ones are assembled chunk by chunk so that no large image is ever
 * allocated. The last test sends truncated files through the sketch editor and compares the number
 * of primitives before and after.
 */
#include "SketchViewer.h"

#include <LumerisPlugin/SketchPicture.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using kv::client::SketchPicture;

QByteArray encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return bytes;
}

// The buffer is destroyed on return, so the picture must have taken all it needs from the device
// by then.
SketchPicture read(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return SketchPicture::Read(&buffer);
}

// The colours stay within a byte up to 64 by 52 pixels, for example 63 * 4 = 252. Alpha varies
// too, so a lost alpha channel shows up in the PNG comparison.
QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgba(x * 4, y * 5, (x ^ y) * 3, 255 - x));
  return image;
}

// The bitwise CRC-32 that PNG chunks use. The cast keeps bytes above 0x7f from being
// sign-extended, and 0u - (crc & 1u) is a mask of all ones or zero that replaces a branch.
std::uint32_t crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= static_cast<std::uint8_t>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The length counts the data only, but the checksum covers type and data. An empty IEND thus has
// length 0 and takes 12 bytes.
void appendChunk(QByteArray& file, const QByteArray& type, const QByteArray& data) {
  char raw[4];
  qToBigEndian<std::uint32_t>(static_cast<std::uint32_t>(data.size()), raw);
  file.append(raw, 4);
  file.append(type + data);
  qToBigEndian(crc32(type + data), raw);
  file.append(raw, 4);
}

/// A PNG claiming `width` by `height` whose pixel data is a few bytes only.
QByteArray pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
  QByteArray header;
  char raw[4];
  for (const std::uint32_t value : {width, height}) {
    qToBigEndian(value, raw);
    header.append(raw, 4);
  }
  // The length is given because the literal holds zero bytes, at which a plain string would end.
  header.append("\x08\x06\x00\x00\x00", 5);
  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  appendChunk(file, "IHDR", header);
  // A zlib stream of a few zero bytes: qCompress prefixes its length.
  appendChunk(file, "IDAT", qCompress(QByteArray(16, '\0')).mid(4));
  appendChunk(file, "IEND", QByteArray());
  return file;
}

TEST(LumerisSketchPicture, TheSizeIsCheckedBeforeAnythingIsDecoded) {
  struct Row {
    const char* what;
    QByteArray bytes;
    SketchPicture::Status status;
    QSize size;
  };
  // The third row is small enough to pass the size check and then fails for lack of pixels, so the
  // limit lies between widths 4096 and 4097 at this height.
  const Row rows[] = {
      {"30000 x 30000, header only", pngHeaderOnly(30000, 30000), SketchPicture::Status::TooBig, QSize(30000, 30000)},
      {"4097 x 2304, header only", pngHeaderOnly(4097, 2304), SketchPicture::Status::TooBig, QSize(4097, 2304)},
      {"4096 x 2304, header only", pngHeaderOnly(4096, 2304), SketchPicture::Status::Unreadable, QSize()},
      {"not a picture", QByteArray("plain text, not a picture"), SketchPicture::Status::Unreadable, QSize()},
      {"empty", QByteArray(), SketchPicture::Status::Unreadable, QSize()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const SketchPicture picture = read(row.bytes);
    EXPECT_EQ(picture.status(), row.status);
    if (row.size.isValid()) EXPECT_EQ(picture.size(), row.size);
    EXPECT_TRUE(picture.png().isEmpty());
    EXPECT_TRUE(picture.resourceId().isEmpty());
  }
  EXPECT_EQ(SketchPicture::Read(nullptr).status(), SketchPicture::Status::Unreadable);
}

TEST(LumerisSketchPicture, PicturesOfAnyFormatAreKeptAsPngUnderOneId) {
  const QImage image = pattern(40, 30);
  const SketchPicture fromPng = read(encoded(image, "png"));
  ASSERT_EQ(fromPng.status(), SketchPicture::Status::Ready);
  EXPECT_EQ(fromPng.size(), QSize(40, 30));
  // Converted first because QImage compares formats as well as pixels.
  EXPECT_EQ(QImage::fromData(fromPng.png(), "png").convertToFormat(QImage::Format_ARGB32), image);
  EXPECT_EQ(read(encoded(image, "png")).resourceId(), fromPng.resourceId());

  const SketchPicture fromJpeg = read(encoded(image, "jpg"));
  ASSERT_EQ(fromJpeg.status(), SketchPicture::Status::Ready);
  EXPECT_TRUE(fromJpeg.png().startsWith("\x89PNG"));
  // JPEG drops alpha and is lossy, so the kept pixels differ and the id with them.
  EXPECT_NE(fromJpeg.resourceId(), fromPng.resourceId());
}

TEST(LumerisSketchPicture, TruncatedPicturesInsertOneOrNothing) {
  sketchtest::SketchViewer v;
  ASSERT_TRUE(v.ok);
  v.openForEdit();
  const QImage image = pattern(64, 48);
  for (const char* format : {"png", "jpg"}) {
    SCOPED_TRACE(format);
    const QByteArray whole = encoded(image, format);
    ASSERT_GT(whole.size(), 64);
    // The first 64 lengths are tried one by one, the rest in about 80 steps. With 4000 bytes the
    // step is 50 and the last length tried is 3964, which is why the whole file is inserted
    // separately below.
    const int step = std::max(1, whole.size() / 80);
    for (int length = 0; length <= whole.size(); length += (length < 64 ? 1 : step)) {
      SCOPED_TRACE(length);
      const int before = v.sketch()->count();
      QBuffer buffer;
      buffer.setData(whole.left(length));
      buffer.open(QIODevice::ReadOnly);
      const bool inserted = v.editor->insertPicture(&buffer);
      // A cut file may still be accepted; what matters is that the result and the sketch agree.
      EXPECT_EQ(v.sketch()->count(), before + (inserted ? 1 : 0));
    }
    QBuffer buffer;
    buffer.setData(whole);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_TRUE(v.editor->insertPicture(&buffer));
  }
  EXPECT_TRUE(v.refusals.isEmpty());
}

} // namespace
