#pragma once

#include <MigrationEngine/MigrationModuleInterface.h>

/// The step from data version 3.0 to 3.1: the versions it accepts and
/// produces. Reading and migrating the data groups are not built yet: both
/// answer false for every group, so the framework takes no version from this
/// step and a chain through it fails.
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds nothing but its two version sets, fixed from construction on.
class MigrationStep_3_0_to_3_1 final : public kv::migration::MigrationModuleInterface {
public:
  MigrationStep_3_0_to_3_1();
  ~MigrationStep_3_0_to_3_1() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `current`; false for every group.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override;
  /// False for every group.
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
