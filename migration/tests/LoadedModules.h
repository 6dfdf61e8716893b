#pragma once

// The built step modules loaded as the framework loads them, which registers
// their scripts.

#include "PackFiles.h"

#include <MigrationEngine/ModuleLoader.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

namespace steptest {

/// Copies of the named built modules, loaded and initialised while the
/// object lives.
class LoadedModules {
public:
  explicit LoadedModules(std::initializer_list<const char*> names) {
    for (const char* name : names)
      std::filesystem::copy_file(std::filesystem::path(QZ_STEP_MODULES_DIR) / name,
                                 std::filesystem::path(mFolder.path()) / name);
    EXPECT_EQ(mLoader.loadModulesFromFolder(mFolder.path()), names.size());
  }
  kv::migration::ModuleLoader& loader() { return mLoader; }

private:
  ScratchFolder mFolder;
  kv::migration::ModuleLoader mLoader;
};

} // namespace steptest
