#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace of {

/// Where one opened build lives and how to reach it. A plain value: every
/// consumer that outlives the call keeps its own copy, so worker threads
/// read it without locks.
class LIVEGENCORE_EXPORT ofDMUInfo {
public:
  enum GeometricDataLocation : std::int32_t { GDL_Undefined = 0, GDL_Local = 1, GDL_Distant = 2 };

  ofDMUInfo();
  ofDMUInfo(const qz::pg::qzPostgreConnectionParameters& dbParameters, GeometricDataLocation location,
            const std::string& serverVersion, const std::string& httpServerHost, std::uint32_t httpPort,
            const std::vector<std::string>& httpNonEncodedBaseUrl, const ofBuildProperties& buildProperties,
            const std::string& buildRepositoryFolderUtf8, const std::string& localBaseCacheFolderUtf8,
            const std::vector<std::uint8_t>& localCacheKey, const std::vector<std::uint8_t>& localCacheIVector);
  ofDMUInfo(const ofDMUInfo& other);
  ofDMUInfo(ofDMUInfo&& other) noexcept;
  ofDMUInfo& operator=(const ofDMUInfo& other);
  ofDMUInfo& operator=(ofDMUInfo&& other) noexcept;
  ~ofDMUInfo();

  GeometricDataLocation getDataLocation() const { return mDataLocation; }
  std::uint32_t getHttpPort() const { return mHttpPort; }
  const qz::pg::qzPostgreConnectionParameters& getDbConnectionParameters() const { return mDbConnectionParameters; }
  const ofBuildProperties& getBuildProperties() const { return mBuildProperties; }
  const std::string& getHttpServerHost() const { return mHttpServerHost; }
  const std::vector<std::string>& getHttpNonEncodedBaseUrl() const { return mHttpNonEncodedBaseUrl; }
  const std::string& getServerVersion() const { return mServerVersion; }
  const std::string& getBuildRepositoryFolderUtf8() const { return mBuildRepositoryFolderUtf8; }
  const std::string& getLocalBaseCacheFolderUtf8() const { return mLocalBaseCacheFolderUtf8; }
  const std::vector<std::uint8_t>& getLocalCacheKey() const { return mLocalCacheKey; }
  const std::vector<std::uint8_t>& getLocalCacheIVector() const { return mLocalCacheIVector; }

  /// The base cache folder, "/", the build id. The id comes from the server:
  /// one that would leave the base folder ("." , "..", a separator, a NUL)
  /// gives "" and a CRITICAL line.
  std::string getBuildLocalCacheFolderUtf8() const;

private:
  GeometricDataLocation mDataLocation = GDL_Undefined;
  std::uint32_t mHttpPort = 0;
  qz::pg::qzPostgreConnectionParameters mDbConnectionParameters;
  ofBuildProperties mBuildProperties;
  std::string mHttpServerHost;
  std::vector<std::string> mHttpNonEncodedBaseUrl;
  std::string mServerVersion;
  std::string mBuildRepositoryFolderUtf8;
  std::string mLocalBaseCacheFolderUtf8;
  std::vector<std::uint8_t> mLocalCacheKey;
  std::vector<std::uint8_t> mLocalCacheIVector;
};

/// Which source model a source-model build id stands for, and its
/// high-definition version in the build.
struct LIVEGENCORE_EXPORT SourceModelBuildIdInfo {
  std::uint32_t mSourceModelId = 0;
  std::uint32_t mHighDefVersion = 0;
};

} // namespace of
