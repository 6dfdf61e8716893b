// The value types that carry builds, generation projects and project
// databases to callers.

#include <DaemonRelayCore/ProxyDb.h>
#include <DaemonRelayCore/ProxyProjectDbInfo.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <tuple>

namespace kv::proxy {

// Only the project and the database type identify an entry; a difference in any other member goes
// unnoticed here.
bool tProxyProjectDbInfo::operator==(const tProxyProjectDbInfo& other) const {
  return mProjectId == other.mProjectId && mDbType == other.mDbType;
}

// Uses the same two fields as the equality, so ordered containers and == agree on what a duplicate
// is. Entries of one project are ordered by their type.
bool tProxyProjectDbInfo::operator<(const tProxyProjectDbInfo& other) const {
  return std::tie(mProjectId, mDbType) < std::tie(other.mProjectId, other.mDbType);
}

bool ProxyDb::BuildStatusContainer::operator==(const BuildStatusContainer& other) const {
  return std::tie(mCredentialExpiration, mBuildId, mProjectId, mSourceDescriptor, mErrorLog,
                  mStatusTimestamp, mBuildProperties, mStatus, mPackStatus, mBuildType,
                  mHasWebData) ==
         std::tie(other.mCredentialExpiration, other.mBuildId, other.mProjectId,
                  other.mSourceDescriptor, other.mErrorLog, other.mStatusTimestamp,
                  other.mBuildProperties, other.mStatus, other.mPackStatus, other.mBuildType,
                  other.mHasWebData);
}

// Empty text returns false and leaves the caller's object alone. Otherwise the object is reset
// before parsing, so its former values are lost even when the parsing fails.
bool ProxyDb::BuildStatusContainer::extractBuildProperties(of::ofBuildProperties& properties) const {
  if (mBuildProperties.empty()) return false;
  properties = of::ofBuildProperties();
  return properties.initFromJson(mBuildProperties);
}

bool ProxyDb::GenerationProject::operator==(const GenerationProject& other) const {
  return std::tie(mProjectId, mStatusChangeTimestamp, mProjectProperties, mLastBuildError,
                  mProjectStatus) == std::tie(other.mProjectId, other.mStatusChangeTimestamp,
                                              other.mProjectProperties, other.mLastBuildError,
                                              other.mProjectStatus);
}

// Returns true only if the status or the properties differed; false means either no difference or
// another project, in which case nothing is copied. The change timestamp and the last build error
// stay as they are, so the two objects may still compare unequal afterwards.
bool ProxyDb::GenerationProject::copyNonPrimarilyPgInformation(const GenerationProject& other) {
  if (mProjectId != other.mProjectId) return false;
  bool changed = mProjectStatus != other.mProjectStatus;
  if (!changed) changed = mProjectProperties != other.mProjectProperties;
  mProjectStatus = other.mProjectStatus;
  mProjectProperties = other.mProjectProperties;
  return changed;
}

} // namespace kv::proxy
