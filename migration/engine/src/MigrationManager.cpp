/*
 * Brings the stored versions of a data group up to the current ones by running steps supplied by
 * modules. A run merges what the modules report as stored, searches for a shortest chain of steps,
 * executes it and reads the versions again, so that success rests on what is stored and not just
 * on what the steps returned. The manager owns its modules, and its link to an optional loader is
 * undone under the loader's mutex.
 */
#include <MigrationEngine/MigrationManager.h>

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/ModuleLoader.h>

#include "MigrationLog.h"

#include <HttpKit/HttpConnectionPool.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <set>
#include <string>

namespace kv::migration {

using impl::Log;

namespace {

// The magnitudes of every key, sorted by key: descriptors that differ only in
// key order or maintenance signs are the same state of the chain search.
std::string StateKey(const VersionDescriptor& versions) {
  // The two separators keep neighbouring texts from running together: without them, key "A1" with
  // "2" and key "A" with "12" would give the same state.
  std::vector<std::string> items;
  for (const Version& version : versions)
    items.push_back(version.getKey() + '\x1f' + version.withoutMaintenance().toSignedVersionString());
  std::sort(items.begin(), items.end());
  std::string key;
  for (const std::string& item : items) key += item + '\x1e';
  return key;
}

std::string Seconds(std::chrono::steady_clock::time_point start) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", seconds);
  return text;
}

} // namespace

MigrationManager::MigrationManager(qz::pg::qzPostgreConnectionPool* pgPool,
                                   qz::http::HttpConnectionPool* httpPool,
                                   std::vector<MigrationModuleInterface*> modules,
                                   ModuleLoader* loader, const VersionDescriptor& current)
    : mPgPool(pgPool), mHttpPool(httpPool), mLoader(loader), mCurrent(current) {
  // Steps borrow connections from "the context's pool": a caller that has
  // none (the hub's local servers) still gives them one.
  if (!mPgPool) {
    mOwnPgPool = std::make_unique<qz::pg::qzPostgreConnectionPool>("MigrationManager");
    mPgPool = mOwnPgPool.get();
  }
  if (!mHttpPool) {
    mOwnHttpPool = std::make_unique<qz::http::HttpConnectionPool>();
    mHttpPool = mOwnHttpPool.get();
  }
  // Null entries are dropped here, which lets the later loops call through the pointers unchecked.
  // The modules kept belong to the manager, whose destructor deletes them.
  for (MigrationModuleInterface* module : modules)
    if (module) mModules.push_back(module);
  // Registered at once, not only when the caller remembers addManager: the
  // loader must know every manager that refers to it, so that one going
  // first can tell them (their destructor would otherwise reach a freed
  // loader). addManager again is harmless.
  if (mLoader) mLoader->addManager(this);
}

MigrationManager::~MigrationManager() {
  {
    // Test, call and clearing happen under one lock, so the loader pointer cannot change between
    // them for anyone who takes the same mutex. The modules are deleted only after the manager is
    // deregistered.
    std::lock_guard<std::recursive_mutex> lock(ModuleLoader::sModuleLoaderMutex);
    if (mLoader) mLoader->removeManager(this);
    mLoader = nullptr;
  }
  for (MigrationModuleInterface* module : mModules) delete module;
}

const char* MigrationManager::GetDataGroupName(DataGroup group) {
  switch (group) {
  case DG_Null: return "DG_Null";
  case DG_Directory: return "DG_Directory";
  case DG_ProxyOrServer: return "DG_ProxyOrServer";
  case DG_GenerationProject: return "DG_GenerationProject";
  case DG_StaticProject: return "DG_StaticProject";
  case DG_Build: return "DG_Build";
  case DG_AssetDesignCouchDb: return "DG_AssetDesignCouchDb";
  case DG_ParcelaDirectory: return "DG_ParcelaDirectory";
  case DG_AssetTask: return "DG_AssetTask";
  case DG_ProjectDesignCouchDb: return "DG_ProjectDesignCouchDb";
  case DG_ProjectDocStore: return "DG_ProjectDocStore";
  }
  // Reached only by a value outside the enumerators, such as a cast number; the switch has no
  // default, so compilers can warn about an enumerator left out.
  return "DG_Unknown";
}

