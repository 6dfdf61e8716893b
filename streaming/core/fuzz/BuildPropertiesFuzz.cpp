// Reads an arbitrary text as a build's JSON properties and asks every getter,
// with and without a safety clamp. Whatever the input, nothing crashes and
// the boxes handed out are finite.

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSystem/qzLog.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    qz::qzLog::createInstance(false);
    for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL})
      qz::qzLog::edit().setLogTypeEnabled(type, false);
    return true;
  }();
  (void)quiet;
  of::ofBuildProperties properties;
  if (!properties.initFromJson(std::string(reinterpret_cast<const char*>(data), size))) return 0;
  for (int pass = 0; pass < 2; ++pass) {
    (void)properties.getBuildId();
    (void)properties.getProjectId();
    (void)properties.getBuildVersion();
    (void)properties.getBuildComment();
    (void)properties.getProjectComment();
    (void)properties.getRootPartName();
    (void)properties.getGenerationDate();
    (void)properties.getSourceModelMirrorVersion();
    (void)properties.getCompressionMethod();
    (void)properties.getNormalFormat();
    (void)properties.getBuildUnit();
    (void)properties.getStreamVersion();
    (void)properties.getTags();
    Wm4::Box3<float> full, limit, clamped;
    bool cut = false;
    properties.getFullAABB(full, &cut);
    properties.getLimitAABB(limit, &cut);
    properties.getClampedAABB(full, clamped);
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(full.Center[k]) || !std::isfinite(full.Extent[k])) std::abort();
    std::string json;
    properties.toJson(json);
    // The second pass under the clamp the plug-in sets.
    properties.setSafetyClampAABB({2000, 2000, 2000}, ofUnit::U_Meter);
  }
  return 0;
}
