#pragma once

#include <Step_2_0_to_2_1/Step_2_0_to_2_1Export.h>

#include <MigrationEngine/MigrationModuleInterface.h>

#include <array>
#include <string>

namespace qz::http {
class HttpConnection;
}

/// The step from data version 2.0 to 2.1: its accepted and produced
/// versions, the readers that tell which versions a data group holds, and
/// the migration of the five groups it knows: the directory and
/// proxy-administration databases, generation and static projects, builds.
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds nothing but its two version sets. Every operation answers false on
/// a failure, with its reason in the log. A project or a build is put in
/// maintenance before anything of it changes and gets the produced version
/// as its last write, so that a run that stops half-way is run again.
class STEP_2_0_TO_2_1_EXPORT MigrationStep_2_0_to_2_1 : public kv::migration::MigrationModuleInterface {
public:
  /// The project documents that carry the project's version, in the order
  /// they are set to the produced version: the status last.
  static const std::array<const char*, 5> kProjectDocumentIds;

  MigrationStep_2_0_to_2_1();
  ~MigrationStep_2_0_to_2_1() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `versions` and fills it with what the group's stored data holds.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& versions) override;
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

  /// "KV_PROJECT_DB" of the project status document and, for a generation
  /// project, "KV_PROJECT_PG_GENERATION_DB" of its PostgreSQL database.
  bool getProjectVersion(const kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& versions, bool generation) const;
  /// "KV_PROJECT_DB" of the build database (in maintenance form when its
  /// property and its comment differ; both must be versions this step
  /// knows) and the versions of the build folder's dump and pack files.
  bool getBuildVersion(const kv::migration::MigrationContext& context,
                       kv::migration::VersionDescriptor& versions) const;

  bool migrateProject(const kv::migration::MigrationContext& context, bool generation) const;
  /// Sets "version" of one project document when it is at an accepted
  /// version; one already at the produced version answers true unchanged.
  bool setProjectDocumentVersionVersion(const kv::migration::Version& version,
                                        qz::http::HttpConnection& connection,
                                        const kv::migration::MigrationContext& context,
                                        const std::string& id) const;
  bool migrateBuild(const kv::migration::MigrationContext& context) const;
  /// Writes `version` into the build database's "buildversion" property and
  /// regenerates the database comment; a null version writes nothing.
  bool setBuildVersion(const kv::migration::MigrationContext& context,
                       const kv::migration::Version& version) const;

private:
  bool isKnown(const kv::migration::Version& version) const;

  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
