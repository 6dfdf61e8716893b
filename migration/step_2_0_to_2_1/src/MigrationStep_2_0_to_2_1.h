#pragma once

#include <Step_2_0_to_2_1/Step_2_0_to_2_1Export.h>

#include <MigrationEngine/MigrationModuleInterface.h>

/// The step from data version 2.0 to 2.1: its accepted and produced
/// versions. Reading and migrating the data groups are not built yet: both
/// answer false, so the framework never chooses this step for a run.
class STEP_2_0_TO_2_1_EXPORT MigrationStep_2_0_to_2_1 : public kv::migration::MigrationModuleInterface {
public:
  MigrationStep_2_0_to_2_1();
  ~MigrationStep_2_0_to_2_1() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& versions) override;
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
