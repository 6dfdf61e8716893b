#pragma once

#include <HttpKit/HttpHelpers.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <qzSystem/qzIoDeviceDelegable.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace qz::http {
class HttpConnection;
}
namespace qz::pg {
struct qzPostgreConnectionParameters;
}
namespace qz {
class Url;
}

/// The step from data version 2.2 to 3.0: the versions it accepts and
/// produces, and the readers that tell which versions the stored data of a
/// data group holds (directory, proxy administration, projects, builds and
/// unpacked packages). The migration of the groups is not built yet: migrate
/// answers false for every group, so a chain through this step fails, and
/// the asset design database (group 6) is not read.
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds nothing but its two version sets, fixed from construction on.
/// Readers answer false when they cannot read the data, with the log lines
/// said below; what they had put into `current` then is to be ignored.
class MigrationStep_2_2_to_3_0 final : public kv::migration::MigrationModuleInterface {
public:
  MigrationStep_2_2_to_3_0();
  ~MigrationStep_2_2_to_3_0() override;

  const kv::migration::VersionDescriptor& getTargetVersion() const override;
  const kv::migration::VersionMultiContainer& getSourceVersions() const override;
  /// Clears `current` and fills it with what the group's stored data holds.
  bool getCurrentVersion(kv::migration::MigrationManager::DataGroup group,
                         kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current) override;
  bool migrate(kv::migration::MigrationManager::DataGroup group,
               kv::migration::MigrationContext& context) override;

  /// `versionKey` from the "Version" table of `schemaName` in database
  /// `databaseName` of the run's server; 0.0 when the schema has none.
  bool getSchemaVersion(const kv::migration::MigrationContext& context,
                        const std::string& databaseName, const std::string& versionKey,
                        const std::string& schemaName,
                        kv::migration::VersionDescriptor& current) const;
  /// "KV_PROJECT_DB" of the project from CouchDB, else from its document
  /// store; with `isGeneration` also "KV_PROJECT_PG_GENERATION_DB".
  bool getProjectVersion(const kv::migration::MigrationContext& context,
                         kv::migration::VersionDescriptor& current, bool isGeneration) const;
  /// Read only once the project's design documents are at this step's
  /// produced design version.
  bool getProjectVersionFromCouchDb(const kv::migration::MigrationContext& context,
                                    kv::migration::VersionDescriptor& current) const;
  bool getProjectVersionFromDocStore(const kv::migration::MigrationContext& context,
                                     kv::migration::VersionDescriptor& current) const;

  /// A server build: its database (in maintenance form when the database
  /// comment disagrees) and the files of its folder.
  bool getBuildVersion(const kv::migration::MigrationContext& context,
                       kv::migration::VersionDescriptor& current) const;
  /// An unpacked package: its database, the files of its folder, its pack.
  bool getParcelaDirectoryVersion(const kv::migration::MigrationContext& context,
                                  kv::migration::VersionDescriptor& current) const;
  bool getBuildDatabaseVersion(const kv::migration::MigrationContext& context,
                               const qz::pg::qzPostgreConnectionParameters& database,
                               bool checkDescription,
                               kv::migration::VersionDescriptor& current) const;
  /// The build's "compressionlevel" property as a compression type.
  static bool getBuildCompressionType(const kv::migration::MigrationContext& context,
                                      const qz::pg::qzPostgreConnectionParameters& database,
                                      qz::qzIoDeviceDelegable::DelegableType& type);
  /// Appends "KV_PROJECT_DB" of a package's "data.cdb" of version 2 or 3.
  static bool getProjectVersionFromCouchDump(const std::string& pathUtf8,
                                             kv::migration::VersionMultiContainer& candidates);

  /// Puts into `current` the candidate the step reports: the first it
  /// accepts, else the first it does not produce, else the first.
  void pickCurrentVersion(const kv::migration::VersionMultiContainer& candidates,
                          kv::migration::VersionDescriptor& current) const;

  /// GETs a JSON object into `document` (cleared; an empty body is an empty
  /// map); false on an HTTP failure, a body that is no object or a cancel
  /// flag found set. Logs nothing of its own.
  static bool fetchJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                           qz::qzVariant::qzVariantMapImpl& document,
                           qz::http::HttpHelpers::HttpResult* result = nullptr,
                           const qz::http::HttpHelpers::tParameters* parameters = nullptr,
                           const qz::http::HttpHelpers::tHeaders* headers = nullptr,
                           const bool* cancel = nullptr, const std::string* body = nullptr,
                           bool jsonBody = true);
  /// PUTs the document as compact JSON; true on `expectedStatus`.
  static bool storeJsonMap(qz::http::HttpConnection& connection, const qz::Url& url,
                           const qz::qzVariant::qzVariantMapImpl& document,
                           std::uint8_t expectedStatus,
                           qz::http::HttpHelpers::HttpResult* result = nullptr,
                           const qz::http::HttpHelpers::tParameters* parameters = nullptr,
                           const qz::http::HttpHelpers::tHeaders* headers = nullptr,
                           const bool* cancel = nullptr);
  /// The member's text when it is a string, its printed form otherwise,
  /// `fallback` when absent.
  static std::string getMapString(const qz::qzVariant::qzVariantMapImpl& map,
                                  const std::string& key, const std::string& fallback);

private:
  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
};
