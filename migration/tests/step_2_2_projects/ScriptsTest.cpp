// The functions that the 2.2 to 3.0 generation script and build logic
// script make, called as their callers call them, on the cluster that
// offers the extension stand-ins.

#include "CannedSearchHits.h"
#include "ProjectsTestSupport.h"

#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

namespace {

constexpr const char* kSession = "{0123abcd-0000-4000-8000-00000000beef}";

// The member `key` of a JSON object, an empty map when it has none.
qz::qzVariant::qzVariantMapImpl Object(const qz::qzVariant::qzVariantMapImpl& map,
                                       const std::string& key) {
  const auto found = map.find(key);
  if (found == map.end() || found->second.getType() != qz::qzVariant::MAP) return {};
  return found->second.getMap();
}

void RunScript(const char* resource, const std::string& db) {
  std::string script;
  ASSERT_TRUE(qz::rc::GetResource(resource, script)) << resource;
  ASSERT_EQ(steptest::QueryError(script, db), "") << resource;
}

// A 2.2 generation database brought to 5.0 by the generation script.
class GenerationFunctions : public ::testing::Test {
protected:
  void SetUp() override {
    steptest::FreshPgDb(mDb);
    steptest::RunFixture("generation_2_2.sql", mDb);
    RunScript("#/migration_2.2_3.0/postgres/pg_project_db.sql", mDb);
  }
  void TearDown() override {
    steptest::Sql("DROP DATABASE IF EXISTS \"" + mDb + "\" WITH (FORCE)", "postgres");
  }

  steptest::ModuleScripts mScripts;
  std::string mDb = "generation_2230";
};

TEST_F(GenerationFunctions, CreateBuildRefusesWhatWouldMakeABrokenBuild) {
  struct Case {
    const char* name;
    const char* setup;
    const char* arguments;
    const char* error;
  } const cases[] = {
      {"upper-case build id", "", "'{0123ABCD-0000-4000-8000-00000000beef}', '{}', '{}'",
       "Invalid build id"},
      {"unbraced build id", "", "'0123abcd-0000-4000-8000-00000000beef', '{}', '{}'",
       "Invalid build id"},
      {"property arrays of different lengths", "",
       "'{0123abcd-0000-4000-8000-00000000beef}', '{a,b}', '{x}'",
       "input properties array should have the same length"},
      {"a geometry id beyond 24 bits",
       "UPDATE \"ZeRirAroGeneration\".\"Geometries\" SET geom_id_renumbered = 16777216 WHERE "
       "geom_id_renumbered = 3",
       "'{0123abcd-0000-4000-8000-00000000beef}', '{}', '{}'",
       "Geometries table contains too many entries more than (2^24-1)"},
      {"no geometry", "DELETE FROM \"ZeRirAroGeneration\".\"Geometries\"",
       "'{0123abcd-0000-4000-8000-00000000beef}', '{}', '{}'", "Geometries table is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The change is not committed: each case starts from the fixture.
    const std::string error = steptest::QueryError(
        std::string("BEGIN; ") + c.setup + "; SELECT \"ZeRirAroGeneration\".createBuild(" +
            c.arguments + ")",
        mDb);
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST_F(GenerationFunctions, CreateBuildMakesTheBuildTablesAndStatisticsReadThem) {
  ASSERT_EQ(steptest::QueryError("SELECT \"ZeRirAroGeneration\".createBuild('{0123abcd-0000-4000-"
                                 "8000-00000000beef}', '{site}', '{north}')",
                                 mDb),
            "");
  EXPECT_EQ(steptest::Sql("SELECT string_agg(property_name || '=' || CASE WHEN property_name = "
                          "'generationdate' THEN 'date' ELSE property_value END, ' ' ORDER BY "
                          "property_name) FROM \"ZeRirAro\".\"BuildProperties\"",
                          mDb),
            "buildid={0123abcd-0000-4000-8000-00000000beef} generationdate=date projectid=7 "
            "site=north");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM \"ZeRirAro\".\"BuildProperties\" WHERE property_name "
                          "= 'generationdate' AND property_value ~ "
                          "'^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\+00:00$'",
                          mDb),
            "1");
  // Only the mirrored models with triangles and a box, numbered from 1; their
  // materials by index; geometric instances numbered above 0.
  EXPECT_EQ(steptest::Sql("SELECT string_agg(source_model_build_id || ':' || source_model_id || ':' "
                          "|| highdef_version, ' ' ORDER BY 1) FROM \"ZeRirAro\".\"SourceModels\"",
                          mDb),
            "1:101:1 2:103:2");
  EXPECT_EQ(steptest::Sql("SELECT string_agg(source_model_build_id || '=' || materials::text, ' ' "
                          "ORDER BY 1) FROM \"ZeRirAro\".\"SourceModelsMaterials\"",
                          mDb),
            "1={1,2} 2={2}");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM \"ZeRirAro\".\"Geometries\"", mDb), "3");

