// Builds and unpacked packages migrated from 2.1 to 2.2: build databases on
// the cluster that offers the extension stand-ins, project documents on the
// CouchDB stand-in, build folders and packs on disk.

#include "MigrationStep_2_1_to_2_2.h"
#include "MigrationTestSupport.h"
#include "QzLogCapture.h"
#include "StepHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;

constexpr const char* kBuild = "qzbuild_2122";

std::string Sql(const std::string& sql, const std::string& db) { return qzpgtest::RawQuery(sql, db); }

// A 2.1 build database at `version` with its comment generated.
void MakeBuildDb(const std::string& name, const char* version) {
  steptest::FreshPgDb(name);
  steptest::RunFixture("build_database.sql", name);
  steptest::RunFixture("build_2_1.sql", name);
  Sql(std::string("INSERT INTO \"ZeRirAro\".\"BuildProperties\" VALUES ('buildversion', '") +
          version + "'), ('name', 'wing')",
      name);
  Sql("SELECT \"Metadata\".generateDbComment()", name);
}

std::string BuildVersion(const std::string& db) {
  return Sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
             "property_name='buildversion'",
             db);
}

class BuildMigration : public ::testing::Test {
protected:
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = kBuild;
    mParts.mParameters.mProjectDbName = steptest::FreshCouchDb("build_project_2122");
    mFolder = mScratch.file(std::string("builds/") + kBuild);
    std::filesystem::create_directories(mFolder);
    steptest::WriteFile(mFolder + "/dump.pg", "old dump");
    MakeBuildDb(kBuild, "4.0");
  }
  void TearDown() override { Sql(std::string("DROP DATABASE \"") + kBuild + "\" WITH (FORCE)", "postgres"); }
  void putProjectDocuments() {
    const std::string& db = mParts.mParameters.mProjectDbName;
    steptest::PutDocument(db, "com.3davavi:scripts", R"({"version":"5.0","ts":30})");
    steptest::PutDocument(db, "com.3davavi:effectivities", R"({"version":"5.0","ts":20})");
    steptest::PutDocument(db, "com.3davavi:projectstatus", R"({"version":"5.0","ts":50})");
    steptest::PutDocument(db, "com.3davavi:defaultsettings", R"({"version":"5.0"})");
    // Not one of the build's project documents.
    steptest::PutDocument(db, "com.3davavi:converterscripts", R"({"version":"5.0","ts":9})");
  }

  steptest::ModuleScripts mScripts;
  MigrationStep_2_1_to_2_2 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mFolder;
};

TEST_F(BuildMigration, BuildReachesFiveWithProjectTimestampsAndANewDump) {
  putProjectDocuments();
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(BuildVersion(kBuild), "5.0");
  EXPECT_EQ(Sql("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE datname=current_database()", kBuild),
            R"({"buildversion" : "5.0"})");
  EXPECT_EQ(Sql("SELECT string_agg(docid || '=' || ts, ',') FROM \"Metadata\".\"ProjectDocuments\"", kBuild),
            "com.3davavi:effectivities=20,com.3davavi:projectstatus=50,com.3davavi:scripts=30");
  EXPECT_EQ(Sql("SELECT string_agg(docid || '=' || coalesce(ts::text, 'null'), ',' ORDER BY partid) "
                "FROM \"Metadata\".\"Parts\"",
                kBuild),
            "p1=0,p2=null,p3=0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_foreign_table", kBuild), "4");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname IN ('searchinmetadata', "
                "'confs_createorupdate', 'filters_getfiltercontent')",
                kBuild),
            "3");
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/dump.pg"));
  const std::string dump = steptest::ReadFile(mFolder + "/data.pg");
  EXPECT_EQ(dump.substr(0, 12), std::string("\x08\x00\x00\x00QzPgDump", 12));

  // At 5.0: the version and the dump are written again, nothing else runs.
  Sql("TRUNCATE \"Metadata\".\"ProjectDocuments\"", kBuild);
  std::filesystem::remove(mFolder + "/data.pg");
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(BuildVersion(kBuild), "5.0");
  EXPECT_EQ(Sql("SELECT count(*) FROM \"Metadata\".\"ProjectDocuments\"", kBuild), "0");
  EXPECT_TRUE(std::filesystem::exists(mFolder + "/data.pg"));

  // A dump that cannot be written fails the run.
  std::filesystem::remove(mFolder + "/data.pg");
  std::filesystem::create_directories(mFolder + "/data.pg/inside");
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "dump of pg schema failed"));
}

