#pragma once

// Readings of stored data that the modules from data version 2.2 on share
// and the older modules do not link for: streams behind qzCompress's
// decompressors and document-store contents through the store's content
// codec. Compiled into those modules (object library MigrationStepDecoders),
// on the step's thread. Failures answer false and log only the lines said.

#include "StepHelpers.h"

#include <MigrationEngine/VersionDescriptor.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv::migration {
class MigrationContext;
class MigrationModuleInterface;
} // namespace kv::migration
namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv::migration::steps {

/// A build's "compressionlevel" property as a compression type: exactly
/// "Raw" 257, "Zip" 258, "Lzma" 259; false for any other text.
bool CompressionTypeFromName(const std::string& name,
                             qz::qzIoDeviceDelegable::DelegableType& type);

/// The text of a build's "compressionlevel" property: the member of its
/// properties document (the form of data version 3.1 on), or the value of
/// its "compressionlevel" row in the older form. False without a
/// connection, on a failed query or unless the query gives exactly one row.
bool readBuildCompressionLevel(const MigrationContext& context,
                               const qz::pg::qzPostgreConnectionParameters& database,
                               std::string& level,
                               BuildPropertiesForm form = BuildPropertiesForm::JsonDocument);
/// That text as CompressionTypeFromName reads it; false for a name it does
/// not know too.
bool readBuildCompressionType(const MigrationContext& context,
                              const qz::pg::qzPostgreConnectionParameters& database,
                              qz::qzIoDeviceDelegable::DelegableType& type,
                              BuildPropertiesForm form = BuildPropertiesForm::JsonDocument);

/// The first little-endian u32 of the file's content once decompressed with
/// `type` (a decompressor of `bufferSize` bytes); bytes the stream does not
/// hold count as 0. False when the file does not open or no decompressor of
/// that type can be made or started on it.
bool ReadDecompressedFirstValue(const std::string& pathUtf8,
                                qz::qzIoDeviceDelegable::DelegableType type,
                                std::uint64_t bufferSize, std::uint32_t& value);

/// "KV_PROJECT_DB" of one stored project document: the text "version" of
/// its content. False when the content does not decode (CRITICAL
/// "DeCompressString init error" when the inflater cannot start), is no
/// JSON object (an empty content is an empty one) or has no text "version".
bool ReadStoredDocumentVersion(const char* content, std::size_t size, Version& version);

/// "KV_PROJECT_DB" of a project's document store (database `dbName` on the
/// run's server): the "version" text of its project documents (type 1),
/// which must all agree. False without a connection, on a failed query, with
/// no such document, one that ReadStoredDocumentVersion refuses, or versions
/// that differ (in sign too).
bool readDocStoreProjectVersion(const MigrationContext& context, const std::string& dbName,
                                VersionDescriptor& versions);


/// "KV_PROJECT_DB" of the project (0.0 first): from CouchDB once its design
/// is the step's target (readCouchProjectVersion), else from its document
/// store (the project database's name + "_docstore"); with `isGeneration`
/// then "KV_PROJECT_PG_GENERATION_DB" of the "MetadataGeneration" schema.
/// WARNING `logName` + " getProjectVersion invalid parameters" without a
/// project or a data folder.
bool readProjectVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                        const std::string& logName, bool isGeneration,
                        VersionDescriptor& versions);


/// An unpacked package (the run's data folder and server database):
/// "KV_PROJECT_DB" of its database in properties of `form` (comment not
/// consulted), the files of its folder (visibility files decompressed as the
/// build's "compressionlevel" says) and the project version of its
/// "data.cdb", the database's version its first candidate; candidates are
/// picked as addPreferredVersion does.
bool readPackageFolderVersion(const MigrationModuleInterface& step, const MigrationContext& context,
                              BuildPropertiesForm form, VersionDescriptor& versions);

} // namespace kv::migration::steps
