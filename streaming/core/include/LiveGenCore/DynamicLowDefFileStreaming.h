#pragma once

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace of::DynamicLowDef {

/// The dynamic low-definition file: a version word, the group count and one
/// record per group, through the build's compression method.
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
