// The manager over steps declared like the release's three step modules
// (2.2 -> 3.0, 3.0 -> 3.1, 3.1 -> 3.2). A step here is a fake: it reads and
// writes the versions of a data group in an in-memory store instead of the
// databases and folders the real steps work on.

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/MigrationParameters.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace kv::migration {
namespace {

using Group = MigrationManager::DataGroup;

// One store is shared by the steps of a manager, so each step finds what the previous one left.
// mCalls holds the names of the steps in the order they ran.
struct Store {
  std::map<Group, VersionDescriptor> mGroups;
  std::vector<std::string> mCalls;
};

// One key as a step sees it, with major versions only; the minor is set to 0. Equal source and
// target means that the step accepts the key and leaves it where it is.
struct Row {
  const char* key;
  int source; // -1: not accepted
  int target; // -1: not produced
};

// A step driven by a table of rows, with switches that make it fail, raise a cancel flag, leave
// its data in maintenance or answer with a version of its own. Tests set the switches after
// construction and before the run.
class TableStep : public MigrationModuleInterface {
public:
  TableStep(std::string name, Store& store, const std::vector<Row>& rows)
      : mName(std::move(name)), mStore(store) {
    for (const Row& row : rows) {
      // The two sides are filled independently: a row of -1, 5 adds a target without a source, and
      // a row of 4, -1 a source without a target.
      if (row.source >= 0) mSources.addVersion(Version(row.key, row.source, 0));
      if (row.target >= 0) mTargets.addVersion(Version(row.key, row.target, 0));
    }
  }
  const VersionDescriptor& getTargetVersion() const override { return mTargets; }
  const VersionMultiContainer& getSourceVersions() const override { return mSources; }
  bool getCurrentVersion(Group group, MigrationContext&, VersionDescriptor& current) override {
    current.clear();
    // A fixed answer wins over the store, which is how two steps can be made to disagree about the
    // same group.
    if (mAnswer) {
      current = *mAnswer;
      return true;
    }
    const auto found = mStore.mGroups.find(group);
    // A group that is not in the store gives no version; when no step gives one, the manager
    // reports the group as missing.
    if (found == mStore.mGroups.end()) return false;
    current = found->second;
    return true;
  }
  bool migrate(Group group, MigrationContext& context) override {
    // Noted before anything can fail, so a failing step shows in mCalls too.
    mStore.mCalls.push_back(mName);
    if (mRaiseCancel) *mRaiseCancel = true;
    // The manager was given no pools: it must offer its own.
    EXPECT_NE(&context.editPgConnectionPool(), nullptr);
    // Fails before the store is touched, so the group keeps its old versions and a later run could
    // start from them.
    if (mFails) return false;
    // The new versions are gathered apart because the loop is still walking the stored ones.
    VersionDescriptor next;
    for (const Version& version : mStore.mGroups[group]) {
      // A version moves only if this step accepts it and produces its key. Others are carried over
      // unchanged: a key with the row 4, -1 stays at 4.
      Version moved = version;
      if (mSources.containsExactlySameVersion(version) && mTargets.hasVersion(version.getKey()))
        moved = mTargets.getVersion(version.getKey());
      next.addVersion(mLeaveInMaintenance ? moved.withMaintenance() : moved);
    }
    mStore.mGroups[group] = next;
    return true;
  }

  std::optional<VersionDescriptor> mAnswer;
  bool mFails = false;
  // Not owned; the flag must outlive the run that raises it.
  bool* mRaiseCancel = nullptr;
  bool mLeaveInMaintenance = false;

private:
  std::string mName;
  // A reference, so a test may assign a fresh Store to the same object between cases without
  // breaking the steps.
  Store& mStore;
  VersionDescriptor mTargets;
  VersionMultiContainer mSources;
};

// The three tables interlock: what one step produces for a key, the next accepts. KV_PROJECT_DB
// goes 5 to 6 here, then 6 to 7 and 7 to 8. Changing a target here means changing the source in
// the next table, or the chain has a gap.
const std::vector<Row> k22to30 = {
    {"OF_FILE_PACK_VERSION", 3, 3},      {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 4},
    {"OF_VISIBLERS_FILE_VERSION", 2, 3}, {"OF_CACHE_INTEGRITY_VERSION", 3, 4},
    {"KV_LOCAL_BUILD_CACHE_VERSION", -1, 5}, {"QZ_PG_DUMP_VERSION", 2, 2},
    {"KV_PROJECT_DB", 5, 6},             {"KV_PROJECT_DB_COUCH_DESIGN", 3, 3},
    {"KV_PROJECT_PG_GENERATION_DB", 4, 5}, {"KV_ASSET_DB", 2, 2},
    {"KV_DIRECTORY_DB", 5, 6},           {"KV_PROXYADMINISTRATION_DB", 5, 6},
    {"KV_DIRECTORY_FRONT_END", 1, 1},
};
const std::vector<Row> k30to31 = {
    {"OF_FILE_PACK_VERSION", 3, 3},      {"OF_GEOMETRIC_DBCACHE_VERSION", 4, 4},
    {"OF_VISIBLERS_FILE_VERSION", 3, 3}, {"OF_CACHE_INTEGRITY_VERSION", 4, 4},
    {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 5}, {"QZ_PG_DUMP_VERSION", 2, 2},
    {"KV_PROJECT_DB", 6, 7},             {"KV_PROJECT_DB_COUCH_DESIGN", 3, 3},
    {"KV_PROJECT_PG_GENERATION_DB", 5, 5}, {"KV_ASSET_DB", 2, 2},
    {"KV_DIRECTORY_DB", 6, 7},           {"KV_PROXYADMINISTRATION_DB", 6, 7},
};
// KV_PROXYADMINISTRATION_DB is already at its final 7 before this step, so a group holding only
// that key needs the first two steps at most.
const std::vector<Row> k31to32 = {
    {"OF_FILE_PACK_VERSION", 3, 3},      {"OF_GEOMETRIC_DBCACHE_VERSION", 4, 5},
    {"OF_VISIBLERS_FILE_VERSION", 3, 3}, {"OF_OFGEOM_FILE_VERSION", 2, 2},
    {"OF_CACHE_INTEGRITY_VERSION", 4, -1}, {"KV_LOCAL_BUILD_CACHE_VERSION", 5, 5},
    {"QZ_PG_DUMP_VERSION", 2, 2},        {"KV_PROJECT_DB", 7, 8},
    {"KV_PROJECT_PG_GENERATION_DB", -1, 7}, {"KV_ASSET_DB", 2, 2},
    {"KV_DIRECTORY_DB", 7, 8},           {"KV_PROXYADMINISTRATION_DB", 7, 7},
    {"KV_PARCELA_FILE_VERSION", -1, 2},  {"KV_COUCH_DUMP_FILE_VERSION", -1, 3},
};

VersionDescriptor Versions(std::initializer_list<Version> versions) {
  VersionDescriptor descriptor;
  for (const Version& version : versions) descriptor.addVersion(version);
  return descriptor;
}

// Holds one manager at a time, together with the steps it was given and the store they share. A
// test calls makeManager first, since step() searches the steps which that call created, and may
// then fill the store or set switches.
class MigrationManagerTest : public ::testing::Test {
protected:
  // The release's steps, given latest first: the chain follows the
  // versions, not the order of the modules.
  MigrationManager& makeManager(std::vector<TableStep*> extra = {}) {
    // The manager takes over these objects and deletes them. mSteps only points at them, so its
    // pointers are good for as long as the current manager lives.
    mSteps = {new TableStep("3.1-3.2", mStore, k31to32), new TableStep("2.2-3.0", mStore, k22to30),
              new TableStep("3.0-3.1", mStore, k30to31)};
    for (TableStep* step : extra) mSteps.push_back(step);
    std::vector<MigrationModuleInterface*> modules(mSteps.begin(), mSteps.end());
    mManager = std::make_unique<MigrationManager>(nullptr, nullptr, modules, nullptr,
                                                  VersionDescriptor::GetCurrentVersionDescriptor());
    return *mManager;
  }
  TableStep& step(const std::string& name) {
    // Steps without targets are passed over first, because stepName would label an extra step with
    // an empty table 3.1-3.2.
    for (TableStep* step : mSteps)
      if (step->getTargetVersion().size() && name == stepName(step)) return *step;
    throw std::runtime_error("no step " + name);
  }
  static std::string stepName(TableStep* step) {
    // A step does not expose its name, so it is recognised by the KV_PROJECT_DB version it
    // accepts: 5, 6, or anything else for the last one.
    if (step->getSourceVersions().containsExactlySameVersion(Version("KV_PROJECT_DB", 5, 0)))
      return "2.2-3.0";
    if (step->getSourceVersions().containsExactlySameVersion(Version("KV_PROJECT_DB", 6, 0)))
      return "3.0-3.1";
    return "3.1-3.2";
  }
  // Matches the start of a line only, because some messages end in a duration that changes from
  // run to run.
  bool logged(const std::string& prefix) const {
    for (const auto& line : mCapture.lines())
      if (line.message.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
  }

  // Declared before mManager, hence destroyed after it: the steps that the manager deletes refer
  // to this store.
  Store mStore;
  std::vector<TableStep*> mSteps;
  std::unique_ptr<MigrationManager> mManager;
  MigrationParameters mParameters;
  qztest::LogCapture mCapture;
};

TEST_F(MigrationManagerTest, BuildRunsTheThreeStepsInVersionOrder) {
  MigrationManager& manager = makeManager();
  // The four keys move at different steps: KV_PROJECT_DB in all three, OF_VISIBLERS_FILE_VERSION
  // from 2 to 3 in the first, and the other two in none. Each step must still accept all four, or
  // the chain would break.
  mStore.mGroups[MigrationManager::DG_Build] =
      Versions({Version("KV_PROJECT_DB", 5, 0), Version("OF_FILE_PACK_VERSION", 3, 0),
                Version("OF_VISIBLERS_FILE_VERSION", 2, 0), Version("QZ_PG_DUMP_VERSION", 2, 0)});
  EXPECT_TRUE(manager.isDataGroupNeedMigration(MigrationManager::DG_Build, mParameters));
  EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_Build, mParameters, nullptr),
            MigrationManager::MR_Migrated);
  EXPECT_EQ(mStore.mCalls, (std::vector<std::string>{"2.2-3.0", "3.0-3.1", "3.1-3.2"}));
  EXPECT_TRUE(logged("migration of DG_Build done in "));
  EXPECT_EQ(mStore.mGroups[MigrationManager::DG_Build].toString(),
            "KV_PROJECT_DB 8.0, OF_FILE_PACK_VERSION 3.0, OF_VISIBLERS_FILE_VERSION 3.0, "
            "QZ_PG_DUMP_VERSION 2.0");
  // Asked again after the run, the same group has nothing left to do.
  EXPECT_FALSE(manager.isDataGroupNeedMigration(MigrationManager::DG_Build, mParameters));
}

TEST_F(MigrationManagerTest, ResultsByStoredVersions) {
  // A negative major marks data in maintenance, as an interrupted run leaves it. At an old version
  // that does not prevent a restart: -5 takes the same two steps as 5. At the final version no
  // step is left to run, so -7 is a failure and not up to date. Version 1 and the unknown key are
  // accepted by no step, so no path starts there.
  const struct Case {
    const char* name;
    std::optional<Version> stored;
    MigrationManager::MigrationResult result;
    std::vector<std::string> calls;
    std::string line;
  } cases[] = {
      {"5.0 takes two steps", Version("KV_PROXYADMINISTRATION_DB", 5, 0),
       MigrationManager::MR_Migrated, {"2.2-3.0", "3.0-3.1"},
       "migration of DG_ProxyOrServer done in "},
      {"interrupted 5.0 restarts", Version("KV_PROXYADMINISTRATION_DB", -5, 0),
       MigrationManager::MR_Migrated, {"2.2-3.0", "3.0-3.1"},
       "migration of DG_ProxyOrServer done in "},
      {"6.0 takes one", Version("KV_PROXYADMINISTRATION_DB", 6, 0), MigrationManager::MR_Migrated,
       {"3.0-3.1"}, "migration of DG_ProxyOrServer done in "},
      {"current", Version("KV_PROXYADMINISTRATION_DB", 7, 0), MigrationManager::MR_UpToDate, {},
       "DG_ProxyOrServer is up to date"},
      {"current in maintenance", Version("KV_PROXYADMINISTRATION_DB", -7, 0),
       MigrationManager::MR_Failed, {}, "DG_ProxyOrServer is up to date but in maintenance"},
      {"absent", std::nullopt, MigrationManager::MR_Missing, {}, "DG_ProxyOrServer is missing"},
      {"too old", Version("KV_PROXYADMINISTRATION_DB", 1, 0), MigrationManager::MR_Failed, {},
       "Migration of DG_ProxyOrServer impossible (no path found) : found versions "
       "KV_PROXYADMINISTRATION_DB 1.0"},
      {"undeclared key", Version("KV_UNKNOWN", 5, 0), MigrationManager::MR_Failed, {},
       "Migration of DG_ProxyOrServer impossible (no path found) : found versions KV_UNKNOWN 5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The store, the captured log and the manager start afresh for each case, so calls and lines
    // of an earlier one cannot satisfy a later one.
    mStore = Store();
    mCapture.clear();
    MigrationManager& manager = makeManager();
    if (c.stored) mStore.mGroups[MigrationManager::DG_ProxyOrServer] = Versions({*c.stored});
    EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_ProxyOrServer, mParameters, nullptr),
              c.result);
    EXPECT_EQ(mStore.mCalls, c.calls);
    EXPECT_TRUE(logged(c.line));
  }
}

