#pragma once

#include <MigrationEngine/MigrationManager.h>
#include <MigrationEngine/VersionDescriptor.h>

#include <string>

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration
namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv::migration::steps {

/// What the stored data of each data group holds once it is in the form of
/// data version 3.1 (build properties as one JSON document, "data.cdb" of
/// pack version 3), as the steps from 3.0 on read it: schema "Version"
/// tables, projects in CouchDB or in their document store, build databases,
/// the files of build and package folders, the assets' design document.
///
/// Borrows the step it answers for (whose versions pick among candidates)
/// and lives no longer than it; used on the step's thread. Readers answer
/// false when they cannot read the data, logging only the lines said; what
/// they had put into `current` then is to be ignored.
class JsonFormVersionReaders {
public:
  /// `stepName` begins the step's "invalid parameters" lines.
  JsonFormVersionReaders(const MigrationModuleInterface& step, std::string stepName);

  /// Clears `current` and reads the group: directory, proxy administration,
  /// generation and static projects, server builds, asset designs and
  /// unpacked packages; false, `current` empty, for any other group.
  bool getCurrentVersion(MigrationManager::DataGroup group, const MigrationContext& context,
                         VersionDescriptor& current) const;

  /// "KV_PROJECT_DB" from CouchDB (once the project's design is the step's
  /// produced one), else from the document store; with `isGeneration` also
  /// "KV_PROJECT_PG_GENERATION_DB". WARNING "<step> getProjectVersion
  /// invalid parameters" without a project or a folder.
  bool getProjectVersion(const MigrationContext& context, VersionDescriptor& current,
                         bool isGeneration) const;
  /// A server build: its database (in maintenance form when the database
  /// comment disagrees) and the files of its folder. WARNING
  /// "MigrationStep_3_0_to_3_1 getBuildVersion invalid parameters" (the same
  /// text for every step) without a build or a folder.
  bool getBuildVersion(const MigrationContext& context, VersionDescriptor& current) const;
  /// An unpacked package: its database (comment not consulted), the files of
  /// its folder, its "data.cdb".
  bool getParcelaDirectoryVersion(const MigrationContext& context,
                                  VersionDescriptor& current) const;
  /// "KV_ASSET_DB" of the assets' design document "global", over a
  /// connection of its own; "" (0.0) when it has no "version".
  bool getAssetDesignVersion(const MigrationContext& context, VersionDescriptor& current) const;

private:
  const MigrationModuleInterface& mStep;
  std::string mStepName;
};

} // namespace kv::migration::steps
