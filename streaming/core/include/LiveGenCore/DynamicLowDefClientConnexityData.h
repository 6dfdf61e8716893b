#pragma once

#include <LiveGenCore/DynamicLowDefBox.h>
#include <LiveGenCore/LiveGenCoreExport.h>

#include <Wm4/Vector3.h>

#include <cstdint>

namespace of::DynamicLowDef {

/// One group as the client keeps it: the source model build id in bits 0 to
/// 30 of the word, the occluder flag in bit 31.
struct LIVEGENCORE_EXPORT ClientConnexityData {
  ClientConnexityData() = default;
  ClientConnexityData(const Box& box, std::uint32_t sourceModelId, std::uint32_t materialId, bool occluder);

  std::uint32_t getSourceModelId() const { return mSourceModelIdAndOccluder & 0x7FFFFFFFu; }
  bool isOccluder() const { return (mSourceModelIdAndOccluder & 0x80000000u) != 0; }
  std::uint32_t getMaterialId() const { return mMaterialId; }
  void updateMaterialId(std::uint32_t materialId) { mMaterialId = std::uint16_t(materialId); }
  void computeVertices(Wm4::Vector3<float> corners[8]) const { mBox.computeVertices(corners); }
  void computeNormals(Wm4::Vector3<float> normals[6]) const { mBox.computeNormals(normals); }

  Box mBox;
  std::uint32_t mSourceModelIdAndOccluder = 0;
  std::uint16_t mMaterialId = 0;
};

} // namespace of::DynamicLowDef
