#pragma once

#include <HttpKit/HttpHelpers.h>
#include <MigrationEngine/MigrationModuleInterface.h>
#include <qzSystem/qzIoDeviceDelegable.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qz::http {
class HttpConnection;
}
namespace qz::pg {
class qzPostgreConnection;
struct qzPostgreConnectionParameters;
} // namespace qz::pg
namespace qz {
class qzIoDevice;
class qzTriMesh;
class Url;
} // namespace qz

/// The step from data version 2.2 to 3.0: the versions it accepts and
/// produces, the readers that tell which versions the stored data of a
/// data group holds (directory, proxy administration, projects, builds and
/// unpacked packages), and the migration of the directory and
/// proxy-administration databases (their SQL patches) and of unpacked
/// packages: "data.cdb" to pack version 3, the low-definition pack to
/// "ld.ofgeom", the build database's documents tables, the visibility files
/// compressed; of the asset databases' design version, of generation and
/// static projects (CouchDB documents, search indexes, generation database)
/// and of server builds (their database's scripts and dump).
///
/// Used by one migration run at a time, on the run's thread; the object
/// holds its two version sets, fixed from construction on, and the list of
/// configuration documents that migrateCouchDbDump fills for
/// migratePostgresData within one package migration. The package
/// migration loads meshes: the program must have started qzSceneGraph.
/// Readers answer false when they cannot read the data, with the log lines
/// said below; what they had put into `current` then is to be ignored.
/// Operations answer false on any failure, with a CRITICAL line unless said.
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

  /// A server build: its database (in maintenance form when the database
  /// comment disagrees), its dump and its pack files; not its visibility
  /// files, which its migration does not change.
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

  /// "KV_ASSET_DB" of the project's asset database: 0.0, then the "version"
  /// of its design document "global". False, without a line, when that
  /// document cannot be read.
  bool getAssetDesignVersion(const kv::migration::MigrationContext& context,
                             kv::migration::VersionDescriptor& current) const;
  /// Writes this step's asset design version into that document when it
  /// holds a source version (every other member kept, the PUT refused on a
  /// changed revision); true without a write at the target version.
  bool migrateAssetDesignCouchDb(const kv::migration::MigrationContext& context) const;
  /// A generation (`isGeneration`) or static (`isStatic`) project from 5.0
  /// to 6.0: the maintenance mark, the generation database's script from
  /// 4.0, the search indexes removed, "ts" 0 given to the documents the
  /// "timestamped" view lists without one, the six project documents
  /// stamped (the status document last), the indexes removed again.
  bool migrateProject(const kv::migration::MigrationContext& context, bool isGeneration,
                      bool isStatic) const;
  /// Writes `version` into project document `id` when it holds a source
  /// version; true when it holds the target version or does not exist.
  bool setProjectDocumentVersionVersion(const kv::migration::Version& version,
                                        qz::http::HttpConnection& connection,
                                        const kv::migration::MigrationContext& context,
                                        const std::string& id) const;
  /// A server build from 5.0 (or again at 6.0): the maintenance mark, the
  /// data and logic scripts from a source version, "buildversion" 6.0, the
  /// folder's "data.pg" written anew ("dump.pg" removed). A failure after
  /// the mark leaves the build marked.
  bool migrateBuild(const kv::migration::MigrationContext& context) const;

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

  /// Runs the script resource `resourceName` on database `databaseName` of
  /// the run's server when the version under `versionKey` in the "Version"
  /// table of `schemaName` is one this step accepts; true without a query
  /// otherwise. CRITICAL "Could not retrieve current version", "Fail to load
  /// resource " + name, "Could not open postgres connection " + reason or
  /// "Error while patching " + key + " " + the server's error.
  bool patchDatabase(const kv::migration::MigrationContext& context,
                     const std::string& databaseName, const std::string& versionKey,
                     const std::string& schemaName, const std::string& resourceName) const;

  /// (ts, identifier) of configuration documents, in reading order.
  using tConfDocuments = std::vector<std::pair<std::int64_t, std::string>>;

  /// An unpacked package from 2.2 to 3.0, in this order, stopping at the
  /// first failure: "data.cdb" rewritten and renamed over the old one, the
  /// low-definition file made, the database migrated, the visibility files
  /// compressed. A failure after the rename leaves the new "data.cdb" beside
  /// the files not converted yet.
  bool migrateParcelaDirectory(kv::migration::MigrationContext& context);
  /// Writes `outputUtf8` as a pack of version 3 at this step's project
  /// version from the version 2 pack `inputUtf8`: documents of the drop set
  /// left out, "_id" renamed "id", "_rev" removed, "ts" 0 added where
  /// missing, the versioned set stamped, ordered by type code and id (the
  /// last of a duplicate kept). Fills the configuration documents list
  /// (emptied first; one entry per id, the last one read). The caller owns
  /// both files and removes the output after a failure.
  bool migrateCouchDbDump(const std::string& inputUtf8, const std::string& outputUtf8);
  const tConfDocuments& getConfDocuments() const { return mConfDocuments; }
  /// The package's build database at 5.0: the data script, the configuration
  /// documents listed by migrateCouchDbDump inserted, "buildversion" 6.0,
  /// the parameters' build properties read back. True with nothing done at
  /// another version.
  bool migratePostgresData(kv::migration::MigrationContext& context);
  /// Writes the build's "buildversion" property as the version's signed
  /// text, and regenerates the database comment when asked. False with no
  /// query for a null version; WARNING "Fail to update build version " +
  /// the server's error.
  bool setBuildVersion(const qz::pg::qzPostgreConnectionParameters& database,
                       const kv::migration::Version& version,
                       const kv::migration::MigrationContext& context,
                       bool regenerateComment) const;
  /// Every "*.vis" of the package's folder (version 2) rewritten as
  /// "*.vis.compressed" (version 3, compressed with `compression`, level 5),
  /// all or nothing: on success the ".vis" files go, on failure every
  /// ".compressed" companion of the list does.
  bool migrateVisibilityFiles(const kv::migration::MigrationContext& context,
                              qz::qzIoDeviceDelegable::DelegableType compression) const;

  /// "low_0.bin" of the package's folder converted into "ld.ofgeom"; the
  /// pack is removed on success (the removal's result is the answer), the
  /// output on failure.
  bool createLowDefinitionFile(const kv::migration::MigrationContext& context,
                               qz::qzIoDeviceDelegable::DelegableType compressionKind) const;
  /// Counts the build's source models with low-definition triangles and
  /// writes the converted pack through a compressor of `compressionKind`.
  bool writeLowDefinitionFile(const kv::migration::MigrationContext& context,
                              const std::string& packPath, const std::string& outputPath,
                              qz::qzIoDeviceDelegable::DelegableType compressionKind) const;
  /// CRITICAL "Fail to retrieve conf documents " + the server's error when
  /// the count query fails; false without a line for a result of another shape.
  static bool countLowDefinitionSourceModels(qz::pg::qzPostgreConnection& connection,
                                             unsigned& count);
  /// The uncompressed "ld.ofgeom" into `output`: version 2, `expectedCount`,
  /// then one group per pack entry that holds meshes. False (WARNING for an
  /// unreadable header, else without a line) for a pack whose entries lie
  /// out of order or beyond its end, an entry that does not load, an
  /// unsuitable mesh, a set cancel flag, or a number of groups other than
  /// `expectedCount`.
  bool convertLowDefinitionPack(const kv::migration::MigrationContext& context,
                                const std::string& packPath, unsigned expectedCount,
                                qz::qzIoDevice& output) const;
  /// One mesh record: the number before the first "_" of the name (-1 when
  /// there is none), positions and normals, 32-bit indices. False, nothing
  /// written, for a mesh without both buffers, with 16-bit indices, without
  /// three position and three normal channels, or whose buffers do not
  /// hold what their layout and counts say; false too when `output` does
  /// not take every byte. `scratch` is reused from mesh to mesh.
  static bool writeLowDefinitionMesh(qz::qzIoDevice& output, const qz::qzTriMesh& mesh,
                                     std::vector<char>& scratch);

private:
  /// The configuration documents list into "Metadata"."JsonConfDocuments",
  /// numbered from 1 in list order.
  bool insertConfDocuments(const kv::migration::MigrationContext& context) const;

  kv::migration::VersionDescriptor mTargetVersions;
  kv::migration::VersionMultiContainer mSourceVersions;
  tConfDocuments mConfDocuments;
};
