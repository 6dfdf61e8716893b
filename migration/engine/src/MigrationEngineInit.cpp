/*
 * Brings up the libraries the engine needs, fills one module loader for the process and takes it
 * all down again in reverse. A counter decides which of the paired initialise and terminate calls
 * does the work, and a mutex guards the shared pointer to the loader.
 */
#include <MigrationEngine/MigrationEngineInit.h>
#include <MigrationEngine/ModuleLoader.h>

#include "MigrationEngineGlobal.h"

#include <qzCompress/qzCompressInit.h>
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLibInitCounter.h>

#include <mutex>

#include <dlfcn.h>

namespace kv::migration {

namespace {

qz::impl::LibInitCounter sCounter("MigrationEngine", true);
std::mutex sLoaderMutex;
std::shared_ptr<ModuleLoader> sLoader;

} // namespace

namespace impl {

// The caller gets its own share, so a loader obtained here stays alive for it even if terminate
// drops the process-wide one.
std::shared_ptr<ModuleLoader> GetProcessModuleLoader() {
  std::lock_guard<std::mutex> lock(sLoaderMutex);
  return sLoader;
}

} // namespace impl

std::string GetMigrationModulesFolderUtf8() {
  // The modules sit beside this library, wherever the program was started
  // from: never the working folder.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetMigrationModulesFolderUtf8), &info) == 0 ||
      !info.dli_fname)
    return std::string();
  return qz::qzDirUtils::GetParentPathUtf8(qz::qzDirUtils::GetAbsolutePathUtf8(info.dli_fname));
}

void initializeMigrationEngine() {
  if (!sCounter.incrementInitCounter()) return;
  qz::pg::initializeLibrary();
  qz::initializeCompress();
  // Filled before it is published under the lock, so no other thread can obtain a loader whose
  // modules are still being loaded.
  auto loader = std::make_shared<ModuleLoader>();
  const std::string folder = GetMigrationModulesFolderUtf8();
  if (!folder.empty()) loader->loadModulesFromFolder(folder);
  std::lock_guard<std::mutex> lock(sLoaderMutex);
  sLoader = std::move(loader);
}

void terminateMigrationEngine() {
  if (!sCounter.decrementInitCounter()) return;
  std::shared_ptr<ModuleLoader> loader;
  {
    std::lock_guard<std::mutex> lock(sLoaderMutex);
    // Only the swap happens under the lock; the release comes after it, and before the libraries
    // are shut down.
    loader.swap(sLoader);
  }
  loader.reset();
  qz::terminateCompress();
  qz::pg::finalizeLibrary();
}

} // namespace kv::migration