TEST_F(BuildMigration, FailuresLeaveTheBuildInMaintenance) {
  {
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Could not retrieve ts of project documents !"));
    EXPECT_EQ(BuildVersion(kBuild), "-4.0");
  }
  {
    std::filesystem::remove_all(mFolder);
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Invalid build folder " + mFolder));
    EXPECT_EQ(BuildVersion(kBuild), "-4.0");
  }
  // A version neither accepted nor produced: nothing, silently.
  Sql("UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value='3.0' WHERE "
      "property_name='buildversion'; SELECT \"Metadata\".generateDbComment()",
      kBuild);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  EXPECT_EQ(BuildVersion(kBuild), "3.0");
}

TEST_F(BuildMigration, ConfigurationsAreReplacedOnlyWhenChangedAndSessionNamesAreChecked) {
  putProjectDocuments();
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Build, mParts.context()));
  Sql("CREATE TABLE \"Metadata\".\"Confs\"(confid text, json text, query text, "
      "partinstancesleavesrangecache int4range[], cachetimestamp timestamptz, seq serial)",
      kBuild);
  const auto upsert = [](const char* schema, const char* json, const char* query) {
    return std::string("SELECT \"Metadata\".confs_createOrUpdate('") + schema + "', 'c1', '" +
           query + "', '" + json + "', true, false)";
  };
  // The cache update is not here: its failure is ignored.
  EXPECT_EQ(Sql(upsert("Metadata", "{}", "q"), kBuild), "t");
  EXPECT_EQ(Sql(upsert("Metadata", "{}", "q"), kBuild), "t");
  const std::string rows = "SELECT string_agg(confid || ':' || query || ':' || seq, ',') FROM \"Metadata\".\"Confs\"";
  EXPECT_EQ(Sql(rows, kBuild), "c1:q:1");
  EXPECT_EQ(Sql(upsert("Metadata", "{}", "q2"), kBuild), "t");
  EXPECT_EQ(Sql(rows, kBuild), "c1:q2:2");

  for (const char* session : {"Metadata\"; DROP TABLE x; --", "{0123}", "public"}) {
    SCOPED_TRACE(session);
    const std::string quoted = qzpgtest::RawQuery(
        std::string("SELECT quote_literal($$") + session + "$$)", kBuild);
    EXPECT_NE(steptest::QueryError("SELECT \"Metadata\".confs_createOrUpdate(" + quoted +
                                       ", 'c', 'q', '{}', false, false)",
                                   kBuild)
                  .find("Sql injection detected"),
              std::string::npos);
    EXPECT_NE(steptest::QueryError("SELECT * FROM \"Metadata\".filters_getfiltercontent(" + quoted +
                                       ", 0, 0, 'f', '{}')",
                                   kBuild)
                  .find("Sql injection detected"),
              std::string::npos);
  }
}

TEST_F(BuildMigration, DataScriptRunTwiceChangesNothing) {
  std::string script;
  ASSERT_TRUE(qz::rc::GetResource("#/migration_2.1_2.2/postgres/pg_build_db_data.sql", script));
  const std::string columns =
      "SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, column_name) "
      "FROM information_schema.columns WHERE table_schema='Metadata'";
  EXPECT_EQ(Sql(script, kBuild), "");
  const std::string once = Sql(columns, kBuild);
  EXPECT_EQ(once, "AttachedDocuments.attacheddocid,AttachedDocuments.attacheddocname,"
                  "AttachedDocuments.ts,Links.linkid,Links.linkname,Links.ts,Parts.docid,"
                  "Parts.partid,Parts.ts,ProjectDocuments.docid,ProjectDocuments.ts,"
                  "elasticsearch.doccontent,elasticsearch.docid,elasticsearch.doctype,"
                  "elasticsearch.query,elasticsearch.score,elasticsearch.sourcefilter,"
                  "elasticsearchscroll.doccontent,elasticsearchscroll.docid,"
                  "elasticsearchscroll.doctype,elasticsearchscroll.query,"
                  "elasticsearchscroll.score,elasticsearchscroll.sourcefilter,"
                  "elasticsearchsettings.result");
  EXPECT_EQ(Sql(script, kBuild), "");
  EXPECT_EQ(Sql(columns, kBuild), once);
}

