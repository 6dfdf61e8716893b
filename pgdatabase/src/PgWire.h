/*
 * Converts integers between the host's order and the big-endian order of PostgreSQL's binary
 * formats, and names the type oids that go with them. The swaps are unconditional, which presumes
 * a little-endian host. No function checks a length: the caller must provide 2, 4 or 8 bytes at
 * the pointer.
 */
#pragma once

// Network-order integers and the type oids of PostgreSQL's binary formats.

#include <cstdint>
#include <cstring>

namespace qz::pg::impl {

// Fixed oids of the server's built-in types; the numbers are part of the protocol data and must
// match the server's.
enum Oid : std::uint32_t {
  OID_BOOL = 16,
  OID_BYTEA = 17,
  OID_NAME = 19,
  OID_INT8 = 20,
  OID_INT2 = 21,
  OID_INT4 = 23,
  OID_TEXT = 25,
  OID_OID = 26,
  OID_JSON = 114,
  OID_FLOAT4 = 700,
  OID_FLOAT8 = 701,
  OID_UNKNOWN = 705,
  OID_BOOL_ARRAY = 1000,
  OID_BYTEA_ARRAY = 1001,
  OID_INT2_ARRAY = 1005,
  OID_INT4_ARRAY = 1007,
  OID_TEXT_ARRAY = 1009,
  OID_INT8_ARRAY = 1016,
  OID_FLOAT4_ARRAY = 1021,
  OID_FLOAT8_ARRAY = 1022,
  OID_OID_ARRAY = 1028,
  OID_BPCHAR = 1042,
  OID_VARCHAR = 1043,
  OID_JSONB = 3802
};

inline std::uint16_t ReadU16(const char* p) {
  std::uint16_t v;
  // Copied rather than cast, since a value inside a message may lie at an unaligned address.
  std::memcpy(&v, p, 2);
  return __builtin_bswap16(v);
}
inline std::uint32_t ReadU32(const char* p) {
  std::uint32_t v;
  // The bytes 00 00 01 02 load as 0x02010000 and swap to 0x00000102, which is 258.
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}
inline std::uint64_t ReadU64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}
inline void WriteU16(char* p, std::uint16_t v) {
  v = __builtin_bswap16(v);
  std::memcpy(p, &v, 2);
}
inline void WriteU32(char* p, std::uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}
inline void WriteU64(char* p, std::uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

/// Types whose binary form is their text (what getValueAsText passes through).
inline bool IsTextLikeOid(std::uint32_t oid) {
  // OID_JSONB is left out because its binary form puts a version byte before the text.
  return oid == OID_TEXT || oid == OID_VARCHAR || oid == OID_BPCHAR || oid == OID_NAME ||
         oid == OID_JSON || oid == OID_UNKNOWN;
}

} // namespace qz::pg::impl
