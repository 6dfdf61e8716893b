/*
 * Builds a font collection in memory from whole font files, for tests that need several faces
 * behind one path.
 */
#include "GLTextTestSupport.h"

#include <stdexcept>

namespace qztest {
namespace {

std::uint32_t ReadBE32(const std::vector<unsigned char>& b, std::size_t at) {
  // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
  // overflow when shifted by 24.
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
void WriteBE32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

} // namespace

std::vector<unsigned char> MakeFontCollection(const std::vector<std::string>& paths) {
  std::vector<unsigned char> out(12 + 4 * paths.size(), 0);
  out[0] = 't'; out[1] = 't'; out[2] = 'c'; out[3] = 'f';
  WriteBE32(out, 4, 0x00010000);
  WriteBE32(out, 8, std::uint32_t(paths.size()));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<unsigned char> font;
    if (!qz::annotation::FontLoader::ReadFileCallback(paths[i], font, nullptr)) throw std::runtime_error(paths[i]);
    while (out.size() % 4) out.push_back(0);
    const std::uint32_t base = std::uint32_t(out.size());
    WriteBE32(out, 12 + 4 * i, base);
    const unsigned tables = unsigned(font[4]) << 8 | font[5];
    for (unsigned t = 0; t < tables; ++t) {
      const std::size_t record = 12 + 16 * t;
      // Table offsets count from the start of the whole data, so each grows by base. With two
      // fonts the first base is 12 + 4 * 2 = 20, and an offset of 300 becomes 320.
      WriteBE32(font, record + 8, ReadBE32(font, record + 8) + base);
    }
    out.insert(out.end(), font.begin(), font.end());
  }
  return out;
}

} // namespace qztest
