/*
 * Reads the versions that projects and builds carry in their stored forms: PostgreSQL rows,
 * encoded JSON documents and the files of a package folder. A project is looked up in CouchDB
 * first and in its docstore database second. A package needs its database first, because the
 * compression name kept there decides how the folder's visibility file is decoded. The two
 * top-level readers set keys to 0.0 before they read, so a false answer can leave such entries in
 * the caller's descriptor.
 */
#include "StoredDataDecoders.h"

#include "BuildFolderReader.h"
#include "DocumentPackRecords.h"
#include "StepHelpers.h"
#include "StepLog.h"

#include <DocStoreContentCodec.h>
#include <JsonKit/Json2Variant.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/VersionMultiContainer.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <fstream>
#include <vector>

namespace kv::migration::steps {

// The match is exact, case included: "Lzma" is known, while "lzma" or an empty name answers false
// and leaves `type` untouched.
bool CompressionTypeFromName(const std::string& name,
                             qz::qzIoDeviceDelegable::DelegableType& type) {
  if (name == "Raw")
    type = 257;
  else if (name == "Zip")
    type = 258;
  else if (name == "Lzma")
    type = 259;
  else
    return false;
  return true;
}

bool readBuildCompressionLevel(const MigrationContext& context,
                               const qz::pg::qzPostgreConnectionParameters& database,
                               std::string& level, BuildPropertiesForm form) {
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), database,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(locker, 1);
  if (!query.execSynchronous(
          form == BuildPropertiesForm::JsonDocument
              ? "SELECT jsondata->>'compressionlevel' FROM \"ZeRirAro\".\"BuildProperties\";"
              : "SELECT property_value FROM \"ZeRirAro\".\"BuildProperties\" WHERE "
                "property_name='compressionlevel';"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  // Exactly one value is accepted. For KeyValueRows this refuses a missing or repeated property;
  // the JsonDocument query has no WHERE, so there it refuses an empty table or one with several
  // documents.
  if (result.getRowCount() != 1 || result.getColumnCount() != 1) return false;
  level = result.getValueAsText(0, 0);
  return true;
}

bool readBuildCompressionType(const MigrationContext& context,
                              const qz::pg::qzPostgreConnectionParameters& database,
                              qz::qzIoDeviceDelegable::DelegableType& type,
                              BuildPropertiesForm form) {
  std::string level;
  // The name is looked up only after the query succeeded, so `type` changes only when the whole
  // call answers true.
  return readBuildCompressionLevel(context, database, level, form) &&
         CompressionTypeFromName(level, type);
}

// Decodes just the first four bytes of the file's decompressed content. Bytes the stream does not
// supply count as zero: a content of the single byte 05 gives 5, an empty one gives 0, both with
// true.
bool ReadDecompressedFirstValue(const std::string& pathUtf8,
                                qz::qzIoDeviceDelegable::DelegableType type,
                                std::uint64_t bufferSize, std::uint32_t& value) {
  std::ifstream file(pathUtf8, std::ios::binary);
  if (!file) return false;
  qz::qzIoDeviceStdStreamProxy device(&file, nullptr);
  auto decompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, bufferSize);
  if (!decompressor || !decompressor->beginDelegation(&device)) return false;
  unsigned char bytes[4] = {};
  std::uint64_t got = 0;
  // One read may deliver fewer bytes than asked, so the loop continues behind those already
  // received; a read of zero bytes ends it.
  while (got < sizeof bytes) {
    const std::uint64_t read =
        decompressor->readBytes(reinterpret_cast<char*>(bytes) + got, sizeof bytes - got);
    if (read == 0) break;
    got += read;
  }
  decompressor->clearDelegation();
  // Little-endian whatever the host: 05 01 00 00 gives 5 + 256 = 261. Each byte is widened to
  // unsigned before its shift, since a promoted int shifted by 24 could run into the sign bit.
  value = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
          std::uint32_t(bytes[3]) << 24;
  return true;
}

bool ReadStoredDocumentVersion(const char* content, std::size_t size, Version& version) {
  std::string text;
  bool inflaterFailed = false;
  // Only an inflater failure gets a log line; other undecodable content answers false silently.
  if (!kv::proxy::impl::DecodeDocStoreContent(content, size, text, &inflaterFailed)) {
    if (inflaterFailed) Log(qz::CRITICAL) << "DeCompressString init error";
    return false;
  }
  qz::qzVariant::qzVariantMapImpl document;
  // Empty text skips the parser and leaves the map empty, so it is refused below for lacking
  // "version".
  if (!text.empty() && !qz::json::Json2Variant::Convert(text.data(), text.size(), document))
    return false;
  const auto found = document.find("version");
  // The version must be a JSON string: "3.1" is read, the number 3.1 is refused.
  if (found == document.end() || found->second.getType() != qz::qzVariant::STRING) return false;
  version = Version("KV_PROJECT_DB", found->second.getString());
  return true;
}

bool readDocStoreProjectVersion(const MigrationContext& context, const std::string& dbName,
                                VersionDescriptor& versions) {
  // Works on a copy, so that the run's own parameters keep their database name while server and
  // login settings carry over.
  qz::pg::qzPostgreConnectionParameters parameters = context.getParameters().mPgParameters;
  parameters.mDbName = dbName;
  qz::pg::qzPostgreConnectionLocker locker(context.editPgConnectionPool(), parameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker, 1);
  if (!query.execSynchronous("SELECT doccontent FROM \"DocStore\".\"Documents\" WHERE type=1"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  // At least one row is required, as the comparison below starts from the first version found.
  if (result.getRowCount() <= 0 || result.getColumnCount() != 1) return false;
  VersionMultiContainer found;
  std::vector<char> content;
  for (int row = 0; row < result.getRowCount(); ++row) {
    Version version;
    // A single unreadable document fails the whole read, even when the others agree.
    if (!result.getValueAsBytea(row, 0, content) ||
        !ReadStoredDocumentVersion(content.data(), content.size(), version))
      return false;
    found.addVersion(version);
  }
  // Signs count here: a store whose copies disagree on the maintenance mark
  // is caught in the middle of a change.
  const Version& first = *found.begin();
  // Copies at 3.1 and 3.1 pass; 3.1 beside 3.2 answers false before `versions` is touched.
  for (const Version& version : found)
    if (version.getKey() != first.getKey() || version.getMajor() != first.getMajor() ||
        version.getMinor() != first.getMinor())
      return false;
  versions.addOrReplaceVersion(first);
  return true;
}

bool readProjectVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                        const std::string& logName, bool isGeneration,
                        VersionDescriptor& versions) {
  const MigrationParameters& parameters = context.getParameters();
  if (parameters.mProjectDbName.empty() || parameters.mDataFolder.empty()) {
    Log(qz::WARNING) << logName << " getProjectVersion invalid parameters";
    return false;
  }
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  // The docstore is opened only when CouchDB gave no version: for a project database "p" that is
  // "p_docstore". Either source fills the same key, replacing the 0.0 set above.
  if (!readCouchProjectVersion(step, context, versions) &&
      !readDocStoreProjectVersion(context, parameters.mProjectDbName + "_docstore", versions))
    return false;
  if (!isGeneration) return true;
  versions.addOrReplaceVersion(Version("KV_PROJECT_PG_GENERATION_DB", 0, 0));
  // A project database whose schema has no version table still succeeds, with the key at 0.0.
  return getPgSchemaVersion(step, context, parameters.mProjectDbName,
                            "KV_PROJECT_PG_GENERATION_DB", "MetadataGeneration", versions);
}

bool readPackageFolderVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                              BuildPropertiesForm form, VersionDescriptor& versions) {
  // The decompressor's buffer for the first bytes of a compressed visibility file.
  constexpr std::uint64_t kVisibilityDecompressorMemory = 3145728;
  const MigrationParameters& parameters = context.getParameters();
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  // The `false` leaves the database comment out, so a differing comment does not put this version
  // in maintenance form.
  if (!readBuildDatabaseVersion(step, context, parameters.mPgParameters, false, versions, form))
    return false;
  qz::qzIoDeviceDelegable::DelegableType compression = 0;
  if (!readBuildCompressionType(context, parameters.mPgParameters, compression, form))
    return false;
  // The database's version is the first candidate: it is reported whenever
  // the step accepts it, whatever the pack says.
  VersionMultiContainer project;
  // Saves the database's version before the next line resets its key; the last pick below stores
  // the final choice.
  project.addVersion(versions.getVersion("KV_PROJECT_DB"));
  versions.addOrReplaceVersion(Version("KV_PROJECT_DB", 0, 0));
  versions.addOrReplaceVersion(Version("OF_VISIBLERS_FILE_VERSION", 0, 0));
  const BuildFolderVersions files = ReadBuildFolder(
      parameters.mDataFolder, false, [compression](const std::string& path, std::uint32_t& value) {
        return ReadDecompressedFirstValue(path, compression, kVisibilityDecompressorMemory, value);
      });
  addPreferredVersion(step, files.mVisibility, versions);
  addPreferredVersion(step, files.mPacks, versions);
  if (!DocumentPackRecords::ReadProjectVersion(parameters.mDataFolder + "/data.cdb", project,
                                               true))
    return false;
  // With the database at 3.0 and the pack at 3.1, a step accepting both reports 3.0, and one
  // accepting only 3.1 reports 3.1.
  addPreferredVersion(step, project, versions);
  return true;
}

} // namespace kv::migration::steps
