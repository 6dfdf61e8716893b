#pragma once

#include <ScriptMigration/ScriptMigrationExport.h>

namespace kv::script {

/// The library's pair: the first initialisation starts the migration engine
/// (which this library's manager needs), the last termination ends it.
/// Script engines need a Qt application object, made by the program. Main
/// thread only.
SCRIPTMIGRATION_EXPORT void initializeScriptMigration();
SCRIPTMIGRATION_EXPORT void terminateScriptMigration();

} // namespace kv::script
