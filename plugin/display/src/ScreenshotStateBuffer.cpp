/*
 * Keeps one byte of flags per geometry id and derives from them whether a tile can be finished.
 * Ids past the end are ignored.
 */
#include <LumerisPlugin/ScreenshotStateBuffer.h>

#include <algorithm>

namespace kv {

// Swapping in a new vector zeroes every flag and gives back the old memory.
void ScreenshotStateBuffer::resize(std::uint32_t count) {
  std::vector<std::uint8_t>(count, 0).swap(mBytes);
}

void ScreenshotStateBuffer::clear() { std::fill(mBytes.begin(), mBytes.end(), std::uint8_t(0)); }

void ScreenshotStateBuffer::clearTileMarks() {
  for (std::uint8_t& byte : mBytes) byte = std::uint8_t(byte & ~NeededNow);
}

// True while the id is neither drawn, processed nor failed, so a repeated call can return true
// again.
bool ScreenshotStateBuffer::markNeeded(std::uint32_t id) {
  if (id >= mBytes.size()) return false;
  std::uint8_t& byte = mBytes[id];
  const bool missing = (byte & (Drawn | Processed | LoadError)) == 0;
  byte = std::uint8_t(byte | NeededNow | Needed);
  return missing;
}

void ScreenshotStateBuffer::markDrawn(const std::uint32_t* ids, std::uint32_t count, bool loadError) {
  if (!ids) return;
  const std::uint8_t bit = loadError ? LoadError : Drawn;
  for (std::uint32_t i = 0; i < count; ++i)
    if (ids[i] < mBytes.size()) mBytes[ids[i]] = std::uint8_t(mBytes[ids[i]] | bit);
}

void ScreenshotStateBuffer::markProcessed(std::uint32_t id) {
  if (id < mBytes.size()) mBytes[id] = std::uint8_t(mBytes[id] | Processed);
}

// The first deciding byte in id order wins: id 3 missing and id 7 failed gives GeometryMissing. An
// empty buffer is complete.
ScreenshotStateBuffer::TileState ScreenshotStateBuffer::scanTile() const {
  constexpr std::uint8_t kTested = Drawn | Processed | NeededNow | LoadError;
  for (std::uint8_t byte : mBytes) {
    if ((byte & kTested) == NeededNow) return GeometryMissing;
    if (byte & LoadError) return GeometryLoadError;
  }
  return TileComplete;
}

} // namespace kv
