#pragma once

// Images for the image-driver tests: qzImages with known pixels, pixel
// access in both row orders, PNG bytes with a chosen header, and the
// standard error stream captured.

#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzPointer.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qztest {

using Pixel = std::array<unsigned char, 4>;

/// A distinct colour for every pixel, with varied alpha.
inline Pixel patternPixel(int x, int y) {
  return {static_cast<unsigned char>(40 * x + 3), static_cast<unsigned char>(60 * y + 7),
          static_cast<unsigned char>(11 * (x + y) + 90),
          static_cast<unsigned char>(255 - 50 * ((x + y) % 4))};
}

/// A qzImage of format IT_RGB888, IT_RGBA8888 or an 8-bit grey format whose
/// picture row y (0 at the top) holds patternPixel(x, y): stored rows
/// bottom first, so picture row y is stored row height - 1 - y.
inline qz::qzPointer<qz::qzImage> patternImage(qz::qzImage::FormatMode format, int width,
                                               int height) {
  const int bytes = format == qz::qzImage::IT_RGBA8888 ? 4
                    : format == qz::qzImage::IT_RGB888 ? 3
                                                       : 1;
  qz::qzPointer<qz::qzImage> image = new qz::qzImage(format, width, height, nullptr, "pattern");
  image->AllocateData();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(image->GetData() + (std::size_t(height - 1 - y) * width + x) * bytes,
                  patternPixel(x, y).data(), std::size_t(bytes));
  return image;
}

/// Pixel x of picture row y (0 at the top) of an RGB888 or RGBA8888 image;
/// alpha 255 for RGB.
inline Pixel pictureAt(const qz::qzImage& image, int x, int y) {
  const int bytes = image.GetFormat() == qz::qzImage::IT_RGBA8888 ? 4 : 3;
  const unsigned char* p =
      image.GetData() + (std::size_t(image.GetBound(1) - 1 - y) * image.GetBound(0) + x) * bytes;
  return {p[0], p[1], p[2], bytes == 4 ? p[3] : static_cast<unsigned char>(255)};
}

inline bool near(const Pixel& a, const Pixel& b, int tolerance) {
  for (int c = 0; c < 4; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > tolerance) return false;
  return true;
}

inline std::string chunk(const char* type, const std::string& data) {
  std::string out;
  const std::uint32_t length = std::uint32_t(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) out += char((length >> shift) & 0xff);
  const std::string body = std::string(type, 4) + data;
  out += body;
  const std::uint32_t crc =
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
  for (int shift = 24; shift >= 0; shift -= 8) out += char((crc >> shift) & 0xff);
  return out;
}

/// A PNG file whose header declares width x height 8-bit RGBA pixels and
/// whose data holds one empty row: valid as far as any reader that trusts
/// the header goes.
inline std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
  std::string header;
  for (std::uint32_t value : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += char((value >> shift) & 0xff);
  header += std::string("\x08\x06\x00\x00\x00", 5);
  const std::string row(1, '\0');
  std::string deflated(64, '\0');
  uLongf size = uLongf(deflated.size());
  compress(reinterpret_cast<Bytef*>(deflated.data()), &size,
           reinterpret_cast<const Bytef*>(row.data()), uLong(row.size()));
  deflated.resize(size);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", deflated) +
         chunk("IEND", "");
}

/// What the code under test prints on the standard error stream meanwhile.
template <class Body> std::string stderrOf(Body&& body) {
  testing::internal::CaptureStderr();
  body();
  return testing::internal::GetCapturedStderr();
}

template <class Body> std::string stdoutOf(Body&& body) {
  testing::internal::CaptureStdout();
  body();
  return testing::internal::GetCapturedStdout();
}

inline const qz::qzImageIOManager& images() { return qz::qzIoManager::get().getImageIOManager(); }
inline const qz::qzImageCompressorManager& compressors() {
  return qz::qzIoManager::get().getImageCompressorManager();
}

} // namespace qztest