TEST_F(MigrationManagerTest, StepsThatDisagreeMakeTheVersionUnknown) {
  // Both extra steps have empty tables, so they can take no part in a chain and only give their
  // answers. The store is empty, so the three release steps give none.
  auto* five = new TableStep("five", mStore, {});
  five->mAnswer = Versions({Version("KV_PROXYADMINISTRATION_DB", 5, 0)});
  auto* six = new TableStep("six", mStore, {});
  six->mAnswer = Versions({Version("KV_PROXYADMINISTRATION_DB", 6, 0), Version("OTHER", 1, 0)});
  MigrationManager& manager = makeManager({five, six});
  VersionDescriptor versions;
  EXPECT_FALSE(manager.getDataGroupVersion(MigrationManager::DG_ProxyOrServer, mParameters, versions));
  EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_ProxyOrServer, mParameters, nullptr),
            MigrationManager::MR_Failed);
  EXPECT_TRUE(logged("Could not deduce version of DG_ProxyOrServer got conflicts on versions "
                     "KV_PROXYADMINISTRATION_DB"));
  // With the starting version in doubt, no step may run.
  EXPECT_TRUE(mStore.mCalls.empty());
}

TEST_F(MigrationManagerTest, FailingStepStopsTheChainAsFailedOrCanceled) {
  // A cancelled run returns the same MR_Failed as a broken one; only the logged line tells them
  // apart.
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    mStore = Store();
    mCapture.clear();
    makeManager();
    mStore.mGroups[MigrationManager::DG_ProxyOrServer] =
        Versions({Version("KV_PROXYADMINISTRATION_DB", 5, 0)});
    TableStep& first = step("2.2-3.0");
    first.mFails = true;
    bool flag = false;
    // The flag is raised while the failing step runs, as another thread would.
    if (cancel) first.mRaiseCancel = &flag;
    EXPECT_EQ(mManager->migrateDataGroup(MigrationManager::DG_ProxyOrServer, mParameters, &flag),
              MigrationManager::MR_Failed);
    EXPECT_EQ(mStore.mCalls, std::vector<std::string>{"2.2-3.0"});
    EXPECT_TRUE(logged(cancel ? "Migration of DG_ProxyOrServer canceled"
                              : "Migration of DG_ProxyOrServer failed"));
    if (cancel) {
      // The flag is still up from the first run. The failed step left the group at 5.0, so a path
      // still exists, and it is the flag alone that keeps the steps from starting.
      mStore.mCalls.clear();
      EXPECT_EQ(mManager->migrateDataGroup(MigrationManager::DG_ProxyOrServer, mParameters, &flag),
                MigrationManager::MR_Failed);
      EXPECT_TRUE(mStore.mCalls.empty()) << "no step starts once the run is cancelled";
    }
  }
}

