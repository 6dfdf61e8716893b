#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <vector>

namespace kv {

/// One byte per geometry-instance id of the build (0 to its largest id),
/// telling a screenshot tile which geometry it needs and which it has drawn.
/// Published to the screenshot sub-pipeline as "StateBuffer" (type
/// "StateBuffer"); the screenshot meta pass owns it. Ids at or past the
/// length (a translator or a fill pass ahead of the build the buffer was
/// sized for) are ignored by every operation. GL thread only.
class LUMERISPLUGIN_EXPORT ScreenshotStateBuffer {
public:
  enum Bits : std::uint8_t {
    Drawn = 0x01,
    Processed = 0x02,
    NeededNow = 0x04,
    Needed = 0x08,
    LoadError = 0x10,
  };

  /// count bytes, all 0.
  void resize(std::uint32_t count);
  /// Every byte 0.
  void clear();
  /// Clears NeededNow on every byte.
  void clearTileMarks();
  /// Sets NeededNow and Needed; true when none of Drawn, Processed and
  /// LoadError was set before (the geometry is still missing).
  bool markNeeded(std::uint32_t id);
  /// LoadError with the flag, else Drawn, on each id.
  void markDrawn(const std::uint32_t* ids, std::uint32_t count, bool loadError);
  void markProcessed(std::uint32_t id);

  enum TileState { TileComplete, GeometryMissing, GeometryLoadError };
  /// Scans from id 0: a byte needed now and neither drawn, processed nor in
  /// error is a missing geometry; a load error met before any missing one
  /// means the tile can never complete.
  TileState scanTile() const;

  std::uint32_t getLength() const { return std::uint32_t(mBytes.size()); }
  bool isEmpty() const { return mBytes.empty(); }
  /// 0 past the length.
  std::uint8_t getState(std::uint32_t id) const { return id < mBytes.size() ? mBytes[id] : 0; }
  const std::uint8_t* getBytes() const { return mBytes.data(); }

private:
  std::vector<std::uint8_t> mBytes;
};

} // namespace kv
