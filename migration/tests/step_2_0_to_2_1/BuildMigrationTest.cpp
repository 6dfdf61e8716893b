// Builds migrated from 2.0 to 2.1: build databases on the cluster that
// offers the extension stand-ins, build folders with their dumps and packs
// written by the system's own writers, the project's source-model pool; and
// the identity card and search functions the build patch brings.

#include "MigrationStep_2_0_to_2_1.h"
#include "QzLogCapture.h"
#include "Step20Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;
using kv::migration::VersionDescriptor;
using steptest::Sql;

class BuildMigration20 : public ::testing::Test {
protected:
  void SetUp() override {
    mBuild = qzpgtest::Unique("build_2021");
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mBuildId = mBuild;
    mFolder = mScratch.file("builds/" + mBuild);
    steptest::MakeBuildDb(mBuild, "3.0");
  }
  void TearDown() override { Sql("DROP DATABASE IF EXISTS \"" + mBuild + "\" WITH (FORCE)", "postgres"); }
  bool migrate() { return mStep.migrate(MigrationManager::DG_Build, mParts.context()); }
  std::string comment() {
    return Sql("SELECT shobj_description(oid, 'pg_database') FROM pg_database WHERE "
               "datname=current_database()",
               mBuild);
  }
  std::string docrevColumns() {
    return Sql("SELECT string_agg(table_name::text, ',' ORDER BY table_name) FROM "
               "information_schema.columns WHERE table_schema='Metadata' AND column_name='docrev'",
               mBuild);
  }

  steptest::LoadedModules mModules{"Step_2_0_to_2_1.mmp"};
  MigrationStep_2_0_to_2_1 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
  std::string mBuild;
  std::string mFolder;
};

TEST_F(BuildMigration20, BuildReachesFourWithItsSourceModelsPooledAndANewDump) {
  steptest::MakeBuildFolder(mFolder, mBuild);
  const std::string oldDump = steptest::ReadFile(mFolder + "/data.pg");
  ASSERT_TRUE(migrate());
  EXPECT_EQ(steptest::BuildVersion(mBuild), "4.0");
  EXPECT_EQ(comment(), R"({"buildversion" : "4.0"})");
  EXPECT_EQ(docrevColumns(), "Links,Parts");
  EXPECT_EQ(Sql("SELECT string_agg(partid || ':' || docrev, ',' ORDER BY partid) FROM \"Metadata\".\"Parts\"", mBuild),
            "1:0,2:0,3:0");
  EXPECT_EQ(Sql("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                "property_name='sourcemodelmirrorversion'",
                mBuild),
            "0~00000000000000000000000000000000");
  // Source model 5001 at version 2 has build id 1, 5002 at version 1 build id 2.
  EXPECT_EQ(steptest::ReadFile(steptest::PoolFile(mScratch.path(), 5001, 2)), steptest::PackedGeometry(1));
  EXPECT_EQ(steptest::ReadFile(steptest::PoolFile(mScratch.path(), 5002, 1)), steptest::PackedGeometry(2));
  EXPECT_FALSE(std::filesystem::exists(mFolder + "/dump.pg"));
  const std::string dump = steptest::ReadFile(mFolder + "/data.pg");
  EXPECT_EQ(dump.substr(0, 16), std::string("\x08\x00\x00\x00QzPgDump\x02\x00\x00\x00", 16));
  EXPECT_NE(dump, oldDump);
  VersionDescriptor versions;
  ASSERT_TRUE(mStep.getCurrentVersion(MigrationManager::DG_Build, mParts.context(), versions));
  EXPECT_EQ(steptest::VersionText(versions, "KV_PROJECT_DB"), "4.0");
  EXPECT_EQ(steptest::VersionText(versions, "QZ_PG_DUMP_VERSION"), "2.0");
  EXPECT_EQ(steptest::VersionText(versions, "OF_FILE_PACK_VERSION"), "3.0");
  EXPECT_EQ(steptest::VersionText(versions, "OF_VISIBLERS_FILE_VERSION"), "absent");

  // At 4.0 the patch does not run again; the version and the dump are
  // written again.
  Sql("DROP FUNCTION \"Metadata\".searchInMetadata(text, text, integer, int8, int8, boolean)", mBuild);
  std::filesystem::remove(mFolder + "/data.pg");
  ASSERT_TRUE(migrate());
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname='searchinmetadata'", mBuild), "0");
  EXPECT_TRUE(std::filesystem::exists(mFolder + "/data.pg"));
  EXPECT_EQ(steptest::BuildVersion(mBuild), "4.0");
}

