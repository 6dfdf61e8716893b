#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

/// The AES key and initialisation vector that encipher this user's local
/// caches, kept in "data.bin" of the viewer's application folder.
///
/// The file holds the 40-byte record (64-bit little-endian tag 2, the 16-byte
/// key, the 16-byte vector) enciphered with AES-128 under a wrapping key and
/// vector kept beside it in "data.bin.key"; both files are created with mode
/// 0600, so only this user can read them. A record that cannot be read back
/// (missing or foreign files, another size or tag, a damaged stream) is
/// replaced by new random values.
///
/// Every plain copy the reader makes is wiped before it is released. GUI
/// thread (one caller at a time per folder).
class LUMERISPLUGIN_EXPORT LocalKeys {
public:
  static constexpr std::uint64_t kRecordTag = 2;
  static constexpr std::size_t kRecordSize = 40;
  static constexpr std::size_t kKeySize = 16;
  static const char* const sRecordFileName;   // "data.bin"
  static const char* const sWrappingFileName; // "data.bin.key"

  LocalKeys() = delete;

  /// Fills `key` and `iv` with 16 bytes each. True when they are those stored
  /// in the folder's files; false when new values could not be made or
  /// stored (the vectors may then hold the new values), and for an empty
  /// folder name, which touches nothing.
  static bool get(const std::string& folderUtf8, std::vector<char>& key, std::vector<char>& iv);
};

} // namespace kv
