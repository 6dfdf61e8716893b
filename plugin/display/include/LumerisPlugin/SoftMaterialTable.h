#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzMaterialState;
}

namespace kv::client {

/// The materials of the display in the software renderer's packed form, one
/// 64-bit word per material index, followed by the selection material just
/// after the last defined index. Packed word: bits 0-7 blue, 8-15 green,
/// 16-23 red (diffuse x 255), 24-31 specular (mean of the specular colour x
/// specular level x 255, 0 when the shininess byte is 0), 56-63 shininess x
/// 0.25; every byte clamped to 0..255 and truncated.
///
/// Owned by the material manager, which writes it; the software scene
/// updater copies it when it is dirty. GUI thread only.
class LUMERISPLUGIN_EXPORT SoftMaterialTable {
public:
  static constexpr std::uint64_t kDefaultMaterial = 0x6400000080808080ull;
  static constexpr std::uint64_t kSelectionMaterial = 0xFF00000080FFC90Eull;
  static constexpr std::uint32_t kGrowthStep = 1024;

  /// One entry, the selection material; count 0; dirty.
  SoftMaterialTable();

  /// Writes the packed material (the default one for a null state) at the
  /// index, growing the table and moving the selection material after it
  /// when the index is new; returns the value written.
  std::uint64_t setMaterial(std::uint32_t index, const qz::qzMaterialState* material);
  static std::uint64_t packMaterial(const qz::qzMaterialState& material);

  const std::vector<std::uint64_t>& getEntries() const { return mEntries; }
  /// The number of defined entries, which is also the selection's index.
  std::uint32_t getCount() const { return mCount; }
  bool isDirty() const { return mDirty; }
  void clearDirty() { mDirty = false; }

private:
  std::vector<std::uint64_t> mEntries;
  std::uint64_t mSelectionMaterial = kSelectionMaterial;
  std::uint32_t mCount = 0;
  bool mDirty = true;
};

} // namespace kv::client
