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
