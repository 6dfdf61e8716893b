// Arbitrary bytes as a scene file, through the driver's path form, as the
// mesh manager hands it a file: whatever the bytes, the load must end with a
// scene or false. The driver reads files only, so each input is written to
// one file in a private folder made for the run; the format is found from
// the content.
#include <qzFBX/qzFBXMeshDriver.h>
#include <qzSceneGraph/qzCatalog.h>
#include <qzSceneGraph/qzImage.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sFolder;
std::string sInput;

void removeFolder() {
  ::unlink(sInput.c_str());
  ::rmdir(sFolder.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  qz::initializeQzSceneGraph();
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzfbxfuzz.XXXXXX";
  if (!::mkdtemp(pattern.data())) std::abort();
  sFolder = pattern;
  sInput = sFolder + "/input.fbx";
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const qz::qzFBXMeshDriver driver;
  std::FILE* file = std::fopen(sInput.c_str(), "wb");
  if (!file) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  qz::qzCoreMeshDriver::tObjects out;
  qz::qzCatalog<qz::qzImage> images("fuzz");
  driver.loadMeshes(out, sInput, nullptr, {}, images);
  return 0;
}
