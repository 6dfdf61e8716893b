#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyDb.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <map>
#include <string>
#include <utility>

namespace kv::proxy::behavior {

/// The build version a proxy serves, also the application version its
/// project indexes must carry.
inline constexpr const char* kExpectedBuildVersion = "8.0";
/// The schema version of a project's document store.
inline constexpr int kExpectedDocStoreMajor = 7;
inline constexpr int kExpectedDocStoreMinor = 0;

/// What a maintenance pass learnt of one project's servers. A plain value.
struct DAEMONRELAYCORE_EXPORT ProjectDbsStatus {
  /// Set by the caller; the maintenance functions neither read nor write it.
  ProjectStatus mProjectStatus = PS_Unknown;
  /// The document-store database accepted a connection.
  bool mHasDocStoreDb = false;
  /// Its "DocStore"."Version" holds exactly one row, 7.0.
  bool mIsDocStoreVersionOk = false;
  /// The project's mapping answered with exactly one index.
  bool mHasEsIndex = false;
  /// That index's application version is kExpectedBuildVersion.
  bool mIsEsIndexVersionOk = false;
  /// The project's source-model pools may be cleaned; set by the caller.
  bool mIsCleanupAllowed = false;
};

/// The builds of a pass by id: the row and its decoded properties (empty
/// when the row has none or they do not parse).
using tBuildInfoMap = std::map<std::string, std::pair<ProxyDb::BuildStatusContainer, of::ofBuildProperties>>;
/// The projects of those builds.
using tProjectDbsStatusMap = std::map<std::string, ProjectDbsStatus>;

} // namespace kv::proxy::behavior
