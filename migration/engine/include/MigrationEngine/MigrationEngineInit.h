#pragma once

#include <MigrationEngine/MigrationEngineExport.h>

#include <string>

namespace kv::migration {

/// The library's pair. The first initialisation starts qzPgDatabase and
/// qzCompress, makes the process-wide module loader and loads the modules of
/// the engine's own folder (the folder of this library); the last termination
/// releases the loader (its modules go when the last ModuleLoaderPointer
/// does) and terminates those libraries. HttpKit is started by the program
/// with its own policies before this. Main thread only.
MIGRATIONENGINE_EXPORT void initializeMigrationEngine();
MIGRATIONENGINE_EXPORT void terminateMigrationEngine();

/// The folder the engine loads its modules from.
MIGRATIONENGINE_EXPORT std::string GetMigrationModulesFolderUtf8();

} // namespace kv::migration
