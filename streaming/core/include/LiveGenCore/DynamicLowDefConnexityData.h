#pragma once

#include <LiveGenCore/DynamicLowDefBox.h>
#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <vector>

namespace of::DynamicLowDef {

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

} // namespace of::DynamicLowDef
