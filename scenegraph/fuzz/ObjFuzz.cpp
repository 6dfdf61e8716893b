// OBJ and MTL text from memory, through the driver's own load: the first
// byte picks the file (even: the OBJ file; odd: the MTL library of a small
// fixed OBJ file), the rest is its text. Files are memory files reached
// through /proc/self/fd, so nothing touches the disk; bits 1 to 3 of the
// first byte all clear make the load page its lists.
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzObjMeshDriver.h>

#include "QzFuzzScratch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
int memoryFile(const void* data, std::size_t size) {
  const int fd = memfd_create("obj", MFD_CLOEXEC);
  if (fd >= 0 && size > 0 && write(fd, data, size) != ssize_t(size)) {
    close(fd);
    return -1;
  }
  return fd;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Made before the driver, so that it is removed after it.
  static const std::string& scratch = qzfuzz::ScratchFolder();
  static qz::qzObjMeshDriver driver;
  // Paging makes a folder and page files per load, which costs more than
  // the parse: one input in eight pages, with a one-page budget so that
  // small files page too, and into the harness's folder in memory.
  static const bool configured = [] {
    driver.setNbMaxPagesInMemory(1, 1);
    driver.setUtf8TempFolder(scratch);
    return true;
  }();
  (void)configured;
  driver.setUseOutOfCore((data[0] & 0x0E) == 0);
  qz::qzCatalog<qz::qzImage> images("fuzz");
  qz::qzCoreMeshDriver::tObjects out;
  const int text = memoryFile(data + 1, size - 1);
  if (text < 0) return 0;
  int obj = text;
  if (data[0] % 2 == 1) {
    const std::string fixed = "mtllib " + std::to_string(text) + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n";
    obj = memoryFile(fixed.data(), fixed.size());
  }
  if (obj >= 0) driver.loadMeshes(out, "/proc/self/fd/" + std::to_string(obj), nullptr, {}, images);
  if (obj != text && obj >= 0) close(obj);
  close(text);
  return 0;
}
