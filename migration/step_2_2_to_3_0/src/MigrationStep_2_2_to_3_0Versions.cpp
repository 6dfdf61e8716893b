// What the stored data of each data group holds, as the 2.2 to 3.0 step
// reads it: schema "Version" tables, projects in CouchDB or in their
// document store, build databases, the files of build and package folders.

#include "MigrationStep_2_2_to_3_0.h"

#include "BuildFolderReader.h"
#include "DocumentPackRecords.h"
#include "StepHelpers.h"
#include "StoredDataDecoders.h"

#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

using kv::migration::MigrationContext;
using kv::migration::MigrationParameters;
using kv::migration::Version;
using kv::migration::VersionDescriptor;
using kv::migration::VersionMultiContainer;

namespace {

// The decompressor's buffer for the first bytes of a compressed visibility file.
constexpr std::uint64_t kVisibilityDecompressorMemory = 3145728;

} // namespace

bool MigrationStep_2_2_to_3_0::getProjectVersion(const MigrationContext& context,
                                                 VersionDescriptor& current,
                                                 bool isGeneration) const {
  return kv::migration::steps::readProjectVersion(*this, context, "MigrationStep_2_2_to_3_0",
                                                  isGeneration, current);
}

bool MigrationStep_2_2_to_3_0::getBuildCompressionType(
    const MigrationContext& context, const qz::pg::qzPostgreConnectionParameters& database,
    qz::qzIoDeviceDelegable::DelegableType& type) {
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), database,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!query.execSynchronous("SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                             "property_name='compressionlevel';"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() != 1 || result.getColumnCount() != 1) return false;
  return kv::migration::steps::CompressionTypeFromName(result.getValueAsText(0, 0), type);
}

bool MigrationStep_2_2_to_3_0::getBuildVersion(const MigrationContext& context,
                                               VersionDescriptor& current) const {
  return kv::migration::steps::readServerBuildVersion(
      *this, context, "MigrationStep_2_2_to_3_0",
      kv::migration::steps::BuildPropertiesForm::KeyValueRows, current);
}

bool MigrationStep_2_2_to_3_0::getParcelaDirectoryVersion(const MigrationContext& context,
                                                          VersionDescriptor& current) const {
  const MigrationParameters& parameters = context.getParameters();
  current.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  if (!getBuildDatabaseVersion(context, parameters.mPgParameters, false, current)) return false;
  qz::qzIoDeviceDelegable::DelegableType compression = 0;
  if (!getBuildCompressionType(context, parameters.mPgParameters, compression)) return false;
  // The database's version is the first candidate: it is reported whenever
  // the step accepts it, whatever the pack says.
  VersionMultiContainer project;
  project.addVersion(current.getVersion("KV_PROJECT_DB"));
  current.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  current.addOrReplaceVersion(Version("OF_VISIBLERS_FILE_VERSION", 0, 0));
  const kv::migration::steps::BuildFolderVersions files = kv::migration::steps::ReadBuildFolder(
      parameters.mDataFolder, false, [compression](const std::string& path, std::uint32_t& value) {
        return kv::migration::steps::ReadDecompressedFirstValue(
            path, compression, kVisibilityDecompressorMemory, value);
      });
  pickCurrentVersion(files.mVisibility, current);
  pickCurrentVersion(files.mPacks, current);
  if (!getProjectVersionFromCouchDump(parameters.mDataFolder + "/data.cdb", project)) return false;
  pickCurrentVersion(project, current);
  return true;
}

bool MigrationStep_2_2_to_3_0::getProjectVersionFromCouchDump(const std::string& pathUtf8,
                                                              VersionMultiContainer& candidates) {
  return kv::migration::steps::DocumentPackRecords::ReadProjectVersion(pathUtf8, candidates, true);
}
