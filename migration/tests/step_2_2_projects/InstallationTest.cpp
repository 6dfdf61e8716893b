// A 2.2 installation brought to 3.0: directory, proxy administration, an
// asset database, a generation and a static project and a server build,
// group by group by the step, then by the framework with the built module.

#include "LoadedModules.h"
#include "LoadedSteps.h"
#include "ProjectsTestSupport.h"
#include "QzLogCapture.h"

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/VersionDescriptor.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using kv::migration::MigrationManager;

constexpr const char* kGeneration = "install_generation_2230";
constexpr const char* kStatic = "install_static_2230";

// A raw visibility file as 2.2 builds hold them: version 2, no set.
const std::string kVisibility22("\x02\0\0\0\0\0\0\0\0\0\0\0", 12);

// The 2.2 installation: directory and proxy databases, the generation and
// the static project with their asset databases, and build `build` of the
// data folder `data`.
void MakeInstallation22(const steptest::ScratchFolder& data, const std::string& build) {
  // The directory and proxy databases have fixed names, unlike the build, so two tests that call
  // this function cannot run on one cluster at the same time.
  steptest::RunFixture("directory_2_2.sql", steptest::FreshPgDb("LumerisDirectory"));
  steptest::RunFixture("proxy_2_2.sql", steptest::FreshPgDb("LumerisProxy"));
  for (const std::string project : {kGeneration, kStatic}) {
    steptest::FreshCouchDb(project);
    steptest::PutProjectDesign(project);
    // Every versioned document is present here, the converter scripts included, so the later check
    // of each document at 6.0 needs no exception.
    for (const char* id : steptest::kProjectDocuments)
      steptest::PutDocument(project, id, R"({"version":"5.0"})");
    // FreshCouchDb returns the name of the database it made, which goes straight into PutDocument.
    // The design's 2.0 is already the step's target for asset databases.
    steptest::PutDocument(steptest::FreshCouchDb(project + "_assets"), "_design/global",
                          R"({"version":"2.0"})");
  }
  // Of the two projects, the generation project alone has a PostgreSQL database beside its
  // documents.
  steptest::RunFixture("generation_2_2.sql", steptest::FreshPgDb(kGeneration));
  steptest::MakeServerBuildDb(build, "5.0");
  const std::string folder = data.file("builds/" + build);
  std::filesystem::create_directories(folder);
  steptest::WriteFile(folder + "/0.vis", kVisibility22);
}

void DropInstallation22(const std::string& build) {
  // The static project is not listed because it has no PostgreSQL database. The build's name is
  // passed as a C string since all elements of a braced list in a range-for must have one type.
  for (const std::string db : {"LumerisDirectory", "LumerisProxy", kGeneration, build.c_str()})
    steptest::Sql("DROP DATABASE \"" + db + "\" WITH (FORCE)", "postgres");
}

TEST(Installation22, EveryGroupReadsAtTheStepsTargetsAfterItsMigration) {
  // The step is built directly in this test and not loaded from its module, so its scripts have to
  // be registered here. The object stays alive until the last group has been migrated.
  steptest::ModuleScripts scripts;
  MigrationStep_2_2_to_3_0 step;
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mElasticParameters = steptest::EsServer();
  parameters.mBuildId = "qzbuild_install_2230";

  MakeInstallation22(data, parameters.mBuildId);

  // The generation project is listed twice because it carries two versions, one for its documents
  // and one for its database. The second entry therefore also migrates a project that is already
  // at its target, which must succeed again.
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
    // Directory and proxy have no project, so their name is empty. The build is found by the build
    // id set above, which stays the same for all groups.
    parameters.mProjectDbName = g.project;
    ASSERT_TRUE(step.migrate(g.group, parts.context()));
    kv::migration::VersionDescriptor current;
    ASSERT_TRUE(step.getCurrentVersion(g.group, parts.context(), current));
    EXPECT_EQ(steptest::VersionText(current, g.key), g.target);
    // The line above compares with a number written in this test, this one with the step's own
    // target descriptor. Changing a target in one place alone makes one of the two fail.
    EXPECT_TRUE(step.getTargetVersion().containsExactlySameVersion(current.getVersion(g.key)));
  }

  DropInstallation22(parameters.mBuildId);
}

