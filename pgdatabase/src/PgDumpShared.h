#pragma once

// What the dump writer, its reader and the restore share.

#include "PgInternal.h"

#include <cstdint>
#include <string>

namespace qz::pg::impl {

/// The first eight bytes of a dump file after its header length.
inline constexpr char kDumpMagic[8] = {'Q', 'z', 'P', 'g', 'D', 'u', 'm', 'p'};
/// Working memory of the dump's compression and decompression devices.
inline constexpr std::uint64_t kCompressMemory = 16ull << 20;

/// A name as a quoted SQL identifier (and a pg_dump pattern that matches
/// exactly it): inner double quotes doubled.
inline std::string QuoteName(const std::string& name) {
  std::string out = "\"";
  for (const char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

/// Logs the message as a WARNING and answers false.
inline bool DumpFail(const std::string& message) {
  Log(WARNING) << message;
  return false;
}

} // namespace qz::pg::impl