  ASSERT_EQ(steptest::Sql("SELECT \"MetadataGeneration\".generation_cleantables()", mDb), "t");
  ASSERT_EQ(steptest::QueryError(
                "CREATE TABLE \"Metadata\".\"PartInstancesLeaves\"() INHERITS (\"Metadata\".\"PartInstances\");"
                "CREATE TABLE \"Metadata\".\"PartInstancesNodes\"() INHERITS (\"Metadata\".\"PartInstances\");"
                "INSERT INTO \"Metadata\".\"PartInstancesNodes\" VALUES (10, 0, 1, 1, 2, 0, 1, 0, 0);"
                "INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 10, 2, 0, 1, 1, 3, 0, 1),"
                " (2, 10, 2, 0, 2, 1, 1, 0, 2);"
                "INSERT INTO \"Metadata\".\"LinkIdHierarchyGroups\" VALUES ('{}', '{2,-2147483647,2}');",
                mDb),
            "");
  const std::string statistics =
      steptest::Sql("SELECT \"MetadataGeneration\".generateStatistics()", mDb);
  qz::qzVariant::qzVariantMapImpl parsed;
  ASSERT_TRUE(qz::json::ParseJsonMap(statistics, parsed)) << statistics;
  std::size_t at = 0;
  for (const char* section : {"\"properties\"", "\"general\"", "\"geometry\"", "\"metadata\"",
                              "\"dbobjsize\""}) {
    const std::size_t found = statistics.find(section);
    ASSERT_NE(found, std::string::npos) << section;
    EXPECT_GT(found + 1, at) << section;
    at = found;
  }
  const auto general = Object(parsed, "general");
  EXPECT_EQ(steptest::Member(general, "instance leaf count"), "2");
  EXPECT_EQ(steptest::Member(general, "geometric instance count"), "3");
  const auto metadata = Object(parsed, "metadata");
  // Bit 2 is set on no node: the list stops there.
  EXPECT_EQ(Object(metadata, "status bits").size(), 1u);
  EXPECT_EQ(steptest::Member(Object(Object(metadata, "stats"), "leaf / linkidgroup"), "max"), "2");
}

TEST_F(GenerationFunctions, UpdateFileVersionsMergesNewVersionsOverStoredOnes) {
  ASSERT_EQ(steptest::QueryError(
                "BEGIN; CREATE TEMPORARY TABLE temp_file_versions(source_model_id int4, "
                "previous_etag text, highdef_version int4);"
                "INSERT INTO temp_file_versions VALUES (101, 'n1', NULL), (102, 'n2', 4);"
                "SELECT \"ZeRirAroGeneration\".updateFileVersions(); COMMIT;",
                mDb),
            "");
  EXPECT_EQ(steptest::Sql("SELECT string_agg(source_model_id || ':' || previous_etag || ':' || "
                          "highdef_version, ' ' ORDER BY 1) FROM "
                          "\"ZeRirAroGeneration\".\"SourceModelsVersions\"",
                          mDb),
            "101:n1:1 102:n2:4 103:e3:2");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_constraint WHERE conname IN "
                          "('SourceModelsVersions_pkey', 'SourceModelsVersions_fkey')",
                          mDb),
            "2");
}

// A 2.2 server build after the data and logic scripts, with a session.
class BuildLogicFunctions : public ::testing::Test {
protected:
  void SetUp() override {
    steptest::MakeServerBuildDb(mDb, "5.0");
    RunScript("#/migration_2.2_3.0/postgres/pg_build_db_data.sql", mDb);
    RunScript("#/migration_2.2_3.0/postgres/pg_build_db_logic.sql", mDb);
    ASSERT_EQ(call("filters_inittable('" + std::string(kSession) + "')"), "t");
  }
  void TearDown() override {
    steptest::Sql("DROP DATABASE IF EXISTS \"" + mDb + "\" WITH (FORCE)", "postgres");
  }
  std::string call(const std::string& function) {
    return steptest::Sql("SELECT \"Metadata\"." + function, mDb);
  }
  std::string error(const std::string& function) {
    return steptest::QueryError("SELECT \"Metadata\"." + function, mDb);
  }
  std::string session(const std::string& table) {
    return "\"UserData_" + std::string(kSession) + "\".\"" + table + "\"";
  }

  steptest::ModuleScripts mScripts;
  std::string mDb = "qzbuildlogic_2230";
};

TEST_F(BuildLogicFunctions, SessionAndSchemaArgumentsOtherThanABracedLowerCaseUuidAreRefused) {
  for (const char* call : {
           "filters_inittable('0123abcd-0000-4000-8000-00000000beef')",
           "filters_inittable('{0123ABCD-0000-4000-8000-00000000BEEF}')",
           "filters_createvisibilitycontext('{0123abcd-0000-4000-8000-00000000beef}; DROP')",
           "conf_contextupdate('x', 1, '{}')",
           "confs_invalidate('Metadata\"; --', 'c')",
           "getInstancesOfParts(NULL, '{1}', 1, 0)",
       }) {
    EXPECT_NE(error(call).find("Sql injection detected"), std::string::npos) << call;
  }
  EXPECT_EQ(call("confs_invalidate('Metadata', 'c')"), "t");
}

TEST_F(BuildLogicFunctions, ContextsAndSolverCache) {
  const std::string s = std::string("'") + kSession + "'";
  // No configuration: the whole build's leaves (1 to 3).
  EXPECT_EQ(call("conf_contextupdate(" + s + ", 1, '{}')"), "{1,3}");

  steptest::Sql("INSERT INTO " + session("Filters") +
                    " (filterid, functionname, partinstancesleavesrangecache, cachetimestamp) "
                    "VALUES (5, 'filters_3dbox', '{2,7}', now())",
                mDb);
  const std::string solve = "filters_solve(" + s + ", 9, '{5}', '{1}', '{0}', '{0}', 1, 0)";
  EXPECT_EQ(call(solve), "{2,-2147483646,3}"); // leaves 2 and 3, a mix array
  const std::string stamp = "SELECT cachetimestamp FROM " + session("Solvers");
  const std::string first = steptest::Sql(stamp, mDb);
  EXPECT_EQ(call(solve), "{2,-2147483646,3}");
  EXPECT_EQ(steptest::Sql(stamp, mDb), first); // the same inputs: the cache is given back
  steptest::Sql("UPDATE " + session("Filters") + " SET partinstancesleavesrangecache = '{1,1}', "
                "cachetimestamp = now() + interval '1 second'",
                mDb);
  EXPECT_EQ(call(solve), "{1,1}");
  EXPECT_NE(steptest::Sql(stamp, mDb), first);

  EXPECT_NE(error("filters_solve(" + s + ", 9, '{5}', '{1,1}', '{0}', '{0}', 1, 0)")
                .find("Invalid parameters input lists should have the same size"),
            std::string::npos);
  EXPECT_NE(error("filters_solve(" + s + ", 9, '{5}', '{1}', '{0}', '{0}', 1, 2)")
                .find("Could not use conf context with visibility context"),
            std::string::npos);
  EXPECT_NE(error("filters_solve(" + s + ", 9, '{5}', '{1}', '{0}', '{0}', 0, 77)")
                .find("Invalid visibility context id"),
            std::string::npos);
}

TEST_F(BuildLogicFunctions, ForeignTablesNeedAnIndex) {
  EXPECT_NE(error("createForeignDataWrapper('', 9200::int2)")
                .find("Elasticsearch index could not be empty"),
            std::string::npos);
  EXPECT_EQ(call("createForeignDataWrapper('other', 9201::int2)"), "t");
  EXPECT_EQ(steptest::Sql("SELECT count(*) FROM pg_foreign_table JOIN pg_class ON oid = ftrelid WHERE "
                          "'indexlist=other' = ANY(ftoptions)",
                          mDb),
            "2");
}

// The search tables of build `db` read the database of canned hits `hits`
// on the same cluster (CannedSearchHits.h), made anew with the rows that
// `rows` inserts.
void ConnectCannedHits(const std::string& db, const std::string& hits, const std::string& rows) {
  steptest::FreshPgDb(hits);
  ASSERT_EQ(steptest::QueryError(
                R"(CREATE SCHEMA "Metadata";
CREATE TABLE "Metadata".elasticsearchscroll (docid text, doccontent bytea, score real,
  query text, doctype text, sourcefilter text, compressionlevel int4);
CREATE TABLE "Metadata".elasticsearch (LIKE "Metadata".elasticsearchscroll);)" + rows,
                hits),
            "");
  ASSERT_EQ(steptest::QueryError(qzpgtest::CannedSearchHitsSql(hits), db), "");
}

// Rows of another query, of the other document type or of a document the
// build does not hold are not among the results.
TEST_F(BuildLogicFunctions, SearchFunctionsReadTheForeignTables) {
  const std::string hits = "qzbuildhits_2230";
  ConnectCannedHits(mDb, hits, R"(
INSERT INTO "Metadata".elasticsearchscroll (docid, query, doctype) VALUES
  ('p4', 'q1', 'partmetadata'), ('l3', 'q1', 'linkmetadata'), ('l1', 'q1', 'partmetadata'),
  ('p5', 'q1', 'linkmetadata'), ('p3', 'q1', 'partmetadata'), ('p1', 'q2', 'partmetadata');
INSERT INTO "Metadata".elasticsearch (docid, doccontent, query, doctype)
  SELECT d, c, coalesce(q, json_build_object('query', json_build_object('ids',
           json_build_object('values', json_build_array('p1', 'p2'))))::text), t
    FROM (VALUES ('p1', '\x01'::bytea, NULL, 'partmetadata'), ('p2', '\x02', NULL, 'partmetadata'),
                 ('p2', '\x99', NULL, 'linkmetadata'), ('p1', '\x77', 'other', 'partmetadata'))
      AS v(d, c, q, t);)");

  // Parts p4 (leaf 3) and link l3 (leaf 2) match; l1 (leaves 1 and 2) is a
  // link given as a part, p5 (leaf 0) a part given as a link, p3 is not a
  // document of the build.
  EXPECT_EQ(call("filters_metadataelasticsearch(ARRAY[convert_to('q1', 'UTF8')])"), "{2,3}");
  EXPECT_EQ(call("filters_metadataelasticsearch(ARRAY[''::bytea])"), "{}");
  EXPECT_EQ(call("filters_metadataelasticsearch(ARRAY[NULL::bytea])"), "");
  // Part 3 is not a document of the build and part 9 does not exist.
  EXPECT_EQ(steptest::Sql("SELECT string_agg(rpartid || ' ' || rpartmd::text || ' ' || rpartmddocid, "
                          "', ' ORDER BY rpartid) FROM \"Metadata\".getidcardsfrompartids('{1,2,3,9}')",
                          mDb),
            "1 \\x01 p1, 2 \\x02 p2");
  steptest::Sql("DROP DATABASE \"" + hits + "\" WITH (FORCE)", "postgres");
}

