// The design documents of the asset and project databases replaced on the
// CouchDB stand-in, and the views and filter of the new project design.

#include "MigrationStep_2_1_to_2_2.h"
#include "MigrationTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/CouchView.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

namespace {

using kv::migration::MigrationManager;

// Runs the asset and project design groups of the step against CouchDB databases and reads the
// results back over HTTP. Each test holds a ModuleScripts object for its whole length, because the
// step takes its design documents from the registered resources, and passes the project database
// name through the shared parameters. The asset database appears in no parameter: the step reaches
// it as the project name followed by "_assets", so the two names must keep that relation.
// Revisions tell a created document from a replaced one.
TEST(DesignDocuments, AssetDesignIsReplacedOnItsStoredRevisionAndNeedsOne) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  parts.mParameters.mProjectDbName = steptest::FreshCouchDb("design_asset");
  const std::string assets = steptest::FreshCouchDb("design_asset_assets");

  // Both databases are still empty. Without a stored "_design/global" there is no revision to
  // replace, so the group fails instead of creating the document.
  EXPECT_FALSE(step.migrate(MigrationManager::DG_AssetDesignCouchDb, parts.context()));

  steptest::PutDocument(assets, "_design/global", R"({"version":"1.0","views":{}})");
  steptest::PutDocument(parts.mParameters.mProjectDbName, "_design/filters", R"({"filters":{}})");
  // Read before the run, so that the later comparison can show that the document was written
  // again.
  const std::string rev = steptest::Member(steptest::GetDocument(assets, "_design/global"), "_rev");
  ASSERT_TRUE(step.migrate(MigrationManager::DG_AssetDesignCouchDb, parts.context()));
  const auto design = steptest::GetDocument(assets, "_design/global");
  EXPECT_EQ(steptest::Member(design, "version"), "2.0");
  // Member answers "absent" for a missing key: the old empty "views" is gone, so the document is
  // replaced whole and not merged.
  EXPECT_EQ(steptest::Member(design, "views"), "absent");
  EXPECT_NE(steptest::Member(design, "_rev"), rev);
  // A revision begins with its generation number. The put above made "1-", and one replacement on
  // top of it makes "2-".
  EXPECT_EQ(steptest::Member(design, "_rev").substr(0, 2), "2-");
  // The filter removed is the project database's.
  long status = 0;
  steptest::GetDocument(parts.mParameters.mProjectDbName, "_design/filters", &status);
  EXPECT_EQ(status, 404);
}

TEST(DesignDocuments, ProjectDesignIsCreatedAndTheOldDesignsGo) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  {
    qztest::LogCapture capture;
    // No project database name has been assigned yet, so the step refuses its parameters with a
    // warning and returns false.
    EXPECT_FALSE(step.migrate(MigrationManager::DG_ProjectDesignCouchDb, parts.context()));
    EXPECT_TRUE(capture.has(qz::WARNING, "",
                            "MigrationStep_2_1_to_2_2 migrateProjectDesignCouchDb invalid parameters"));
  }
  const std::string db = parts.mParameters.mProjectDbName = steptest::FreshCouchDb("design_project");
  // "filters" is missing: it counts as removed.
  steptest::PutDocument(db, "_design/conf", R"({"version":"2.0"})");
  steptest::PutDocument(db, "_design/projectdocument", R"({"version":"2.0"})");
  ASSERT_TRUE(step.migrate(MigrationManager::DG_ProjectDesignCouchDb, parts.context()));
  auto design = steptest::GetDocument(db, "_design/global");
  EXPECT_EQ(steptest::Member(design, "version"), "3.0");
  // Generation 1 shows a new document with no predecessor, where the asset design needed one.
  EXPECT_EQ(steptest::Member(design, "_rev").substr(0, 2), "1-");
  // "_design/filters" was never stored, so its 404 proves little by itself; what counts is that
  // the run above succeeded despite its absence.
  for (const char* old : {"_design/conf", "_design/projectdocument", "_design/filters"}) {
    long status = 0;
    steptest::GetDocument(db, old, &status);
    EXPECT_EQ(status, 404) << old;
  }
  // A second run replaces the document on its revision.
  ASSERT_TRUE(step.migrate(MigrationManager::DG_ProjectDesignCouchDb, parts.context()));
  EXPECT_EQ(steptest::Member(steptest::GetDocument(db, "_design/global"), "_rev").substr(0, 2), "2-");
}

TEST(DesignDocuments, TimestampedViewListsStampedTypesWithMinusOneForNoTimestamp) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  const std::string db = parts.mParameters.mProjectDbName = steptest::FreshCouchDb("design_view");
  ASSERT_TRUE(step.migrate(MigrationManager::DG_ProjectDesignCouchDb, parts.context()));
  // The five documents cover each outcome: "a" has no timestamp and "e" stores -1 itself, yet both
  // list as -1; "c" must keep its 0, which JavaScript treats as false; "d" is left out for its
  // type.
  steptest::PutDocument(db, "a", R"({"type":"partmetadata"})");
  steptest::PutDocument(db, "b", R"({"type":"linkmetadata","ts":12})");
  steptest::PutDocument(db, "c", R"({"type":"conf","ts":0})");
  steptest::PutDocument(db, "d", R"({"type":"other"})");
  steptest::PutDocument(db, "e", R"({"type":"projectdocument","ts":-1})");

  struct Row {
    std::string id;
    std::string rev;
    std::int64_t ts;
  };
  std::vector<Row> rows;
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::couch::FetchCouchDbView(
      connection, steptest::CouchServer(), db, "global", "timestamped", nullptr,
      [](const std::string& id, qz::qzVariant&, qz::qzVariant& value, void* out) {
        // The row's value is a list of the revision followed by the timestamp. The callback
        // captures nothing and gets the rows through the untyped pointer, and its true result lets
        // the fetch go on.
        auto& list = value.getList();
        static_cast<std::vector<Row>*>(out)->push_back(
            {id, list[0].getString(), list[1].toInteger()});
        return true;
      },
      &rows, -1, 0, nullptr));
  // Fatal on purpose: the loop below indexes the four expected entries by the number of rows
  // received.
  ASSERT_EQ(rows.size(), 4u);
  const std::pair<const char*, std::int64_t> expected[] = {{"a", -1}, {"b", 12}, {"c", 0}, {"e", -1}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].id, expected[i].first);
    EXPECT_EQ(rows[i].ts, expected[i].second);
    EXPECT_EQ(rows[i].rev, steptest::Member(steptest::GetDocument(db, rows[i].id), "_rev"));
  }
}

} // namespace
