// What each step of data version 2.2 to 3.2 accepts and produces, key by
// key and in its build order, which version the 2.2 to 3.0 step reports
// among candidates, and the groups the steps do not read.

#include "MigrationStep_2_2_to_3_0.h"
#include "MigrationStep_3_0_to_3_1.h"
#include "MigrationStep_3_1_to_3_2.h"
#include "StepTestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::migration::MigrationManager;
using kv::migration::MigrationModuleInterface;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;

constexpr int kNone = -1;

// One row of the table of the three steps: a key, and for each step the
// major it accepts and produces (every minor is 0), kNone where the key is
// not in that set. The rows are in the table's order, which is the order
// every set is built in but one: the 3.1 to 3.2 step produces "KV_ASSET_DB"
// last.
struct Row {
  const char* key;
  int from22, to30, from30, to31, from31, to32;
};
constexpr Row kTable[] = {
    {"OF_FILE_PACK_VERSION", 3, 3, 3, 3, 3, 3},
    {"OF_GEOMETRIC_DBCACHE_VERSION", 2, 4, 4, 4, 4, 5},
    {"OF_VISIBLERS_FILE_VERSION", 2, 3, 3, 3, 3, 3},
    {"OF_OFGEOM_FILE_VERSION", kNone, kNone, kNone, kNone, 2, 2},
    {"OF_CACHE_INTEGRITY_VERSION", 3, 4, 4, 4, 4, kNone},
    {"KV_LOCAL_BUILD_CACHE_VERSION", kNone, 5, 5, 5, 5, 5},
    {"QZ_PG_DUMP_VERSION", 2, 2, 2, 2, 2, 2},
    {"KV_PROJECT_DB", 5, 6, 6, 7, 7, 8},
    {"KV_PROJECT_DB_COUCH_DESIGN", 3, 3, 3, 3, kNone, kNone},
    {"KV_PROJECT_PG_GENERATION_DB", 4, 5, 5, 5, kNone, 7},
    {"KV_ASSET_DB", 2, 2, 2, 2, 2, 2},
    {"KV_DIRECTORY_DB", 5, 6, 6, 7, 7, 8},
    {"KV_PROXYADMINISTRATION_DB", 5, 6, 6, 7, 7, 7},
    {"KV_DIRECTORY_FRONT_END", 1, 1, kNone, kNone, kNone, kNone},
    {"KV_PARCELA_FILE_VERSION", kNone, kNone, kNone, kNone, kNone, 2},
    {"KV_COUCH_DUMP_FILE_VERSION", kNone, kNone, kNone, kNone, kNone, 3},
};

// The column's versions in table order, `last` moved to the end.
std::vector<std::string> Expected(int Row::*column, const char* last = nullptr) {
  std::vector<std::string> versions;
  for (const Row& row : kTable)
    if (row.*column != kNone) versions.push_back(std::string(row.key) + " " + std::to_string(row.*column) + ".0");
  if (last) {
    const auto moved = std::find_if(versions.begin(), versions.end(), [&](const std::string& v) {
      return v.rfind(std::string(last) + " ", 0) == 0;
    });
    std::rotate(moved, moved + 1, versions.end());
  }
  return versions;
}

template <class Set> std::vector<std::string> Built(const Set& set) {
  std::vector<std::string> versions;
  for (const Version& version : set)
    versions.push_back(version.getKey() + " " + version.toSignedVersionString());
  return versions;
}

TEST(StepVersionTables, EachStepBuildsItsColumnsOfTheTable) {
  const MigrationStep_2_2_to_3_0 from22;
  const MigrationStep_3_0_to_3_1 from30;
  const MigrationStep_3_1_to_3_2 from31;
  EXPECT_EQ(Built(from22.getSourceVersions()), Expected(&Row::from22));
  EXPECT_EQ(Built(from22.getTargetVersion()), Expected(&Row::to30));
  EXPECT_EQ(Built(from30.getSourceVersions()), Expected(&Row::from30));
  EXPECT_EQ(Built(from30.getTargetVersion()), Expected(&Row::to31));
  EXPECT_EQ(Built(from31.getSourceVersions()), Expected(&Row::from31));
  EXPECT_EQ(Built(from31.getTargetVersion()), Expected(&Row::to32, "KV_ASSET_DB"));
  // The last step produces what the software itself is at.
  EXPECT_EQ(Built(from31.getTargetVersion()),
            Built(VersionDescriptor::GetCurrentVersionDescriptor()));
}

TEST(StepVersionTables, TheReportedCandidateIsTheFirstAcceptedThenTheFirstNotProduced) {
  const MigrationStep_2_2_to_3_0 step;
  const struct {
    std::vector<int> majors;
    const char* reported;
  } cases[] = {
      {{6, 5}, "5.0"},
      {{6, 4}, "4.0"},
      {{6}, "6.0"},
      {{6, 6}, "6.0"},
      // In maintenance matches the accepted version it marks.
      {{6, -5, 5}, "-5.0"},
      {{}, "3.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reported);
    VersionMultiContainer candidates;
    for (int major : c.majors) candidates.addVersion(Version("KV_PROJECT_DB", major, 0));
    VersionDescriptor current;
    // What was there before: replaced, or kept when there is no candidate.
    current.addVersion(Version("KV_PROJECT_DB", 3, 0));
    step.pickCurrentVersion(candidates, current);
    EXPECT_EQ(steptest::VersionText(current, "KV_PROJECT_DB"), c.reported);
  }
}

TEST(StepVersionTables, GroupsAStepDoesNotReadAnswerFalseAndEmpty) {
  steptest::StepContext parts;
  std::unique_ptr<MigrationModuleInterface> from22 = std::make_unique<MigrationStep_2_2_to_3_0>();
  std::unique_ptr<MigrationModuleInterface> from30 = std::make_unique<MigrationStep_3_0_to_3_1>();
  std::unique_ptr<MigrationModuleInterface> from31 = std::make_unique<MigrationStep_3_1_to_3_2>();
  const struct {
    MigrationModuleInterface* step;
    std::vector<int> groups;
  } cases[] = {
      {from22.get(), {-1, 0, 8, 9, 10, 11}},
      {from30.get(), {-1, 0, 8, 9, 10, 11}},
      {from31.get(), {-1, 0, 8, 9, 10, 11}},
  };
  for (const auto& c : cases) {
    for (int group : c.groups) {
      SCOPED_TRACE(testing::Message() << typeid(*c.step).name() << " group " << group);
      VersionDescriptor current;
      current.addVersion(Version("KV_PROJECT_DB", 5, 0));
      EXPECT_FALSE(c.step->getCurrentVersion(static_cast<MigrationManager::DataGroup>(group),
                                              parts.context(), current));
      EXPECT_TRUE(current.empty());
    }
  }
}

} // namespace
