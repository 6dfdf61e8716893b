// Which versions the 2.1 to 2.2 step finds in a project's CouchDB documents
// (the stand-in of the test run) and its generation schema.

#include "MigrationStep_2_1_to_2_2.h"
#include "QzLogCapture.h"
#include "StepTestServers.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::VersionText;

using tDocuments = std::vector<std::pair<std::string, std::string>>;

// The version is pasted in as raw JSON, so the caller brings the quotes: Design(R"("3.0")") gives
// "version":"3.0", a text, while Design("2.5") gives "version":2.5, a number.
std::string Design(const char* version) {
  return std::string(R"({"language":"javascript","version":)") + version + "}";
}

// Each test gets its own project name in mDb. The step derives its database names from
// mProjectDbName, so the documents a test stores under mDb are the ones it finds.
class CouchDetection : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = qzpgtest::Unique("stepproject");
    mParts.mParameters.mProjectDbName = mDb;
    // The folder only has to be named, not to exist: reading the project version refuses an empty
    // one before it looks at any document.
    mParts.mParameters.mDataFolder = "/nonexistent";
  }
  // Starting from a fresh database keeps the documents of the preceding case out of this one; an
  // empty list leaves a database without documents.
  void fill(const std::string& db, const tDocuments& documents) {
    steptest::FreshCouchDb(db);
    for (const auto& [id, json] : documents) steptest::PutDocument(db, id, json);
  }
  bool read(MigrationManager::DataGroup group, VersionDescriptor& versions) {
    return mStep.getCurrentVersion(group, mParts.context(), versions);
  }

  MigrationStep_2_1_to_2_2 mStep;
  steptest::StepContext mParts;
  std::string mDb;
};

TEST_F(CouchDetection, DesignVersionIsTheFirstDesignDocumentNotYetMigrated) {
  const struct {
    const char* name;
    tDocuments documents;
    const char* expected;
  } cases[] = {
      {"global 3.0, filters 2.0",
       {{"_design/global", Design(R"("3.0")")}, {"_design/filters", Design(R"("2.0")")}},
       "2.0"},
      {"only global at 3.0", {{"_design/global", Design(R"("3.0")")}}, "3.0"},
      {"none of the four", {{"_design/other", Design(R"("1.0")")}}, "0.0"},
      {"global without version", {{"_design/global", R"({"language":"javascript"})"}}, "0.0"},
      {"stops at the first not migrated",
       {{"_design/conf", Design(R"("2.0")")}, {"_design/projectdocument", Design(R"("1.0")")}},
       "2.0"},
      {"version as a number", {{"_design/global", Design("2.5")}}, "2.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill(mDb, c.documents);
    VersionDescriptor versions;
    // Finding no usable version is an answer here, not a failure: the read succeeds with 0.0.
    ASSERT_TRUE(read(MigrationManager::DG_ProjectDesignCouchDb, versions));
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB_COUCH_DESIGN"), c.expected);
  }
}

// The status document counts only once the design is at 3.0. Its sign is kept, so a project left
// at "-4.0" does not pass for a finished 4.0.
TEST_F(CouchDetection, ProjectVersionIsReadOnceItsDesignIsMigrated) {
  const struct {
    const char* name;
    tDocuments documents;
    bool answer;
    const char* expected;
  } cases[] = {
      {"design at 2.0", {{"_design/global", Design(R"("2.0")")}}, false, "0.0"},
      {"design at 3.0, status 4.0",
       {{"_design/global", Design(R"("3.0")")},
        {"com.3davavi:projectstatus", R"({"version":"4.0"})"}},
       true,
       "4.0"},
      {"left in maintenance",
       {{"_design/global", Design(R"("3.0")")},
        {"com.3davavi:projectstatus", R"({"version":"-4.0"})"}},
       true,
       "-4.0"},
      {"no status document", {{"_design/global", Design(R"("3.0")")}}, false, "0.0"},
      {"no design document", {}, false, "0.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fill(mDb, c.documents);
    VersionDescriptor versions;
    EXPECT_EQ(read(MigrationManager::DG_StaticProject, versions), c.answer);
    // The key is set to 0.0 before anything is read, so a refused read still leaves 0.0 and not
    // "absent".
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), c.expected);
    EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "absent");
  }
}

TEST_F(CouchDetection, AGenerationProjectAlsoReadsItsGenerationSchema) {
  fill(mDb, {{"_design/global", Design(R"("3.0")")},
             {"com.3davavi:projectstatus", R"({"version":"4.0"})"}});
  // The generation version lives in PostgreSQL, under the project's own name. Without the schema
  // it reads as 0.0 and the whole read still succeeds.
  steptest::FreshPgDb(mDb);
  VersionDescriptor versions;
  ASSERT_TRUE(read(MigrationManager::DG_GenerationProject, versions));
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_DB"), "4.0");
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "0.0");

  qzpgtest::RawQuery("CREATE SCHEMA \"MetadataGeneration\"; CREATE TABLE "
                     "\"MetadataGeneration\".\"Version\"(major integer, minor integer); INSERT INTO "
                     "\"MetadataGeneration\".\"Version\" VALUES (3, 0)",
                     mDb);
  // The same descriptor is used again, so the 3.0 has to replace the 0.0 of the first read.
  ASSERT_TRUE(read(MigrationManager::DG_GenerationProject, versions));
  EXPECT_EQ(VersionText(versions, "KV_PROJECT_PG_GENERATION_DB"), "3.0");
  // FORCE ends sessions still connected to the database; PostgreSQL refuses to drop one in use.
  qzpgtest::RawQuery("DROP DATABASE \"" + mDb + "\" WITH (FORCE)");
}

TEST_F(CouchDetection, AssetDesignVersion) {
  const std::string assets = mDb + "_assets";
  fill(assets, {{"_design/global", Design(R"("1.0")")}});
  VersionDescriptor versions;
  ASSERT_TRUE(read(MigrationManager::DG_AssetDesignCouchDb, versions));
  EXPECT_EQ(VersionText(versions, "KV_ASSET_DB"), "1.0");

  fill(assets, {});
  // Without a design document the asset read fails, and 0.0 replaces the 1.0 left in the
  // descriptor.
  EXPECT_FALSE(read(MigrationManager::DG_AssetDesignCouchDb, versions));
  EXPECT_EQ(VersionText(versions, "KV_ASSET_DB"), "0.0");
}

TEST_F(CouchDetection, MissingParametersAreRefused) {
  qztest::LogCapture capture;
  VersionDescriptor versions;
  mParts.mParameters.mDataFolder.clear();
  EXPECT_FALSE(read(MigrationManager::DG_StaticProject, versions));
  EXPECT_TRUE(capture.has(qz::WARNING, "", "MigrationStep_2_1_to_2_2 getProjectVersion invalid parameters"));
  // The folder is still empty here, but the name is what this group needs: the tests above read
  // the design with a folder that does not exist.
  mParts.mParameters.mProjectDbName.clear();
  EXPECT_FALSE(read(MigrationManager::DG_ProjectDesignCouchDb, versions));
  EXPECT_TRUE(capture.has(qz::WARNING, "",
                          "MigrationStep_2_1_to_2_2 getProjectDesignCouchDbVersion invalid parameters"));
}

} // namespace