TEST_F(BuildMigration20, ARunStoppedAfterThePatchIsCompletedByTheNext) {
  // Without its high pack the source models cannot be pooled: the run stops
  // after the patch, the build in maintenance with its new columns.
  steptest::MakeBuildFolder(mFolder, mBuild, false);
  {
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                            "Fail to unpack build source models Fail to open build pack " + mFolder));
  }
  EXPECT_EQ(steptest::BuildVersion(mBuild), "-3.0");
  EXPECT_EQ(docrevColumns(), "Links,Parts");
  EXPECT_TRUE(std::filesystem::exists(mFolder + "/dump.pg"));

  steptest::WriteGeometryPack(mFolder, "high");
  ASSERT_TRUE(migrate());
  EXPECT_EQ(steptest::BuildVersion(mBuild), "4.0");
  EXPECT_EQ(comment(), R"({"buildversion" : "4.0"})");
  EXPECT_TRUE(std::filesystem::exists(steptest::PoolFile(mScratch.path(), 5001, 2)));
}

TEST_F(BuildMigration20, FailuresNameWhatFailed) {
  const struct {
    const char* name;
    const char* change; // SQL run on the build database first
    bool folder;
    const char* line;
    const char* version; // the build version after the run
  } cases[] = {
      {"no build folder", "", false, "Invalid build folder ", "-3.0"},
      {"no project id", "DELETE FROM \"ZeRirAro\".\"BuildProperties\" WHERE property_name='projectid'",
       true, "Fail to build source model pool path", "-3.0"},
      {"a project id that is a path",
       "UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value='../../outside' WHERE "
       "property_name='projectid'",
       true, "Fail to build source model pool path", "-3.0"},
      {"a version the step does not know",
       "UPDATE \"ZeRirAro\".\"BuildProperties\" SET property_value='5.0' WHERE "
       "property_name='buildversion'; SELECT \"Metadata\".generateDbComment()",
       true, "Could not retrieve current version", "5.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::MakeBuildDb(mBuild, "3.0");
    std::filesystem::remove_all(mScratch.file("builds"));
    if (c.folder) steptest::MakeBuildFolder(mFolder, mBuild);
    if (*c.change) Sql(c.change, mBuild);
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate());
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", std::string(c.line) + (c.folder ? "" : mFolder)));
    EXPECT_EQ(steptest::BuildVersion(mBuild), c.version);
  }
  // The refused name led nowhere outside the data folder.
  EXPECT_FALSE(std::filesystem::exists(mScratch.path() + "/../outside-0~00000000000000000000000000000000"));

  // A null version is never written.
  EXPECT_FALSE(mStep.setBuildVersion(mParts.context(), kv::migration::Version("KV_PROJECT_DB", 0, 0)));
  EXPECT_EQ(steptest::BuildVersion(mBuild), "5.0");
}

// The functions of the patched build, with the search results canned in
// plain tables in place of the search server's foreign tables.
class PatchedBuild20 : public BuildMigration20 {
protected:
  static constexpr const char* kSession = "{01234567-89ab-cdef-0123-456789abcdef}";

  void SetUp() override {
    BuildMigration20::SetUp();
    std::string script;
    ASSERT_TRUE(qz::rc::GetResource("#/migration_2.0_2.1/postgres/pg_build_db.sql", script));
    ASSERT_EQ(steptest::QueryError(script, mBuild), "");
    const std::string schema = std::string("\"UserData_") + kSession + "\"";
    ASSERT_NE(Sql(std::string(
                      "DROP FOREIGN TABLE \"Metadata\".elasticsearch, \"Metadata\".elasticsearchscroll;"
                      "CREATE TABLE \"Metadata\".elasticsearch(docid text, doccontent bytea, score "
                      "real, query text, doctype text);"
                      "INSERT INTO \"Metadata\".elasticsearch VALUES "
                      "('p1', '\\x01', 0, '', 'partmetadata'), ('p2', '\\x02', 0, '', 'partmetadata'),"
                      "('l2', '\\x12', 0, '', 'linkmetadata'), ('d1', '\\xd1', 0, '', 'attacheddocument'),"
                      "('d2', '\\xd2', 0, '', 'attacheddocument'), ('p2', '\\xff', 0, '', 'linkmetadata');"
                      "CREATE TABLE \"Metadata\".elasticsearchscroll(docid text, doccontent bytea, "
                      "score real, query text, doctype text);"
                      "INSERT INTO \"Metadata\".elasticsearchscroll VALUES "
                      "('p3', '\\x03', 3, 'q', 'partmetadata'), ('p2', '\\x02', 2, 'q', 'partmetadata'),"
                      "('p1', '\\x01', 1, 'q', 'partmetadata'), ('unknown', '\\x00', 1, 'q', 'partmetadata'),"
                      "('p2', '\\x02', 1, 'other', 'partmetadata');"
                      "CREATE SCHEMA ") +
                      schema + ";CREATE TABLE " + schema +
                      ".\"VisibilityCtx\"(ctxid int8, partrangecache int4[], "
                      "partinstancesleavesrangecache int4[]);"
                      "CREATE TABLE " +
                      schema +
                      ".\"ConfCtx\"(ctxid int8, partrangecache int4[], partinstancesleavesrangecache "
                      "int4[]);"
                      "INSERT INTO " +
                      schema +
                      ".\"VisibilityCtx\" VALUES (1, '{2,3}', '{3,3}'), (2, '{}', '{}');"
                      "INSERT INTO " +
                      schema + ".\"ConfCtx\" VALUES (1, '{1,3}', '{2,3}')",
                  mBuild),
              "ERROR");
  }
  std::string rows(const std::string& query) {
    return Sql("SELECT string_agg(r::text, ';') FROM (" + query + ") AS r", mBuild);
  }
  std::string search(const std::string& arguments) {
    return rows(std::string("SELECT * FROM \"Metadata\".searchInMetadata('") + kSession + "', " +
                arguments + ")");
  }
};

