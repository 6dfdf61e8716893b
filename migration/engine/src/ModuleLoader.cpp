/*
 * Loads migration modules from shared libraries and hands out the step objects they create. A
 * library is kept in mModules only after its entry points, its interface id and its start have
 * passed in that order; a refused one is closed at once and the scan goes on. Managers register
 * with addManager and leave with removeManager, which lets the destructor tell whether steps may
 * still be alive before it unloads their code. One process-wide mutex serialises all of this.
 */
#include <MigrationEngine/ModuleLoader.h>

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include "MigrationEngineGlobal.h"
#include "MigrationLog.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>

namespace kv::migration {

using impl::Log;

// A module must answer exactly this text, byte for byte, or it is refused before its start is
// called.
const char* const ModuleLoader::kInterfaceId = "{7AD18595-9EE6-4945-BC45-D3262499CDDC}";
// Recursive because instanciateAllModules holds it while calling InstanciateMigrationModule, which
// locks it again; a plain mutex would deadlock there.
std::recursive_mutex ModuleLoader::sModuleLoaderMutex;

namespace {

// Module ids longer than this are wrong anyway; the bound keeps a module
// that answers an unterminated text from sending us reading on.
constexpr std::size_t kMaxIdLength = 256;

// Yields null when the library lacks the symbol. The cast checks nothing, so T has to match the
// signature the module really exports.
template <class T> T Bind(void* handle, const char* name) {
  return reinterpret_cast<T>(dlsym(handle, name));
}

// A module is outside code: an exception out of its start must not leave
// the loader half done (and the library loaded); it is a failed start.
bool Initialize(const ModuleLoader::Module& module) {
  try {
    return module.mInitialize();
  } catch (...) {
    return false;
  }
}

} // namespace

ModuleLoader::ModuleLoader() = default;

ModuleLoader::~ModuleLoader() {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  if (!mManagers.empty()) {
    Log(qz::CRITICAL) << "Migration, ModuleLoader unreleased resources !";
    // Those managers still own step objects whose code lives in the
    // modules: finalising or unloading them now would make the managers
    // delete through freed code. The libraries stay loaded for the process.
    for (MigrationManager* manager : mManagers) manager->detachFromLoader();
    mManagers.clear();
    return;
  }
  // Last loaded goes first. Finalising has to come before dlclose, because mFinalize points into
  // the library being closed.
  for (auto module = mModules.rbegin(); module != mModules.rend(); ++module) {
    if (module->mInitialized) module->mFinalize();
    dlclose(module->mHandle);
  }
}

std::size_t ModuleLoader::loadModulesFromFolder(const std::string& folderUtf8) {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  std::vector<std::string> files;
  const std::vector<std::string> extensions{".mmp"};
  qz::qzDirUtils::GlobFileAndFolderUtf8(folderUtf8, nullptr, &files, &extensions, 0);
  // Sorting makes the load order, and with it the order of the steps from instanciateAllModules,
  // depend on the paths and not on how the folder happens to be listed.
  std::sort(files.begin(), files.end());

  std::size_t kept = 0;
  for (const std::string& path : files) {
    // Debug builds of modules: never mixed with a release engine.
    if (qz::qzStringUtils::endsWith(path, ".d.mmp")) continue;
    Module module;
    module.mPath = path;
    // Clears any older error, so that the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes a library with an unresolved function fail here instead of in the middle of a
    // migration. RTLD_LOCAL keeps its symbols out of the lookups of later libraries, which matters
    // as the modules all export the same entry point names.
    module.mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module.mHandle) {
      const char* reason = dlerror();
      Log(qz::DEBUG) << "dlopen: " << (reason ? reason : "unknown error");
      Log(qz::CRITICAL) << "Fail to load migration module " << path;
      continue;
    }
    module.mGetModuleVersion = Bind<tGetModuleVersion>(module.mHandle, "GetModuleVersion");
    module.mInitialize = Bind<tInitializeMigrationModule>(module.mHandle, "InitializeMigrationModule");
    module.mFinalize = Bind<tFinalizeMigrationModule>(module.mHandle, "FinalizeMigrationModule");
    module.mInstanciate =
        Bind<tInstanciateMigrationModule>(module.mHandle, "InstanciateMigrationModule");
    if (!module.mGetModuleVersion || !module.mInitialize || !module.mFinalize ||
        !module.mInstanciate) {
      Log(qz::CRITICAL) << "Fail to retrieve migration module entry points " << path;
      dlclose(module.mHandle);
      continue;
    }
    const char* id = module.mGetModuleVersion();
    // A null id counts as length 0. An unterminated one stops at 256, differs from the 38
    // characters expected and is refused before memcmp runs.
    const std::size_t idLength = id ? strnlen(id, kMaxIdLength) : 0;
    const std::size_t expectedLength = std::strlen(kInterfaceId);
    if (!id || idLength != expectedLength || std::memcmp(id, kInterfaceId, idLength) != 0) {
      Log(qz::CRITICAL) << "Invalid migration module version, got "
                        << (id ? std::string(id, idLength) : std::string()) << " expect "
                        << kInterfaceId << " " << path;
      // Closed only after the message is logged, since id may point into the library's own memory.
      dlclose(module.mHandle);
      continue;
    }
    // Set before the start is tried: a start that fails or throws may have done half its work, so
    // mFinalize is still called for it below. The entry is then dropped, and the destructor never
    // finalises it twice.
    module.mInitialized = true;
    if (!Initialize(module)) {
      Log(qz::CRITICAL) << "Fail to initialize migration module " << path;
      module.mFinalize();
      dlclose(module.mHandle);
      continue;
    }
    mModules.push_back(module);
    // Counts this call only, while mModules keeps growing over successive calls.
    ++kept;
  }
  Log(qz::INFO) << "Migration : load " << kept << " module(s) from folder " << folderUtf8;
  return kept;
}

MigrationModuleInterface* ModuleLoader::InstanciateMigrationModule(Module& module) {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  return module.mInstanciate ? module.mInstanciate() : nullptr;
}

std::vector<MigrationModuleInterface*> ModuleLoader::instanciateAllModules() {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  // A module that answers null is skipped, so there may be fewer steps than modules. The loader
  // keeps no record of the pointers it returns.
  std::vector<MigrationModuleInterface*> steps;
  for (Module& module : mModules)
    if (MigrationModuleInterface* step = InstanciateMigrationModule(module)) steps.push_back(step);
  return steps;
}

void ModuleLoader::addManager(MigrationManager* manager) {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  // Null and already registered managers are ignored, so adding twice has no effect.
  if (manager && std::find(mManagers.begin(), mManagers.end(), manager) == mManagers.end())
    mManagers.push_back(manager);
}

// A manager should be done with its step objects before this call: once the list is empty, the
// destructor unloads the code they run. An unknown manager changes nothing.
void ModuleLoader::removeManager(MigrationManager* manager) {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  mManagers.erase(std::remove(mManagers.begin(), mManagers.end(), manager), mManagers.end());
}

std::size_t ModuleLoader::getManagerCount() const {
  std::lock_guard<std::recursive_mutex> lock(sModuleLoaderMutex);
  return mManagers.size();
}

} // namespace kv::migration