TEST_F(MigrationManagerTest, DataLeftInMaintenanceIsAFailure) {
  makeManager();
  // The only step needed takes 6 to 7 but leaves the result marked. The step itself reports
  // success, so the failure comes from the manager looking at the versions again after the chain.
  step("3.0-3.1").mLeaveInMaintenance = true;
  mStore.mGroups[MigrationManager::DG_ProxyOrServer] =
      Versions({Version("KV_PROXYADMINISTRATION_DB", 6, 0)});
  EXPECT_EQ(mManager->migrateDataGroup(MigrationManager::DG_ProxyOrServer, mParameters, nullptr),
            MigrationManager::MR_Failed);
  EXPECT_TRUE(logged("DG_ProxyOrServer is up to date but in maintenance"));
  // Data at the right version but in maintenance still counts as needing migration.
  EXPECT_TRUE(mManager->isDataGroupNeedMigration(MigrationManager::DG_ProxyOrServer, mParameters));
}

TEST(MigrationManagerChain, ShortestChainTiesGoToTheFirstStepAndCyclesEnd) {
  Store store;
  const auto make = [&](const char* name, int from, int to) {
    return new TableStep(name, store, {{"X", from, to}});
  };
  // Each pair is a step from one version of X to another, named s0, s1 and so on by position, and
  // the goal is X 3. In the first case s0 and s1 would also get there, but s2 does it alone. In
  // the cycle with exit, s1 leads back to 1 and is skipped. In the cases without a way to 3 the
  // search must still end, and no step is run.
  const struct Case {
    const char* name;
    std::vector<std::pair<int, int>> steps;
    int stored;
    MigrationManager::MigrationResult result;
    std::vector<std::string> calls;
  } cases[] = {
      {"direct beats two", {{1, 2}, {2, 3}, {1, 3}}, 1, MigrationManager::MR_Migrated, {"s2"}},
      {"tie to the first", {{1, 3}, {1, 3}}, 1, MigrationManager::MR_Migrated, {"s0"}},
      {"cycle without exit", {{1, 2}, {2, 1}}, 1, MigrationManager::MR_Failed, {}},
      {"cycle with exit", {{1, 2}, {2, 1}, {2, 3}}, 1, MigrationManager::MR_Migrated, {"s0", "s2"}},
      {"self loop", {{1, 1}}, 1, MigrationManager::MR_Failed, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store = Store();
    std::vector<MigrationModuleInterface*> steps;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      names.push_back("s" + std::to_string(i));
      // The step copies the name into its own string, so later growth of names cannot leave it
      // with a dangling pointer.
      steps.push_back(make(names.back().c_str(), c.steps[i].first, c.steps[i].second));
    }
    // Declared inside the loop, so each manager is gone, with its steps, before the store is reset
    // for the next case.
    MigrationManager manager(nullptr, nullptr, steps, nullptr, Versions({Version("X", 3, 0)}));
    store.mGroups[MigrationManager::DG_Directory] = Versions({Version("X", c.stored, 0)});
    EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_Directory, MigrationParameters(), nullptr),
              c.result);
    EXPECT_EQ(store.mCalls, c.calls);
  }
}

