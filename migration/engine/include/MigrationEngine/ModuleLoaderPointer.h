#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <memory>

namespace kv::migration {

class ModuleLoader;

/// Access to the process-wide loader that initializeMigrationEngine makes
/// (and that it loads from the engine's own folder). Holding a pointer keeps
/// the loader alive; null before initialisation and after termination.
class MIGRATIONENGINE_EXPORT ModuleLoaderPointer {
public:
  ModuleLoaderPointer();
  ~ModuleLoaderPointer();
  ModuleLoaderPointer(const ModuleLoaderPointer&) = default;
  ModuleLoaderPointer& operator=(const ModuleLoaderPointer&) = default;

  bool isNull() const { return !mLoader; }
  ModuleLoader* get() const { return mLoader.get(); }
  ModuleLoader* operator->() const;

private:
  std::shared_ptr<ModuleLoader> mLoader;
};

} // namespace kv::migration
