#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationParameters.h>

#include "MigrationLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>

#include <openssl/rand.h>

#include <algorithm>
#include <thread>

namespace kv::migration {

using impl::Log;

namespace {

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

std::string Text(const qz::qzVariant::qzVariantMapImpl& map, const char* key) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == qz::qzVariant::STRING
             ? found->second.getString()
             : std::string();
}

} // namespace

MigrationManager::ParcelaResult
MigrationManager::unpackParcelaInternal(const std::string& folderUtf8,
                                        const qz::pg::qzPostgreConnectionParameters& server,
                                        qz::qzVariant::qzVariantMapImpl& properties,
                                        const bool* cancel) {
  qz::pg::qzPostgreConnectionParameters database = server;
  if (!RandomDatabaseName(database.mDbName)) {
    Log(qz::CRITICAL) << "Migration : no random name for the packed build database";
    return PR_Failed;
  }
  if (!qz::pg::qzPostgreConnection::CreatePgDb(database)) {
    Log(qz::CRITICAL) << "Migration : cannot create the packed build database";
    return PR_Failed;
  }

  const auto run = [&]() -> ParcelaResult {
    const std::string dump = folderUtf8 + "/data.pg";
    const int workers = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 2);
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
  return run();
}

} // namespace kv::migration
