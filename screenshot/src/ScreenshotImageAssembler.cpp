#include <Screenshot/ScreenshotImageAssembler.h>

#include <Screenshot/ScreenshotTileFile.h>

#include <climits>
#include <cstdint>
#include <cstring>

QImage ScreenshotImageAssembler::assemble(unsigned width, unsigned height, unsigned format, unsigned tileCount,
                                          const std::string& jobFolder, const char* suffix) {
  // The format comes from the job file; QImage divides by the depth of
  // what it is given and dies on a value past its last format.
  if (format < 1 || format >= unsigned(QImage::NImageFormats)) return {};
  if (width > unsigned(INT_MAX) || height > unsigned(INT_MAX)) return {};
  QImage image{int(width), int(height), QImage::Format(format)};
  if (image.isNull()) return {};
  const std::uint64_t bytesPerLine = std::uint64_t(image.bytesPerLine());
  const std::uint64_t size = bytesPerLine * std::uint64_t(image.height());
  unsigned char* bits = image.bits();
  // Tiles may leave gaps (or there are none): nothing of the heap's old
  // content may reach the file.
  std::memset(bits, 0, std::size_t(size));
  for (unsigned i = 0; i < tileCount; ++i)
    if (!ScreenshotTileFile::readFileInto(ScreenshotTileFile::pathUtf8(jobFolder, i, suffix), bits, size,
                                          bytesPerLine))
      return {};
  return image;
}
