// An unpacked 3.0 package brought to 3.1 by the step as the framework asks
// for it, then read again at the step's produced versions.

#include "QzLogCapture.h"
#include "Step30TestSupport.h"

#include <LiveGenCore/DynamicLowDefFileStreaming.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::Sql;
using steptest::VersionText;

// Runs the whole step on a small but complete 3.0 package: a database with property rows and an
// instance graph, and a data folder with a compressed pack. The first test migrates it and reads
// every converted piece back, while the others spoil one input and check how far the step got.
// Together they fix an order: the properties are converted before the pack is rewritten, and the
// low-definition file comes after the pack.
class PackageMigration : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = "step30_package";
    // Comes first because it recreates the database; the 3.0 tables and the instances are added on
    // top.
    steptest::MakeKeyValueBuildDb(mDb, {{"buildid", "b1"},
                                        {"buildversion", "6.0"},
                                        {"compressionlevel", "Zip"},
                                        {"limitaabb", "[0,0,0,1,1,1]"}});
    steptest::RunFixture("build_3_0.sql", mDb);
    // One root and one leaf under it, since the upload fails on an empty graph.
    Sql("INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES (2, 0, 100, 1, 1, 0, 0, 0, 0);"
        "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 2, 200, 1, 1, 1, 0, 1, 1, 0)",
        mDb);
    steptest::WritePack(mFolder.file("data.cdb"), 3, steptest::kZip,
                        steptest::Records({R"({"id":"com.3davavi:scripts","version":"6.0"})",
                                           R"({"id":"p","type":"partmetadata"})"}),
                        {6, 0});
    steptest::WriteFile(mFolder.file("high_0.bin"), steptest::U32(3));
    mParts.mParameters.mPgParameters.mDbName = mDb;
    mParts.mParameters.mProjectDbName = "p1";
    mParts.mParameters.mDataFolder = mFolder.path();
  }

  std::string mDb;
  MigrationStep_3_0_to_3_1 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mFolder;
};

TEST_F(PackageMigration, ReachesTheStepsVersions) {
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  VersionDescriptor current;
  ASSERT_TRUE(
      mStep.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "7.0");
  EXPECT_EQ(VersionText(current, "OF_FILE_PACK_VERSION"), "3.0");
  // The work file beside the pack must be gone after a success too.
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("data.cdb.bak")));
  kv::migration::steps::DocumentPackRecords pack;
  ASSERT_TRUE(pack.open(mFolder.file("data.cdb"), 3));
  EXPECT_EQ(pack.getProjectDbVersion().toSignedVersionString(), "7.0");
  int documents = 0;
  // The call that meets the end sets the flag and is not counted. A failed read also ends the
  // loop, so one before the second record would show as a count below 2.
  for (bool end = false; pack.readNextDocument(end) && !end;) ++documents;
  EXPECT_EQ(documents, 2);
  std::vector<of::DynamicLowDef::ClientConnexityData> groups(1);
  EXPECT_TRUE(of::DynamicLowDef::FileStreaming::LoadDynamicLowDefUtf8(
      mFolder.file("DynamicLowDef.bin.compressed"), of::ofBuildProperties::CL_Zip, groups));
  EXPECT_TRUE(groups.empty());
  // The leaf takes the first class from below, the root the first from above, 2^30 - 1.
  EXPECT_EQ(Sql("SELECT string_agg(instanceid || ':' || instanceclassid, ',' ORDER BY "
                "instanceid) FROM \"Metadata\".\"PartInstances\"",
                mDb),
            "1:1,2:1073741823");
}

TEST_F(PackageMigration, PropertiesThatCannotBeReadStopBeforeTheDump) {
  // The array is cut off after its first comma, so it does not parse as JSON.
  Sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value = '[0,' WHERE property_name = "
      "'limitaabb'",
      mDb);
  // The whole content is kept for comparison, so even a rewrite of equal length would be noticed.
  const std::string before = steptest::ReadFile(mFolder.file("data.cdb"));
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_EQ(steptest::ReadFile(mFolder.file("data.cdb")), before);
}

TEST_F(PackageMigration, RefusedDumpLeavesNoWorkFile) {
  // Replaces the pack from SetUp with an empty one that already carries the target version 7.0,
  // which the step refuses as a source.
  steptest::WritePack(mFolder.file("data.cdb"), 3, steptest::kZip, "", {7, 0});
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid project db version"));
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("data.cdb.bak")));
  EXPECT_FALSE(std::filesystem::exists(mFolder.file("DynamicLowDef.bin.compressed")));
}

} // namespace
