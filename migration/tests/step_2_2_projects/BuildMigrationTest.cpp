// Server builds migrated from 2.2 to 3.0: build databases on the cluster
// that offers the extension stand-ins, build folders on disk.

#include "ProjectsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;

constexpr const char* kBuild = "qzbuild_2230";

class BuildMigration : public ::testing::Test {
protected:
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = kBuild;
    mFolder = mScratch.file(std::string("builds/") + kBuild);
    std::filesystem::create_directories(mFolder);
    // An old dump lies in the folder from the start, so that the tests can see a successful
    // migration remove "dump.pg" and leave "data.pg" in its place.
    steptest::WriteFile(mFolder + "/dump.pg", "old dump");
  }
  void TearDown() override {
    // The statement runs from "postgres" because PostgreSQL does not drop the database a session
    // is connected to. FORCE ends sessions still open on the build, and IF EXISTS lets the
    // tear-down pass when a test stopped before making it.
    steptest::Sql(std::string("DROP DATABASE IF EXISTS \"") + kBuild + "\" WITH (FORCE)",
                  "postgres");
  }
  // The first bytes of the folder's "data.pg": the dump's version and mark.
  std::string dumpHead() { return steptest::ReadFile(mFolder + "/data.pg").substr(0, 12); }

  steptest::ModuleScripts mScripts;
  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mFolder;
};

TEST_F(BuildMigration, ASourceBuildRunsBothScriptsThenIsStampedAndDumped) {
  steptest::MakeServerBuildDb(kBuild, "5.0");
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(steptest::BuildVersion(kBuild), "6.0");
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/dump.pg"));
  // The length is given because the literal holds zero bytes: 4 bytes of version and 8 letters
  // make 12. Without it the string would end after its first byte.
  EXPECT_EQ(dumpHead(), std::string("\x08\0\0\0QzPgDump", 12));
  // The data script's tables and the logic script's functions and tables.
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM \"Metadata\".\"JsonExistingMetadataDocuments\"", kBuild),
            "7");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_proc WHERE proname IN ('filters_solve', "
                          "'conf_contextupdate', 'createforeigndatawrapper')",
                          kBuild),
            "3");
  // The quotes around the indexlist entry come from PostgreSQL's text form of an array, which
  // quotes an element that contains a comma.
  EXPECT_EQ(steptest::Sql("SELECT ftoptions::text FROM pg_foreign_table JOIN pg_class ON oid = "
                          "ftrelid WHERE relname = 'elasticsearch'",
                          kBuild),
            "{connectortype=elasticsearch,batchsize=5000,compressionlevel=9,address=127.0.0.1,"
            "port=9200,\"indexlist=prj_a,prj_a_assets\",fullerrormsg=false}");
  EXPECT_EQ(steptest::Sql("SELECT string_agg(extname || ' ' || extversion, ', ' ORDER BY extname) "
                          "FROM pg_extension WHERE extname LIKE 'lumeris%'",
                          kBuild),
            "lumerispg3doperators 2.0, lumerispgfdw 3.0, lumerispgrangeoperators 2.0");

  kv::migration::VersionDescriptor current;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), current));
  EXPECT_EQ(steptest::VersionText(current, "KV_PROJECT_DB"), "6.0");
}

TEST_F(BuildMigration, ABuildAtTheTargetIsStampedAndDumpedAgainWithoutScripts) {
  steptest::MakeServerBuildDb(kBuild, "6.0");
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(steptest::BuildVersion(kBuild), "6.0");
  // The table "JsonDocuments" stands for the scripts here: its absence shows that none ran, while
  // the new dump below shows that the rest of the migration did.
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_class WHERE relname = 'JsonDocuments'", kBuild), "0");
  EXPECT_EQ(dumpHead(), std::string("\x08\0\0\0QzPgDump", 12));
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/dump.pg"));
}

TEST_F(BuildMigration, ABuildLeftMarkedByAFailedRunIsMigratedAgain) {
  // The minus sign is the mark a run puts on a build while it works on it. A run that fails after
  // setting it leaves "-5.0", as the missing folder does in Refusals, and the next run must accept
  // that as a 5.0 build.
  steptest::MakeServerBuildDb(kBuild, "-5.0");
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(steptest::BuildVersion(kBuild), "6.0");
}

TEST_F(BuildMigration, Refusals) {
  struct Case {
    const char* name;
    const char* version;
    bool folder;
    const char* line; // null: no CRITICAL line
    // A build at 4.0 is turned away before it is marked and keeps its version. A 5.0 build is
    // marked first and its folder checked afterwards, so it is left at "-5.0".
    const char* left; // "buildversion" afterwards
  } const cases[] = {
      {"neither source nor target", "4.0", true, nullptr, "4.0"},
      {"missing build folder", "5.0", false, "Invalid build folder ", "-5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::MakeServerBuildDb(kBuild, c.version);
    // The folder is not made again for a later case, so the case that removes it has to come last.
    if (!c.folder) std::filesystem::remove_all(mFolder);
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
    if (c.line)
      EXPECT_TRUE(capture.has(qz::CRITICAL, "", std::string(c.line) + mFolder));
    else
      EXPECT_FALSE(capture.has(qz::CRITICAL, "", ""));
    EXPECT_EQ(steptest::BuildVersion(kBuild), c.left);
    // Both refusals come before the scripts: the database has no table of theirs, whatever its
    // version reads afterwards.
    EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_class WHERE relname = 'JsonDocuments'", kBuild),
              "0");
  }
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/data.pg"));
}

} // namespace
