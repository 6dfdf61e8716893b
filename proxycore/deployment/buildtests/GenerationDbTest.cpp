// A generation database made on the cluster with the extension stand-ins,
// filled as a generation service would, and the builds made from it.

#include <DaemonRelayCore/ServersSwissKnife.h>

#include "PgTestSupport.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kv::deployment::ServersSwissKnife;

constexpr const char* kBuildId = "{0123abcd-4567-89ef-0123-456789abcdef}";

// Source models 101 and 103 are converted, 102 is empty after its mirror's
// cleanup, 104 was never converted and 105 is no longer needed. Geometric
// instances 10 and 13 place 101, 12 places 103, 11 and 15 the models a
// build leaves out, 14 the model no longer needed. Materials 1 and 2 serve
// 101 (in index order 1, 2) and 103 (2); material 3 only 105.
constexpr const char* kGeneration = R"SQL(
INSERT INTO "ZeRirAroGeneration"."GenerationProperties" VALUES ('projectid', 'p''7'), ('buildid', 'stale');
INSERT INTO "ZeRirAroGeneration"."SourceModelsNeeded" VALUES (101), (102), (103), (104);
INSERT INTO "ZeRirAroGeneration"."SourceModels" (source_model_id, icount, vcount, obb, highdef_version, disk_space)
  SELECT id, icount, vcount, CASE WHEN id = 104 THEN NULL ELSE decode(repeat('00', 60), 'hex') END, version, 1000
    FROM (VALUES (101, 30, 12, 2), (102, 0, 0, 1), (103, 60, 30, 1), (104, 0, 0, 0), (105, 9, 3, 1))
      AS m(id, icount, vcount, version);
INSERT INTO "ZeRirAroGeneration"."Materials" (material_data) VALUES ('\x01'), ('\x02'), ('\x03');
INSERT INTO "ZeRirAroGeneration"."SourceModelsMaterials" VALUES (101, 1, 2), (101, 0, 1), (103, 0, 2), (105, 0, 3);
INSERT INTO "ZeRirAroGeneration"."Geometries" (geom_id, source_model_id, xform, aabb, obb)
  SELECT id, model, decode(repeat('00', 48), 'hex'), decode(repeat(lpad(to_hex(id), 2, '0'), 24), 'hex'),
         decode(repeat('00', 12) || repeat('0000803f', 12), 'hex')
    FROM (VALUES (10, 101), (11, 104), (12, 103), (13, 101), (14, 105), (15, 102)) AS g(id, model);
)SQL";

// Instance 1 is the root; 2 hangs below it; leaf 3 (below 2) misses its
// geometry, leaf 4 (below 1) its part, leaf 5 (below 2) is fine.
constexpr const char* kInstances = R"SQL(
SELECT "MetadataGeneration".generation_cleantables();
INSERT INTO "Metadata"."PartInstances" (instanceid, parentid, partid, subleafmin, subleafmax, depth,
                                         statusbitfield, linkid, geometryinstanceid)
  VALUES (1, 0, 1, 3, 5, 0, 1, 0, 0), (2, 1, 2, 3, 5, 1, 1, 1, 0), (3, 2, 3, 3, 3, 2, 2, 2, 1),
         (4, 1, 4, 4, 4, 1, 8, 3, 0), (5, 2, 5, 5, 5, 2, 1, 4, 2);
)SQL";

class GenerationDbTest : public ::testing::Test {
protected:
  void SetUp() override {
    mDb = qzpgtest::Unique("gen");
    mBuild = qzpgtest::Unique("genbld");
  }
  void TearDown() override {
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mDb));
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mBuild));
    std::error_code ignored;
    fs::remove_all(mFolder, ignored);
  }
  std::string sql(const std::string& text) { return qzpgtest::RawQuery(text, mDb); }
  /// Runs `text` on the generation database: empty on success, else the
  /// server's message.
  std::string error(const std::string& text) {
    qz::pg::qzPostgreConnection connection(qzpgtest::Params(mDb));
    if (!connection.open()) return "no connection: " + connection.getLastError();
    qz::pg::qzPostgreSynchronousGenericQuery query(connection);
    return query.execSynchronous(text) ? std::string() : query.getLastErrorMsg();
  }
  static std::string createBuild(const std::string& buildId, const std::string& custom = "null") {
    return "SELECT \"ZeRirAroGeneration\".createBuild('" + buildId + "', '" + custom + "')";
  }
  void makeGeneration() {
    ASSERT_TRUE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
    ASSERT_EQ(error(kGeneration), "");
    EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".commit_mirror()"), "3");
    EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".end_mirror()"), "t");
    EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".rebuildGeometriesTable()"), "3");
  }

  std::string mDb;
  std::string mBuild;
  fs::path mFolder;
  ServersSwissKnife mKnife{nullptr};
};

TEST_F(GenerationDbTest, ANewDatabaseHasItsVersionSchemasAndExtensions) {
  ASSERT_TRUE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
  EXPECT_EQ(sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\""), "7.0");
  EXPECT_EQ(
      sql("SELECT string_agg(nspname, ',' ORDER BY nspname) FROM pg_namespace WHERE nspname IN "
          "('Metadata', 'MetadataGeneration', 'ZeRirAro', 'ZeRirAroGeneration')"),
      "Metadata,MetadataGeneration,ZeRirAro,ZeRirAroGeneration");
  EXPECT_EQ(
      sql("SELECT string_agg(extname || '=' || extversion, ',' ORDER BY extname) FROM pg_extension "
          "WHERE extname LIKE 'lumeris%'"),
      "lumerispg3doperators=3.0,lumerispgrangeoperators=3.0");
  // The generation's empty metadata tables are there from the start, each
  // document table for its type alone.
  EXPECT_EQ(sql("SELECT count(*) FROM \"Metadata\".\"PartInstances\""), "0");
  EXPECT_EQ(sql("INSERT INTO \"Metadata\".\"JsonConfDocuments\" VALUES (1, 'c', 0, 5)"), "");
  EXPECT_EQ(sql("INSERT INTO \"Metadata\".\"JsonConfDocuments\" VALUES (2, 'p', 0, 1)"), "ERROR");
  EXPECT_EQ(
      sql("INSERT INTO \"Metadata\".\"JsonUnknownMetadataDocuments\" VALUES (1, 'l', NULL, 4)"),
      "");
  EXPECT_EQ(
      sql("INSERT INTO \"Metadata\".\"JsonExistingMetadataDocuments\" VALUES (1, 'l', NULL, 4)"),
      "ERROR");
  EXPECT_EQ(sql("SELECT string_agg(docname || doctypeid, ',' ORDER BY docname) FROM "
                "\"Metadata\".\"JsonDocuments\""),
            "c5,l4");
  // Statistics before any build: no properties, nothing needed.
  EXPECT_EQ(sql("SELECT (s->'properties')::text || '|' || (s->'geometry'->'Source "
                "models'->'needed')::text "
                "FROM (SELECT \"MetadataGeneration\".generateStatistics()::json AS s) a"),
            "null|{\"count\" : 0, \"percent\" : \"0.0%\"}");
  // The version table keeps one row.
  EXPECT_EQ(
      sql("INSERT INTO \"MetadataGeneration\".\"Version\" (rowid, major, minor) VALUES (2, 7, 0)"),
      "ERROR");
}

TEST_F(GenerationDbTest, ASecondCreationFailsAndLeavesTheDatabase) {
  ASSERT_TRUE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
  ASSERT_EQ(sql("INSERT INTO \"ZeRirAroGeneration\".\"SourceModelsNeeded\" VALUES (7)"), "");
  qztest::LogCapture log;
  EXPECT_FALSE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "createGenerationDb : failed to create the db " + mDb));
  EXPECT_EQ(sql("SELECT source_model_id FROM \"ZeRirAroGeneration\".\"SourceModelsNeeded\""), "7");
  EXPECT_EQ(sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\""), "7.0");
}

TEST_F(GenerationDbTest, ABuildHoldsTheStreamableModelsTheirMaterialsAndInstances) {
  makeGeneration();
  ASSERT_EQ(
      error(createBuild(kBuildId, R"({"projectcomment": "it''s mine", "buildid": "custom"})")), "");
  EXPECT_EQ(sql("SELECT string_agg(concat_ws(':', source_model_build_id, source_model_id, icount, "
                "vcount, "
                "highdef_version), ',' ORDER BY source_model_build_id) FROM "
                "\"ZeRirAro\".\"SourceModels\""),
            "1:101:30:12:2,2:103:60:30:1");
  EXPECT_EQ(sql("SELECT string_agg(material_build_id || '=' || encode(material_data, 'hex'), ',' "
                "ORDER BY material_build_id) FROM \"ZeRirAro\".\"Materials\""),
            "1=01,2=02");
  EXPECT_EQ(sql("SELECT string_agg(source_model_build_id || '=' || materials::text, ',' "
                "ORDER BY source_model_build_id) FROM \"ZeRirAro\".\"SourceModelsMaterials\""),
            "1={1,2},2={2}");
  EXPECT_EQ(
      sql("SELECT string_agg(geom_id || ':' || source_model_id || ':' || get_byte(aabb, 0), ',' "
          "ORDER BY geom_id) FROM \"ZeRirAro\".\"Geometries\""),
      "1:101:10,2:103:12,3:101:13");
  // The build id and the generation date win over the properties of the
  // generation and the custom ones; a quote is kept as it is.
  EXPECT_EQ(
      sql("SELECT concat_ws('|', jsondata->>'buildid', jsondata->>'projectid', "
          "jsondata->>'projectcomment', "
          "jsondata->>'generationdate' ~ '^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+00:00$') "
          "FROM \"ZeRirAro\".\"BuildProperties\" WHERE id = 1"),
      std::string(kBuildId) + "|p'7|it's mine|t");
  // The generation's figures: 104 was never mirrored, 102 is empty; the
  // models hold 10 and 20 triangles, 2, 1 and 1 instances, 2, 0 and 1
  // materials.
  EXPECT_EQ(
      sql("SELECT concat_ws('|', s->'properties'->>'buildid', m->'needed'->>'count', "
          "m->'not mirrored'->>'percent', m->'empty before cleanup'->>'count', "
          "m->'cleaned'->>'count', m->'available HD'->>'percent', "
          "concat_ws(',', t->'trl/source model (HD)'->>'min', t->'trl/source model (HD)'->>'avg', "
          "t->'trl/source model (HD)'->>'max', t->'trl/source model (HD)'->>'total'), "
          "t->'geom instance/source model'->>'total', t->'material/source model'->>'min') "
          "FROM (SELECT s, s->'geometry'->'Source models' AS m, s->'geometry'->'stats' AS t "
          "FROM (SELECT \"MetadataGeneration\".generateStatistics()::json AS s) a) b"),
      std::string(kBuildId) + "|4|25.0%|1|0|50.0%|10,15.000,20,30|4|0");
  // The model that is no longer needed went with its instance and material.
  EXPECT_EQ(sql("SELECT (SELECT count(*) FROM \"ZeRirAroGeneration\".\"SourceModels\" WHERE "
                "source_model_id = 105) "
                "+ (SELECT count(*) FROM \"ZeRirAroGeneration\".\"Geometries\" WHERE geom_id = 14) "
                "+ (SELECT count(*) FROM \"ZeRirAroGeneration\".\"Materials\" WHERE material_data "
                "= '\\x03')"),
            "0");
}

TEST_F(GenerationDbTest, ARefusedBuildKeepsThePreviousOne) {
  ASSERT_TRUE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
  // Without any geometric instance, even a well-formed id is refused.
  EXPECT_NE(error(createBuild(kBuildId)).find("Geometries table is empty"), std::string::npos);
  ASSERT_EQ(error(kGeneration), "");
  EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".rebuildGeometriesTable()"), "0");
  EXPECT_NE(error(createBuild(kBuildId)).find("Geometries table is empty"), std::string::npos)
      << "nothing is streamable before the mirror is committed";
  EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".commit_mirror()"), "3");
  EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".rebuildGeometriesTable()"), "3");
  ASSERT_EQ(error(createBuild(kBuildId)), "");

  const struct {
    const char* what;
    std::string statement;
    const char* message;
  } refusals[] = {
      {"upper-case id", createBuild("{0123ABCD-4567-89ef-0123-456789abcdef}"), "Invalid build id"},
      {"id without braces", createBuild("0123abcd-4567-89ef-0123-456789abcdef"),
       "Invalid build id"},
      {"id with a tail", createBuild(std::string(kBuildId) + "x"), "Invalid build id"},
      {"properties not an object", createBuild("{0123abcd-4567-89ef-0123-456789abcdee}", "[1]"),
       "Custom properties must be a JSON object"},
      {"id beyond 24 bits",
       "UPDATE \"ZeRirAroGeneration\".\"Geometries\" SET geom_id_renumbered = 16777216 WHERE "
       "geom_id = 13; " +
           createBuild("{0123abcd-4567-89ef-0123-456789abcdee}"),
       "Geometries table contains too many entries more than (2^24-1)"},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    EXPECT_NE(error(refusal.statement).find(refusal.message), std::string::npos);
    EXPECT_EQ(sql("SELECT jsondata->>'buildid' FROM \"ZeRirAro\".\"BuildProperties\""), kBuildId);
    EXPECT_EQ(sql("SELECT count(*) FROM \"ZeRirAro\".\"Geometries\""), "3");
  }
}

// Each call numbers the instances of the models a build can stream at that
// moment: a model that is no longer needed loses its numbers, and the
// instances after it move down.
TEST_F(GenerationDbTest, RenumberingFollowsTheStreamableModels) {
  makeGeneration();
  const std::string numbers =
      "SELECT string_agg(geom_id || '=' || geom_id_renumbered, ',' ORDER BY geom_id) "
      "FROM \"ZeRirAroGeneration\".\"Geometries\"";
  EXPECT_EQ(sql(numbers), "10=1,11=0,12=2,13=3,15=0");
  ASSERT_EQ(
      sql("DELETE FROM \"ZeRirAroGeneration\".\"SourceModelsNeeded\" WHERE source_model_id = 101"),
      "");
  EXPECT_EQ(sql("SELECT \"ZeRirAroGeneration\".rebuildGeometriesTable()"), "1");
  EXPECT_EQ(sql(numbers), "10=0,11=0,12=1,13=0,15=0");
}

TEST_F(GenerationDbTest, InstancesSplitIntoLeavesAndNodesWithTheirAncestorsMarked) {
  ASSERT_TRUE(mKnife.createGenerationDb(qzpgtest::Params(mDb)));
  ASSERT_EQ(error(kInstances), "");
  const std::string layout =
      "SELECT (SELECT string_agg(instanceid || '=' || statusbitfield, ',' ORDER BY instanceid) "
      "FROM \"Metadata\".\"PartInstancesNodes\") || '|' || (SELECT string_agg(instanceid || '=' || "
      "statusbitfield, ',' ORDER BY instanceid) FROM \"Metadata\".\"PartInstancesLeaves\") || '|' "
      "|| "
      "(SELECT count(*) FROM ONLY \"Metadata\".\"PartInstances\")";
  // A second call finds the rows in their tables and changes nothing.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(sql("SELECT \"MetadataGeneration\".generation_uploadinstances()"), "t");
    EXPECT_EQ(sql(layout), "1=37,2=5|3=2,4=8,5=1|0");
  }
}

// What a generation makes, dumped as the build tools dump it, restores as
// a build: indexes, functions and statistics work on its tables.
TEST_F(GenerationDbTest, ADumpedBuildRestoresWithItsIndexesAndStatistics) {
  makeGeneration();
  ASSERT_EQ(error(kInstances), "");
  ASSERT_EQ(sql("SELECT \"MetadataGeneration\".generation_uploadinstances()"), "t");
  // The documents of part 1 and link 3 are held; that of part 2 is only named.
  ASSERT_EQ(error("INSERT INTO \"Metadata\".\"JsonExistingMetadataDocuments\" "
                  "(docid, docname, ts, doctypeid) VALUES (1, 'part1', 7, 3), (3, 'link3', 7, 4); "
                  "INSERT INTO \"Metadata\".\"JsonUnknownMetadataDocuments\" "
                  "(docid, docname, doctypeid) VALUES (2, 'part2', 3)"),
            "");
  ASSERT_EQ(error(createBuild(kBuildId)), "");
  mFolder = fs::temp_directory_path() / qzpgtest::Unique("generationdump");
  const fs::path build = mFolder / mBuild;
  ASSERT_TRUE(mKnife.createPgDump(qzpgtest::Params(mDb), build.string()));
  const bool cancel = false;
  ASSERT_TRUE(mKnife.restoreBuild(qzpgtest::Params(), build.string(), 2, false, cancel, ""));
  const auto buildSql = [this](const std::string& text) {
    return qzpgtest::RawQuery(text, mBuild);
  };
  EXPECT_EQ(
      buildSql("SELECT count(*) FROM pg_indexes WHERE indexname IN ('geometries_aabbgist_idx', "
               "'instancesleaves_subleaves_idx', 'instancesnodes_classid_idx')"),
      "3");
  EXPECT_EQ(buildSql("SELECT \"Metadata\".generateDbComment()::json->>'buildid'"), kBuildId);
  EXPECT_EQ(buildSql("SELECT concat_ws(',', g->>'geometric instance count', g->>'material count', "
                     "g->>'instance leaf count', g->>'partmetadata count', "
                     "g->>'existing partmetadata count', g->>'linkmetadata count', "
                     "g->>'existing linkmetadata count', g->>'instancemetadata count') "
                     "FROM (SELECT \"Metadata\".generateStatistics()::json->'general' AS g) t"),
            "3,2,3,2,1,1,1,0");
}

} // namespace
