// A 2.2 installation brought to 3.0 group by group by the step: directory,
// proxy administration, an asset database, a generation and a static
// project and a server build; each group then reads at the step's targets.

#include "ProjectsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;

TEST(Installation22, EveryGroupReadsAtTheStepsTargetsAfterItsMigration) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_2_to_3_0 step;
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mElasticParameters = steptest::EsServer();
  parameters.mBuildId = "qzbuild_install_2230";

  steptest::RunFixture("directory_2_2.sql", steptest::FreshPgDb("LumerisDirectory"));
  steptest::RunFixture("proxy_2_2.sql", steptest::FreshPgDb("LumerisProxy"));
  const std::string generation = "install_generation_2230";
  const std::string fixed = "install_static_2230";
  for (const std::string& project : {generation, fixed}) {
    steptest::FreshCouchDb(project);
    steptest::PutProjectDesign(project);
    for (const char* id : steptest::kProjectDocuments)
      steptest::PutDocument(project, id, R"({"version":"5.0"})");
    steptest::PutDocument(steptest::FreshCouchDb(project + "_assets"), "_design/global",
                          R"({"version":"2.0"})");
  }
  steptest::RunFixture("generation_2_2.sql", steptest::FreshPgDb(generation));
  steptest::MakeServerBuildDb(parameters.mBuildId, "5.0");
  std::filesystem::create_directories(data.file("builds/" + parameters.mBuildId));

  struct Group {
    MigrationManager::DataGroup group;
    const char* project;
    const char* key;
    const char* target;
  } const groups[] = {
      {MigrationManager::DG_Directory, "", "KV_DIRECTORY_DB", "6.0"},
      {MigrationManager::DG_ProxyOrServer, "", "KV_PROXYADMINISTRATION_DB", "6.0"},
      {MigrationManager::DG_AssetDesignCouchDb, "install_static_2230", "KV_ASSET_DB", "2.0"},
      {MigrationManager::DG_GenerationProject, "install_generation_2230", "KV_PROJECT_DB", "6.0"},
      {MigrationManager::DG_GenerationProject, "install_generation_2230",
       "KV_PROJECT_PG_GENERATION_DB", "5.0"},
      {MigrationManager::DG_StaticProject, "install_static_2230", "KV_PROJECT_DB", "6.0"},
      {MigrationManager::DG_Build, "install_static_2230", "KV_PROJECT_DB", "6.0"},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(std::string(MigrationManager::GetDataGroupName(g.group)) + " " + g.key);
    parameters.mProjectDbName = g.project;
    ASSERT_TRUE(step.migrate(g.group, parts.context()));
    kv::migration::VersionDescriptor current;
    ASSERT_TRUE(step.getCurrentVersion(g.group, parts.context(), current));
    EXPECT_EQ(steptest::VersionText(current, g.key), g.target);
    EXPECT_TRUE(step.getTargetVersion().containsExactlySameVersion(current.getVersion(g.key)));
  }

  for (const std::string& db : {std::string("LumerisDirectory"), std::string("LumerisProxy"),
                                generation, parameters.mBuildId})
    steptest::Sql("DROP DATABASE \"" + db + "\" WITH (FORCE)", "postgres");
}

} // namespace
