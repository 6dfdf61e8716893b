#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSceneGraph/qzGenericTransformation.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnection;
}

namespace of {

/// Asks a build database directly for what is needed before any local cache
/// exists. Its first failure makes it invalid for good; it logs nothing.
class LIVEGENCORE_EXPORT ofGeometricDbClient {
public:
  static const int sDbTransformBufferSizeHomogeneous; // 48
  static const int sDbOBBBufferSizeHomogeneous;       // 60
  static const int sDbAABBBufferSizeHomogeneous;      // 24

  explicit ofGeometricDbClient(const qz::pg::qzPostgreConnectionParameters& parameters);
  ~ofGeometricDbClient();
  ofGeometricDbClient(const ofGeometricDbClient&) = delete;
  ofGeometricDbClient& operator=(const ofGeometricDbClient&) = delete;

  qz::pg::qzPostgreConnection& editConnection();
  bool isValid() const;
  const std::string& getLastError() const;

  bool getAllBuildProperties(ofBuildProperties& properties);
  std::uint32_t getMaxGeomId();
  std::uint32_t getMaxSourceModelBuildId();
  std::uint32_t getMaxInstancePerSourceModel();
  /// Fails (without touching the last error) on a build id outside 0..M.
  bool getSourceModelIdList(std::vector<SourceModelBuildIdInfo>& list, std::uint32_t& maxSourceModelBuildId);
  bool getTransform(std::uint32_t geomId, qz::qzGenericTransformation<float>& transform);

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace of
