// Projects migrated from 2.1 to 2.2 on the CouchDB stand-in, the search
// server stand-in and, for generation projects, the test cluster.

#include "MigrationStep_2_1_to_2_2.h"
#include "MigrationTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using kv::migration::MigrationManager;

// Migrates a seeded CouchDB project and checks the versions, timestamps and revisions it leaves.
// The run first turns the project status from 4.0 to -4.0, the maintenance mark, then raises the
// documents to 5.0 in the order of this array, with the status last. A stopped run therefore
// leaves the status negative, and the next run accepts that value and finishes the work. The
// fixture installs the project design before each test, and the tests add documents and call the
// step through one shared context.
constexpr const char* kStampOrder[] = {
    "com.3davavi:converterscripts", "com.3davavi:defaultsettings", "com.3davavi:effectivities",
    "com.3davavi:indexmapping",     "com.3davavi:scripts",         "com.3davavi:projectstatus"};

// A 2.1 project: its new design document, its six project documents at 4.0
// (one of them at `scriptsVersion`) and three timestamped documents.
class ProjectMigration : public ::testing::Test {
protected:
  // The helpers below read mDb while the step reads the parameters, so both names must be set
  // together. A failed assertion here keeps the test body from running.
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mElasticParameters = steptest::EsServer();
    mDb = mParts.mParameters.mProjectDbName = steptest::FreshCouchDb("project_2122");
    ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ProjectDesignCouchDb, mParts.context()));
  }
  // Only the scripts document takes the argument. The three others cover a missing timestamp, an
  // explicit -1 and a real value of 7.
  void AddProject(const char* scriptsVersion = "4.0") {
    for (const char* id : kStampOrder)
      steptest::PutDocument(mDb, id,
                            std::string(R"({"version":")") +
                                (std::string(id) == "com.3davavi:scripts" ? scriptsVersion : "4.0") +
                                R"("})");
    steptest::PutDocument(mDb, "part:a", R"({"type":"partmetadata"})");
    steptest::PutDocument(mDb, "part:b", R"({"type":"partmetadata","ts":-1})");
    steptest::PutDocument(mDb, "link:c", R"({"type":"linkmetadata","ts":7})");
  }
  std::string version(const char* id) {
    return steptest::Member(steptest::GetDocument(mDb, id), "version");
  }
  // CouchDB gives a document a new revision on each write, so two equal snapshots of these nine
  // documents mean that none was written in between.
  std::map<std::string, std::string> revisions() {
    std::map<std::string, std::string> revs;
    for (const char* id : kStampOrder)
      revs[id] = steptest::Member(steptest::GetDocument(mDb, id), "_rev");
    for (const char* id : {"part:a", "part:b", "link:c"})
      revs[id] = steptest::Member(steptest::GetDocument(mDb, id), "_rev");
    return revs;
  }

  // Declared first, so the resources are registered before the step is built and stay registered
  // until after it is destroyed.
  steptest::ModuleScripts mScripts;
  MigrationStep_2_1_to_2_2 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mDb;
};

TEST_F(ProjectMigration, StaticProjectReachesFiveWithTimestampsAndASecondRunWritesNothing) {
  AddProject();
  // The project's index and its river are removed; the absent asset index
  // and river count as removed.
  qz::http::HttpConnection es;
  const auto server = steptest::EsServer();
  // The last argument is the status code the put expects: 200 for a new index here, 201 for the
  // river's document below.
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(es, server.toUrl(mDb, {}), "{}", 2, 200));
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(es, server.toUrl("_river", mDb, "_meta", {}),
                                                 "{}", 2, 201));
  const auto before = revisions();
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  qz::http::HttpHelpers::HttpResult gone;
  // The delete serves as a probe: it must fail with 404 because the migration has already removed
  // the river.
  EXPECT_FALSE(qz::http::HttpHelpers::HttpDelete(es, server.toUrl("_river", mDb, {}), &gone));
  EXPECT_EQ(gone.mHttpCode, 404);
  EXPECT_FALSE(qz::http::HttpHelpers::HttpHead(es, server.toUrl(mDb, {}), &gone));
  EXPECT_EQ(gone.mHttpCode, 404);
  for (const char* id : kStampOrder) EXPECT_EQ(version(id), "5.0") << id;
  // A document without a timestamp gets 0, while the revisions below show that those holding -1 or
  // 7 are not written at all.
  EXPECT_EQ(steptest::Member(steptest::GetDocument(mDb, "part:a"), "ts"), "0");
  const auto after = revisions();
  EXPECT_EQ(after.at("part:b"), before.at("part:b")); // -1 is kept as it is
  EXPECT_EQ(after.at("link:c"), before.at("link:c"));

  // At 5.0 the group still answers true, but it must leave all nine revisions as they were.
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  EXPECT_EQ(revisions(), after);
}

