// The three built modules of data version 2.2 to 3.2 as the framework sees
// them: loaded from a folder by the engine's loader, their entry points and
// script resources, and the chain its manager finds through their steps.

#include "PackFiles.h"
#include "QzLogCapture.h"

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/ModuleLoader.h>
#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using kv::migration::MigrationModuleInterface;
using kv::migration::ModuleLoader;
using kv::migration::Version;
using kv::migration::VersionDescriptor;

// Each module's script resources, in their registration order.
const std::map<std::string, std::vector<std::string>> kScripts = {
    {"Step_2_2_to_3_0.mmp",
     {"#/migration_2.2_3.0/directory/pg_directory_patch.sql",
      "#/migration_2.2_3.0/postgres/pg_project_db.sql",
      "#/migration_2.2_3.0/postgres/pg_build_db_data.sql",
      "#/migration_2.2_3.0/postgres/pg_build_db_logic.sql",
      "#/migration_2.2_3.0/proxy/pg_proxyorserver_patch.sql"}},
    {"Step_3_0_to_3_1.mmp",
     {"#/migration_3.0_3.1/directory/pg_directory_patch.sql",
      "#/migration_3.0_3.1/postgres/pg_project_db.sql",
      "#/migration_3.0_3.1/postgres/pg_build_db_data.sql",
      "#/migration_3.0_3.1/postgres/pg_build_db_logic.sql",
      "#/migration_3.0_3.1/proxy/pg_proxyorserver_patch.sql"}},
    {"Step_3_1_to_3_2.mmp",
     {"#/migration_3.1_3.2/directory/pg_directory_patch.sql",
      "#/migration_3.1_3.2/postgres/pg_build_db_data.sql"}},
};

bool AllRegistered(const std::vector<std::string>& names, bool registered) {
  for (const std::string& name : names) {
    const char* data = nullptr;
    std::uint64_t size = 0;
    if (qz::rc::GetResource(name.c_str(), data, size) != registered) return false;
  }
  return true;
}

// The manager's chain search, which runs are built on.
class ChainSearch : public kv::migration::MigrationManager {
public:
  explicit ChainSearch(std::vector<MigrationModuleInterface*> steps)
      : MigrationManager(nullptr, nullptr, std::move(steps), nullptr,
                         VersionDescriptor::GetCurrentVersionDescriptor()) {}
  using MigrationManager::findShortestChain;
};

// A folder with copies of the three modules and a debug-named copy that
// the loader must pass over.
class ModuleBindingTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const auto& [name, scripts] : kScripts)
      std::filesystem::copy_file(std::filesystem::path(QZ_STEP_MODULES_DIR) / name,
                                 std::filesystem::path(mFolder) / name);
    std::filesystem::copy_file(std::filesystem::path(QZ_STEP_MODULES_DIR) / "Step_2_2_to_3_0.mmp",
                               std::filesystem::path(mFolder) / "Step_2_2_to_3_0.d.mmp");
  }

  steptest::ScratchFolder mScratch;
  const std::string& mFolder = mScratch.path();
};

TEST_F(ModuleBindingTest, LoadsTheThreeModulesAndCountsTheirInitialisations) {
  qztest::LogCapture capture;
  {
    ModuleLoader loader;
    ASSERT_EQ(loader.loadModulesFromFolder(mFolder), 3u);
    EXPECT_TRUE(capture.has(qz::INFO, "", "Migration : load 3 module(s) from folder " + mFolder));
    EXPECT_EQ(capture.count("Resource conflict"), 0);

    std::lock_guard<std::recursive_mutex> lock(ModuleLoader::sModuleLoaderMutex);
    for (ModuleLoader::Module& module : loader.editModules()) {
      const std::string name = std::filesystem::path(module.mPath).filename();
      SCOPED_TRACE(name);
      ASSERT_EQ(kScripts.count(name), 1u);
      const std::vector<std::string>& scripts = kScripts.at(name);
      const char* id = module.mGetModuleVersion();
      EXPECT_EQ(id, module.mGetModuleVersion());
      EXPECT_EQ(std::strlen(id), 38u);
      EXPECT_STREQ(id, "{7AD18595-9EE6-4945-BC45-D3262499CDDC}");
      EXPECT_TRUE(AllRegistered(scripts, true));

      // The loader's initialisation plus one: one finalisation keeps them.
      EXPECT_TRUE(module.mInitialize());
      module.mFinalize();
      EXPECT_TRUE(AllRegistered(scripts, true));
      module.mFinalize();
      EXPECT_TRUE(AllRegistered(scripts, false));
      // Back to the loader's own count, which its destruction balances.
      EXPECT_TRUE(module.mInitialize());
      EXPECT_TRUE(AllRegistered(scripts, true));

      MigrationModuleInterface* step = loader.InstanciateMigrationModule(module);
      ASSERT_NE(step, nullptr);
      EXPECT_EQ(&step->getTargetVersion(), &step->getTargetVersion());
      EXPECT_EQ(&step->getSourceVersions(), &step->getSourceVersions());
      delete step;
    }
  }
  for (const auto& [name, scripts] : kScripts) EXPECT_TRUE(AllRegistered(scripts, false)) << name;
}

VersionDescriptor Versions(std::initializer_list<Version> versions) {
  VersionDescriptor descriptor;
  for (const Version& version : versions) descriptor.addVersion(version);
  return descriptor;
}

TEST_F(ModuleBindingTest, TheManagerChainsTheLoadedStepsToTheCurrentVersions) {
  ModuleLoader loader;
  ASSERT_EQ(loader.loadModulesFromFolder(mFolder), 3u);
  std::vector<std::size_t> expected[] = {{0, 1, 2}, {0, 1}, {1, 2}, {2}, {0, 1, 2}, {}};
  const VersionDescriptor starts[] = {
      Versions({Version("KV_PROJECT_DB", 5, 0)}),
      // The proxy administration database stays at 7.0 from 3.1 on.
      Versions({Version("KV_PROXYADMINISTRATION_DB", 5, 0)}),
      Versions({Version("KV_DIRECTORY_DB", 6, 0)}),
      // A package left in maintenance by a stopped run is taken up again.
      Versions({Version("KV_PROJECT_DB", -7, 0)}),
      // A 2.2 package: its database, packs, visibility files and dump.
      Versions({Version("KV_PROJECT_DB", 5, 0), Version("OF_FILE_PACK_VERSION", 3, 0),
                Version("OF_VISIBLERS_FILE_VERSION", 2, 0), Version("QZ_PG_DUMP_VERSION", 2, 0)}),
      // Data of 2.1 needs a step these modules do not hold.
      Versions({Version("KV_PROJECT_DB", 4, 0)}),
  };
  std::lock_guard<std::recursive_mutex> lock(ModuleLoader::sModuleLoaderMutex);
  ChainSearch manager(loader.instanciateAllModules());
  ASSERT_EQ(manager.getModules().size(), 3u);
  for (std::size_t i = 0; i < std::size(starts); ++i) {
    SCOPED_TRACE(starts[i].toString());
    EXPECT_EQ(manager.findShortestChain(starts[i]), expected[i]);
  }
}

} // namespace
