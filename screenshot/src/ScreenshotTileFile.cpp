/*
 * Reads one tile file into the caller's picture buffer. A tile is a 4-byte row length followed by
 * records, each an 8-byte offset and one row, and every row goes straight from the file to its
 * offset. On failure, rows already copied stay in the buffer.
 */
#include <Screenshot/ScreenshotTileFile.h>

#include <qzSystem/qzStringUtils.h>

#include <memory>

namespace {

// Little-endian by the file's definition, whatever the machine.
std::uint64_t littleEndian(const unsigned char* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value |= std::uint64_t(bytes[i]) << (8 * i);
  return value;
}

} // namespace

std::string ScreenshotTileFile::pathUtf8(const std::string& folder, unsigned index, const char* suffix) {
  return folder + "/" + std::to_string(index) + "." + suffix;
}

bool ScreenshotTileFile::readInto(std::FILE* file, unsigned char* buffer, std::uint64_t size,
                                  std::uint64_t bytesPerLine) {
  unsigned char word[8];
  if (std::fread(word, 1, 4, file) != 4) return false;
  const std::uint64_t rowLength = littleEndian(word, 4);
  // The second test keeps size - rowLength below from wrapping. With size 24 and rowLength 12,
  // offset 12 is the last one accepted.
  if (rowLength > bytesPerLine || rowLength > size) return false;
  for (;;) {
    const std::size_t got = std::fread(word, 1, 8, file);
    // No bytes at all means the file ended between records, the one good ending; 1 to 7 bytes are
    // a cut offset.
    if (got == 0) return !std::ferror(file);
    if (got < 8) return false;
    const std::uint64_t offset = littleEndian(word, 8);
    // Written so that no sum can wrap: an offset near 2^64 is refused too.
    if (offset > size - rowLength) return false;
    if (std::fread(buffer + offset, 1, rowLength, file) != rowLength) return false;
  }
}

bool ScreenshotTileFile::readFileInto(const std::string& pathUtf8, unsigned char* buffer, std::uint64_t size,
                                      std::uint64_t bytesPerLine) {
  const std::string local =
      qz::qzStringUtils::convertCharset(pathUtf8, qz::qzStringUtils::UTF8, qz::qzStringUtils::LOCAL_CODEPAGE);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local.c_str(), "rb"), &std::fclose);
  if (!file) return false;
  return readInto(file.get(), buffer, size, bytesPerLine);
}
