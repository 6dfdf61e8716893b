#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <cstdint>
#include <memory>

namespace qz {

class qzEngineInterface;
class qzImage;

/// Renders a frame larger than the engine's drawing context as a grid of
/// tiles, each drawn through an off-centre part of the camera frustum (the
/// frustum first widened to the frame's aspect, never cropped), optionally
/// super-sampled by jittering the frustum below one pixel and averaging
/// the renderings by alpha.
///
/// Use: set the resolutions and the mode, initializeTiledRendering, then
/// renderNextTile until it returns false, inserting getLastRenderedTile at
/// (column x tile width, row x tile height) after each success
/// (InsertSubImg; row 0 is the lowest strip), then finalizeTiledRendering.
/// renderNextTile also returns false when the engine failed to give a tile:
/// hasFailed() tells that from the end of the pass, and the same tile is
/// tried again by the next call.
///
/// The resolutions and the mode are fixed while a pass runs: setters refuse
/// them (false) between initialisation and finalisation, and refuse a mode
/// outside 0 to 3, a tile side of 0 and sizes that make more tiles than a
/// 32-bit count holds. The engine is not owned; the last
/// tile image is made by the engine's screenshot and released with the
/// tiled renderer. Engine thread only.
class QZSCENEGRAPH_EXPORT qzTiledRendering {
public:
  enum SuperSamplingMode : std::int32_t {
    NO_SUPERSAMPLING = 0,
    SUPERSAMPLING_4 = 1,
    SUPERSAMPLING_8 = 2,
    SUPERSAMPLING_16 = 3,
  };

  explicit qzTiledRendering(qzEngineInterface* engine);
  ~qzTiledRendering();
  qzTiledRendering(const qzTiledRendering&) = delete;
  qzTiledRendering& operator=(const qzTiledRendering&) = delete;

  qzEngineInterface* editEngine();
  const qzEngineInterface* getEngine() const;

  /// Default 1024 x 768.
  bool setFullFrameResolution(std::uint32_t width, std::uint32_t height);
  void getFullFrameResolution(std::uint32_t& width, std::uint32_t& height) const;
  /// Each side rounded up to a multiple of 16; default 256 x 256.
  bool setTileResolution(std::uint32_t width, std::uint32_t height);
  void getTileResolution(std::uint32_t& width, std::uint32_t& height) const;
  bool setSuperSamplingMode(SuperSamplingMode mode);
  SuperSamplingMode getSuperSamplingMode() const;

  std::uint32_t getTotalNoTiles() const;
  std::uint32_t getNoRemainingTiles() const;
  void getTileCoords(std::uint32_t index, std::uint32_t& column, std::uint32_t& row) const;
  /// Null before the first tile.
  const qzImage* getLastRenderedTile() const;

  /// False without an engine or without a camera. Called again before
  /// finalisation it starts the pass over; finalisation still puts back the
  /// engine as it was before the first call.
  bool initializeTiledRendering();
  /// True when a tile was rendered; false when all are done, or when it
  /// failed (hasFailed).
  bool renderNextTile();
  /// Puts the engine's context, viewport and frustum back; false when no
  /// pass was initialised.
  bool finalizeTiledRendering();
  /// Whether the last renderNextTile failed (engine screenshot refused or
  /// unusable, or no pass initialised).
  bool hasFailed() const;

  /// Copies the source into the destination at pixel (x, y), rows in memory
  /// order, clipped to the destination; nothing for null images, images of
  /// different formats or without pixels.
  static void InsertSubImg(qzImage* destination, const qzImage* source, int x, int y);

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz
