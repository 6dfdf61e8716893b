/*
 * Describes one build and how to reach its data: database and HTTP parameters, build properties,
 * repository and cache folders, and the local cache key material. Copies are memberwise, while a
 * move hands over the strings and vectors and leaves the source with those emptied. Move
 * assignment is built on the move constructor, so both leave the source in the same state. The
 * build's cache folder is not stored but derived from the base folder and the build id at each
 * call.
 */
#include <LiveGenCore/ofDMUInfo.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <utility>

namespace of {

ofDMUInfo::ofDMUInfo() = default;

ofDMUInfo::ofDMUInfo(const qz::pg::qzPostgreConnectionParameters& dbParameters, GeometricDataLocation location,
                     const std::string& serverVersion, const std::string& httpServerHost, std::uint32_t httpPort,
                     const std::vector<std::string>& httpNonEncodedBaseUrl, const ofBuildProperties& buildProperties,
                     const std::string& buildRepositoryFolderUtf8, const std::string& localBaseCacheFolderUtf8,
                     const std::vector<std::uint8_t>& localCacheKey, const std::vector<std::uint8_t>& localCacheIVector)
    : mDataLocation(location), mHttpPort(httpPort), mDbConnectionParameters(dbParameters),
      mBuildProperties(buildProperties), mHttpServerHost(httpServerHost), mHttpNonEncodedBaseUrl(httpNonEncodedBaseUrl),
      mServerVersion(serverVersion), mBuildRepositoryFolderUtf8(buildRepositoryFolderUtf8),
      mLocalBaseCacheFolderUtf8(localBaseCacheFolderUtf8), mLocalCacheKey(localCacheKey),
      mLocalCacheIVector(localCacheIVector) {}

ofDMUInfo::ofDMUInfo(const ofDMUInfo& other) = default;

// The scalars, the database parameters and the build properties are copied:
// the source stays usable as a description of the same build.
ofDMUInfo::ofDMUInfo(ofDMUInfo&& other) noexcept
    : mDataLocation(other.mDataLocation), mHttpPort(other.mHttpPort),
      mDbConnectionParameters(other.mDbConnectionParameters), mBuildProperties(other.mBuildProperties),
      mHttpServerHost(std::move(other.mHttpServerHost)), mHttpNonEncodedBaseUrl(std::move(other.mHttpNonEncodedBaseUrl)),
      mServerVersion(std::move(other.mServerVersion)),
      mBuildRepositoryFolderUtf8(std::move(other.mBuildRepositoryFolderUtf8)),
      mLocalBaseCacheFolderUtf8(std::move(other.mLocalBaseCacheFolderUtf8)),
      mLocalCacheKey(std::move(other.mLocalCacheKey)), mLocalCacheIVector(std::move(other.mLocalCacheIVector)) {
  // The standard leaves a moved-from string or vector valid but with unspecified content; clearing
  // makes the source's state predictable.
  other.mHttpServerHost.clear();
  other.mHttpNonEncodedBaseUrl.clear();
  other.mServerVersion.clear();
  other.mBuildRepositoryFolderUtf8.clear();
  other.mLocalBaseCacheFolderUtf8.clear();
  other.mLocalCacheKey.clear();
  other.mLocalCacheIVector.clear();
}

ofDMUInfo& ofDMUInfo::operator=(const ofDMUInfo& other) = default;

ofDMUInfo& ofDMUInfo::operator=(ofDMUInfo&& other) noexcept {
  // Assigning an object to itself must not run the move, so its contents stay where they are.
  if (this != &other) {
    // The temporary takes the contents and empties the source, then the copy assignment fills this
    // object from it.
    ofDMUInfo moved(std::move(other));
    *this = moved;
  }
  return *this;
}

ofDMUInfo::~ofDMUInfo() = default;

// Appends the build id to the base folder as one path component: base "/cache" and id "42" give
// "/cache/42". A refused id returns an empty string, which callers must check before using it as a
// path.
std::string ofDMUInfo::getBuildLocalCacheFolderUtf8() const {
  const std::string id = mBuildProperties.getBuildId();
  // "." and ".." would name the base folder or its parent, and a separator would reach another
  // directory. The explicit length 3 keeps the NUL character in the searched set; as a plain C
  // string the literal would end before it.
  const bool escapes = id == "." || id == ".." || id.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
  if (escapes) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Refused build id as a cache folder name";
    return {};
  }
  return mLocalBaseCacheFolderUtf8 + "/" + id;
}

} // namespace of
