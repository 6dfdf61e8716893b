// Projects migrated from 2.2 to 3.0 on the CouchDB stand-in, the search
// server stand-in and, for generation projects, the cluster with the
// extension stand-ins.

#include "ProjectsTestSupport.h"
#include "QzLogCapture.h"

#include <gtest/gtest.h>

namespace {

using kv::migration::MigrationManager;

constexpr const char* kProject = "project_2230";

// A 2.2 project: its design document, the project documents at 5.0 (one of
// them at `scriptsVersion`, the converter scripts missing) and documents
// the "timestamped" view lists with the values [x, 5], [x, null], [x, -1]
// and [x] (a row of another shape is not among them).
class ProjectMigration : public ::testing::Test {
protected:
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mElasticParameters = steptest::EsServer();
    // The step finds the project by the name in its parameters, while the helpers below use mDb.
    // Both are set from one call so that they cannot differ.
    mDb = mParts.mParameters.mProjectDbName = steptest::FreshCouchDb(kProject);
    steptest::PutProjectDesign(mDb);
  }
  void AddProject(const char* scriptsVersion = "5.0") {
    for (const char* id : steptest::kProjectDocuments) {
      // The gap is deliberate: it lets the tests check that a versioned document a project lacks
      // is passed over and not created.
      if (std::string(id) == "com.3davavi:converterscripts") continue;
      steptest::PutDocument(mDb, id,
                            std::string(R"({"version":")") +
                                (std::string(id) == "com.3davavi:scripts" ? scriptsVersion : "5.0") +
                                R"("})");
    }
    // One document for each way the step treats a row: the 5 is left as it is, while null and -1
    // each get a "ts" of 0. The test of the static project reads all three back.
    steptest::PutDocument(mDb, "part:kept", R"({"row":["r",5]})");
    steptest::PutDocument(mDb, "part:null", R"({"row":["r",null]})");
    steptest::PutDocument(mDb, "link:negative", R"({"row":["r",-1]})");
  }
  // Gives the text "absent" for a document that has no "ts", so a document left alone can be told
  // from one stamped with 0.
  std::string ts(const char* id) { return steptest::Member(steptest::GetDocument(mDb, id), "ts"); }

  steptest::ModuleScripts mScripts;
  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mDb;
};

TEST_F(ProjectMigration, StaticProjectReachesSixWithTimestampsAndIndexesDroppedTwice) {
  AddProject();
  qz::http::HttpConnection es;
  const auto server = steptest::EsServer();
  // The project's own index is created first, so that its removal can be seen. The index of the
  // asset database is not created, which covers removal of something that is not there.
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(es, server.toUrl(mDb, {}), "{}", 2, 200));
  const std::string assets = mDb + "_assets";
  // The journal may already hold requests of earlier tests, so the check below takes the
  // difference. The text "/project_2230_assets" does not match requests for the project's own
  // index, whose path lacks the suffix.
  const int deletesBefore = steptest::EsRequests("DELETE", "/" + assets);

  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  qz::http::HttpHelpers::HttpResult gone;
  EXPECT_FALSE(qz::http::HttpHelpers::HttpHead(es, server.toUrl(mDb, {}), &gone));
  // A failed request alone could also mean that the server did not answer. The code 404 shows that
  // it did and that the index is gone.
  EXPECT_EQ(gone.mHttpCode, 404);
  // Two rounds of the river and the index of the asset database, which the
  // stand-in never had (404 counts as removed).
  EXPECT_EQ(steptest::EsRequests("DELETE", "/" + assets) - deletesBefore, 4);
  for (const char* id : steptest::kProjectDocuments) {
    if (std::string(id) == "com.3davavi:converterscripts") continue;
    EXPECT_EQ(steptest::DocumentVersion(mDb, id), "6.0") << id;
  }
  long status = 0;
  steptest::GetDocument(mDb, "com.3davavi:converterscripts", &status);
  EXPECT_EQ(status, 404); // a missing versioned document is skipped
  EXPECT_EQ(ts("part:kept"), "absent");
  EXPECT_EQ(ts("part:null"), "0");
  EXPECT_EQ(ts("link:negative"), "0");

  kv::migration::VersionDescriptor current;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_StaticProject, mParts.context(), current));
  EXPECT_EQ(steptest::VersionText(current, "KV_PROJECT_DB"), "6.0");
}

