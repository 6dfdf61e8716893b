/*
 * Maps geometry ids to material slots from the display's visual states and fills the used slots
 * with renamed copies of the display's materials.
 */
#include <LumerisPlugin/ExportColourSnapshot.h>

#include <LiveGenGraphics/ofVisualStateTable.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <string>

namespace kv::client {

namespace {

constexpr std::size_t kMaterialSlots = 1024;
constexpr std::uint8_t kSelected = 0x02;
constexpr std::uint8_t kOwnMaterial = 0x20;

/// A copy of the display's material that the export may name and hold.
qz::qzPointer<qz::qzMaterialState> copyOf(const qz::qzMaterialState& material, std::uint32_t slot) {
  qz::qzRttiInterface* target = nullptr;
  if (!material.Clone(target) || !target) return nullptr;
  qz::qzPointer<qz::qzMaterialState> copy(static_cast<qz::qzMaterialState*>(target));
  copy->SetName("Mat_" + std::to_string(slot));
  return copy;
}

} // namespace

ExportColourBuffer ExportColourSnapshot::take(const of::ofVisualStateTable& states,
                                              const qz::qzMaterialStateTable* materials, const tMaterialOf& materialOf) {
  ExportColourBuffer buffer;
  const std::uint32_t maxGeometryId = states.getMaxGeomId();
  // One more than the highest id, because the loop below includes that id.
  buffer.materialIndexes.assign(std::size_t(maxGeometryId) + 1, 0);
  buffer.materials.assign(kMaterialSlots, nullptr);
  for (std::uint32_t id = 0; id <= maxGeometryId; ++id) {
    const std::uint8_t state = states.getState(id);
    // State 0x20 keeps slot 0, while 0x00 and 0x22 go on to take the display's material.
    if (!(state & kSelected) && (state & kOwnMaterial)) continue;
    std::uint16_t index = 0;
    if (!materials || !materials->getMaterialIndex(id, index)) index = 0;
    // Shifted by one so that 0 stays free for ids without a display material: index 4 becomes slot
    // 5. Index 65535 would give 65536, which the 16-bit entry cannot hold, so that id keeps 0.
    const std::uint32_t slot = std::uint32_t(index) + 1;
    if (slot > 0xFFFF) continue;
    buffer.materialIndexes[id] = std::uint16_t(slot);
    if (buffer.materials.size() < slot + 1) buffer.materials.resize(slot + 1);
    // Copied once per slot, so geometries with the same index share one material.
    if (!buffer.materials[slot])
      if (const qz::qzMaterialState* material = materialOf(index)) buffer.materials[slot] = copyOf(*material, slot);
  }
  return buffer;
}

} // namespace kv::client
