#pragma once

#include <ScriptMigration/ScriptMigrationExport.h>

#include <MigrationEngine/BuildPacker.h>
#include <MigrationEngine/MigrationManager.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::migration {

/// The migration manager that installs packed builds: it unpacks one,
/// migrates its content to the current data versions and hands back the
/// build's properties and folders.
class SCRIPTMIGRATION_EXPORT ScriptMigrationManager : public MigrationManager {
public:
  ScriptMigrationManager(qz::pg::qzPostgreConnectionPool* pgPool,
                         qz::http::HttpConnectionPool* httpPool,
                         std::vector<MigrationModuleInterface*> modules, ModuleLoader* loader,
                         const VersionDescriptor& current);
  ~ScriptMigrationManager() override;

  /// Unpacks `parcelaPathUtf8` with `passPhrase` into a new private folder
  /// under `workingFolderUtf8`, migrates it on the server `server` (a
  /// temporary database, always dropped) and fills `properties` with the
  /// build properties. Answers a ParcelaResult: PR_Done (1) with
  /// `unpackFolderUtf8` and `buildDataFolderUtf8` set (the caller removes
  /// the folder); PR_NoPath (2) when no chain of steps starts at the
  /// package's versions; PR_Unreadable (0) for a header, pass phrase,
  /// authentication or entry that is refused (these are not told apart);
  /// PR_NoRoom (4) when the disk has no room for the entries;
  /// PR_ServerLost (5) when the server cannot be reached; PR_Failed (3)
  /// for every other failure and a cancel. On every result
  /// but PR_Done the folder is removed and the outputs are empty.
  std::int32_t migrateParcela(const std::string& parcelaPathUtf8, const std::string& passPhrase,
                              const std::string& workingFolderUtf8,
                              const qz::pg::qzPostgreConnectionParameters& server,
                              qz::qzVariant::qzVariantMapImpl& properties,
                              std::string& unpackFolderUtf8, std::string& buildDataFolderUtf8,
                              const bool* cancel);

  /// The weakest key derivation accepted; lowered only for packages made
  /// for tests.
  void setMinimumKeyIterations(std::uint32_t iterations) { mMinimumIterations = iterations; }

private:
  std::uint32_t mMinimumIterations = buildpacker::kDefaultIterations;
};

} // namespace kv::migration
