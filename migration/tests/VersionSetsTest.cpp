// What each step accepts and produces, key by key in its order, and how the
// framework's choice of steps reads those sets.

#include "MigrationStep_2_0_to_2_1.h"
#include "MigrationStep_2_1_to_2_2.h"

#include <MigrationEngine/MigrationManager.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace {

using kv::migration::MigrationManager;
using kv::migration::Version;
using kv::migration::VersionDescriptor;

// One key with the version a step accepts and the one it produces. A single key serves both, so a
// step must declare the same keys in the same order in its two sets.
struct KeyRow {
  const char* key;
  int acceptedMajor, acceptedMinor, producedMajor, producedMinor;
};

// Walks both sets of the step in parallel with the rows, so a key out of order fails as well as a
// wrong number. A failed size check leaves this function only, not the test that called it.
void ExpectSets(const kv::migration::MigrationModuleInterface& step,
                const std::vector<KeyRow>& rows) {
  const auto& produced = step.getTargetVersion();
  const auto& accepted = step.getSourceVersions();
  // The sizes must be checked before the walk: with fewer entries than rows, the iterators would
  // run past the end.
  ASSERT_EQ(produced.size(), rows.size());
  ASSERT_EQ(accepted.size(), rows.size());
  auto target = produced.begin();
  auto source = accepted.begin();
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.key);
    EXPECT_EQ(target->getKey(), row.key);
    EXPECT_EQ(target->getMajor(), row.producedMajor);
    EXPECT_EQ(target->getMinor(), row.producedMinor);
    EXPECT_EQ(source->getKey(), row.key);
    EXPECT_EQ(source->getMajor(), row.acceptedMajor);
    EXPECT_EQ(source->getMinor(), row.acceptedMinor);
    ++target;
    ++source;
  }
}

TEST(StepVersionSets, From2_0To2_1) {
  MigrationStep_2_0_to_2_1 step;
  ExpectSets(step, {
                       {"OF_FILE_PACK_VERSION", 3, 0, 3, 0},
                       {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 0, 2, 0},
                       {"OF_VISIBLERS_FILE_VERSION", 2, 0, 2, 0},
                       {"OF_CACHE_INTEGRITY_VERSION", 3, 0, 3, 0},
                       {"QZ_PG_DUMP_VERSION", 2, 0, 2, 0},
                       {"KV_PROJECT_DB", 3, 0, 4, 0},
                       {"KV_PROJECT_DB_COUCH_DESIGN", 2, 0, 2, 0},
                       {"KV_PROJECT_PG_GENERATION_DB", 2, 2, 3, 0},
                       {"KV_LOCAL_CACHE_KEY_VERSION", 2, 0, 2, 0},
                       {"KV_FILE_SERVER_VERSION", 3, 0, 4, 0},
                       {"KV_CLIENT_SCRIPT_VERSION", 2, 0, 3, 0},
                       {"KV_DIRECTORY_DB", 3, 0, 4, 0},
                       {"KV_PROXYADMINISTRATION_DB", 3, 0, 4, 0},
                       {"KV_DIRECTORY_FRONT_END", 1, 0, 1, 0},
                       {"KV_PARCELA_FILE_VERSION", 2, 0, 2, 0},
                       {"KV_COUCH_DUMP_FILE_VERSION", 2, 0, 2, 0},
                       {"KV_FILE_CONVERTER_SCRIPT_VERSION", 2, 0, 2, 0},
                   });
}

// KV_ASSET_DB first appears in this step. For keys that the step before also has, the accepted
// version must be what that step produces, such as 4.0 for KV_PROJECT_DB.
TEST(StepVersionSets, From2_1To2_2) {
  MigrationStep_2_1_to_2_2 step;
  ExpectSets(step, {
                       {"OF_FILE_PACK_VERSION", 3, 0, 3, 0},
                       {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 0, 2, 0},
                       {"OF_VISIBLERS_FILE_VERSION", 2, 0, 2, 0},
                       {"OF_CACHE_INTEGRITY_VERSION", 3, 0, 3, 0},
                       {"QZ_PG_DUMP_VERSION", 2, 0, 2, 0},
                       {"KV_PROJECT_DB", 4, 0, 5, 0},
                       {"KV_PROJECT_DB_COUCH_DESIGN", 2, 0, 3, 0},
                       {"KV_PROJECT_PG_GENERATION_DB", 3, 0, 4, 0},
                       {"KV_ASSET_DB", 1, 0, 2, 0},
                       {"KV_DIRECTORY_DB", 4, 0, 5, 0},
                       {"KV_PROXYADMINISTRATION_DB", 4, 0, 5, 0},
                       {"KV_DIRECTORY_FRONT_END", 1, 0, 1, 0},
                   });
}