// The hits come in the search server's order, whatever plan joins them to
// the build's documents: here a merge join, which sorts by name.
TEST_F(BuildLogicFunctions, SearchInMetadataKeepsTheSearchOrder) {
  const std::string hits = "qzbuildhits_2230";
  ConnectCannedHits(mDb, hits, R"(
INSERT INTO "Metadata".elasticsearchscroll (docid, doccontent, score, query, doctype, sourcefilter)
  VALUES ('p4', '\x04', 3, 'q', 'partmetadata', 'f'), ('p1', '\x01', 2, 'q', 'partmetadata', 'f'),
         ('p5', '\x05', 1.5, 'q', 'partmetadata', 'f'), ('p2', '\x02', 1, 'q', 'partmetadata', 'f');)");
  steptest::Sql("INSERT INTO " + session("VisibilityCtx") +
                    " (ctxid, partinstancesleavesrangecache, partrangecache) "
                    "VALUES (1, '{1,3}', '{1,4}')",
                mDb);
  const auto search = [this](int limit) {
    return steptest::Sql(
        "SET enable_hashjoin = off; SET enable_nestloop = off; "
        "SELECT string_agg(coalesce(rpartnumber || ' ' || rscore || ' ' || rinvisibilityctx, "
        "rallgeomidsmixarray::text), ', ') FROM \"Metadata\".searchInMetadata('" +
            std::string(kSession) + "', 'q', 'f', " + std::to_string(limit) + ", 1, 0, true)",
        mDb);
  };
  // p5 is outside the visibility context; the last row holds the geometric
  // instances of the kept parts' leaves (1 to 3, then the one of leaf 3).
  EXPECT_EQ(search(0), "p4 3 true, p1 2 true, p2 1 true, {3,-2147483647,3}");
  EXPECT_EQ(search(1), "p4 3 true, {1,3}");
  steptest::Sql("DROP DATABASE \"" + hits + "\" WITH (FORCE)", "postgres");
}

// A configuration's caches: the leaves of the hierarchy groups whose links
// the query matches all (l1 and l3: leaves 2 and 1, not l4's leaf 3) or that
// have no link, and the parts of those leaves; a query without hits gives
// empty caches, and so does a session context of that configuration.
TEST_F(BuildLogicFunctions, ConfigurationCachesFollowTheLinksTheQueryMatches) {
  const std::string hits = "qzbuildhits_2230";
  ConnectCannedHits(mDb, hits, R"(
INSERT INTO "Metadata".elasticsearchscroll (docid, query, doctype) VALUES
  ('l1', 'q1', 'linkmetadata'), ('l3', 'q1', 'linkmetadata'), ('l4', 'q1', 'partmetadata');)");
  ASSERT_EQ(call("confs_createOrUpdateDefinition('Metadata', 'c1', 'q1', '{}', 1, 1)"), "t");
  ASSERT_EQ(call("confs_createOrUpdateDefinition('Metadata', 'c0', 'none', '{}', 1, 1)"), "t");
  for (const char* conf : {"c1", "c0"})
    EXPECT_EQ(call(std::string("confs_updateCache('Metadata', '") + conf + "', true)"), "t") << conf;
  EXPECT_EQ(steptest::Sql("SELECT string_agg(confid || ' ' || partinstancesleavesrangecache::text || "
                          "' ' || partrangecache::text, ', ' ORDER BY confid) FROM "
                          "\"Metadata\".\"Confs\"",
                          mDb),
            "c0 {} {}, c1 {1,2} {3,3}");
  const std::string s = std::string("'") + kSession + "'";
  EXPECT_EQ(call("conf_contextupdate(" + s + ", 1, '{c1}')"), "{1,2}");
  EXPECT_EQ(call("conf_contextupdate(" + s + ", 2, '{c0}')"), "{}");
  // A configuration that does not exist takes nothing from the others,
  // wherever it stands in the list.
  for (const char* list : {"{c1,gone}", "{gone,c1}"})
    EXPECT_EQ(call("conf_contextupdate(" + s + ", 3, '" + list + "')"), "{1,2}") << list;
  steptest::Sql("DROP DATABASE \"" + hits + "\" WITH (FORCE)", "postgres");
}

} // namespace
