#pragma once

// Constants of the binary FBX form shared by the reader and the writer.

#include <cstddef>
#include <cstdint>

namespace fbxsdk_impl {

/// "Kaydara FBX Binary", two blanks and a zero byte, then 0x1A 0x00 and the
/// version as a little-endian uint32: 27 bytes in all.
inline constexpr char kBinarySignature[] = "Kaydara FBX Binary  ";
inline constexpr std::size_t kBinarySignatureSize = sizeof(kBinarySignature); // with its zero byte
/// "Kaydara FBX Binary": what readers recognise the form by.
inline constexpr std::size_t kBinarySignatureWords = 18;
inline constexpr std::size_t kBinaryHeaderSize = kBinarySignatureSize + 2 + 4;
/// From this version on, record headers hold 64-bit fields.
inline constexpr std::uint32_t kWideRecordVersion = 7500;
/// A record header: end offset, value count, value-list length, name length.
inline constexpr std::size_t kRecordHeaderSize = 4 + 4 + 4 + 1;
inline constexpr std::size_t kWideRecordHeaderSize = 8 + 8 + 8 + 1;
/// The magic that ends every file's footer.
inline constexpr std::uint8_t kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                                  0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

} // namespace fbxsdk_impl
