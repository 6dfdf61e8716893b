#pragma once
// The fixed part of a task archive, shared by the writer, the reader and the
// tests that build damaged archives.

#include <cstdint>
#include <cstring>

namespace kv::asset {

struct ArchiveHeader {
  /// "◊File" in UTF-8, without terminator.
  static constexpr char kMagic[7] = {'\xE2', '\x97', '\x8A', 'F', 'i', 'l', 'e'};
  static constexpr std::uint32_t kVersion = 1;
  static constexpr unsigned char kCompressed = 0xFF;
  /// The largest body an import reads (1 GiB); a compressed body that
  /// unpacks to more is refused as out of memory.
  static constexpr std::uint64_t kMaxBody = std::uint64_t{1} << 30;

  static ArchiveHeader Make(bool compressed) {
    ArchiveHeader header;
    std::memcpy(header.mBytes, kMagic, sizeof(kMagic));
    for (int i = 0; i < 4; ++i)
      header.mBytes[sizeof(kMagic) + i] = static_cast<char>((kVersion >> (8 * i)) & 0xFF);
    header.mBytes[sizeof(kMagic) + 4] = static_cast<char>(compressed ? kCompressed : 0);
    return header;
  }
  static std::uint32_t ReadVersion(const unsigned char bytes[4]) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
  }

  char mBytes[sizeof(kMagic) + 5];
};

} // namespace kv::asset
