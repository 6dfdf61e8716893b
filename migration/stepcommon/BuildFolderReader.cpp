/*
 * Lists a folder once and turns the leading bytes of recognised files into versions, picking the
 * reader by file name. Raw words from the files pass through StoredMarkVersion before they become
 * a Version. A file whose read fails is skipped without a log line, so an absent file and an
 * unreadable one look the same to the caller.
 */
#include "BuildFolderReader.h"

#include <qzSystem/qzDirUtils.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace kv::migration::steps {

namespace {

// Each byte is widened before its shift, since 0xFF << 24 would overflow an int. Bytes 01 02 00 00
// give 0x0201 = 513 on any host.
std::uint32_t GetU32(const unsigned char* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

/// The first little-endian u32 of the file, bytes missing from a shorter
/// file counting as 0; false when it cannot be opened.
bool ReadFirstValue(const std::string& path, std::uint32_t& value) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  // Zeroed because the read below may fall short: a file of 05 01 gives 261, and an empty one
  // still answers true with 0.
  unsigned char bytes[4] = {};
  file.read(reinterpret_cast<char*>(bytes), 4);
  value = GetU32(bytes);
  return true;
}

/// The format version of a dump file: u32 length 8, "QzPgDump", u32 version.
bool ReadDumpVersion(const std::string& path, std::uint32_t& version) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[16];
  // The 16 bytes are length (4), tag (8) and version (4); a shorter file stops here, before the
  // uninitialised header is looked at.
  if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (GetU32(header) != 8 || std::memcmp(header + 4, "QzPgDump", 8) != 0) return false;
  version = GetU32(header + 12);
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t length = std::strlen(suffix);
  // The size test must come first: with a shorter text the subtraction would wrap and compare
  // would throw.
  return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

Version FileVersion(const char* key, std::uint32_t value) { return StoredMarkVersion(key, value, 0); }

} // namespace

Version StoredMarkVersion(const char* key, std::uint32_t major, std::uint32_t minor) {
  constexpr std::uint32_t kLargest = 0x7FFFFFFFu;
  const auto clamp = [](std::uint32_t word) {
    // 0x80000000 becomes 2147483647 here, where a plain cast would give a negative number.
    return static_cast<std::int32_t>(word > kLargest ? kLargest : word);
  };
  return Version(key, clamp(major), clamp(minor));
}

BuildFolderVersions ReadBuildFolder(const std::string& folderUtf8, bool readDump,
                                    const CompressedValueReader& compressedVisibility) {
  BuildFolderVersions found;
  std::vector<std::string> files;
  qz::qzDirUtils::GlobFileAndFolderUtf8(folderUtf8, nullptr, &files, nullptr, 0);
  for (const std::string& path : files) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The last dot decides: "a.vis.compressed" has the extension "compressed" and the base
    // "a.vis", so that branch tests the suffix on the whole name.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) continue;
    const std::string base = name.substr(0, dot);
    const std::string extension = name.substr(dot + 1);
    std::uint32_t value = 0;
    if (extension == "pg") {
      if (readDump && base == "data" && ReadDumpVersion(path, value)) {
        found.mHasDump = true;
        found.mDump = FileVersion("QZ_PG_DUMP_VERSION", value);
      }
    } else if (extension == "bin") {
      if ((StartsWith(base, "high_") || StartsWith(base, "low_")) && ReadFirstValue(path, value))
        found.mPacks.addVersion(FileVersion("OF_FILE_PACK_VERSION", value));
    } else if (extension == "vis") {
      if (ReadFirstValue(path, value))
        found.mVisibility.addVersion(FileVersion("OF_VISIBLERS_FILE_VERSION", value));
    } else if (extension == "compressed") {
      // An empty std::function tests false; calling it would throw.
      if (compressedVisibility && EndsWith(name, ".vis.compressed") &&
          compressedVisibility(path, value))
        found.mVisibility.addVersion(FileVersion("OF_VISIBLERS_FILE_VERSION", value));
    }
  }
  return found;
}

} // namespace kv::migration::steps
