#pragma once

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace kv::client {

/// A snapshot of the display's colours for an export (the export thread
/// names it ExportThread::ColourBuffer): the material index per geometry id
/// (0: no colour, keep the geometry's own) and the materials by index, each
/// the export's own copy (entry 0 stays null). A plain value.
struct ExportColourBuffer {
  std::vector<std::uint16_t> materialIndexes;
  std::vector<qz::qzPointer<qz::qzMaterialState>> materials;

  /// The snapshot's material of a geometry id, or null.
  qz::qzMaterialState* materialOf(std::uint32_t geometryId) const {
    if (geometryId >= materialIndexes.size()) return nullptr;
    const std::uint16_t index = materialIndexes[geometryId];
    return index < materials.size() ? materials[index].get() : nullptr;
  }
};

} // namespace kv::client
