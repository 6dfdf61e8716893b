#include <MigrationEngine/ModuleLoader.h>
#include <MigrationEngine/ModuleLoaderPointer.h>

#include "MigrationEngineGlobal.h"

namespace kv::migration {

ModuleLoaderPointer::ModuleLoaderPointer() : mLoader(impl::GetProcessModuleLoader()) {}
ModuleLoaderPointer::~ModuleLoaderPointer() = default;

ModuleLoader* ModuleLoaderPointer::operator->() const {
  // Using the loader before initializeMigrationEngine is a programming error.
  return mLoader.get();
}

} // namespace kv::migration
