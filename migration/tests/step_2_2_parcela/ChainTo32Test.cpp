// An unpacked 2.2 package brought to 3.2, the current data version, by the
// framework with the three built modules of 2.2 on, as an installation runs
// them.

#include "LoadedSteps.h"
#include "ParcelaTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

constexpr const char* kBuild = "qzparcela_2232";

TEST(ChainTo32, APackageAtTwoTwoReachesThreeTwo) {
  steptest::MakeBuildDb22(kBuild, "5.0", "Lzma");
  // What a 2.2 build holds beside the fixture's tables: leaf counts, the
  // geometries' boxes and the box operators; its nodes numbered right after
  // its leaves, as generated builds number them.
  Sql("UPDATE \"Metadata\".\"PartInstances\" SET parentid = parentid - 6 WHERE parentid > 0;"
      "UPDATE \"Metadata\".\"PartInstancesNodes\" SET instanceid = instanceid - 6;"
      "CREATE EXTENSION IF NOT EXISTS lumerispg3doperators VERSION '1.0';"
      "ALTER TABLE \"Metadata\".\"PartInstancesLeaves\" ADD COLUMN hdtrlcount int4 DEFAULT 2;"
      "CREATE TABLE \"ZeRirAro\".\"Geometries\" (geom_id integer NOT NULL, aabb bytea NOT NULL);"
      "INSERT INTO \"ZeRirAro\".\"Geometries\" SELECT g, "
      "'\\x000080bf000080bf000080bf0000803f0000803f0000803f' FROM generate_series(1, 3) AS g",
      kBuild);
  steptest::ScratchFolder folder;
  steptest::WritePack(folder.file("data.cdb"), 2, steptest::kLzma,
                      steptest::Records({R"({"_id":"com.3davavi:scripts","type":"conf","ts":9,"version":"5.0"})",
                                         R"({"_id":"l1","type":"linkmetadata","ts":5})",
                                         R"({"_id":"l3","type":"linkmetadata","ts":7,"effectivity":{}})"}));
  // Source models 1 and 3 have low-definition meshes.
  steptest::WriteLowPack(folder.path(), {{},
                                         steptest::QubOf({steptest::FanMesh("1_a", 3)}),
                                         {},
                                         steptest::QubOf({steptest::FanMesh("2_a", 4)})});
  steptest::WriteFile(folder.file("high_0.bin"), steptest::Words({3, 0}));
  steptest::WriteFile(folder.file("a.vis"), steptest::VisibilityContent(2, {{1, 2}}));

  steptest::StepContext parts;
  parts.mParameters.mPgParameters = qzpgtest::Params(kBuild);
  parts.mParameters.mDataFolder = folder.path();
  parts.mParameters.mProjectDbName = "p1";

  const auto results = steptest::MigrateTwiceWithModules(
      parts, {"Step_2_2_to_3_0.mmp", "Step_3_0_to_3_1.mmp", "Step_3_1_to_3_2.mmp"},
      MigrationManager::DG_ParcelaDirectory, 8);
  EXPECT_EQ(results.first, MigrationManager::MR_Migrated);
  EXPECT_EQ(results.second, MigrationManager::MR_UpToDate);
  EXPECT_EQ(steptest::ReadFile(folder.file("data.cdb")).substr(0, 16),
            steptest::Words({3, steptest::kLzma, 8, 0}));
  EXPECT_EQ(Sql("SELECT (jsondata->>'buildversion') || ' ' || (jsondata->>'normalformat') FROM "
                "\"ZeRirAro\".\"BuildProperties\"",
                kBuild),
            "8.0 xyz32");
  Sql(std::string("DROP DATABASE IF EXISTS \"") + kBuild + "\" WITH (FORCE)", "postgres");
}

} // namespace
