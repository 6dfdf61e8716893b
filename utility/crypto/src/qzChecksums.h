#pragma once

// The three small checksums of the hash device.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz::crypto {

/// Updates the CRC-32C (Castagnoli, bit-reflected) register without the
/// usual inversions; by the processor's CRC32 instruction when it has it,
/// else by a table with the same result.
std::uint32_t UpdateCrc32cRegister(std::uint32_t crc, const unsigned char* data, std::size_t size);

namespace impl {
inline constexpr std::uint32_t kCastagnoliReflected = 0x82F63B78u;

inline constexpr std::array<std::uint32_t, 256> makeCrc32cTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) ? (value >> 1) ^ kCastagnoliReflected : value >> 1;
    table[i] = value;
  }
  return table;
}

inline constexpr std::array<std::uint32_t, 256> kCrc32cTable = makeCrc32cTable();

} // namespace impl

/// The register by the processor's CRC32 instruction (SSE4.2 only).
__attribute__((target("sse4.2"))) inline std::uint32_t
UpdateCrc32cRegisterHardware(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  std::uint64_t wide = crc;
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    wide = __builtin_ia32_crc32di(wide, word);
    data += 8;
    size -= 8;
  }
  auto narrow = static_cast<std::uint32_t>(wide);
  while (size-- > 0) narrow = __builtin_ia32_crc32qi(narrow, *data++);
  return narrow;
}

/// The same register by a table, on any processor.
inline std::uint32_t UpdateCrc32cRegisterSoftware(std::uint32_t crc, const unsigned char* data,
                                                  std::size_t size) {
  for (std::size_t i = 0; i < size; ++i)
    crc = impl::kCrc32cTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

/// Pearson hashing: state = T[state ^ byte] with the mixing table of RFC 3074.
std::uint8_t UpdatePearson(std::uint8_t state, const unsigned char* data, std::size_t size);

} // namespace qz::crypto
