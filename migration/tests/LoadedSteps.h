#pragma once

// Runs a data group through the framework with copies of built step
// modules, as an installation loads them from its modules folder.

#include "LoadedModules.h"
#include "PackFiles.h"
#include "StepTestServers.h"

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <MigrationEngine/ModuleLoader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace steptest {

/// The results of two runs of `group` by a manager over the modules (file
/// names in the build's module folder), whose current versions are those
/// of the step producing "KV_PROJECT_DB" `currentMajor`. The modules
/// register their own scripts. Fails the test when a module does not load.
inline std::pair<kv::migration::MigrationManager::MigrationResult,
                 kv::migration::MigrationManager::MigrationResult>
MigrateTwiceWithModules(StepContext& parts, const std::vector<std::string>& modules,
                        kv::migration::MigrationManager::DataGroup group, int currentMajor) {
  using kv::migration::MigrationManager;
  std::pair<MigrationManager::MigrationResult, MigrationManager::MigrationResult> results{
      MigrationManager::MR_Failed, MigrationManager::MR_Failed};
  ScratchFolder folder;
  StageModules(folder, modules);
  kv::migration::ModuleLoader loader;
  EXPECT_EQ(loader.loadModulesFromFolder(folder.path()), modules.size());
  std::vector<kv::migration::MigrationModuleInterface*> steps = loader.instanciateAllModules();
  const kv::migration::MigrationModuleInterface* current = nullptr;
  for (const auto* step : steps)
    if (step->getTargetVersion().getVersion("KV_PROJECT_DB").getMajorAbs() == currentMajor)
      current = step;
  EXPECT_NE(current, nullptr);
  if (current == nullptr) {
    for (auto* step : steps) delete step;
    return results;
  }
  MigrationManager manager(&parts.mPgPool, &parts.mHttpPool, steps, &loader,
                           current->getTargetVersion());
  results.first = manager.migrateDataGroup(group, parts.mParameters, nullptr);
  results.second = manager.migrateDataGroup(group, parts.mParameters, nullptr);
  return results;
}

} // namespace steptest