TEST(MigrationManagerChain, PackedBuildPropertiesAreReloadedAfterTheChain) {
  // No server here: a map to reload from an unreachable database fails the
  // run; without a map nothing is read.
  for (const bool withMap : {false, true}) {
    SCOPED_TRACE(withMap);
    Store store;
    MigrationManager manager(nullptr, nullptr, {new TableStep("s", store, {{"X", 1, 3}})}, nullptr,
                             Versions({Version("X", 3, 0)}));
    store.mGroups[MigrationManager::DG_ParcelaDirectory] = Versions({Version("X", 1, 0)});
    qz::qzVariant::qzVariantMapImpl properties;
    MigrationParameters parameters;
    parameters.mPgParameters.mPort = 1;
    // Limits the wait for a connection to two seconds.
    parameters.mPgParameters.mConnectTimeoutSec = 2;
    if (withMap) parameters.mBuildProperties = &properties;
    qztest::LogCapture capture;
    EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_ParcelaDirectory, parameters, nullptr),
              withMap ? MigrationManager::MR_Failed : MigrationManager::MR_Migrated);
    // The step ran in both cases, so the failure with a map comes from the reload that follows the
    // chain.
    EXPECT_EQ(store.mCalls, std::vector<std::string>{"s"});
  }
}

TEST(MigrationManagerChain, CanHandleVersionNeedsEveryKeyAcceptedOrDoneAndOneChange) {
  // GONE is accepted but not produced, and C is produced but not accepted; they cover the two ways
  // in which a key can be on one side only.
  VersionMultiContainer accepted;
  accepted.addVersion(Version("A", 1, 0));
  accepted.addVersion(Version("B", 1, 0));
  accepted.addVersion(Version("GONE", 4, 0));
  const VersionDescriptor produced = Versions({Version("A", 2, 0), Version("B", 1, 0), Version("C", 5, 0)});
  const struct Case {
    VersionDescriptor current;
    bool fits;
    std::string after;
  } cases[] = {
      {Versions({Version("A", 1, 0), Version("C", 5, 0)}), true, "A 2.0, C 5.0"},
      {Versions({Version("A", -1, 0)}), true, "A 2.0"},
      {Versions({Version("B", 1, 0)}), false, ""},
      {Versions({Version("A", 2, 0)}), false, ""},
      {Versions({Version("A", 1, 0), Version("D", 1, 0)}), false, ""},
      {Versions({Version("A", 1, 0), Version("GONE", 4, 0)}), true, "A 2.0, GONE 4.0"},
  };
  for (const Case& c : cases) {
    VersionDescriptor result;
    EXPECT_EQ(MigrationManager::CanHandleVersion(c.current, accepted, produced, result), c.fits)
        << c.current.toString();
    // When the step does not fit, the result stays empty.
    EXPECT_EQ(result.toString(), c.after);
  }
}

} // namespace
} // namespace kv::migration
