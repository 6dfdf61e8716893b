#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <map>
#include <string>

namespace kv::migration {

/// The inputs of one migration run, filled by the caller and read by the
/// steps. A plain, copyable record: the pointers are not owned.
struct MIGRATIONENGINE_EXPORT MigrationParameters {
  MigrationParameters();
  MigrationParameters(const MigrationParameters&);
  MigrationParameters& operator=(const MigrationParameters&);
  ~MigrationParameters();

  /// Receives the build properties of a packed build; may be null.
  qz::qzVariant::qzVariantMapImpl* mBuildProperties = nullptr;
  qz::couch::CouchConnectionParameters mCouchParameters;
  qz::elasticsearch::ESConnectionParameters mElasticParameters;
  /// The server (and database) being migrated.
  qz::pg::qzPostgreConnectionParameters mPgParameters;
  /// UTF-8: the folder whose "builds" folder holds the builds, or the folder
  /// of an unpacked packed build.
  std::string mDataFolder;
  std::string mProjectDbName;
  std::string mBuildId;
  /// Objects the caller hands to the steps by name (not owned).
  std::map<std::string, void*> mNamedObjects;
};

} // namespace kv::migration
