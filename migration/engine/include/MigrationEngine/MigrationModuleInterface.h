#pragma once

#include <MigrationEngine/MigrationEngineExport.h>
#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

namespace kv::migration {

class MigrationContext;

/// One migration step: which versions it accepts and produces, what a data
/// group holds now, and the migration itself. Steps live in ".mmp" modules
/// (or in the caller); the migration manager that receives them owns them
/// and deletes them through the virtual destructor. Used by one run at a time.
class MIGRATIONENGINE_EXPORT MigrationModuleInterface {
public:
  MigrationModuleInterface();
  virtual ~MigrationModuleInterface();
  MigrationModuleInterface(const MigrationModuleInterface&) = delete;
  MigrationModuleInterface& operator=(const MigrationModuleInterface&) = delete;

  /// The versions after the step, one per key; the same object every call.
  virtual const VersionDescriptor& getTargetVersion() const = 0;
  /// The versions the step accepts; the same object every call.
  virtual const VersionMultiContainer& getSourceVersions() const = 0;
  /// Clears `current` and fills it with what the stored data of `group`
  /// holds; false when the step does not handle the group or cannot read it.
  virtual bool getCurrentVersion(MigrationManager::DataGroup group, MigrationContext& context,
                                 VersionDescriptor& current) = 0;
  /// Runs the step on the data of `group`; false on failure.
  virtual bool migrate(MigrationManager::DataGroup group, MigrationContext& context) = 0;
};

} // namespace kv::migration
