// Projects migrated from 2.0 to 2.1 on the CouchDB stand-in, the search
// server stand-in and, for generation projects, the test cluster; and the
// statistics the generation patch brings.

#include "MigrationStep_2_0_to_2_1.h"
#include "QzLogCapture.h"
#include "Step20Fixtures.h"

#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <map>
#include <vector>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

constexpr const char* kProject = "project_2021";

class ProjectMigration20 : public ::testing::Test {
protected:
  void SetUp() override {
    mParts.mParameters.mDataFolder = mScratch.path();
    mParts.mParameters.mElasticParameters = steptest::EsServer();
    mParts.mParameters.mProjectDbName = steptest::FreshCouchDb(kProject);
    qzpgtest::RawQuery(std::string("DROP DATABASE IF EXISTS \"") + kProject + "\" WITH (FORCE)");
  }
  void TearDown() override {
    qzpgtest::RawQuery(std::string("DROP DATABASE IF EXISTS \"") + kProject + "\" WITH (FORCE)");
  }
  std::string version(const char* id) {
    return steptest::Member(steptest::GetDocument(kProject, id), "version");
  }
  std::map<std::string, std::string> revisions() {
    std::map<std::string, std::string> revs;
    for (const char* id : steptest::kProjectDocuments)
      revs[id] = steptest::Member(steptest::GetDocument(kProject, id), "_rev");
    return revs;
  }
  /// The project's documents in the order of their last change.
  std::vector<std::string> changeOrder() {
    qz::http::HttpConnection connection;
    std::string body;
    EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(
        connection, steptest::CouchServer().toUrl(kProject, "_changes", {}), body));
    qz::qzVariant::qzVariantMapImpl changes;
    EXPECT_TRUE(qz::json::Json2Variant::Convert(body.data(), body.size(), changes));
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (const qz::qzVariant& row : changes["results"].getList()) {
      const qz::qzVariant::qzVariantMapImpl change = row.toMap();
      rows.emplace_back(change.find("seq")->second.toInteger(), change.find("id")->second.toString());
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.second);
    return ids;
  }
  /// The project's index and its river on the search server stand-in.
  void putIndexAndRiver() {
    qz::http::HttpConnection es;
    const auto server = steptest::EsServer();
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(es, server.toUrl(kProject, {}), "{}", 2, 200));
    ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(es, server.toUrl("_river", kProject, "_meta", {}),
                                                   "{}", 2, 201));
  }
  long indexStatus() {
    qz::http::HttpConnection es;
    qz::http::HttpHelpers::HttpResult result;
    qz::http::HttpHelpers::HttpHead(es, steptest::EsServer().toUrl(kProject, {}), &result);
    return result.mHttpCode;
  }
  bool migrate(MigrationManager::DataGroup group) {
    return mStep.migrate(group, mParts.context());
  }

  steptest::LoadedModules mModules{"Step_2_0_to_2_1.mmp"};
  MigrationStep_2_0_to_2_1 mStep;
  steptest::StepContext mParts;
  steptest::ScratchFolder mScratch;
};

TEST_F(ProjectMigration20, StaticProjectReachesFourStatusLastAndASecondRunWritesNothing) {
  steptest::PutProjectDocuments(kProject, "3.0");
  // Already at 4.0: not written again.
  steptest::PutDocument(kProject, "com.3davavi:defaultsettings",
                        R"({"_rev":")" + revisions().at("com.3davavi:defaultsettings") +
                            R"(","version":"4.0"})");
  putIndexAndRiver();
  const auto before = revisions();
  // No PostgreSQL database of that name exists: a static project needs none.
  ASSERT_TRUE(migrate(MigrationManager::DG_StaticProject));
  for (const char* id : steptest::kProjectDocuments) EXPECT_EQ(version(id), "4.0") << id;
  const auto after = revisions();
  EXPECT_EQ(after.at("com.3davavi:defaultsettings"), before.at("com.3davavi:defaultsettings"));
  const std::vector<std::string> order = changeOrder();
  EXPECT_EQ(std::vector<std::string>(order.end() - 4, order.end()),
            (std::vector<std::string>{"com.3davavi:converterscripts", "com.3davavi:indexmapping",
                                      "com.3davavi:scripts", "com.3davavi:projectstatus"}));
  // The index and its river are gone; the absent asset ones counted as removed.
  EXPECT_EQ(indexStatus(), 404);
  qz::http::HttpConnection es;
  qz::http::HttpHelpers::HttpResult river;
  EXPECT_FALSE(qz::http::HttpHelpers::HttpDelete(
      es, steptest::EsServer().toUrl("_river", kProject, {}), &river));
  EXPECT_EQ(river.mHttpCode, 404);

  ASSERT_TRUE(migrate(MigrationManager::DG_StaticProject));
  EXPECT_EQ(revisions(), after);
}

