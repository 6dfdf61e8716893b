#pragma once

// The built step modules loaded as the framework loads them, which registers
// their scripts.

#include "PackFiles.h"

#include <MigrationEngine/ModuleLoader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace steptest {

/// Copies the named built modules into `folder` beside links to the
/// libraries of the build's modules folder: an installation keeps its
/// modules beside the libraries they need, which they find there ("$ORIGIN"),
/// also the ones the test program does not load itself.
inline void StageModules(const ScratchFolder& folder, const std::vector<std::string>& names) {
  const std::filesystem::path modules(QZ_STEP_MODULES_DIR);
  for (const std::string& name : names)
    std::filesystem::copy_file(modules / name, std::filesystem::path(folder.path()) / name);
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(modules)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("lib", 0) == 0 && file.find(".so") != std::string::npos)
      std::filesystem::create_symlink(entry.path(), std::filesystem::path(folder.path()) / file);
  }
}

/// Copies of the named built modules, loaded and initialised while the
/// object lives.
class LoadedModules {
public:
  explicit LoadedModules(std::initializer_list<const char*> names) {
    StageModules(mFolder, {names.begin(), names.end()});
    EXPECT_EQ(mLoader.loadModulesFromFolder(mFolder.path()), names.size());
  }
  kv::migration::ModuleLoader& loader() { return mLoader; }

private:
  ScratchFolder mFolder;
  kv::migration::ModuleLoader mLoader;
};

} // namespace steptest
