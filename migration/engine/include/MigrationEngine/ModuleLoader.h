#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kv::migration {

class MigrationManager;
class MigrationModuleInterface;

/// Loads migration modules: libraries named "*.mmp" (not "*.d.mmp") that
/// export GetModuleVersion, InitializeMigrationModule,
/// FinalizeMigrationModule and InstanciateMigrationModule and answer this
/// interface's id. Loading a module runs its code: only the engine's own
/// modules folder is loaded by the library itself (initializeMigrationEngine).
///
/// The module list and the manager registrations are guarded by
/// sModuleLoaderMutex (recursive: callers hold it while they instantiate and
/// register). A loader destroyed while managers are still registered logs a
/// CRITICAL line and leaves the libraries loaded, since those managers still
/// own step objects whose code lives in them.
class MIGRATIONENGINE_EXPORT ModuleLoader {
public:
  using tGetModuleVersion = const char* (*)();
  using tInitializeMigrationModule = bool (*)();
  using tFinalizeMigrationModule = void (*)();
  using tInstanciateMigrationModule = MigrationModuleInterface* (*)();

  struct MIGRATIONENGINE_EXPORT Module {
    std::string mPath;
    void* mHandle = nullptr;
    tGetModuleVersion mGetModuleVersion = nullptr;
    tInitializeMigrationModule mInitialize = nullptr;
    tFinalizeMigrationModule mFinalize = nullptr;
    tInstanciateMigrationModule mInstanciate = nullptr;
    bool mInitialized = false;
  };
  using tModules = std::vector<Module>;

  /// The id every module must answer, byte for byte.
  static const char* const kInterfaceId;
  static std::recursive_mutex sModuleLoaderMutex;

  ModuleLoader();
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  /// Loads, checks and initialises every module of `folderUtf8` in file-name
  /// order, keeping those that pass; returns how many were kept.
  std::size_t loadModulesFromFolder(const std::string& folderUtf8);

  /// The kept modules; hold sModuleLoaderMutex while using them.
  tModules& editModules() { return mModules; }
  const tModules& getModules() const { return mModules; }

  /// A new step object of `module` (owned by the caller), or null.
  MigrationModuleInterface* InstanciateMigrationModule(Module& module);
  /// One step object of every kept module, null results skipped.
  std::vector<MigrationModuleInterface*> instanciateAllModules();

  void addManager(MigrationManager* manager);
  void removeManager(MigrationManager* manager);
  std::size_t getManagerCount() const;

private:
  tModules mModules;
  std::vector<MigrationManager*> mManagers;
};

} // namespace kv::migration
