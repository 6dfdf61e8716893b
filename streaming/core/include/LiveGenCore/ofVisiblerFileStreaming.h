#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <Wm4/Box3.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace ofVisibler {

class ofVisiblerIdTranslator;

class LIVEGENCORE_EXPORT FileStreaming {
public:
  static constexpr std::uint32_t sVisiblersFileVersion = 3;

  /// Either destination may be null: its part of the file is skipped.
  static bool LoadVisiblers(std::istream& input, of::ofBuildProperties::CompressionMethod method,
                            ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes);
  static bool LoadVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                ofVisiblerIdTranslator* translator, std::vector<Wm4::Box3<float>>* boxes);
  /// Writes the translator and its first getVisiblerQuantity() boxes; fewer
  /// boxes than visiblers is refused.
  static bool SaveVisiblersUtf8(const std::string& pathUtf8, of::ofBuildProperties::CompressionMethod method,
                                const ofVisiblerIdTranslator& translator, const std::vector<Wm4::Box3<float>>& boxes);
};

} // namespace ofVisibler
