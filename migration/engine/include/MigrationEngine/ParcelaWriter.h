#pragma once

#include <MigrationEngine/BuildPacker.h>
#include <MigrationEngine/MigrationEngineExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Writing packed builds (".parcela", layout in migration/README.md): the
/// counterpart of `UnpackParcela`.
namespace kv::migration::buildpacker {

/// One file of the package: its name inside the package and its bytes,
/// asked for piece by piece so that large files are never held whole.
struct MIGRATIONENGINE_EXPORT ParcelaEntry {
  std::string mName;
  std::uint64_t mSize = 0;
  /// Fills `count` bytes of the entry from `offset`; false stops the
  /// writing (a file that could not be read).
  std::function<bool(std::uint64_t offset, char* data, std::size_t count)> mFill;

  /// An entry of bytes held in memory.
  static ParcelaEntry Bytes(std::string name, std::string bytes);
};

struct MIGRATIONENGINE_EXPORT ParcelaWriteOptions {
  std::uint32_t mIterations = kDefaultIterations;
  /// Other values than kParcelaFileVersion write packages no reader takes
  /// (tests of the reader's refusals).
  std::uint32_t mVersion = kParcelaFileVersion;
  int mLzmaLevel = 6;
  /// False writes the names as given, unsafe ones included (tests of the
  /// reader's refusals); true refuses them before anything is written.
  bool mCheckNames = true;
};

/// Writes a package of `entries` at `pathUtf8`, enciphered with a key drawn
/// from `passPhrase` and a fresh random salt. The bytes go to a temporary
/// file beside the target, renamed over it only once every byte (the HMAC
/// last) was written, the file closed and its bytes on disk: on any
/// failure (a full disk, an entry that cannot be filled, an unsafe name)
/// nothing is left at either name and `error` says what failed. The pass phrase never appears in it.
/// A device, a pipe or a socket at `pathUtf8`, or a link to one, is refused
/// before anything is written, and a folder there fails the rename; any
/// other link is replaced by the package, what it points to left as it was.
/// Any thread; the entries' fill functions are called on it.
MIGRATIONENGINE_EXPORT bool WriteParcela(const std::string& pathUtf8, const std::string& passPhrase,
                                         const qz::qzVariant::qzVariantMapImpl& properties,
                                         const std::vector<ParcelaEntry>& entries, std::string& error,
                                         const ParcelaWriteOptions& options = {});

/// Every regular file directly in `folderUtf8` (name order) as an entry
/// read from the file when written; false with `error` when the folder
/// cannot be listed.
MIGRATIONENGINE_EXPORT bool FolderEntries(const std::string& folderUtf8, std::vector<ParcelaEntry>& entries,
                                          std::string& error);

} // namespace kv::migration::buildpacker
