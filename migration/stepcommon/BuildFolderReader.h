#pragma once

#include <MigrationEngine/VersionDescriptor.h>
#include <MigrationEngine/VersionMultiContainer.h>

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

/// Reads the files directly inside `folderUtf8` (not its sub-folders), each
/// only up to its version; "data.pg" only when `readDump`. Files that cannot
/// be opened are left out. Extensions compare exactly (case included).
BuildFolderVersions ReadBuildFolder(const std::string& folderUtf8, bool readDump);

} // namespace kv::migration::steps