// Merges the answers of the modules; one that returns false has no say. Equal numbers for a key
// agree, and a maintenance sign from either side is kept, while A 3.1 beside A 3.2 is a conflict
// and gives false. With no answers the result is true and empty, which callers take as missing
// data.
bool MigrationManager::readVersions(DataGroup group, MigrationContext& context,
                                    VersionDescriptor& versions) {
  versions.clear();
  std::vector<std::string> conflicts;
  for (MigrationModuleInterface* module : mModules) {
    VersionDescriptor answer;
    if (!module->getCurrentVersion(group, context, answer)) continue;
    for (const Version& version : answer) {
      if (!versions.hasVersion(version.getKey())) {
        versions.addVersion(version);
        continue;
      }
      const Version known = versions.getVersion(version.getKey());
      if (known != version) {
        // Each key is listed once, however many modules disagree on it, and the loop goes on so
        // that the log names all conflicting keys together.
        if (std::find(conflicts.begin(), conflicts.end(), version.getKey()) == conflicts.end())
          conflicts.push_back(version.getKey());
      } else if (version.isInMaintenance() && !known.isInMaintenance()) {
        // One reader seeing an unfinished migration is enough to say so.
        versions.addOrReplaceVersion(version);
      }
    }
  }
  if (conflicts.empty()) return true;
  std::string keys;
  for (const std::string& key : conflicts) keys += (keys.empty() ? "" : ", ") + key;
  Log(qz::CRITICAL) << "Could not deduce version of " << GetDataGroupName(group)
                    << " got conflicts on versions " << keys;
  return false;
}

bool MigrationManager::getDataGroupVersion(DataGroup group, const MigrationParameters& parameters,
                                           VersionDescriptor& versions) {
  MigrationContext context(*mPgPool, *mHttpPool, parameters, mCurrent, nullptr);
  return readVersions(group, context, versions);
}

// Looks only at the keys in `versions`, so a current key that is absent there goes unnoticed and
// an empty descriptor passes: callers test for empty first. Maintenance signs do not count in this
// comparison and are checked separately.
bool MigrationManager::isUpToDate(const VersionDescriptor& versions) const {
  return std::all_of(versions.begin(), versions.end(), [&](const Version& version) {
    return mCurrent.getVersion(version.getKey()) == version;
  });
}

// Conflicting versions count as a need, missing data does not. A group with the right numbers that
// is still in maintenance counts as well.
bool MigrationManager::isDataGroupNeedMigration(DataGroup group,
                                                const MigrationParameters& parameters) {
  VersionDescriptor versions;
  if (!getDataGroupVersion(group, parameters, versions)) return true;
  if (versions.empty()) return false;
  if (!isUpToDate(versions)) return true;
  return std::any_of(versions.begin(), versions.end(),
                     [](const Version& version) { return version.isInMaintenance(); });
}

// Tells whether a step applies to `current` and what it would leave. Take A 1.0 and B 2.0 stored,
// a step accepting A 1.0 and producing A 1.1 and B 2.0: A moves on, B is already there, and the
// result is A 1.1, B 2.0. Were B at 1.5, neither accepted nor produced, the step would not apply.
// Keys that are produced but not stored are not added, and `result` is empty whenever the answer
// is false.
bool MigrationManager::CanHandleVersion(const VersionDescriptor& current,
                                        const VersionMultiContainer& accepted,
                                        const VersionDescriptor& produced,
                                        VersionDescriptor& result) {
  result.clear();
  bool changes = false;
  for (const Version& stored : current) {
    // The sign is dropped before matching, so data left in maintenance by an unfinished step can
    // still be matched to a step.
    const Version plain = stored.withoutMaintenance();
    if (accepted.containsExactlySameVersion(plain)) {
      // A key the step accepts but no longer versions keeps its number.
      const Version next =
          produced.hasVersion(plain.getKey()) ? produced.getVersion(plain.getKey()) : plain;
      changes = changes || next != plain;
      result.addOrReplaceVersion(next);
    } else if (produced.containsExactlySameVersion(plain)) {
      result.addOrReplaceVersion(plain);
    } else {
      result.clear();
      return false;
    }
  }
  // A step that would change no number is refused, since it brings the search no nearer to the
  // current versions.
  if (!changes) result.clear();
  return changes;
}

// Returns indexes into mModules in running order, or nothing when no path exists. With steps 1 ->
// 2, 2 -> 3 and 1 -> 3, a start at 1 and 3 as current, the first level queues state 2 and then
// reaches 3 through the last step, so the chain is just index 2. The start itself is not tested,
// as the caller has already dealt with data that is up to date.
std::vector<std::size_t> MigrationManager::findShortestChain(const VersionDescriptor& start) const {
  // Breadth first over version states, steps tried in the order given: the
  // first chain found is a shortest one, ties going to earlier steps. Steps
  // come from modules, which are outside input: a cycle among them (1 -> 2,
  // 2 -> 1) ends on the visited set.
  struct Node {
    VersionDescriptor mVersions;
    std::vector<std::size_t> mChain;
  };
  std::deque<Node> queue;
  std::set<std::string> visited;
  queue.push_back({start, {}});
  visited.insert(StateKey(start));
  while (!queue.empty()) {
    Node node = std::move(queue.front());
    queue.pop_front();
    for (std::size_t index = 0; index < mModules.size(); ++index) {
      const MigrationModuleInterface* step = mModules[index];
      VersionDescriptor next;
      if (!CanHandleVersion(node.mVersions, step->getSourceVersions(), step->getTargetVersion(),
                            next))
        continue;
      // States are marked when found, not when taken from the queue: a later path to the same
      // state is never shorter, so it can be dropped at once.
      if (!visited.insert(StateKey(next)).second) continue;
      std::vector<std::size_t> chain = node.mChain;
      chain.push_back(index);
      if (isUpToDate(next)) return chain;
      queue.push_back({std::move(next), std::move(chain)});
    }
  }
  return {};
}

