/*
 * Packs materials into 64-bit entries and keeps the selection material in the slot right after the
 * last one, at mCount.
 */
#include <LumerisPlugin/SoftMaterialTable.h>

#include <qzSceneGraph/qzMaterialState.h>

#include <algorithm>

namespace kv::client {

namespace {
/// The value clamped to 0..255 and truncated.
std::uint64_t toByte(float value) {
  if (!(value > 0.0f)) return 0; // also NaN
  if (value >= 255.0f) return 255;
  return static_cast<std::uint64_t>(value);
}
} // namespace

SoftMaterialTable::SoftMaterialTable() {
  mEntries.reserve(kGrowthStep);
  mEntries.push_back(mSelectionMaterial);
}

std::uint64_t SoftMaterialTable::setMaterial(std::uint32_t index, const qz::qzMaterialState* material) {
  if (index >= mCount) {
    // The old selection slot becomes an ordinary entry.
    mEntries[mCount] = kDefaultMaterial;
    mCount = index + 1;
    // Always leaves room beyond index + 1: if the step were 100, index 99 would give 200 entries,
    // so slot 100 exists for the selection material.
    const std::size_t size = (std::size_t(index) + 1) / kGrowthStep * kGrowthStep + kGrowthStep;
    mEntries.resize(std::max(size, mEntries.size()), kDefaultMaterial);
    mEntries[mCount] = mSelectionMaterial;
  }
  const std::uint64_t packed = material ? packMaterial(*material) : kDefaultMaterial;
  mEntries[index] = packed;
  mDirty = true;
  return packed;
}

std::uint64_t SoftMaterialTable::packMaterial(const qz::qzMaterialState& material) {
  const auto& diffuse = material.getDiffuse();
  const auto& specular = material.getSpecular();
  const std::uint64_t shininess = toByte(material.getShininess() * 0.25f);
  std::uint64_t specularByte = 0;
  // A shininess below 4 packs to 0 and drops the specular part.
  if (shininess != 0) {
    const float mean = (specular[0] + specular[1] + specular[2]) / 3.0f;
    specularByte = toByte(mean * material.getSpecularLevel() * 255.0f);
  }
  // From the lowest byte: blue, green, red, specular; shininess fills the top byte, and bits 32 to
  // 55 stay 0.
  return toByte(diffuse[2] * 255.0f) | toByte(diffuse[1] * 255.0f) << 8 | toByte(diffuse[0] * 255.0f) << 16 |
         specularByte << 24 | shininess << 56;
}

} // namespace kv::client
