// libFuzzer harness (clang only: configure with the fuzz preset):
//   build/fuzz/bin/ScreenshotFuzzJobAndTile -max_total_time=60 corpus/
// One input holds a job file and a tile file: a 32-bit little-endian length
// n, then n bytes of the job's data stream, then the tile's bytes. The job
// is read as the program reads it; its size, format and row length are
// checked by making the image (sizes capped, so that an input costs little),
// and the tile is read into a buffer of that image's size.
#include <Screenshot/ScreenshotImageAssembler.h>
#include <Screenshot/ScreenshotJobFile.h>
#include <Screenshot/ScreenshotTileFile.h>

#include <QBuffer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Qt tells of each unknown variant type it meets; the fuzzer makes many.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

QGuiApplication& application() {
  static int argc = 1;
  static char name[] = "ScreenshotFuzz";
  static char* argv[] = {name, nullptr};
  // The job's variants may name picture types, which need the application.
  static QGuiApplication* instance = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    return new QGuiApplication(argc, argv);
  }();
  return *instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  application();
  if (size < 4) return 0;
  std::size_t mapLength = std::size_t(data[0]) | std::size_t(data[1]) << 8 | std::size_t(data[2]) << 16 |
                          std::size_t(data[3]) << 24;
  mapLength = std::min(mapLength, size - 4);
  QByteArray mapBytes(reinterpret_cast<const char*>(data + 4), int(mapLength));
  QBuffer device(&mapBytes);
  device.open(QIODevice::ReadOnly);
  const ScreenshotJobFile job = ScreenshotJobFile::fromMap(ScreenshotJobFile::readMap(device));

  const unsigned width = std::min(job.targetWidth, 64u);
  const unsigned height = std::min(job.targetHeight, 64u);
  // No tiles: only the format and size checks and the zero fill run.
  const QImage image = ScreenshotImageAssembler::assemble(width, height, job.format, 0, "/nonexistent", "tile");
  const std::uint64_t bytesPerLine = image.isNull() ? std::uint64_t(width) * 4 : std::uint64_t(image.bytesPerLine());
  std::vector<unsigned char> buffer(std::size_t(bytesPerLine * height));

  const std::size_t tileLength = size - 4 - mapLength;
  if (tileLength == 0) return 0;
  std::vector<unsigned char> tileBytes(data + 4 + mapLength, data + size);
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> tile(fmemopen(tileBytes.data(), tileLength, "rb"), &std::fclose);
  if (!tile) return 0;
  ScreenshotTileFile::readInto(tile.get(), buffer.data(), buffer.size(), bytesPerLine);
  return 0;
}