// Needs a non-null mBuildProperties, which the caller checks.
bool MigrationManager::reloadBuildProperties(const MigrationParameters& parameters) {
  // The steps rewrote the properties in the build database: the caller's
  // copy of the packed build's header must show what is there now.
  qz::pg::qzPostgreConnectionLocker locker(*mPgPool, parameters.mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Log(qz::CRITICAL) << "Migration : cannot reload the build properties: " << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  // Parsed into a local map, so the caller's copy stays as it was if the query fails, the row
  // count is not one or the value is not readable as JSON.
  qz::qzVariant::qzVariantMapImpl properties;
  if (!query.execSynchronous("SELECT jsondata FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1") ||
      query.getResult().getRowCount() != 1 || !query.getResult().getValueAsJson(0, 0, properties)) {
    Log(qz::CRITICAL) << "Migration : cannot reload the build properties: "
                      << query.getLastErrorMsg();
    return false;
  }
  *parameters.mBuildProperties = properties;
  return true;
}

// Conflicting versions, no path, a failed or cancelled step and a wrong final state all give
// MR_Failed; absent data gives MR_Missing. Nothing here undoes steps that already ran when a later
// one fails.
MigrationManager::MigrationResult
MigrationManager::migrateDataGroup(DataGroup group, const MigrationParameters& parameters,
                                   const bool* cancel) {
  const auto start = std::chrono::steady_clock::now();
  const char* name = GetDataGroupName(group);
  MigrationContext context(*mPgPool, *mHttpPool, parameters, mCurrent, cancel);
  const auto inMaintenance = [](const VersionDescriptor& versions) {
    return std::any_of(versions.begin(), versions.end(),
                       [](const Version& version) { return version.isInMaintenance(); });
  };

  VersionDescriptor stored;
  if (!readVersions(group, context, stored)) return MR_Failed;
  // Has to come before the up-to-date test, which an empty descriptor would pass.
  if (stored.empty()) {
    Log(qz::INFO) << name << " is missing";
    return MR_Missing;
  }
  if (isUpToDate(stored)) {
    // The numbers are right but a step was left unfinished. The chain search compares numbers
    // without the sign, so the run ends here as failed and not as up to date.
    if (inMaintenance(stored)) {
      Log(qz::CRITICAL) << name << " is up to date but in maintenance";
      return MR_Failed;
    }
    Log(qz::INFO) << name << " is up to date";
    return MR_UpToDate;
  }

  const std::vector<std::size_t> chain = findShortestChain(stored);
  if (chain.empty()) {
    Log(qz::CRITICAL) << "Migration of " << name
                      << " impossible (no path found) : found versions " << stored.toString();
    return MR_Failed;
  }
  for (std::size_t index : chain) {
    // A cancel that arrives between steps stops the run before the next one.
    const bool ran = !context.isCancelRequested() && mModules[index]->migrate(group, context);
    if (!ran) {
      // The flag is read again to choose the message, so a step that returns false while a cancel
      // is pending is logged as canceled.
      if (context.isCancelRequested())
        Log(qz::CRITICAL) << "Migration of " << name << " canceled";
      else
        Log(qz::CRITICAL) << "Migration of " << name << " failed";
      return MR_Failed;
    }
  }

  // Only this group, and only when the caller passed a map to refresh; it comes after the last
  // step so that the map shows the final properties.
  if (group == DG_ParcelaDirectory && parameters.mBuildProperties &&
      !reloadBuildProperties(parameters)) {
    Log(qz::CRITICAL) << "migration of " << name << " failed in " << Seconds(start);
    return MR_Failed;
  }
  // Steps that returned true are not proof enough: the versions are read afresh and must be
  // present, free of conflicts, current and out of maintenance before the run counts as migrated.
  VersionDescriptor after;
  if (readVersions(group, context, after) && !after.empty() && isUpToDate(after)) {
    if (inMaintenance(after)) {
      Log(qz::CRITICAL) << name << " is up to date but in maintenance";
      return MR_Failed;
    }
    Log(qz::INFO) << "migration of " << name << " done in " << Seconds(start);
    return MR_Migrated;
  }
  Log(qz::CRITICAL) << "migration of " << name << " failed in " << Seconds(start);
  return MR_Failed;
}

} // namespace kv::migration
