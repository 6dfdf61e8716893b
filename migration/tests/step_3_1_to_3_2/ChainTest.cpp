// An unpacked 3.0 package brought to 3.2 by the framework with the three
// built modules of 2.2 on, as an installation runs them: the framework
// chains the 3.0 to 3.1 and 3.1 to 3.2 steps.

#include "LoadedSteps.h"
#include "Step31TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::Sql;
using steptest::VersionText;

// Puts together an unpacked 3.0 package: a build database at 6.0 and a folder with the document
// dump, a binary file and a compressed visibility file. The parts have to agree on their versions
// and on the link names, because the dump decides which links the database part removes two steps
// later.
class Chain : public ::testing::Test {
protected:
  void SetUp() override {
    steptest::MakeKeyValueBuildDb(mDb, {{"buildid", "b1"},
                                        {"buildversion", "6.0"},
                                        {"compressionlevel", "Zip"},
                                        {"limitaabb", "[0,0,0,1,1,1]"}});
    // Has to run before the statements below, which alter and fill tables they do not create
    // themselves.
    steptest::RunFixture("build_3_0.sql", mDb);
    // What a 3.0 build holds beside its instances: boxes, link documents
    // and the link hierarchy groups, as the 2.2 to 3.0 step makes them.
    Sql("CREATE EXTENSION IF NOT EXISTS lumerispg3doperators VERSION '1.0';"
        "ALTER TABLE \"ZeRirAro\".\"Geometries\" ADD COLUMN aabb bytea NOT NULL DEFAULT "
        "'\\x000080bf000080bf000080bf0000803f0000803f0000803f';"
        "CREATE TABLE \"Metadata\".\"JsonAllMetadataDocuments\" (docid integer, doctypeid smallint, "
        "docname text COLLATE \"C\", CHECK (doctypeid >= 3 AND doctypeid <= 4 AND docid IS NOT NULL "
        "AND docname IS NOT NULL));"
        "CREATE TABLE \"Metadata\".\"JsonExistingMetadataDocuments\" () INHERITS "
        "(\"Metadata\".\"JsonAllMetadataDocuments\");"
        "INSERT INTO \"Metadata\".\"JsonExistingMetadataDocuments\" VALUES (1, 4, 'L1'), (2, 4, "
        "'L2');"
        "CREATE TABLE \"Metadata\".\"LinkIdHierarchyGroups\" (linkrangearray integer[] NOT NULL, "
        "instanceleafmixarray integer[] NOT NULL);"
        "INSERT INTO \"Metadata\".\"LinkIdHierarchyGroups\" VALUES ('{1,2}', '{1,1}');"
        "INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES (2, 0, 100, 1, 1, 0, 0, 0, 0);"
        "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 2, 200, 1, 1, 1, 0, 1, 1, 4)",
        mDb);
    // The pack header and the scripts document both say 6.0. L1 carries an effectivity and L2 does
    // not, so L2 alone ends up as an unconfigured link; its id 2 comes from the documents table
    // above.
    steptest::WritePack(mFolder.file("data.cdb"), 3, steptest::kZip,
                        steptest::Records({R"({"id":"com.3davavi:scripts","version":"6.0"})",
                                           R"({"id":"L1","type":"linkmetadata","effectivity":"a"})",
                                           R"({"id":"L2","type":"linkmetadata"})"}),
                        {6, 0});
    steptest::WriteFile(mFolder.file("high_0.bin"), steptest::U32(3));
    // A visibility file of version 3, compressed as the build says.
    {
      // The inner block closes the stream at its end, so the whole file is on disk before the
      // migration opens it.
      std::ofstream out(mFolder.file("a.vis.compressed"), std::ios::binary | std::ios::trunc);
      qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
      auto compressor = qz::qzIoDeviceCompressFactory::CreateCompressor(steptest::kZip, 6, 1u << 20);
      // The compressor is declared after the device and the stream, so it is destroyed before the
      // two it writes through.
      ASSERT_TRUE(compressor && compressor->beginDelegation(&device));
      const std::string content = steptest::U32(3) + steptest::U32(0);
      compressor->writeBytes(content.data(), content.size());
      // Ends the compressed data while the stream is still open. A failure here is fatal in SetUp,
      // so the test body does not run on a damaged package.
      ASSERT_TRUE(compressor->endDelegation());
    }
    mParts.mParameters.mPgParameters.mDbName = mDb;
    mParts.mParameters.mProjectDbName = "p1";
    mParts.mParameters.mDataFolder = mFolder.path();
  }
  // PostgreSQL does not drop the database a session is connected to, hence the connection to
  // postgres. FORCE ends sessions still open on it, which would otherwise block the drop.
  void TearDown() override {
    Sql("DROP DATABASE IF EXISTS \"" + mDb + "\" WITH (FORCE)", "postgres");
  }

  const std::string mDb = "step31_chain";
  steptest::StepContext mParts;
  steptest::ScratchFolder mFolder;
};

TEST_F(Chain, ThePackageReachesThreeTwoThroughTheLoadedModules) {
  // The package starts at 3.0, so the 2.2 to 3.0 module has nothing to do; it is loaded to show
  // that the framework picks the right start among the modules.
  const auto results = steptest::MigrateTwiceWithModules(
      mParts, {"Step_2_2_to_3_0.mmp", "Step_3_0_to_3_1.mmp", "Step_3_1_to_3_2.mmp"},
      MigrationManager::DG_ParcelaDirectory, 8);
  EXPECT_EQ(results.first, MigrationManager::MR_Migrated);
  // The second run over the same package must find it at the target version and change nothing.
  EXPECT_EQ(results.second, MigrationManager::MR_UpToDate);

  // This step object is built into the test and serves only to read the version back; the
  // migration itself went through the loaded modules.
  MigrationStep_3_1_to_3_2 step;
  VersionDescriptor current;
  ASSERT_TRUE(step.getCurrentVersion(MigrationManager::DG_ParcelaDirectory, mParts.context(), current));
  EXPECT_EQ(VersionText(current, "KV_PROJECT_DB"), "8.0");
  // The version is also read straight from the database, so the check above does not rest on the
  // step's own reading alone.
  EXPECT_EQ(Sql("SELECT (jsondata->>'buildversion') || ' ' || (jsondata->>'normalformat') FROM "
                "\"ZeRirAro\".\"BuildProperties\"",
                mDb),
            "8.0 xyz32");
  // L2 has no effectivity: its link leaves the group.
  EXPECT_EQ(Sql("SELECT array_to_string(linkrangearray, ',') FROM "
                "\"Metadata\".\"ConfiguredLinkIdHierarchyGroups\"",
                mDb),
            "1,1");
  // The 4 is the last value of the leaf inserted in SetUp, carried through both steps into
  // hdtrlcount, while instancemdid is 0.
  EXPECT_EQ(Sql("SELECT hdtrlcount || ':' || instancemdid FROM \"Metadata\".\"PartInstancesLeaves\"",
                mDb),
            "4:0");
}

} // namespace
