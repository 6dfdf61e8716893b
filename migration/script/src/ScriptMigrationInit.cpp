/*
 * Counts nested pairs of calls, so that of two initialisations only the first reaches the
 * migration engine, and of their terminations only the second.
 */
#include <ScriptMigration/ScriptMigrationInit.h>

#include <MigrationEngine/MigrationEngineInit.h>

#include <qzSystem/qzLibInitCounter.h>

namespace kv::script {

namespace {
qz::impl::LibInitCounter sCounter("ScriptMigration", true);
} // namespace

void initializeScriptMigration() {
  if (!sCounter.incrementInitCounter()) return;
  kv::migration::initializeMigrationEngine();
}

void terminateScriptMigration() {
  if (!sCounter.decrementInitCounter()) return;
  kv::migration::terminateMigrationEngine();
}

} // namespace kv::script
