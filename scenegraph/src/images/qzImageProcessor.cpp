#include <qzSceneGraph/qzImageProcessor.h>

#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTexture.h>

#include "qzImageBlocks.h"

#include <cstdint>
#include <cstring>

namespace qz {

namespace {

/// The pixel grid of an image that the operations walk: width by height
/// pixels of `bytes` bytes. Valid only when the image has pixels, at least
/// `minBytes` bytes a pixel and a grid that lies within its pixel bytes.
struct Grid {
  unsigned char* data = nullptr;
  std::uint64_t pixels = 0;
  int bytes = 0;
  bool valid = false;
};

Grid gridOf(qzImage* image, int minBytes) {
  Grid grid;
  if (!image || !image->GetData()) return grid;
  const std::int64_t width = image->GetBound(0), height = image->GetBound(1);
  grid.bytes = int(image->GetBytesPerPixel());
  if (grid.bytes < minBytes || width <= 0 || height <= 0) return grid;
  grid.pixels = std::uint64_t(width) * std::uint64_t(height);
  grid.data = image->GetData();
  grid.valid = grid.pixels * std::uint64_t(grid.bytes) <= image->GetByteSize();
  return grid;
}

/// Changed pixels are no longer those of the file the image was read from:
/// the image forgets the file, so that its pixels are not freed for a reload
/// that would bring back the old ones (or, after a conversion, read a block
/// of the new size at the old offset).
void detachFromFile(qzImage& image) {
  const qzImage unbacked;
  unbacked.copyStreamInfo(image);
}

} // namespace

bool qzImageProcessor::convertTo(const qzPointer<qzImage>& image, qzImage::FormatMode target) {
  if (!image) return false;
  const qzImage::FormatMode source = image->GetFormat();
  const bool toRGBA = source == qzImage::IT_RGB888 && target == qzImage::IT_RGBA8888;
  const bool toRGB = source == qzImage::IT_RGBA8888 && target == qzImage::IT_RGB888;
  if (!toRGBA && !toRGB) return false;
  qzRendererInterface::LoadCPUData(image.get());
  const Grid grid = gridOf(image.get(), toRGBA ? 3 : 4);
  // The new block holds the grid: an image with more pixels than its grid
  // (a volume) would keep a byte size its pixels no longer cover.
  if (!grid.valid || grid.pixels != std::uint64_t(image->GetQuantity())) return false;
  const int outBytes = toRGBA ? 4 : 3;
  auto* converted = new unsigned char[grid.pixels * std::uint64_t(outBytes) + kPixelSlack];
  const unsigned char* in = grid.data;
  unsigned char* out = converted;
  for (std::uint64_t i = 0; i < grid.pixels; ++i, in += grid.bytes, out += outBytes) {
    std::memcpy(out, in, 3);
    // Alpha 1, not 255: what the texture paths that read it expect.
    if (toRGBA) out[3] = 1;
  }
  image->SetFormat(target);
  image->SetData(converted);
  detachFromFile(*image);
  return true;
}

bool qzImageProcessor::ConvertColorToGrayMap(const qzPointer<qzImage>& image) {
  const Grid grid = gridOf(image.get(), 3);
  if (!grid.valid) return false;
  unsigned char* pixel = grid.data;
  for (std::uint64_t i = 0; i < grid.pixels; ++i, pixel += grid.bytes) {
    const float grey = 0.3f * float(pixel[0]) + 0.59f * float(pixel[1]) + 0.11f * float(pixel[2]);
    pixel[0] = pixel[1] = pixel[2] = static_cast<unsigned char>(grey);
  }
  detachFromFile(*image);
  return true;
}

bool qzImageProcessor::IsGrayMap(const qzPointer<qzImage>& image) {
  if (!image || !image->GetData()) return false;
  const int bytes = int(image->GetBytesPerPixel());
  if (bytes == 1 || bytes == 2) return true;
  const Grid grid = gridOf(image.get(), 3);
  if (!grid.valid) return false;
  const unsigned char* pixel = grid.data;
  for (std::uint64_t i = 0; i < grid.pixels; ++i, pixel += grid.bytes)
    if (pixel[0] != pixel[1] || pixel[1] != pixel[2]) return false;
  return true;
}

bool qzImageProcessor::IsBinaryImage(const qzPointer<qzTexture>& texture, float threshold, float ratio) {
  if (!texture) return false;
  const Grid grid = gridOf(texture->GetImage(), 1);
  if (!grid.valid) return false;
  // With an alpha channel only the alpha decides; otherwise every channel.
  const int first = grid.bytes == 4 ? 3 : 0;
  std::uint64_t grey = 0;
  const unsigned char* pixel = grid.data;
  for (std::uint64_t i = 0; i < grid.pixels; ++i, pixel += grid.bytes)
    for (int channel = first; channel < grid.bytes; ++channel) {
      const float value = float(pixel[channel]);
      if (threshold < value && value < 255.0f - threshold) ++grey;
    }
  return float(grey) / float(grid.pixels) <= ratio;
}

} // namespace qz