TEST(Installation22, TheFrameworkWithTheBuiltModuleBringsEveryGroupToThreeZero) {
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mElasticParameters = steptest::EsServer();
  parameters.mBuildId = "qzbuild_framework_2230";
  MakeInstallation22(data, parameters.mBuildId);

  // Declared before the manager, and so destroyed after it: the manager holds a pointer to this
  // object's loader.
  steptest::LoadedModules modules{"Step_2_2_to_3_0.mmp"};
  std::vector<kv::migration::MigrationModuleInterface*> steps =
      modules.loader().instanciateAllModules();
  ASSERT_EQ(steps.size(), 1u);
  // The step's own target is given to the manager as the current version, so the path ends at 3.0.
  // With the release's current versions the manager would look for further steps, as the last test
  // of this file shows.
  const kv::migration::VersionDescriptor current = steps.front()->getTargetVersion();
  MigrationManager manager(&parts.mPgPool, &parts.mHttpPool, steps, &modules.loader(), current);

  struct Group {
    MigrationManager::DataGroup group;
    const char* project;
    // The result expected from the first run. The second run must find every group up to date,
    // whatever the first one returned.
    MigrationManager::MigrationResult first;
  } const groups[] = {
      {MigrationManager::DG_Directory, "", MigrationManager::MR_Migrated},
      {MigrationManager::DG_ProxyOrServer, "", MigrationManager::MR_Migrated},
      // Its version is the same before and after the step.
      {MigrationManager::DG_AssetDesignCouchDb, kStatic, MigrationManager::MR_UpToDate},
      {MigrationManager::DG_GenerationProject, kGeneration, MigrationManager::MR_Migrated},
      {MigrationManager::DG_StaticProject, kStatic, MigrationManager::MR_Migrated},
      {MigrationManager::DG_Build, kStatic, MigrationManager::MR_Migrated},
  };
  for (const Group& g : groups) {
    parameters.mProjectDbName = g.project;
    EXPECT_EQ(manager.migrateDataGroup(g.group, parameters, nullptr), g.first)
        << MigrationManager::GetDataGroupName(g.group);
    // The same call again, with nothing changed in between: it reads back the versions the first
    // run stored and must find no step left to take.
    EXPECT_EQ(manager.migrateDataGroup(g.group, parameters, nullptr), MigrationManager::MR_UpToDate)
        << MigrationManager::GetDataGroupName(g.group);
  }

  // The manager's results rest on the versions it reads itself, so the documents, the generation
  // database and the build are also read directly.
  for (const std::string project : {kGeneration, kStatic})
    for (const char* id : steptest::kProjectDocuments)
      EXPECT_EQ(steptest::DocumentVersion(project, id), "6.0") << project << " " << id;
  EXPECT_EQ(steptest::Sql("SELECT major || '.' || minor FROM \"MetadataGeneration\".\"Version\"",
                          kGeneration),
            "5.0");
  EXPECT_EQ(steptest::BuildVersion(parameters.mBuildId), "6.0");
  // No dump was in the folder before, as MakeInstallation22 writes a visibility file and nothing
  // else, so this one comes from the migration.
  EXPECT_TRUE(std::filesystem::exists(data.file("builds/" + parameters.mBuildId + "/data.pg")));
  DropInstallation22(parameters.mBuildId);
}

// The build migration leaves the folder's visibility files alone, whatever
// they hold: the build is up to date once its database and dump are at 3.0,
// on the run that migrates it and on every later one, also with the module
// of the step before it loaded beside it, as an installation loads them.
TEST(Installation22, AMigratedServerBuildIsUpToDateWhateverItsVisibilityFiles) {
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mBuildId = "qzbuild_visibility_2230";

  const struct {
    const char* name;
    // File names and raw contents, written before the migration and compared byte by byte after
    // it. The third case mixes versions 2 and 3 in one folder, so no single version would describe
    // it.
    std::vector<std::pair<std::string, std::string>> files;
  } cases[] = {
      {"a 2.2 visibility file", {{"0.vis", kVisibility22}}},
      {"no visibility file", {}},
      {"visibility files at 2 and 3",
       {{"0.vis", kVisibility22}, {"1.vis", std::string("\x03\0\0\0", 4)}}},
  };
  // The sets grow from the step alone, to the step with the one before it, to all five modules.
  // Each set meets each visibility case, which makes 3 x 3 = 9 rounds of two runs.
  const std::vector<std::vector<std::string>> moduleSets = {
      {"Step_2_2_to_3_0.mmp"}, {"Step_2_1_to_2_2.mmp", "Step_2_2_to_3_0.mmp"},
      {"Step_2_0_to_2_1.mmp", "Step_2_1_to_2_2.mmp", "Step_2_2_to_3_0.mmp", "Step_3_0_to_3_1.mmp",
       "Step_3_1_to_3_2.mmp"}};
  for (const std::vector<std::string>& modules : moduleSets) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(modules.size()) + " module(s)");
      // The round before ended with the build at 6.0 and its database dropped, so each round needs
      // a new one at 5.0 for its first run to have work to do.
      steptest::MakeServerBuildDb(parameters.mBuildId, "5.0");
      const std::string folder = data.file("builds/" + parameters.mBuildId);
      // The folder is emptied as well. Otherwise the case without visibility files would find the
      // "0.vis" of the case before it, and an old "data.pg" would lie beside a build at 5.0.
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      for (const auto& [name, bytes] : c.files) steptest::WriteFile(folder + "/" + name, bytes);

      // Both results come from one call with the same modules: the first run migrates the build,
      // the second has to recognise it as finished.
      const auto [first, second] =
          steptest::MigrateTwiceWithModules(parts, modules, MigrationManager::DG_Build, 6);
      EXPECT_EQ(first, MigrationManager::MR_Migrated);
      EXPECT_EQ(second, MigrationManager::MR_UpToDate);
      EXPECT_EQ(steptest::BuildVersion(parameters.mBuildId), "6.0");
      // Both runs are over at this point, so a rewrite by either of them would show here.
      for (const auto& [name, bytes] : c.files)
        EXPECT_EQ(steptest::ReadFile(folder + "/" + name), bytes) << name;
      steptest::Sql("DROP DATABASE \"" + parameters.mBuildId + "\" WITH (FORCE)", "postgres");
    }
  }
}

