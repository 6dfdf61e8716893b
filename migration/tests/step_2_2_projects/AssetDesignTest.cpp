// The version of a project's asset database design, read and migrated from
// 2.2 to 3.0 on the CouchDB stand-in.

#include "ProjectsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

namespace {

using kv::migration::MigrationManager;

constexpr const char* kProject = "asset_2230";
constexpr const char* kDesign = "_design/global";

class AssetDesign : public ::testing::Test {
protected:
  // The step is told the project's name alone, so the database made here must carry that name plus
  // "_assets": "asset_2230" gives "asset_2230_assets". With another suffix the step would find no
  // design to read.
  void SetUp() override {
    mParts.mParameters.mProjectDbName = kProject;
    mDb = steptest::FreshCouchDb(std::string(kProject) + "_assets");
  }

  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  std::string mDb;
};

TEST_F(AssetDesign, ASourceVersionIsWrittenBackWithEveryOtherMemberKept) {
  // The members "views" and "n" have nothing to do with the version. They are there so that a
  // write that sent back the version alone would show as a loss below.
  steptest::PutDocument(mDb, kDesign, R"({"version":"2.0","views":{"a":{"map":"m"}},"n":7})");
  const auto before = steptest::GetDocument(mDb, kDesign);
  kv::migration::VersionDescriptor current;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_AssetDesignCouchDb, mParts.context(),
                                      current));
  EXPECT_EQ(current.toString(), "KV_ASSET_DB 2.0");

  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_AssetDesignCouchDb, mParts.context()));
  const auto after = steptest::GetDocument(mDb, kDesign);
  // The version is 2.0 before and after, so the changed revision is the sign that the document was
  // written at all.
  EXPECT_NE(steptest::Member(after, "_rev"), steptest::Member(before, "_rev"));
  // An equal size rules out added or lost members, and the loop then compares each one by value.
  // "_rev" is left out of the loop because it has to differ.
  EXPECT_EQ(after.size(), before.size());
  for (const char* key : {"_id", "version", "views", "n"})
    EXPECT_EQ(steptest::Member(after, key), steptest::Member(before, key)) << key;
}

TEST_F(AssetDesign, VersionsTheStepCannotTake) {
  struct Case {
    const char* name;
    const char* design; // null: no asset database at all
    bool read;
    const char* version;
    const char* line; // the migration's line, null for none
  } const cases[] = {
      {"no version member", R"({"n":1})", true, "KV_ASSET_DB 0.0",
       "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update document "
       "_assets/global unexpected version"},
      {"a version of another step", R"({"version":"1.0"})", true, "KV_ASSET_DB 1.0",
       "MigrationStep_2_2_to_2_3::migrateAssetDesignCouchDb Could not update document "
       "_assets/global unexpected version"},
      {"no asset database", nullptr, false, "KV_ASSET_DB 0.0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty database, so the design of the case before it cannot be read
    // by mistake.
    mDb = steptest::FreshCouchDb(std::string(kProject) + "_assets");
    if (c.design)
      steptest::PutDocument(mDb, kDesign, c.design);
    else {
      // The database was just created, so it is deleted again here. Leaving it empty would test a
      // missing design document, not a missing database.
      qz::http::HttpConnection connection;
      qz::http::HttpHelpers::HttpDelete(connection, steptest::CouchServer().toDatabaseUrl(mDb, {}));
    }
    qztest::LogCapture capture;
    kv::migration::VersionDescriptor current;
    EXPECT_EQ(mStep.getCurrentVersion(MigrationManager::DG_AssetDesignCouchDb, mParts.context(),
                                      current),
              c.read);
    // The descriptor is compared even when the read returns false: without a database it still
    // holds "KV_ASSET_DB 0.0", the same text as for a design without a version. The return value
    // is what tells the two apart.
    EXPECT_EQ(current.toString(), c.version);
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_AssetDesignCouchDb, mParts.context()));
    if (c.line)
      EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    else
      EXPECT_FALSE(capture.has(qz::CRITICAL, "", ""));
  }
}

} // namespace
