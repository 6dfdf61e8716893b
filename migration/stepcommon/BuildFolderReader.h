#pragma once

#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kv::migration::steps {

/// The versions the files of one build or package folder carry in their
/// first bytes, in listing order.
struct BuildFolderVersions {
  /// "OF_FILE_PACK_VERSION" of each "high_*.bin" and "low_*.bin".
  VersionMultiContainer mPacks;
  /// "OF_VISIBLERS_FILE_VERSION" of each "*.vis".
  VersionMultiContainer mVisibility;
  /// "QZ_PG_DUMP_VERSION" of "data.pg", when it is a readable dump.
  bool mHasDump = false;
  Version mDump;
};

/// A version that a file stores as unsigned 32-bit words. A word beyond the
/// signed range becomes the largest value, which no step accepts: read as
/// it stands it would be a negative major (a maintenance mark that matches
/// an accepted version) or a negative minor.
Version StoredMarkVersion(const char* key, std::uint32_t major, std::uint32_t minor);

/// Reads the first value of a compressed visibility file ("*.vis.compressed")
/// into `value`; false leaves the file out.
using CompressedValueReader = std::function<bool(const std::string& pathUtf8, std::uint32_t& value)>;

/// Reads the files directly inside `folderUtf8` (not its sub-folders), each
/// only up to its version; "data.pg" only when `readDump`; compressed
/// visibility files only through `compressedVisibility`, when given, in
/// listing order with the others. Files that cannot be opened are left out.
/// Extensions compare exactly (case included).
BuildFolderVersions ReadBuildFolder(const std::string& folderUtf8, bool readDump,
                                    const CompressedValueReader& compressedVisibility = {});

} // namespace kv::migration::steps
