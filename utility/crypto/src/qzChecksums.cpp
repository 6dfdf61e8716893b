/*
 * Advances two running checksums, CRC-32C and Pearson, over a block of bytes. Both take the state
 * so far and return the next one, so data may arrive in pieces of any size with the same result,
 * and an empty piece leaves the state as it was.
 */
#include "qzChecksums.h"

#include "qzCryptoProcessState.h"

namespace qz::crypto {

namespace {

// The 256-entry permutation published with the DHC load-balancing hash
// (RFC 3074, section 6).
constexpr std::uint8_t kPearsonTable[256] = {
    251, 175, 119, 215, 81,  14,  79,  191, 103, 49,  181, 143, 186, 157, 0,   232, 31,  32,  55,
    60,  152, 58,  17,  237, 174, 70,  160, 144, 220, 90,  57,  223, 59,  3,   18,  140, 111, 166,
    203, 196, 134, 243, 124, 95,  222, 179, 197, 65,  180, 48,  36,  15,  107, 46,  233, 130, 165,
    30,  123, 161, 209, 23,  97,  16,  40,  91,  219, 61,  100, 10,  210, 109, 250, 127, 22,  138,
    29,  108, 244, 67,  207, 9,   178, 204, 74,  98,  126, 249, 167, 116, 34,  77,  193, 200, 121,
    5,   20,  113, 71,  35,  128, 13,  182, 94,  25,  226, 227, 199, 75,  27,  41,  245, 230, 224,
    43,  225, 177, 26,  155, 150, 212, 142, 218, 115, 241, 73,  88,  105, 39,  114, 62,  255, 192,
    201, 145, 214, 168, 158, 221, 148, 154, 122, 12,  84,  82,  163, 44,  139, 228, 236, 205, 242,
    217, 11,  187, 146, 159, 64,  86,  239, 195, 42,  106, 198, 118, 112, 184, 172, 87,  2,   173,
    117, 176, 229, 247, 253, 137, 185, 99,  164, 102, 147, 45,  66,  231, 52,  141, 211, 194, 206,
    246, 238, 56,  110, 78,  248, 63,  240, 189, 93,  92,  51,  53,  183, 19,  171, 72,  50,  33,
    104, 101, 69,  8,   252, 83,  120, 76,  135, 85,  54,  202, 125, 188, 213, 96,  235, 136, 208,
    162, 129, 190, 132, 156, 38,  47,  1,   7,   254, 24,  4,   216, 131, 89,  21,  28,  133, 37,
    153, 149, 80,  170, 68,  6,   169, 234, 151};

} // namespace

std::uint32_t UpdateCrc32cRegister(std::uint32_t crc, const unsigned char* data, std::size_t size) {
  // The hardware version contains SSE4.2 instructions and would fault on a processor without them,
  // so the flag is asked on each call. Both versions keep the register in the same form, so a
  // switch between them does not show in the result.
  return HasSse42() ? UpdateCrc32cRegisterHardware(crc, data, size)
                    : UpdateCrc32cRegisterSoftware(crc, data, size);
}

std::uint8_t UpdatePearson(std::uint8_t state, const unsigned char* data, std::size_t size) {
  // Both operands are bytes, so the index stays within 0 to 255. From state 0, a byte 0 gives the
  // first entry, 251, and a following byte 1 then looks up entry 251 ^ 1 = 250.
  for (std::size_t i = 0; i < size; ++i) state = kPearsonTable[state ^ data[i]];
  return state;
}

} // namespace qz::crypto
