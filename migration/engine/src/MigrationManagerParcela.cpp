#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationParameters.h>

#include "MigrationLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreTemporaryName.h>

#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace kv::migration {

using impl::Log;

namespace {

/// The names of the temporary databases: the prefix and 24 hexadecimal digits.
constexpr const char* kDatabasePattern = "qz_parcela_[0-9a-f]{24}";

// A name nobody can guess or collide with: two installs may run at once, and
// a predictable name would let another local user prepare the database.
bool RandomDatabaseName(std::string& name) {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  static const char kHex[] = "0123456789abcdef";
  name = "qz_parcela_";
  for (unsigned char byte : bytes) {
    name += kHex[byte >> 4];
    name += kHex[byte & 15];
  }
  return true;
}

#include "MigrationEngineResources.inc"
static_assert(kResourceCount == 1, "the block holds the extensions' script alone");

// The dump holds the build's schemas only: the server extensions that its
// indexes and the steps' scripts use come first, as for every restored build.
bool InstallServerExtensions(const qz::pg::qzPostgreConnectionParameters& database) {
  qz::pg::qzPostgreConnection connection(database);
  if (!connection.open()) {
    Log(qz::CRITICAL) << "Migration : cannot open the packed build database : " << connection.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  if (query.execSynchronous(std::string(kResourceBlock + kResourceOffsets[0], kResourceSizes[0])))
    return true;
  Log(qz::CRITICAL) << "Migration : cannot run " << kResourceNames[0] << " on the packed build database : "
                    << query.getLastErrorMsg();
  return false;
}

std::string Text(const qz::qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == qz::qzVariant::STRING
             ? found->second.getString()
             : std::string();
}

/// A failure on `server`: PR_ServerLost when it no longer answers (a
/// restart or a crash ended the sessions), PR_Failed otherwise.
MigrationManager::ParcelaResult ServerFailure(const qz::pg::qzPostgreConnectionParameters& server) {
  qz::pg::qzPostgreConnectionParameters maintenance = server;
  maintenance.mDbName = "postgres";
  qz::pg::qzPostgreConnection probe(maintenance);
  if (probe.open()) return MigrationManager::PR_Failed;
  Log(qz::CRITICAL) << "Migration : the database server is gone : " << probe.getLastError();
  return MigrationManager::PR_ServerLost;
}

} // namespace

bool MigrationManager::DropLeftoverParcelaDatabases(
    const qz::pg::qzPostgreConnectionParameters& admin, qz::pg::qzPostgreConnectionPool* pool) {
  std::vector<std::string> names;
  bool ok = qz::pg::qzPostgreTemporaryName::FindLeftovers(
      admin, qz::pg::qzPostgreTemporaryName::Database, kDatabasePattern, names);
  for (const std::string& name : names) {
    qz::pg::qzPostgreConnectionParameters database = admin;
    database.mDbName = name;
    if (qz::pg::qzPostgreConnection::DropPgDb(database, pool)) {
      Log(qz::INFO) << "Migration : dropped the leftover packed build database " << name;
    } else {
      Log(qz::WARNING) << "Migration : cannot drop the leftover packed build database " << name;
      ok = false;
    }
  }
  // The roles may own what was in those databases: they go after them.
  return qz::pg::qzPostgreRestore::dropLeftoverRoles(admin) && ok;
}

MigrationManager::ParcelaResult
MigrationManager::unpackParcelaInternal(const std::string& folderUtf8,
                                        const qz::pg::qzPostgreConnectionParameters& server,
                                        qz::qzVariant::qzVariantMapImpl& properties,
                                        const bool* cancel) {
  DropLeftoverParcelaDatabases(server, &editPgConnectionPool());
  qz::pg::qzPostgreConnectionParameters database = server;
  if (!RandomDatabaseName(database.mDbName)) {
    Log(qz::CRITICAL) << "Migration : no random name for the packed build database";
    return PR_Failed;
  }
  const qz::pg::qzPostgreTemporaryName claim(server, database.mDbName);
  if (!claim.isHeld()) {
    Log(qz::CRITICAL) << "Migration : " << claim.getLastError();
    return ServerFailure(server);
  }
  if (!qz::pg::qzPostgreConnection::CreatePgDb(database)) {
    Log(qz::CRITICAL) << "Migration : cannot create the packed build database";
    return ServerFailure(server);
  }

  const auto run = [&]() -> ParcelaResult {
    const std::string dump = folderUtf8 + "/data.pg";
    const int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 2);
    if (!InstallServerExtensions(database)) return PR_Failed;
    if (!qz::pg::qzPostgreRestore::restore(database, dump, {}, workers, false, cancel)) {
      Log(qz::CRITICAL) << "Migration : cannot restore the packed build database";
      return PR_Failed;
    }
    MigrationParameters parameters;
    parameters.mPgParameters = database;
    parameters.mDataFolder = folderUtf8;
    parameters.mProjectDbName = Text(properties, "projectid");
    parameters.mBuildId = Text(properties, "buildid");
    parameters.mBuildProperties = &properties;

    // The hub tells "too old to migrate" apart from other failures, which
    // the manager's own run does not: look for the chain first.
    VersionDescriptor stored;
    if (getDataGroupVersion(DG_ParcelaDirectory, parameters, stored) && !stored.empty() &&
        !isUpToDate(stored) && findShortestChain(stored).empty()) {
      Log(qz::CRITICAL) << "Migration of " << GetDataGroupName(DG_ParcelaDirectory)
                        << " impossible (no path found) : found versions " << stored.toString();
      return PR_NoPath;
    }
    const MigrationResult result = migrateDataGroup(DG_ParcelaDirectory, parameters, cancel);
    if (result == MR_UpToDate) return PR_Done;
    if (result != MR_Migrated) return PR_Failed;
    if (IsCancelRequested(cancel)) return PR_Failed;
    if (!qz::pg::qzPostgreDump::dumpDb({"Metadata", "ZeRirAro"}, database, 259, 9, dump, 0, 0)) {
      Log(qz::CRITICAL) << "Migration : cannot dump the migrated packed build database";
      return PR_Failed;
    }
    return PR_Done;
  };
  // Dropped on the way out even when a step throws: the database holds the
  // package's data and nobody else knows its name.
  struct Dropper {
    const qz::pg::qzPostgreConnectionParameters& mDatabase;
    qz::pg::qzPostgreConnectionPool& mPool;
    ~Dropper() {
      if (!qz::pg::qzPostgreConnection::DropPgDb(mDatabase, &mPool))
        Log(qz::CRITICAL) << "Migration : cannot drop the packed build database "
                          << mDatabase.mDbName;
    }
  } dropper{database, editPgConnectionPool()};
  const ParcelaResult result = run();
  return result == PR_Failed && !IsCancelRequested(cancel) ? ServerFailure(server) : result;
}

} // namespace kv::migration
