/*
 * Tells version 2 document packs from others, either by a look at the first bytes alone or by
 * opening the pack through the engine's reader and checking the version it reports.
 */
#include "DocumentPackRecords.h"

#include <fstream>

namespace kv::migration::steps {

DocumentPackRecords::DocumentPackRecords(std::uint64_t deviceMemory) { setDecompressorMemory(deviceMemory); }

DocumentPackRecords::Header DocumentPackRecords::ReadHeader(const std::string& pathUtf8,
                                                            std::uint32_t& compression) {
  std::ifstream file(pathUtf8, std::ios::binary);
  unsigned char bytes[8];
  if (!file || !file.read(reinterpret_cast<char*>(bytes), 4)) return Header::Unreadable;
  // Put together byte by byte as little-endian, so the host's byte order does not matter: 02 00 00
  // 00 gives 2.
  const std::uint32_t version = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  if (version != 2) return Header::OtherVersion;
  // Read only for version 2, and `compression` is written only when these bytes are there too.
  if (!file.read(reinterpret_cast<char*>(bytes + 4), 4)) return Header::Unreadable;
  compression = std::uint32_t(bytes[4]) | std::uint32_t(bytes[5]) << 8 |
                std::uint32_t(bytes[6]) << 16 | std::uint32_t(bytes[7]) << 24;
  return Header::Version2;
}

bool DocumentPackRecords::open(const std::string& pathUtf8) {
  if (!initJsonDocumentPack(pathUtf8)) return false;
  // The file may have been replaced since its header was looked at.
  if (getPackVersion() == 2) return true;
  closeJsonDocumentPack();
  return false;
}

} // namespace kv::migration::steps
