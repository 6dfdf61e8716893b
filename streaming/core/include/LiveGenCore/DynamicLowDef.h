#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace of::DynamicLowDef {

/// An oriented box in ten floats: the third axis is rebuilt as the
/// normalised cross product of the first two.
struct LIVEGENCORE_EXPORT Box {
  Box();
  explicit Box(const Wm4::Box3<float>& box);

  void fromBox(const Wm4::Box3<float>& box);
  void clearData();
  void computeVertices(Wm4::Vector3<float> corners[8]) const;
  void computeNormals(Wm4::Vector3<float> normals[6]) const;
  float computeSquaredRadius() const;
  float computeRadius() const;
  float computeVolume() const;

  Wm4::Vector3<float> mCenter;
  float mExtent2 = 0;
  Wm4::Vector3<float> mScaledAxis0;
  Wm4::Vector3<float> mScaledAxis1;
};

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

/// The same group with its 47-byte form (version byte 1, then the record).
struct LIVEGENCORE_EXPORT ConnexityData {
  ConnexityData() = default;
  explicit ConnexityData(const std::vector<char>& bytes);

  void toByteArray(std::vector<char>& out) const;
  bool fromByteArray(const std::vector<char>& bytes);
  void clearData();

  Box mBox;
  std::uint32_t mSourceModelIdAndOccluder = 0;
  std::uint16_t mMaterialId = 0;
};

class LIVEGENCORE_EXPORT FileStreaming {
public:
  static constexpr std::uint32_t sDynamicLowDefFileVersion = 1;
  /// One group's record in the file and the byte form.
  static constexpr std::size_t sRecordSize = 46;

  static bool LoadDynamicLowDefUtf8(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method,
                                    std::vector<ClientConnexityData>& groups);
  static bool LoadDynamicLowDef(std::istream& input, ofBuildProperties::CompressionMethod method,
                                std::vector<ClientConnexityData>& groups);
  static bool SaveDynamicLowDefUtf8(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method,
                                    const std::vector<ClientConnexityData>& groups);
};

} // namespace of::DynamicLowDef