TEST_F(ProjectMigration20, AStampingFailureLeavesTheStatusInMaintenance) {
  const struct {
    const char* name;
    const char* scripts; // the scripts document, null for none
    const char* line;
  } cases[] = {
      {"unexpected version", R"({"version":"2.0"})",
       "MigrationStep_2_0_to_2_1 fail to change version of com.3davavi:scripts"},
      {"missing document", nullptr,
       "MigrationStep_2_0_to_2_1 fail to change version of com.3davavi:scripts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::FreshCouchDb(kProject);
    for (const char* id : steptest::kProjectDocuments)
      if (std::string(id) != "com.3davavi:scripts")
        steptest::PutDocument(kProject, id, R"({"version":"3.0"})");
    if (c.scripts) steptest::PutDocument(kProject, "com.3davavi:scripts", c.scripts);
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate(MigrationManager::DG_StaticProject));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    EXPECT_EQ(version("com.3davavi:indexmapping"), "4.0");
    EXPECT_EQ(version("com.3davavi:projectstatus"), "-3.0");
  }
}

TEST_F(ProjectMigration20, ACancelAfterTheMarkIsCompletedByTheNextRun) {
  steptest::PutProjectDocuments(kProject, "3.0");
  putIndexAndRiver();
  bool cancel = true;
  kv::migration::MigrationContext cancelled(mParts.mPgPool, mParts.mHttpPool, mParts.mParameters,
                                            mParts.mCurrent, &cancel);
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_StaticProject, cancelled));
  EXPECT_EQ(version("com.3davavi:projectstatus"), "-3.0");
  EXPECT_EQ(version("com.3davavi:scripts"), "3.0");
  EXPECT_EQ(indexStatus(), 200);

  ASSERT_TRUE(migrate(MigrationManager::DG_StaticProject));
  for (const char* id : steptest::kProjectDocuments) EXPECT_EQ(version(id), "4.0") << id;
  EXPECT_EQ(indexStatus(), 404);
}

TEST_F(ProjectMigration20, FailuresBeforeAnyChange) {
  const struct {
    const char* name;
    const char* status; // the project status document's version, null for none
    MigrationManager::DataGroup group;
    const char* line;
  } cases[] = {
      {"no status document", nullptr, MigrationManager::DG_StaticProject,
       "Could not retrieve current version"},
      {"unknown version", "5.0", MigrationManager::DG_StaticProject,
       "MigrationStep_2_0_to_2_1 could not migrate project project_2021"},
      {"generation without its database", "3.0", MigrationManager::DG_GenerationProject,
       "Could not retrieve current version"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    steptest::FreshCouchDb(kProject);
    if (c.status)
      steptest::PutDocument(kProject, "com.3davavi:projectstatus",
                            std::string(R"({"version":")") + c.status + R"("})");
    qztest::LogCapture capture;
    EXPECT_FALSE(migrate(c.group));
    EXPECT_TRUE(capture.has(qz::CRITICAL, "", c.line));
    EXPECT_EQ(version("com.3davavi:projectstatus"), c.status ? c.status : "absent");
  }
}

TEST_F(ProjectMigration20, GenerationSchemaIsPatchedOnlyAtTwoTwo) {
  steptest::PutProjectDocuments(kProject, "3.0");
  steptest::FreshPgDb(kProject);
  steptest::RunFixture("generation_2_0.sql", kProject);
  ASSERT_TRUE(migrate(MigrationManager::DG_GenerationProject));
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\"", kProject), "3.0");
  EXPECT_EQ(Sql("SELECT property_value FROM \"ZeRirAroGeneration\".\"GenerationProperties\" WHERE "
                "property_name='sourcemodelmirrorversion'",
                kProject),
            "0~00000000000000000000000000000000");
  EXPECT_EQ(version("com.3davavi:projectstatus"), "4.0");

  // The tables recreated empty, parts and links with their revision.
  EXPECT_EQ(Sql("SELECT \"MetadataGeneration\".generation_cleantables()", kProject), "t");
  EXPECT_EQ(Sql("SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name) FROM "
                "information_schema.columns WHERE table_schema='Metadata' AND column_name='docrev'",
                kProject),
            "Links.docrev,Parts.docrev");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_tables WHERE schemaname='Metadata'", kProject), "10");
  EXPECT_EQ(Sql("SELECT count(*) FROM \"Metadata\".\"Parts\"", kProject), "0");

  // At 3.0 the patch does not run again.
  Sql("DROP FUNCTION \"MetadataGeneration\".generation_cleantables()", kProject);
  ASSERT_TRUE(migrate(MigrationManager::DG_GenerationProject));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname='generation_cleantables'", kProject), "0");

  // Nor without the generation "Version" table.
  steptest::FreshCouchDb(kProject);
  steptest::PutProjectDocuments(kProject, "3.0");
  steptest::FreshPgDb(kProject);
  ASSERT_TRUE(migrate(MigrationManager::DG_GenerationProject));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_proc WHERE proname='generatestatistics'", kProject), "0");
  EXPECT_EQ(version("com.3davavi:projectstatus"), "4.0");
}

qz::qzVariant::qzVariantMapImpl Statistics() {
  const std::string text = Sql("SELECT \"MetadataGeneration\".generateStatistics()", kProject);
  qz::qzVariant::qzVariantMapImpl statistics;
  EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), statistics)) << text;
  return statistics;
}