// An unpacked package: its pack and its restored database.
TEST_F(BuildMigration, PackageIsRewrittenAndPartsWithoutDocumentsLoseTheirTimestamp) {
  const std::string pack = mScratch.file("data.cdb");
  steptest::WritePack(pack, 2, 258,
                      steptest::Records({R"({"_id":"p3","type":"partmetadata"})",
                                         R"({"_id":"l1","type":"linkmetadata"})",
                                         R"({"_id":"com.3davavi:projectstatus","version":"4.0"})"}));
  Sql("UPDATE \"Metadata\".\"Parts\" SET docrev=1 WHERE docid='p2'; INSERT INTO "
      "\"Metadata\".\"Parts\" VALUES (4, 'p4', 0)",
      kBuild);
  mParts.mParameters.mPgParameters.mDbName = kBuild;
  qz::qzVariant::qzVariantMapImpl properties;
  properties["stale"] = qz::qzVariant("x");
  mParts.mParameters.mBuildProperties = &properties;

  qztest::LogCapture capture;
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_TRUE(capture.has(qz::WARNING, "",
                          "Following part documents were missing in the metadata dump [p1, p2]"));
  EXPECT_FALSE(capture.has(qz::WARNING, "", "Following link documents"));
  EXPECT_EQ(Sql("SELECT string_agg(docid || '=' || coalesce(ts::text, 'null'), ',' ORDER BY partid) "
                "FROM \"Metadata\".\"Parts\"",
                kBuild),
            "p1=null,p2=null,p3=0,p4=null");
  EXPECT_EQ(BuildVersion(kBuild), "5.0");
  EXPECT_EQ(properties.size(), 2u);
  EXPECT_EQ(steptest::Member(properties, "buildversion"), "5.0");
  EXPECT_EQ(steptest::Member(properties, "name"), "wing");
  EXPECT_FALSE(std::filesystem::exists(pack + ".bak"));
  const auto documents = steptest::ReadPackDocuments(pack);
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_NE(documents[2].find(R"("version":"5.0")"), std::string::npos);

  // Again, with the database at 5.0: the pack is rewritten, the database kept.
  capture.clear();
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ParcelaDirectory, mParts.context()));
  EXPECT_FALSE(capture.has(qz::WARNING, "", "Following part documents"));
  EXPECT_EQ(steptest::ReadPackDocuments(pack).size(), 3u);
}

TEST_F(BuildMigration, AFailedPackSwapKeepsBothFiles) {
  const std::string pack = mScratch.file("data.cdb");
  const std::string rewritten = mScratch.file("data.cdb.bak");
  // A folder in the pack's place cannot be replaced by a file.
  std::filesystem::create_directories(pack + "/inside");
  steptest::WriteFile(rewritten, "new pack");
  qztest::LogCapture capture;
  EXPECT_FALSE(kv::migration::steps::replacePack(rewritten, pack));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Could not put " + rewritten + " in place of " + pack));
  EXPECT_TRUE(std::filesystem::is_directory(pack + "/inside"));
  EXPECT_EQ(steptest::ReadFile(rewritten), "new pack");

  std::filesystem::remove_all(pack);
  steptest::WriteFile(pack, "old pack");
  EXPECT_TRUE(kv::migration::steps::replacePack(rewritten, pack));
  EXPECT_EQ(steptest::ReadFile(pack), "new pack");
  EXPECT_FALSE(std::filesystem::exists(rewritten));
}

} // namespace
