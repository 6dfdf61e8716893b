#pragma once

#include <Step_2_1_to_2_2/Step_2_1_to_2_2Export.h>

#include "DocumentPackRecords.h"

#include <HttpKit/CouchDocumentGetter.h>
#include <MigrationEngine/MigrationModuleInterface.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnection;
}
namespace qz::pg {
struct qzPostgreConnectionParameters;
}

/// The step from data version 2.1 to 2.2: its accepted and produced
/// versions, the readers that tell which versions a data group holds, and
/// the rewrite of a JSON document pack, and the migration of each data group:
/// directory and proxy-administration databases, asset and project design
/// documents, projects, builds and unpacked packages.
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds nothing but its two version sets. The callbacks below run on the
/// workers of a document getter or on the thread of a view fetch. Every
/// operation answers false on a failure, with its reason in the log.
class STEP_2_1_TO_2_2_EXPORT MigrationStep_2_1_to_2_2 : public kv::migration::MigrationModuleInterface {
public:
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

  using DocumentPackDevices = kv::migration::steps::DocumentPackDevices;

  /// Appends "KV_PROJECT_DB" of the first project document of a version 2
  /// pack; false when the pack cannot be read or holds none.
  static bool readDocumentPackVersion(const std::string& pathUtf8,
                                      kv::migration::VersionMultiContainer& versions,
                                      const DocumentPackDevices& devices = {});

  /// Copies a version 2 pack to `destinationUtf8`, the project documents'
  /// "version" set to the produced "KV_PROJECT_DB" and "ts" 0 added where
  /// missing. `ids` gets the id of every document read, also on failure.
  bool migrateDocumentPack(const std::string& sourceUtf8, const std::string& destinationUtf8,
                           std::vector<std::string>& ids, const DocumentPackDevices& devices = {}) const;

  /// Removes "_design/<name>" of the project database; an absent one
  /// counts as removed.
  bool deleteDesignDocument(const std::string& name, qz::http::HttpConnection& connection,
                            const kv::migration::MigrationContext& context) const;
  bool migrateAssetDesignCouchDb(const kv::migration::MigrationContext& context) const;
  bool migrateProjectDesignCouchDb(const kv::migration::MigrationContext& context) const;
  bool migrateProject(const kv::migration::MigrationContext& context, bool generation,
                      bool isStatic) const;
  /// Sets "version" of one project document when it is at an accepted
  /// version; a missing document or one already produced answers true.
  bool setProjectDocumentVersionVersion(const kv::migration::Version& version,
                                        qz::http::HttpConnection& connection,
                                        const kv::migration::MigrationContext& context,
                                        const std::string& id) const;
  bool migrateBuild(const kv::migration::MigrationContext& context) const;
  /// The build database of a build at the source version: both scripts,
  /// then its project documents' timestamps read from CouchDB.
  bool migrateBuildDatabase(const kv::migration::MigrationContext& context,
                            const qz::pg::qzPostgreConnectionParameters& database) const;
  bool migrateParcelaDirectory(const kv::migration::MigrationContext& context) const;
  /// `ids`: the documents the package's pack holds.
  bool migrateParcelaDatabase(const kv::migration::MigrationContext& context,
                              const std::vector<std::string>& ids) const;

  /// Document-getter callback; `userData` is a std::map<std::string,
  /// std::int64_t> guarded by the single worker the caller starts.
  static void collectDocumentTimestamp(qz::couch::MultiThreadedDocumentGetter& getter,
                                       const std::string& id,
                                       qz::qzVariant::qzVariantMapImpl& document,
                                       const std::string& error,
                                       qz::couch::MultiThreadedDocumentGetter::DocumentResult result,
                                       void* userData, void* threadData);

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
