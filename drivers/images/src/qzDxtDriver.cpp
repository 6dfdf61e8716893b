#include "qzDxtDriver.h"

#include "qzImagePixels.h"

#include <squish.h>

#include <cassert>
#include <cstddef>
#include <memory>

namespace qz {

namespace {

// libsquish's flag for a DXT format, 0 for the others. No further flags:
// libsquish's default colour fit and error metric.
int squishFlag(qzImage::FormatMode format) {
  switch (format) {
  case qzImage::IT_DXT1:
    return squish::kDxt1;
  case qzImage::IT_DXT1_ALPHA:
  case qzImage::IT_DXT5:
    return squish::kDxt5;
  default:
    return 0;
  }
}

// The pixel count of the image, or 0 when it exceeds what the drivers take.
std::size_t pixelCount(const qzImage& image) {
  const std::int64_t count = std::int64_t(image.GetBound(0)) * std::int64_t(image.GetBound(1));
  return image.GetBound(0) > 0 && image.GetBound(1) > 0 && count <= impl::kMaxImagePixels
             ? std::size_t(count)
             : 0;
}

} // namespace

qzDxtDriver::qzDxtDriver() = default;
qzDxtDriver::~qzDxtDriver() = default;

qzDxtDriver::HandleRequestResult qzDxtDriver::canLoad(const qzImage::FormatMode& format,
                                                      const qzVariant::qzVariantMapImpl&) const {
  return squishFlag(format) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

qzDxtDriver::HandleRequestResult qzDxtDriver::canSave(const qzImage::FormatMode& format,
                                                      const qzVariant::qzVariantMapImpl&) const {
  return squishFlag(format) ? PREFERRED_HANDLER : CANNOT_HANDLE;
}

bool qzDxtDriver::compressImage(qzImage& image, qzImage::FormatMode mode) const {
  const int flag = squishFlag(mode);
  const std::size_t pixels = pixelCount(image);
  if (!flag || pixels == 0) return false;
  const qzImage::FormatMode source = image.GetFormat();
  if (source == qzImage::IT_RGB888) {
    if (!impl::holdsPixels(image, 3)) return false;
    auto rgba = std::make_unique<unsigned char[]>(pixels * 4);
    const unsigned char* rgb = image.GetData();
    for (std::size_t i = 0; i < pixels; ++i) {
      rgba[4 * i] = rgb[3 * i];
      rgba[4 * i + 1] = rgb[3 * i + 1];
      rgba[4 * i + 2] = rgb[3 * i + 2];
      rgba[4 * i + 3] = 0xff;
    }
    image.SetData(rgba.release());
    image.SetFormat(qzImage::IT_RGBA8888);
  } else if (source != qzImage::IT_RGBA8888 || !impl::holdsPixels(image, 4)) {
    return false;
  }
  const int width = image.GetBound(0);
  const int height = image.GetBound(1);
  // The image's byte size is the codec's storage, so that saves and copies
  // take every block.
  const std::uint64_t bytes = qzImage::DxtByteSize(mode, width, height);
  assert(bytes == std::uint64_t(squish::GetStorageRequirements(width, height, flag)));
  auto blocks = std::make_unique<unsigned char[]>(std::size_t(bytes));
  squish::CompressImage(image.GetData(), width, height, blocks.get(), flag);
  image.SetData(blocks.release());
  image.SetFormat(mode);
  return true;
}

bool qzDxtDriver::decompressImage(qzImage& image) const {
  const int flag = squishFlag(image.GetFormat());
  const std::size_t pixels = pixelCount(image);
  // libsquish writes width x height RGBA pixels, whatever the quantity says,
  // and reads whole blocks: the image's byte size.
  if (!flag || pixels == 0 || !image.GetData() || std::size_t(image.GetQuantity()) != pixels)
    return false;
  assert(image.GetByteSize() >= std::uint64_t(squish::GetStorageRequirements(image.GetBound(0), image.GetBound(1), flag)));
  auto rgba = std::make_unique<unsigned char[]>(pixels * 4);
  squish::DecompressImage(rgba.get(), image.GetBound(0), image.GetBound(1), image.GetData(), flag);
  image.SetData(rgba.release());
  image.SetFormat(qzImage::IT_RGBA8888);
  return true;
}

void qzDxtDriver::DecompressBlockDXT1(const unsigned char* block, unsigned char* rgba) {
  squish::Decompress(rgba, block, squish::kDxt1);
}

void qzDxtDriver::DecompressBlockDXT5(const unsigned char* block, unsigned char* rgba) {
  squish::Decompress(rgba, block, squish::kDxt5);
}

} // namespace qz
