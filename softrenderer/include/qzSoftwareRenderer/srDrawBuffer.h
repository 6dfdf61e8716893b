#pragma once

#include <qzSoftwareRenderer/srColorBuffer.h>
#include <qzSoftwareRenderer/srScreenBuffer.h>
#include <qzSoftwareRenderer/srTileHierarchy.h>

namespace sr {

/// The tiled target of the renderer: channels and a colour buffer over the
/// viewport padded to whole T x T tiles, tiles numbered row by row from the
/// bottom left (y grows upward), pixels inside a tile in Morton order, and
/// one depth pyramid per tile. Owns all of it; not locked (see
/// srScreenBuffer). During the tiled stages each worker writes only the
/// words and the pyramid of the tiles it owns.
class QZSOFTWARERENDERER_EXPORT srDrawBuffer : public srScreenBuffer {
public:
  srDrawBuffer();
  ~srDrawBuffer() override;

  /// Stores the viewport size, keeps one pyramid per tile and sizes the
  /// channels to whole tiles; cheap when nothing changes. A 0-sized screen
  /// leaves the storage as it was.
  void setScreenSize(std::uint32_t width, std::uint32_t height);
  /// Rounds and clamps like srTileHierarchy (a power of two from 4 to 256,
  /// which the pixel addressing needs), then resizes like setScreenSize.
  void setTilePixelSize(std::uint32_t size);
  std::uint32_t getTilePixelSize() const { return tilePixelSize; }
  std::uint32_t getScreenWidth() const { return screenWidth; }
  std::uint32_t getScreenHeight() const { return screenHeight; }
  std::uint32_t getNoTilesX() const { return (screenWidth + tilePixelSize - 1) / tilePixelSize; }
  std::uint32_t getNoTilesY() const { return (screenHeight + tilePixelSize - 1) / tilePixelSize; }

  void clearTileHierarchies();

  /// The word of pixel (x, y), y = 0 the bottom row, in every channel.
  std::uint32_t getPixelIndex(std::uint32_t x, std::uint32_t y) const;
  /// Pixel (u, v) of a tile, u and v below 256.
  static std::uint32_t MortonCode(std::uint32_t u, std::uint32_t v);

  const srColorBuffer& getColorBuffer() const { return color; }
  srColorBuffer& editColorBuffer() { return color; }
  /// One per tile, in tile order; the pointer itself so that two draw
  /// buffers can exchange their pyramids.
  const srTileHierarchy* getTileHierarchies() const { return tileHierarchies; }
  srTileHierarchy*& editTileHierarchies() { return tileHierarchies; }
  std::uint32_t getNoTileHierarchies() const { return noTileHierarchies; }

private:
  QZSOFTWARERENDERER_NO_EXPORT void sizeStorage();

  srColorBuffer color;
  srTileHierarchy* tileHierarchies = nullptr;
  std::uint32_t screenWidth = 0;
  std::uint32_t screenHeight = 0;
  std::uint32_t tilePixelSize = 128;
  std::uint32_t noTileHierarchies = 0;
};

} // namespace sr
