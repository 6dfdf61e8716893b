// The 3.1 to 3.2 step's dispatch over the data groups, its release record,
// and an unpacked 3.1 package brought to 3.2 whole.

#include "QzLogCapture.h"
#include "Step31TestSupport.h"

#include <Step_3_1_to_3_2/Step_3_1_to_3_2Version.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::Sql;
using steptest::VersionText;

constexpr const char* kDirectory = "LumerisDirectory";

// Calls the step through its public methods with nothing prepared but the scripts and a context.
// Tests take the scripts away to tell "nothing to do" from "patched": a patch cannot run without
// them, so a true result then proves that none was tried.
class Step31 : public ::testing::Test {
protected:
  // Optional so that a test can unload the scripts in its middle with reset.
  std::optional<steptest::ModuleScripts> mScripts{std::in_place};
  MigrationStep_3_1_to_3_2 mStep;
  steptest::StepContext mParts;
};

TEST_F(Step31, ProxiesAndProjectsNeedNothingAndForeignGroupsAreRefused) {
  // At 7.0 the proxy database is a source of the step: a patch run on it
  // would fail without the module's scripts.
  mScripts.reset();
  steptest::FreshPgDb("LumerisProxy");
  Sql("CREATE SCHEMA \"ProxyAdministration\"; CREATE TABLE \"ProxyAdministration\".\"Version\"("
      "rowid int, major int, minor int); INSERT INTO \"ProxyAdministration\".\"Version\" VALUES "
      "(1, 7, 0)",
      "LumerisProxy");
  // These groups answer true although the proxy database stands at 7.0, so the step reports
  // success without looking for a patch.
  for (const int group : {2, 3, 4}) {
    SCOPED_TRACE(group);
    EXPECT_TRUE(mStep.migrate(static_cast<MigrationManager::DataGroup>(group), mParts.context()));
  }
  // Numbers outside the groups the step handles must give false, not the true that stands for
  // nothing to do.
  for (const int group : {8, 9, 10, 0, -1, 11}) {
    SCOPED_TRACE(group);
    EXPECT_FALSE(mStep.migrate(static_cast<MigrationManager::DataGroup>(group), mParts.context()));
  }
  // Created after the loops, so the message can only come from the build group's call.
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "There are still some builds and projects left"));
}

TEST_F(Step31, DirectoryOutsideTheSourcesIsLeftAlone) {
  mScripts.reset();
  steptest::FreshPgDb(kDirectory);
  Sql("CREATE SCHEMA \"Directory\"; CREATE TABLE \"Directory\".\"Version\"(rowid int, major int, "
      "minor int); INSERT INTO \"Directory\".\"Version\" VALUES (1, 8, 0)",
      kDirectory);
  qztest::LogCapture capture;
  // 8 is the version the step leads to and 6 is older than its source; both count as success
  // without work.
  for (const char* major : {"8", "6"}) {
    SCOPED_TRACE(major);
    Sql(std::string("UPDATE \"Directory\".\"Version\" SET major = ") + major, kDirectory);
    EXPECT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  }
  // A true result alone could hide an attempt to load the script, so its failure message is looked
  // for as well.
  EXPECT_EQ(capture.count("Fail to load resource #/migration_3.1_3.2/directory/pg_directory_patch.sql"),
            0);
  // The counterpart: at 7 the same directory is a source, the script is needed, and its absence
  // makes the call fail.
  Sql("UPDATE \"Directory\".\"Version\" SET major = 7", kDirectory);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
}

TEST_F(Step31, VersionRecordNamesTheRelease) {
  using Step_3_1_to_3_2::Version;
  // The texts grow by one part each: 3.2, then release 18, then revision 237, then the year and
  // month.
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(false), "3.2.18");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(true), "3.2.18.237");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
  Version version;
  EXPECT_EQ(&(version = Version()), &version);
}

// Adds a whole 3.1 package to the bare step, a build database and a folder with its dump, to check
// what the parts do together and not one by one.
class Package31 : public Step31 {
protected:
  // The dump and the database meet in the name L2: the dump lists it as a link without
  // effectivity, and the database maps it to id 2. Removing 2 from the range 1 to 2 leaves 1 to 1,
  // which then merges with the second group.
  void SetUp() override {
    steptest::MakeBuild31(mDb);
    Sql("INSERT INTO \"Metadata\".\"JsonExistingMetadataDocuments\" VALUES (2, 4, 'L2');"
        "INSERT INTO \"Metadata\".\"LinkIdHierarchyGroups\" VALUES ('{1,2}', '{1,10}'), ('{1,1}', "
        "'{1,11}')",
        mDb);
    steptest::WritePack(mFolder.file("data.cdb"), 3, steptest::kZip,
                        steptest::Records({R"({"id":"com.3davavi:scripts","version":"7.0"})",
                                           R"({"id":"L2","type":"linkmetadata"})"}),
                        {7, 0});
    mParts.mParameters.mPgParameters.mDbName = mDb;
    mParts.mParameters.mProjectDbName = "p1";
    mParts.mParameters.mDataFolder = mFolder.path();
  }

  const std::string mDb = "step31_package";
  steptest::ScratchFolder mFolder;
};

TEST_F(Package31, ReachesTheStepsVersions) {
  VersionDescriptor current;
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  // Read before the run, so the 8.0 afterwards is known to be the work of migrate.
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "7.0");
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "8.0");
  // The new dump is written under this name first; after a successful run no such copy may be left
  // beside the package.
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("data.cdb.bak")));
  // Only the dump names L2 as unconfigured, so this result shows that the dump is read before the
  // database is patched and that its list is handed on.
  EXPECT_EQ(Sql("SELECT string_agg(array_to_string(linkrangearray, ','), ' ') FROM "
                "\"Metadata\".\"ConfiguredLinkIdHierarchyGroups\"",
                mDb),
            "1,1");
}

TEST_F(Package31, DumpAtSixIsRefusedAndKept) {
  // Replaces the dump with one at 6.0 while the database stays at 7.0, a package whose parts
  // disagree.
  steptest::WritePack(mFolder.file("data.cdb"), 3, steptest::kZip, "", {6, 0});
  const std::string before = steptest::ReadFile(mFolder.file("data.cdb"));
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid project db version"));
  // The refusal must leave no partial output, and the comparison of the bytes below shows that the
  // old dump was not touched either.
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("data.cdb.bak")));
  EXPECT_EQ(steptest::ReadFile(mFolder.file("data.cdb")), before);
  // The database is still at 7.0, so the package as a whole remains in its 3.1 state after the
  // refusal.
  EXPECT_EQ(Sql("SELECT jsondata->>'buildversion' FROM \"ZeRirAro\".\"BuildProperties\"", mDb),
            "7.0");
}

} // namespace