TEST_F(ProjectMigration, AnUnexpectedDocumentVersionStopsTheStampingInMaintenance) {
  AddProject("3.0");
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                          "MigrationStep_2_1_to_2_2::setProjectDocumentVersionVersion Could not "
                          "update document com.3davavi:scripts unexpected version"));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                          "MigrationStep_2_1_to_2_2 fail to change version of com.3davavi:scripts"));
  // The stamping follows kStampOrder: the index mapping comes before the scripts and already has
  // 5.0, the scripts keep their 3.0, and the status, which comes last, still holds the maintenance
  // mark.
  EXPECT_EQ(version("com.3davavi:indexmapping"), "5.0");
  EXPECT_EQ(version("com.3davavi:scripts"), "3.0");
  EXPECT_EQ(version("com.3davavi:projectstatus"), "-4.0");
}

TEST_F(ProjectMigration, ACancelAfterTheMaintenanceMarkIsCompletedByTheNextRun) {
  AddProject();
  bool cancel = true;
  // Same pools and parameters as the fixture's context, plus a pointer to the flag. The flag is
  // already set when the run starts, yet the maintenance mark is written before the step acts on
  // it.
  kv::migration::MigrationContext cancelled(mParts.mPgPool, mParts.mHttpPool, mParts.mParameters,
                                            mParts.mCurrent, &cancel);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, cancelled));
  EXPECT_EQ(version("com.3davavi:projectstatus"), "-4.0");
  EXPECT_EQ(version("com.3davavi:scripts"), "4.0");
  EXPECT_EQ(steptest::Member(steptest::GetDocument(mDb, "part:a"), "ts"), "absent");

  // The documents are not seeded again: this run has no cancel flag and starts from the status
  // -4.0 left above.
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  for (const char* id : kStampOrder) EXPECT_EQ(version(id), "5.0") << id;
}

TEST_F(ProjectMigration, FailuresBeforeAnyChange) {
  struct Case {
    const char* name;
    const char* status; // the project status document, null for none
    const char* line;
  } const cases[] = {
      {"no status document", nullptr, "Could not retrieve current version"},
      {"unknown version", R"({"version":"3.0"})",
       "MigrationStep_2_1_to_2_2 could not migrate project project_2122"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces the database made by SetUp with a fresh one, so the project design has to
    // be installed again before the project group runs.
    mDb = mParts.mParameters.mProjectDbName = steptest::FreshCouchDb("project_2122");
    ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ProjectDesignCouchDb, mParts.context()));
    if (c.status) steptest::PutDocument(mDb, "com.3davavi:projectstatus", c.status);
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    if (c.status) {
      // The status is 3.0 and not -3.0: an unknown version is refused before the maintenance mark
      // is written.
      EXPECT_EQ(version("com.3davavi:projectstatus"), "3.0");
    }
  }
}

TEST_F(ProjectMigration, GenerationSchemaIsPatchedOnlyAtThree) {
  AddProject();
  // The PostgreSQL database is created under the CouchDB name, as the step finds a generation
  // project's schema by the project name.
  const std::string pg = steptest::FreshPgDb(mDb);
  steptest::RunFixture("generation_2_1.sql", pg);
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_GenerationProject, mParts.context()));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\"", pg),
            "4.0");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT \"MetadataGeneration\".generation_cleantables()", pg), "t");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_tables WHERE schemaname='Metadata'", pg), "11");

  // At 4.0 the script does not run again.
  qzpgtest::RawQuery("DROP FUNCTION \"MetadataGeneration\".generation_cleantables()", pg);
  // Dropping the function makes a repeated patch visible: had the script run again, the count
  // below would be 1.
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_GenerationProject, mParts.context()));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_proc WHERE proname='generation_cleantables'", pg),
            "0");
  // FORCE ends sessions still connected to the database, such as pooled ones, which would
  // otherwise block the drop.
  qzpgtest::RawQuery("DROP DATABASE \"" + pg + "\" WITH (FORCE)");
}

} // namespace
