/*
 * Keeps the channels, the colour array and the per-tile depth pyramids of one tiled frame at
 * matching sizes. Both setters end in sizeStorage, so screen size and tile size may be set in
 * either order.
 */
#include <qzSoftwareRenderer/srDrawBuffer.h>

#include "srMorton.h"

namespace sr {

srDrawBuffer::srDrawBuffer() : srScreenBuffer(DEPTH | IDENTIFIER | SURFACE_COLOR | NORMAL) {}

srDrawBuffer::~srDrawBuffer() { delete[] tileHierarchies; }

void srDrawBuffer::sizeStorage() {
  const std::uint32_t tiles = getNoTilesX() * getNoTilesY();
  if (tiles != noTileHierarchies) {
    delete[] tileHierarchies;
    tileHierarchies = tiles ? new srTileHierarchy[tiles] : nullptr;
    noTileHierarchies = tiles;
  }
  // Runs for kept pyramids too, since the tile size can change while the tile count stays the
  // same.
  for (std::uint32_t i = 0; i < noTileHierarchies; ++i) tileHierarchies[i].setTilePixelSize(tilePixelSize);
  const std::uint32_t paddedWidth = getNoTilesX() * tilePixelSize;
  const std::uint32_t paddedHeight = getNoTilesY() * tilePixelSize;
  // With no tiles in a direction the channels and colours keep their previous size.
  if (paddedWidth && paddedHeight) {
    resize(paddedWidth, paddedHeight);
    color.resize(paddedWidth, paddedHeight);
  }
}

void srDrawBuffer::setScreenSize(std::uint32_t width, std::uint32_t height) {
  screenWidth = width;
  screenHeight = height;
  sizeStorage();
}

void srDrawBuffer::setTilePixelSize(std::uint32_t size) {
  // Pixel addressing needs a power of two from 4 to 256, the same rule the
  // pyramids apply; storing another size would address past the channels.
  tilePixelSize = srTileHierarchy::RoundTilePixelSize(size);
  sizeStorage();
}

void srDrawBuffer::clearTileHierarchies() {
  for (std::uint32_t i = 0; i < noTileHierarchies; ++i) tileHierarchies[i].clear();
}

std::uint32_t srDrawBuffer::MortonCode(std::uint32_t u, std::uint32_t v) { return impl::mortonEncode(u, v); }

// Whole tiles come first, then the Morton code inside the tile. With 8-pixel tiles, pixel (10, 5)
// lies in tile 1 at (2, 5): 64 * 1 + 38 = 102.
std::uint32_t srDrawBuffer::getPixelIndex(std::uint32_t x, std::uint32_t y) const {
  const std::uint32_t t = tilePixelSize;
  return t * t * (x / t + (y / t) * getNoTilesX()) + impl::mortonEncode(x % t, y % t);
}

} // namespace sr
