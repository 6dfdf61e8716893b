#include "qzIndexDeltaCoding.h"

namespace qz::impl {

std::uint32_t decodeIndexDifferences(const unsigned char* bytes, int width, int count, std::uint32_t previous,
                                     std::int32_t* out) {
  for (int i = 0; i < count; ++i, bytes += width) {
    std::uint32_t difference;
    if (width == 1) {
      difference = std::uint32_t(std::int32_t(std::int8_t(bytes[0])));
    } else if (width == 2) {
      difference = std::uint32_t(std::int32_t(std::int16_t(std::uint16_t(bytes[0] | bytes[1] << 8))));
    } else {
      difference = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
                   std::uint32_t(bytes[3]) << 24;
    }
    previous += difference;
    out[i] = std::int32_t(previous);
  }
  return previous;
}

} // namespace qz::impl