TEST_F(ProjectMigration, GenerationDatabaseIsPatchedOnlyAtFour) {
  AddProject();
  // The generation database has the same name as the project's CouchDB database, which is how the
  // step gets from the one project name to both.
  const std::string pg = steptest::FreshPgDb(mDb);
  steptest::RunFixture("generation_2_2.sql", pg);
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_GenerationProject, mParts.context()));
  EXPECT_EQ(steptest::Sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\"", pg),
            "5.0");
  EXPECT_EQ(steptest::Sql("SELECT extversion FROM pg_extension WHERE extname='lumerispgrangeoperators'",
                          pg),
            "2.0");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM information_schema.columns WHERE table_name = "
                          "'SourceModelsVersions' AND column_name LIKE 'lowdef%'",
                          pg),
            "0");

  // At 5.0 the script does not run again, and the project still succeeds.
  steptest::Sql("DROP FUNCTION \"MetadataGeneration\".generateStatistics()", pg);
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_GenerationProject, mParts.context()));
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_proc WHERE proname='generatestatistics'", pg), "0");
  // This fixture has no tear-down, so the test drops the one PostgreSQL database it made.
  steptest::Sql("DROP DATABASE \"" + pg + "\" WITH (FORCE)", "postgres");
}

TEST_F(ProjectMigration, FailuresLeaveTheMaintenanceMark) {
  struct Case {
    const char* name;
    const char* scriptsVersion;
    bool reachableSearch;
    const char* line;
    const char* scripts;      // the version com.3davavi:scripts keeps
    // In the first case "indexmapping" is already at 6.0 when "scripts" is refused at 3.0. In the
    // second the search index fails before any document is stamped, so both stay at 5.0.
    const char* indexmapping; // stamped before the document that failed, or not yet
  } const cases[] = {
      {"unexpected document version", "3.0", true,
       "MigrationStep_2_2_to_3_0::setProjectDocumentVersionVersion Could not update document "
       "com.3davavi:scripts unexpected version",
       "3.0", "6.0"},
      {"search server not answering", "5.0", false, "Fail to remove index project_2230", "5.0",
       "5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The project is built anew for each case, because the case before leaves its status at "-5.0"
    // and some documents at 6.0.
    mDb = mParts.mParameters.mProjectDbName = steptest::FreshCouchDb(kProject);
    steptest::PutProjectDesign(mDb);
    AddProject(c.scriptsVersion);
    if (!c.reachableSearch) {
      // The host stays the same and only the port changes, to one where the search server does not
      // listen, so the removal of the index fails.
      mParts.mParameters.mElasticParameters.setPort(1);
    }
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    // The status document carries the mark from the start of a run and is stamped last, so a
    // failure at any point in between leaves "-5.0" and not a version that looks finished.
    EXPECT_EQ(steptest::DocumentVersion(mDb, "com.3davavi:projectstatus"), "-5.0");
    EXPECT_EQ(steptest::DocumentVersion(mDb, "com.3davavi:scripts"), c.scripts);
    EXPECT_EQ(steptest::DocumentVersion(mDb, "com.3davavi:indexmapping"), c.indexmapping);
    // The parameters outlive the loop's turn, so the working address is put back. A case added
    // after an unreachable one would otherwise fail for the wrong reason.
    mParts.mParameters.mElasticParameters = steptest::EsServer();
  }
}

TEST_F(ProjectMigration, ARunStoppedAfterTheMarkIsCompletedByTheNextRun) {
  AddProject();
  // The context gets the address of this flag, which is already set when the run starts. The run
  // still gets as far as marking the status and stops before it touches the timestamped documents.
  bool cancel = true;
  kv::migration::MigrationContext cancelled(mParts.mPgPool, mParts.mHttpPool, mParts.mParameters,
                                            mParts.mCurrent, &cancel);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, cancelled));
  EXPECT_EQ(steptest::DocumentVersion(mDb, "com.3davavi:projectstatus"), "-5.0");
  EXPECT_EQ(ts("part:null"), "absent");

  // The second run uses a context without the flag and starts from a status of "-5.0". It must
  // treat that as 5.0 and do the whole migration, timestamps included.
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_StaticProject, mParts.context()));
  EXPECT_EQ(steptest::DocumentVersion(mDb, "com.3davavi:projectstatus"), "6.0");
  EXPECT_EQ(ts("part:null"), "0");
}

} // namespace
