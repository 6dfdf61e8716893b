#pragma once

#include <Step_2_1_to_2_2/Step_2_1_to_2_2Export.h>

#include <MigrationEngine/MigrationModuleInterface.h>

#include <array>
#include <string>
#include <vector>

/// The step from data version 2.1 to 2.2: its accepted and produced
/// versions, the readers that tell which versions a data group holds, and
/// the rewrite of a JSON document pack. The migration of the data groups
/// itself is not built yet (migrate answers false).
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds nothing but its two version sets.
class STEP_2_1_TO_2_2_EXPORT MigrationStep_2_1_to_2_2 : public kv::migration::MigrationModuleInterface {
public:
  /// Ids of the project documents, which carry the project's version.
  static const std::array<const char*, 6> kProjectDocumentIds;

  MigrationStep_2_1_to_2_2();
  ~MigrationStep_2_1_to_2_2() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `versions` and fills it with what the group's stored data holds.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& versions) override;
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

  bool getBuildVersion(const kv::migration::MigrationContext& context,
                       kv::migration::VersionDescriptor& versions) const;
  bool getAssetDesignCouchDbVersion(const kv::migration::MigrationContext& context,
                                    kv::migration::VersionDescriptor& versions) const;
  bool getParcelaDirectoryVersion(const kv::migration::MigrationContext& context,
                                  kv::migration::VersionDescriptor& versions) const;
  bool getProjectDesignCouchDbVersion(const kv::migration::MigrationContext& context,
                                      kv::migration::VersionDescriptor& versions) const;
  bool getProjectVersion(const kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& versions, bool generation) const;

  /// Appends "KV_PROJECT_DB" of the first project document of a version 2
  /// pack; false when the pack cannot be read or holds none.
  static bool readDocumentPackVersion(const std::string& pathUtf8,
                                      kv::migration::VersionMultiContainer& versions);

  /// Copies a version 2 pack to `destinationUtf8`, the project documents'
  /// "version" set to the produced "KV_PROJECT_DB" and "ts" 0 added where
  /// missing. `ids` gets the id of every document read, also on failure.
  bool migrateDocumentPack(const std::string& sourceUtf8, const std::string& destinationUtf8,
                           std::vector<std::string>& ids) const;

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
