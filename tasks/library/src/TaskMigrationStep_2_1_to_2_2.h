#pragma once

#include <MigrationEngine/MigrationModuleInterface.h>

/// Brings stored task containers to the task data versions of this
/// release: data packages from 1.0 or 1.1 to 1.2 (an applicable
/// configuration, then a colours content) and presentations from 1.0 to 1.1
/// (presentation settings with their configuration, and a configuration and
/// a legend for each slide that lacks one). Other task types have no older
/// data and are never migrated.
///
/// The container comes as the named object "container" and the plug-in's
/// services as "service", which must be present; only the container is
/// changed, in memory. Owned by the task library's migration manager; runs
/// in the thread that migrates the container and keeps no state between
/// runs.
class TaskMigrationStep_2_1_to_2_2 : public kv::migration::MigrationModuleInterface {
public:
  TaskMigrationStep_2_1_to_2_2();
  ~TaskMigrationStep_2_1_to_2_2() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// "TaskVersion_" and the container's task type, at the container's
  /// version; false for another data group or without a container.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override;
  /// False for another data group, a missing named object, a container this
  /// step does not migrate, or a presentation whose slide list names
  /// something that is not a slide of the container (what was added before
  /// stays, the version stays at 1.0).
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

private:
  kv::migration::VersionDescriptor mTarget;
  kv::migration::VersionMultiContainer mSources;
};