TEST_F(PatchedBuild20, IdentityCardGoesFromTheRootToTheInstance) {
  EXPECT_EQ(rows("SELECT * FROM \"Metadata\".getCompleteIdCardFromPartInstanceId(2, true)"),
            R"((1,0,"\\x01",,p1,"",1,,,,,,t,{});)"
            R"((2,1,"\\x02","\\x12",p2,l2,257,"{5,6}","{front,side}","{3,1}","{1,NULL}",)"
            R"("{""{7,8}"",""{}""}",t,"{""\\\\xd1"",""\\\\xd2""}"))");
  // Without the views asked, and from an instance that is no leaf.
  EXPECT_EQ(rows("SELECT rinstanceid, rannotviewids, risinstanceleaf FROM "
                 "\"Metadata\".getCompleteIdCardFromPartInstanceId(2, false)"),
            "(1,,t);(2,,t)");
  EXPECT_EQ(rows("SELECT rinstanceid, risinstanceleaf FROM "
                 "\"Metadata\".getCompleteIdCardFromPartInstanceId(1, true)"),
            "(1,f)");
}

TEST_F(PatchedBuild20, SearchKeepsTheEnginesOrderWithinTheRangesAndEndsWithTheGeometries) {
  const struct {
    const char* name;
    const char* arguments; // query, limit, visibility context, configuration context, limited
    const char* rows;
  } cases[] = {
      {"within the configuration", "'q', 0, 1, 1, false",
       R"((3,p3,3,"\\x03",t,);(2,p2,2,"\\x02",t,);(1,p1,1,"\\x01",f,);(,,,,,"{2,4,6}"))"},
      {"the limit does not narrow the geometries", "'q', 1, 1, 1, false",
       R"((3,p3,3,"\\x03",t,);(,,,,,"{2,4,6}"))"},
      {"within the visibility", "'q', 0, 1, 1, true",
       R"((3,p3,3,"\\x03",t,);(2,p2,2,"\\x02",t,);(,,,,,"{1,6}"))"},
      {"an empty visibility", "'q', 0, 2, 1, true", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(search(c.arguments), c.rows) << c.name;
  EXPECT_NE(steptest::QueryError(std::string("SELECT * FROM \"Metadata\".searchInMetadata('") +
                                     kSession + "', 'q', 0, 9, 1, false)",
                                 mBuild)
                .find("Need a valid filter context"),
            std::string::npos);
  EXPECT_NE(steptest::QueryError(std::string("SELECT * FROM \"Metadata\".searchInMetadata('") +
                                     kSession + "', 'q', 0, 1, 9, false)",
                                 mBuild)
                .find("Need a valid conf context"),
            std::string::npos);
}

TEST_F(PatchedBuild20, SearchRefusesASessionThatIsNoBracedLowerCaseGuid) {
  for (const char* session :
       {"{X}", "{01234567-89AB-CDEF-0123-456789ABCDEF}", "01234567-89ab-cdef-0123-456789abcdef",
        "{01234567-89ab-cdef-0123-456789abcdef}\"; DROP TABLE \"Metadata\".\"Parts\"; --",
        "{01234567-89ab-cdef-0123-456789abcdef}\n", "public"}) {
    SCOPED_TRACE(session);
    const std::string quoted = Sql(std::string("SELECT quote_literal($$") + session + "$$)", mBuild);
    EXPECT_NE(steptest::QueryError("SELECT * FROM \"Metadata\".searchInMetadata(" + quoted +
                                       ", 'q', 0, 1, 1, false)",
                                   mBuild)
                  .find("Sql injection detected"),
              std::string::npos);
  }
  EXPECT_NE(steptest::QueryError("SELECT * FROM \"Metadata\".searchInMetadata(NULL, 'q', 0, 1, 1, false)",
                                 mBuild)
                .find("Sql injection detected"),
            std::string::npos);
  EXPECT_EQ(Sql("SELECT count(*) FROM \"Metadata\".\"Parts\"", mBuild), "3");
}

} // namespace
