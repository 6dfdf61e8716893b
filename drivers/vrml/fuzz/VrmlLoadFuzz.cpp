// A VRML file, plain or gzip-compressed, through the driver's load: whatever
// the bytes, the load must end with a scene or false. The bytes stay in
// memory (an anonymous file named through /proc), and USE copies have a
// small budget so that each input runs quickly.
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzVrmlDriver/qzVrmlMeshDriver.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static qz::qzVrmlMeshDriver* const driver = [] {
    auto* made = new qz::qzVrmlMeshDriver();
    made->setReaderSettings({.maxCopyBytes = std::uint64_t(32) << 20});
    return made;
  }();
  const int file = memfd_create("vrml-fuzz", MFD_CLOEXEC);
  if (file < 0) return 0;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t step = write(file, data + written, size - written);
    if (step <= 0) break;
    written += std::size_t(step);
  }
  if (written == size) {
    const std::string path = "/proc/self/fd/" + std::to_string(file);
    qz::qzCoreMeshDriver::tObjects out;
    qz::qzCatalog<qz::qzImage> images("fuzz");
    driver->loadMeshes(out, path, nullptr, {}, images);
  }
  close(file);
  return 0;
}
