#pragma once

// The material channel of the layout streamed geometry is drawn with: the
// standard format (0) keeps a vertex's material build id as a float in
// texture-coordinate channel 0, every other format as an unsigned short in
// user channel 1. Private to the library.

#include <qzSceneGraph/qzAttributes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ofLoader::impl {

inline void AddMaterialChannel(qz::qzAttributes& layout, bool standard) {
  if (standard)
    layout.SetTCoordChannels(0, 1);
  else
    layout.SetUserUShortChannels(1, 1);
}

inline std::size_t MaterialOffset(const qz::qzAttributes& layout, bool standard) {
  return std::size_t(standard ? layout.GetTCoordOffsetByte(0) : layout.GetUserUShortOffsetByte(1));
}

inline void WriteMaterialId(std::byte* at, bool standard, std::uint32_t material) {
  if (standard) {
    const float value = float(material);
    std::memcpy(at, &value, sizeof value);
  } else {
    const auto value = std::uint16_t(material);
    std::memcpy(at, &value, sizeof value);
  }
}

} // namespace ofLoader::impl
