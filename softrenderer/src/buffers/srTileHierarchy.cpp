/*
 * Sizes and clears one aligned float array that holds the levels of a tile hierarchy, with tile
 * sizes rounded up to a power of two from 4 to 256.
 */
#include <qzSoftwareRenderer/srTileHierarchy.h>

#include "srAlignedMemory.h"

#include <bit>

namespace sr {

srTileHierarchy::~srTileHierarchy() { impl::alignedFree(data); }

std::uint32_t srTileHierarchy::RoundTilePixelSize(std::uint32_t size) {
  if (size <= 4) return 4;
  if (size >= 256) return 256;
  return std::bit_ceil(size);
}

void srTileHierarchy::setTilePixelSize(std::uint32_t size) {
  size = RoundTilePixelSize(size);
  if (size == tilePixelSize) return;
  tilePixelSize = size;
  impl::alignedFree(data);
  // A size of 4 gives 1 level, 64 gives 5.
  noLevels = std::uint32_t(std::countr_zero(size)) - 1;
  data = impl::alignedAlloc<float>(GetLevelOffset(noLevels) * sizeof(float));
}

void srTileHierarchy::clear() {
  if (noLevels) impl::zeroWords(data, GetLevelOffset(noLevels));
}

} // namespace sr