// With every module of the release and its current versions, a 2.2 server
// build reaches 3.0 and then meets the next step's refusal of server builds,
// on this run and on every later one, whatever its visibility files: it is
// never "no path found".
TEST(Installation22, EveryModuleTakesAServerBuildToThreeZeroThenRefusesIt) {
  steptest::ScratchFolder data;
  steptest::StepContext parts;
  kv::migration::MigrationParameters& parameters = parts.mParameters;
  parameters.mDataFolder = data.path();
  parameters.mBuildId = "qzbuild_release_2230";
  const std::string folder = data.file("builds/" + parameters.mBuildId);

  steptest::LoadedModules modules{"Step_2_0_to_2_1.mmp", "Step_2_1_to_2_2.mmp",
                                  "Step_2_2_to_3_0.mmp", "Step_3_0_to_3_1.mmp",
                                  "Step_3_1_to_3_2.mmp"};
  // One manager serves all four runs, two for each build. Its versions are the release's and not
  // the 2.2 step's target, so the path goes on past 3.0 and reaches the step that refuses.
  MigrationManager manager(&parts.mPgPool, &parts.mHttpPool,
                           modules.loader().instanciateAllModules(), &modules.loader(),
                           kv::migration::VersionDescriptor::GetCurrentVersionDescriptor());
  for (const bool withVisibility : {true, false}) {
    // The build before this one was left at 6.0 and dropped, so the second pass also starts at 5.0
    // and goes through the 2.2 step again.
    steptest::MakeServerBuildDb(parameters.mBuildId, "5.0");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (withVisibility) steptest::WriteFile(folder + "/0.vis", kVisibility22);
    // The two runs fail from different starting points: the first takes the build from 5.0 to 6.0
    // and is then refused, the second finds it at 6.0 and meets the refusal at once.
    for (const char* run : {"first run", "second run"}) {
      SCOPED_TRACE(std::string(run) + (withVisibility ? ", a 2.2 visibility file" : ", none"));
      // A new capture for each run makes the count of 1 below hold per run. A shared one would
      // reach 2 on the second run.
      qztest::LogCapture capture;
      EXPECT_EQ(manager.migrateDataGroup(MigrationManager::DG_Build, parameters, nullptr),
                MigrationManager::MR_Failed);
      EXPECT_EQ(capture.count("There are still some builds and projects left on the server. The "
                              "migration cannot be performed."),
                1);
      EXPECT_FALSE(capture.has(qz::CRITICAL, "", "no path found"));
      // The overall result is a failure, yet the work of the 2.2 step is kept: the refusal that
      // follows does not turn the version back.
      EXPECT_EQ(steptest::BuildVersion(parameters.mBuildId), "6.0");
    }
    // The dump is there for the same reason: it was written before the next step refused the
    // build.
    EXPECT_TRUE(std::filesystem::exists(folder + "/data.pg"));
    if (withVisibility) EXPECT_EQ(steptest::ReadFile(folder + "/0.vis"), kVisibility22);
    steptest::Sql("DROP DATABASE \"" + parameters.mBuildId + "\" WITH (FORCE)", "postgres");
  }
}

} // namespace
