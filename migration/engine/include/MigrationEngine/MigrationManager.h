#pragma once

#include <MigrationEngine/MigrationEngineExport.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz {
namespace pg {
class qzPostgreConnectionPool;
struct qzPostgreConnectionParameters;
} // namespace pg
} // namespace qz
namespace qz::http {
class HttpConnectionPool;
}

namespace kv::migration {

class MigrationContext;
class MigrationModuleInterface;
class ModuleLoader;
struct MigrationParameters;

/// Brings the stored data of a data group to the software's current versions
/// through the shortest chain of the steps it was given.
///
/// It owns the steps (deleted when it goes) and, when the module loader that
/// made them is given, registers with it at construction (addManager by the
/// caller changes nothing then), so that the loader keeps their libraries
/// loaded while the manager lives; it deregisters when destroyed.
/// Null pools are replaced by pools of its own, so that steps always find one
/// in their context. One run at a time; the cancel flag may be set from any
/// thread.
class MIGRATIONENGINE_EXPORT MigrationManager {
public:
  enum DataGroup : std::int32_t {
    DG_Null = 0,
    DG_Directory = 1,
    DG_ProxyOrServer = 2,
    DG_GenerationProject = 3,
    DG_StaticProject = 4,
    DG_Build = 5,
    DG_AssetDesignCouchDb = 6,
    DG_ParcelaDirectory = 7,
    DG_AssetTask = 8,
    DG_ProjectDesignCouchDb = 9,
    DG_ProjectDocStore = 10,
  };

  enum MigrationResult : std::int32_t {
    /// The group has no stored version (its data does not exist yet).
    MR_Missing = 0,
    MR_UpToDate = 1,
    MR_Migrated = 2,
    /// Versions unreadable, no path, a step failed or was cancelled, or the
    /// data is still in maintenance.
    MR_Failed = 3,
  };

  /// What becomes of a packed build.
  enum ParcelaResult : std::int32_t {
    /// Header, pass phrase, authentication or entries refused.
    PR_Unreadable = 0,
    PR_Done = 1,
    /// No chain of steps leads from the package's versions to ours.
    PR_NoPath = 2,
    /// The database, a step, the dump, a disk or a cancel stopped it.
    PR_Failed = 3,
    /// The disk had no room for the unpacked entries.
    PR_NoRoom = 4,
    /// The database server could not be reached (gone or restarting).
    PR_ServerLost = 5,
  };

  /// Takes over `modules` (null entries are dropped); copies `current`.
  MigrationManager(qz::pg::qzPostgreConnectionPool* pgPool, qz::http::HttpConnectionPool* httpPool,
                   std::vector<MigrationModuleInterface*> modules, ModuleLoader* loader,
                   const VersionDescriptor& current);
  virtual ~MigrationManager();
  MigrationManager(const MigrationManager&) = delete;
  MigrationManager& operator=(const MigrationManager&) = delete;

  /// The stored versions are readable, present and not up to date (or are
  /// unreadable: a run is then needed to say more).
  bool isDataGroupNeedMigration(DataGroup group, const MigrationParameters& parameters);

  /// Merges what every step answering true reports for the group into
  /// `versions`; false (CRITICAL line) when two steps disagree on a key.
  bool getDataGroupVersion(DataGroup group, const MigrationParameters& parameters,
                           VersionDescriptor& versions);

  /// Whether a step accepting `accepted` and producing `produced` can run on
  /// `current`: each current version (sign dropped) is accepted or already
  /// exactly produced, and at least one key changes. `result` gets the
  /// versions after the step.
  static bool CanHandleVersion(const VersionDescriptor& current,
                               const VersionMultiContainer& accepted,
                               const VersionDescriptor& produced, VersionDescriptor& result);

  /// Reads the group's versions, finds the shortest chain of steps to the
  /// current versions (ties go to the step given first), runs it and reads
  /// the versions again; for DG_ParcelaDirectory with a build-properties map
  /// the map is reloaded from the build database first. `cancel` may be null.
  MigrationResult migrateDataGroup(DataGroup group, const MigrationParameters& parameters,
                                   const bool* cancel);

  /// Drops what a killed installation left on the server `admin` reaches:
  /// its temporary package databases, then the restore roles (see
  /// qzPostgreRestore::dropLeftoverRoles), never one a running
  /// installation holds (qzPostgreTemporaryName) or a session uses. False, after a WARNING line,
  /// when some stay. Any thread; `pool` (may be null) forgets its connections to them.
  static bool DropLeftoverParcelaDatabases(const qz::pg::qzPostgreConnectionParameters& admin,
                                           qz::pg::qzPostgreConnectionPool* pool);

  /// The enumerator's name ("DG_ProxyOrServer"); "DG_Unknown" otherwise.
  static const char* GetDataGroupName(DataGroup group);

  const VersionDescriptor& getCurrentVersionDescriptor() const { return mCurrent; }
  const std::vector<MigrationModuleInterface*>& getModules() const { return mModules; }
  qz::pg::qzPostgreConnectionPool& editPgConnectionPool() const { return *mPgPool; }
  qz::http::HttpConnectionPool& editHttpConnectionPool() const { return *mHttpPool; }

protected:
  /// The unpacked packed build in `folderUtf8` ("data.pg" and its files):
  /// restores "data.pg" into a new database of a random name on `server`,
  /// migrates DG_ParcelaDirectory with `properties` (the header's build
  /// properties, reloaded from the database after a migration), dumps the
  /// "Metadata" and "ZeRirAro" schemas back to "data.pg" when steps ran, and
  /// drops the database on every path; what killed installations left is
  /// swept first. `cancel` may be null.
  ParcelaResult unpackParcelaInternal(const std::string& folderUtf8,
                                      const qz::pg::qzPostgreConnectionParameters& server,
                                      qz::qzVariant::qzVariantMapImpl& properties,
                                      const bool* cancel);

  bool readVersions(DataGroup group, MigrationContext& context, VersionDescriptor& versions);
  bool isUpToDate(const VersionDescriptor& versions) const;
  /// After a packed build's chain: its build properties, as the steps left
  /// them in the build database, into the parameters' map.
  virtual bool reloadBuildProperties(const MigrationParameters& parameters);
  /// Indices into the steps, empty when no chain leads to the current versions.
  std::vector<std::size_t> findShortestChain(const VersionDescriptor& start) const;

private:
  friend class ModuleLoader;
  /// Called by a loader that goes away first, under the loader mutex.
  void detachFromLoader() { mLoader = nullptr; }

  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mOwnPgPool;
  std::unique_ptr<qz::http::HttpConnectionPool> mOwnHttpPool;
  qz::pg::qzPostgreConnectionPool* mPgPool;
  qz::http::HttpConnectionPool* mHttpPool;
  std::vector<MigrationModuleInterface*> mModules;
  ModuleLoader* mLoader;
  VersionDescriptor mCurrent;
};

} // namespace kv::migration