// The member at the end of `path` (names, some holding "/" themselves):
// its printed form, "null" for a JSON null, "absent" when missing.
std::string At(const qz::qzVariant::qzVariantMapImpl& map, std::initializer_list<std::string> path) {
  const qz::qzVariant::qzVariantMapImpl* level = &map;
  const qz::qzVariant* value = nullptr;
  for (const std::string& name : path) {
    if (!level) return "absent";
    const auto found = level->find(name);
    if (found == level->end()) return "absent";
    value = &found->second;
    level = value->getType() == qz::qzVariant::MAP ? &value->getMap() : nullptr;
  }
  return value->isNull() ? "null" : value->toString();
}

TEST_F(ProjectMigration20, StatisticsOfAGenerationAreOneJsonObject) {
  steptest::PutProjectDocuments(kProject, "3.0");
  steptest::FreshPgDb(kProject);
  steptest::RunFixture("generation_2_0.sql", kProject);
  ASSERT_TRUE(migrate(MigrationManager::DG_GenerationProject));

  const auto statistics = Statistics();
  std::vector<std::string> members;
  for (const auto& [key, value] : statistics) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"dbobjsize", "general", "geometry", "metadata",
                                               "properties"}));
  EXPECT_EQ(At(statistics, {"properties", "name"}), "wing \"A\"");
  const std::pair<const char*, const char*> general[] = {
      {"material count", "3"},           {"geometric instance count", "4"},
      {"part count", "3"},               {"instance node count", "1"},
      {"instance leaf count", "2"},      {"distinct partmetadata count", "2"},
      {"annotated parts count", "2"},    {"annotation doc count", "3"},
      {"annotation view count", "2"},    {"annotation count", "10"},
      {"annotation view type count", "2"}, {"distinct linkmetadata count", "2"},
      {"raster count", "1"},             {"missing raster count", "2"},
      {"attached documents count", "2"},
  };
  for (const auto& [name, count] : general)
    EXPECT_EQ(At(statistics, {"general", name}), count) << name;
  const struct {
    std::initializer_list<std::string> path;
    const char* value;
  } figures[] = {
      {{"geometry", "Source models", "needed", "count"}, "4"},
      {{"geometry", "Source models", "not mirrored", "percent"}, "50.0%"},
      {{"geometry", "Source models", "empty after cleanup", "count"}, "1"},
      {{"geometry", "stats", "trl/source model (HD)", "total"}, "30"},
      {{"geometry", "stats", "trl/geom instance (HD)", "avg"}, "13.333"},
      {{"geometry", "stats", "source model simplification ratio", "max"}, "50.000%"},
      {{"geometry", "stats", "source model mirroring time", "max"}, "01h 02m 03s 456ms"},
      {{"metadata", "stats", "instance without geom instance", "total"}, "1"},
      {{"metadata", "stats", "instance without geom instance", "min"}, "absent"},
      {{"metadata", "stats", "annotation view uncompressed size", "max"}, "2048 bytes"},
      {{"metadata", "stats", "annotation view compression ratio", "min"}, "0.5%"},
      {{"metadata", "status bits", "Displayable (1)", "leaves count"}, "2"},
      {{"metadata", "status bits", "Conversion Geometry Propagated (3)", "leaves percent"}, "50.0%"},
      {{"metadata", "status bits", "Instanciation Error Part Missing (4)"}, "absent"},
      {{"dbobjsize", "index", "ZeRirAro.BuildProperties_pkey"}, "16 kB"},
  };
  for (const auto& figure : figures)
    EXPECT_EQ(At(statistics, figure.path), figure.value) << *std::prev(figure.path.end());
  EXPECT_NE(At(statistics, {"dbobjsize", "table", "Metadata.Parts", "totalsize"}), "absent");

  // A generation of nothing measures nothing, without dividing by zero.
  Sql("TRUNCATE \"ZeRirAro\".\"Materials\", \"ZeRirAro\".\"SourceModels\", \"ZeRirAro\".\"Geometries\", "
      "\"ZeRirAro\".\"SourceModelsMaterials\", \"ZeRirAroGeneration\".\"SourceModelsNeeded\", "
      "\"ZeRirAroGeneration\".\"SourceModels\", \"Metadata\".\"PartInstances\", "
      "\"Metadata\".\"PartInstancesNodes\", \"Metadata\".\"PartInstancesLeaves\", "
      "\"Metadata\".\"AnnotationViews\", \"Metadata\".\"Rasters\"",
      kProject);
  const auto empty = Statistics();
  EXPECT_EQ(At(empty, {"geometry", "Source models", "cleaned", "percent"}), "0.0%");
  EXPECT_EQ(At(empty, {"general", "annotation count"}), "0");
  EXPECT_EQ(At(empty, {"metadata", "status bits", "Displayable (1)"}), "absent");
  EXPECT_EQ(At(empty, {"metadata", "stats", "raster size", "total"}), "0 bytes");
  EXPECT_EQ(At(empty, {"metadata", "stats", "tree depth", "min"}), "null");
}

} // namespace
