// Raster bytes come from the database and from other users' tasks: any
// bytes handed to the renderer's raster callback must give a picture or
// the renderer's default one, and any name must read as a raster id or 0.
// The first byte picks how the rest is named: 0 a PNG, 1 a JPEG, 2 a BMP
// resource of the active task, 3 the text of a raster name.
#include "AnnotationTestHost.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

QApplication* Application() {
  static int argc = 1;
  static char name[] = "LumerisReviewToolsFuzzRaster";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QApplication* application = new QApplication(argc, argv);
  return application;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  Application();
  const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));
  if (data[0] % 4 == 3) {
    const std::string name = bytes.toStdString();
    const std::uint32_t id = kv::client::AnnotationViewManager::ParseRasterId(name);
    if (id != 0 && name.find_first_not_of(" \t\n\v\f\r+0123456789abcdefABCDEFxX") != std::string::npos) std::abort();
    return 0;
  }
  static const char* const kNames[] = {"raster.png", "raster.jpg", "raster.bmp"};
  const char* name = kNames[data[0] % 4];
  annotationtest::AnnotationTestHost host;
  host.open();
  host.addActiveTask(name, bytes);
  const qz::qzPointer<qz::qzImage> image = host.renderer.raster(name);
  if (!image || image->GetBound(0) <= 0 || image->GetBound(1) <= 0) std::abort();
  if (image->GetBound(0) > 16384 || image->GetBound(1) > 16384) std::abort();
  return 0;
}
