// A 2.0 installation brought to 2.2 in one run of the framework with both
// built modules: directory, proxy administration, the project's design
// documents, a generation project and one of its builds.

#include "Step20Fixtures.h"

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

constexpr const char* kProject = "project_chain";

TEST(Chain20To22, AnInstallationAtTwoZeroReachesTwoTwoInOneRun) {
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mElasticParameters = steptest::EsServer();
  parameters.mProjectDbName = kProject;
  parameters.mBuildId = qzpgtest::Unique("build_chain");

  steptest::RunFixture("directory_2_0.sql", steptest::FreshPgDb("LumerisDirectory"));
  steptest::RunFixture("proxy_2_0.sql", steptest::FreshPgDb("LumerisProxy"));
  Sql("INSERT INTO \"ProxyAdministration\".\"RoleFlags\" VALUES (true, true, false)", "LumerisProxy");
  steptest::FreshCouchDb(kProject);
  steptest::PutDocument(kProject, "_design/global", R"({"version":"2.0"})");
  steptest::PutProjectDocuments(kProject, "3.0");
  steptest::PutDocument(kProject, "part:a", R"({"type":"partmetadata"})");
  steptest::RunFixture("generation_2_0.sql", steptest::FreshPgDb(kProject));
  steptest::MakeBuildDb(parameters.mBuildId, "3.0");
  const std::string folder = data.file("builds/" + parameters.mBuildId);
  steptest::MakeBuildFolder(folder, parameters.mBuildId);

  steptest::LoadedModules modules{"Step_2_0_to_2_1.mmp", "Step_2_1_to_2_2.mmp"};
  std::vector<kv::migration::MigrationModuleInterface*> steps =
      modules.loader().instanciateAllModules();
  ASSERT_EQ(steps.size(), 2u);
  // The software's versions: what the last step produces.
  kv::migration::VersionDescriptor current;
  for (const auto* step : steps)
    if (step->getTargetVersion().getVersion("KV_PROJECT_DB").isEqualTo(5, 0))
      current = step->getTargetVersion();
  MigrationManager manager(&parts.mPgPool, &parts.mHttpPool, steps, &modules.loader(), current);

  const MigrationManager::DataGroup groups[] = {
      MigrationManager::DG_Directory, MigrationManager::DG_ProxyOrServer,
      MigrationManager::DG_ProjectDesignCouchDb, MigrationManager::DG_GenerationProject,
      MigrationManager::DG_Build};
  for (MigrationManager::DataGroup group : groups)
    EXPECT_EQ(manager.migrateDataGroup(group, parameters, nullptr), MigrationManager::MR_Migrated)
        << MigrationManager::GetDataGroupName(group);
  for (MigrationManager::DataGroup group : groups)
    EXPECT_EQ(manager.migrateDataGroup(group, parameters, nullptr), MigrationManager::MR_UpToDate)
        << MigrationManager::GetDataGroupName(group);

  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"Directory\".\"Version\"", "LumerisDirectory"), "5.0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_views WHERE viewname='Projects'", "LumerisDirectory"), "1");
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", "LumerisProxy"),
            "5.0");
  EXPECT_EQ(Sql("SELECT proxyrole FROM \"ProxyAdministration\".\"ProxyType\"", "LumerisProxy"), "6");
  for (const char* id : steptest::kProjectDocuments)
    EXPECT_EQ(steptest::Member(steptest::GetDocument(kProject, id), "version"), "5.0") << id;
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\"", kProject), "4.0");
  EXPECT_EQ(steptest::BuildVersion(parameters.mBuildId), "5.0");
  EXPECT_EQ(Sql("SELECT string_agg(column_name::text, ',' ORDER BY column_name) FROM "
                "information_schema.columns WHERE table_schema='Metadata' AND table_name='Parts'",
                parameters.mBuildId),
            "docid,partid,ts");
  // The build keeps the timestamps of its four project documents.
  EXPECT_EQ(Sql("SELECT count(*) FROM \"Metadata\".\"ProjectDocuments\"", parameters.mBuildId), "4");
  EXPECT_TRUE(std::filesystem::exists(steptest::PoolFile(data.path(), 5002, 1)));
  EXPECT_FALSE(std::filesystem::exists(folder + "/dump.pg"));

  for (const std::string& db :
       {std::string("LumerisDirectory"), std::string("LumerisProxy"), std::string(kProject),
        parameters.mBuildId})
    qzpgtest::RawQuery("DROP DATABASE \"" + db + "\" WITH (FORCE)");
}

} // namespace