VersionDescriptor Versions(std::initializer_list<Version> versions) {
  VersionDescriptor descriptor;
  for (const Version& version : versions) descriptor.addVersion(version);
  return descriptor;
}

// Asks the framework whether the step can start from `current`; on success `result` holds the
// versions after the step. The accepted set goes before the produced one.
bool Fits(const kv::migration::MigrationModuleInterface& step, const VersionDescriptor& current,
          VersionDescriptor& result) {
  return MigrationManager::CanHandleVersion(current, step.getSourceVersions(),
                                            step.getTargetVersion(), result);
}

// Checks the choice of steps on small descriptors: a step fits without all its keys being present,
// but one key it does not know, or one version it does not accept, is enough to refuse it.
TEST(StepVersionSets, TheFrameworkChainsTheTwoSteps) {
  MigrationStep_2_0_to_2_1 first;
  MigrationStep_2_1_to_2_2 second;
  VersionDescriptor result;

  // A project left in maintenance still counts as at the accepted version.
  ASSERT_TRUE(Fits(first, Versions({Version("KV_PROJECT_DB", -3, 0)}), result));
  // The major -3 is matched as 3, and the result is a plain 4.0 without the sign.
  EXPECT_TRUE(result.getVersion("KV_PROJECT_DB").isEqualTo(4, 0));

  // The first step does not know the asset key at all.
  EXPECT_FALSE(Fits(first,
                    Versions({Version("KV_PROJECT_DB", 3, 0), Version("KV_ASSET_DB", 1, 0)}),
                    result));

  // The generation schema of 2.0 is 2.2, not 2.0.
  EXPECT_FALSE(Fits(first, Versions({Version("KV_PROJECT_PG_GENERATION_DB", 2, 0)}), result));
  // The minor counts too: 2.2 is accepted where 2.0 was refused.
  ASSERT_TRUE(Fits(first, Versions({Version("KV_PROJECT_PG_GENERATION_DB", 2, 2)}), result));
  EXPECT_TRUE(result.getVersion("KV_PROJECT_PG_GENERATION_DB").isEqualTo(3, 0));

  ASSERT_TRUE(Fits(first, Versions({Version("KV_PROXYADMINISTRATION_DB", 3, 0)}), result));
  // Kept as a copy, because the next call both reads `result` and may write to it.
  const Version afterFirst = result.getVersion("KV_PROXYADMINISTRATION_DB");
  EXPECT_TRUE(afterFirst.isEqualTo(4, 0));
  // The first step cannot run twice: it accepts 3.0 for this key, and the result now holds 4.0.
  EXPECT_FALSE(Fits(first, result, result));
  VersionDescriptor final;
  // What the first step produced is what the second accepts, so the key goes 3.0, 4.0, 5.0 over
  // the two.
  ASSERT_TRUE(Fits(second, Versions({afterFirst}), final));
  EXPECT_TRUE(final.getVersion("KV_PROXYADMINISTRATION_DB").isEqualTo(5, 0));
}

// Compares the steps' own sets instead of a table, so a changed version in one step fails here
// until the other step follows.
TEST(StepVersionSets, EveryKeyBothStepsDeclareChains) {
  MigrationStep_2_0_to_2_1 first;
  MigrationStep_2_1_to_2_2 second;
  for (const Version& produced : first.getTargetVersion()) {
    bool declared = false;
    for (const Version& accepted : second.getSourceVersions())
      declared = declared || accepted.getKey() == produced.getKey();
    // Keys the second step does not declare, such as KV_FILE_SERVER_VERSION, end with the first
    // step and have nothing to match.
    if (!declared) continue;
    SCOPED_TRACE(produced.getKey());
    // The match must be exact: KV_PROJECT_PG_GENERATION_DB leaves the first step at 3.0 and must
    // be accepted at 3.0.
    EXPECT_TRUE(second.getSourceVersions().containsExactlySameVersion(produced));
  }
}

} // namespace
