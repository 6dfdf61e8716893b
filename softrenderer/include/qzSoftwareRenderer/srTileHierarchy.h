#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

#include <cstdint>

namespace sr {

/// The depth pyramid of one tile, for occlusion culling: for a tile of
/// T = 2^(L+1) pixels, L levels; level l holds 2^(l+1) x 2^(l+1) cells in
/// Morton order from `GetLevelOffset(l)`. A cell is a lower bound of the
/// depth values of its pixels (0: a pixel may still be empty) and only grows
/// during a frame. Owned by its draw buffer; written by the one worker that
/// owns the tile.
class QZSOFTWARERENDERER_EXPORT srTileHierarchy {
public:
  static constexpr std::uint32_t sMaxTilesLevel = 8;

  srTileHierarchy() = default;
  virtual ~srTileHierarchy();
  srTileHierarchy(const srTileHierarchy&) = delete;
  srTileHierarchy& operator=(const srTileHierarchy&) = delete;

  /// Rounds up to a power of two and clamps to [4, 256]; a new, uncleared
  /// array when the result differs from the current size.
  void setTilePixelSize(std::uint32_t size);
  std::uint32_t getTilePixelSize() const { return tilePixelSize; }
  std::uint32_t getNoLevels() const { return noLevels; }

  /// Index of level `level`'s first cell, for levels 0..7.
  static std::uint32_t GetLevelOffset(std::uint32_t level) { return (0x5555u >> (14 - 2 * level)) - 1; }
  /// The size rule of `setTilePixelSize`.
  static std::uint32_t RoundTilePixelSize(std::uint32_t size);

  float getTile(std::uint32_t level, std::uint32_t index) const { return data[GetLevelOffset(level) + index]; }
  float& editTile(std::uint32_t level, std::uint32_t index) { return data[GetLevelOffset(level) + index]; }
  const float* getData() const { return data; }
  float* editData() { return data; }

  void clear();

private:
  float* data = nullptr;
  std::uint32_t tilePixelSize = 0;
  std::uint32_t noLevels = 0;
};

} // namespace sr
