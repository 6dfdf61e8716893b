#pragma once

#include <cstdint>

namespace kv::proxy {

/// What a proxy administration database says its proxy is. The codes are
/// those its table "ProxyAdministration"."ProxyType" stores.
enum ProxyRole : std::int32_t {
  /// Not opened yet, closed again, or the role query failed.
  PR_Unknown = 0,
  /// Replicates builds from source servers (build rows carry a source descriptor).
  PR_Replicating = 1,
  PR_Static = 2,
  /// A generator (also static); the only role with "GenerationAdministration".
  PR_Generator = 6,
  /// The hub's local proxy database (static); the only role with build
  /// credentials and build types.
  PR_Verdance = 10,
};

/// The status of a build row; also written as readable text to its
/// `statusinfo` (ProxyDb::BuildStatusToString). 11 and 12 are never stored:
/// they describe databases and rows that do not match.
enum BuildStatus : std::int32_t {
  BS_Unknown = 0,
  BS_Replicating = 1,
  BS_Restoring = 2,
  BS_SynchronizingMetadata = 3,
  BS_Publishing = 4,
  BS_Published = 5,
  BS_ReplicatingError = 6,
  BS_RestoringError = 7,
  BS_SynchronizingMetadataError = 8,
  BS_PublishingError = 9,
  BS_UnknownError = 10,
  BS_DbNotListed = 11,
  BS_DbMissing = 12,
  BS_BadBuildPgDbVersion = 13,
  BS_BadProjectEsIndexVersion = 15,
  BS_MissingProjectEsIndex = 17,
  BS_FileMissing = 21,
  BS_DocStoreMissing = 24,
  BS_BadDocStoreVersion = 25,
  BS_EsIndexMissingOrBroken = 26,
  BS_ReSynchronizingMetadata = 27,
  BS_RePublishing = 28,
  BS_ReSynchronizingMetadataError = 29,
  BS_InvalidBuildVersion = 30,
};

/// How a build came to the hub's machine (role 10 only, column `verdtype`).
enum BuildType : std::int32_t {
  BT_Unknown = 0,
  /// Downloaded for use with a credential that expires.
  BT_Downloaded = 1,
  /// Installed from a packed build file; stays until removed.
  BT_Parcela = 2,
  /// Installed from a packed build file and currently also downloaded.
  BT_ParcelaDownloaded = 3,
};

/// Whether a usable pack of a build exists (column `packstatus`); the other
/// values belong to the generator proxy's service and are carried through.
enum BuildPackStatus : std::int32_t {
  BPS_Unavailable = 0,
};

/// The status of a generation project (role 6), changed only through
/// guarded transitions (ProxyDb::SetProjectStatus).
enum ProjectStatus : std::int32_t {
  PS_Unknown = 0,
  PS_ConnectorError = 1,
  PS_Idle = 2,
  PS_LockUpdating = 3,
  PS_LockPacking = 4,
  PS_LockBuilding = 5,
  PS_MissingPgDb = 7,
  PS_LockSyncMetadata = 12,
  PS_LockCleaning = 13,
  PS_BadVersion = 14,
};

} // namespace kv::proxy
