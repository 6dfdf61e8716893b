// A STEP or IGES file of any bytes (the format QZCT_FUZZ_EXTENSION names)
// through the kit implementation and the CAD kit stand-in: the load must end
// with a model or a code, and a loaded model must walk and mesh. The kit
// reads files by path, so each input is written to one private file first.
// Open CASCADE reads in the stand-in's reader program, so a crash there is
// a failed load here.
#include "qzCoreTechnoImplementation.h"

#include <qzCoreTechno/qzFaceInfo.h>
#include <qzSystem/qzLog.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

qzCt::qzCoreTechnoImplementation* sKit = nullptr;
std::string sPath;

// Every face of every body of the components the root places, meshed.
void walk(std::uint64_t root) {
  std::vector<std::uint64_t> components{root};
  const std::uint32_t instances = sKit->askComponentChildren(root);
  for (std::uint64_t id = sKit->nextListItem(instances); id != 0;
       id = sKit->nextListItem(instances)) {
    std::uint64_t child = 0;
    if (sKit->askInstanceChild(id, child)) components.push_back(child);
  }
  for (std::uint64_t component : components) {
    const std::uint32_t bodies = sKit->askComponentChildren(component);
    for (std::uint64_t body = sKit->nextListItem(bodies); body != 0;
         body = sKit->nextListItem(bodies)) {
      const std::uint32_t faces = sKit->askBodyFaces(body);
      for (std::uint64_t face = sKit->nextListItem(faces); face != 0;
           face = sKit->nextListItem(faces)) {
        qzCt::qzFaceInfo info;
        info.mFaceId = face;
        sKit->askFaceTesselation(info);
        sKit->askName(face);
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qz::qzLog::createInstance(false);
  for (qz::qzLogType type : {qz::DEBUG, qz::INFO, qz::WARNING, qz::CRITICAL})
    qz::qzLog::edit().setLogTypeEnabled(type, false);
  sKit = new qzCt::qzCoreTechnoImplementation();
  sKit->startKernel();
  const char* base = getenv("TMPDIR");
  const std::string extension = QZCT_FUZZ_EXTENSION;
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzctfuzz.XXXXXX" + extension;
  const int fd = mkstemps(pattern.data(), int(extension.size()));
  if (fd < 0) abort();
  close(fd);
  sPath = pattern;
  // Fork mode starts many processes: none leaves its file behind.
  atexit([] { unlink(sPath.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(sPath.c_str(), "wb");
  if (!file) abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::uint64_t main = 0;
  std::string error;
  if (sKit->loadFile(sPath.c_str(), main, sKit->getDefaultLoadFlags(), error) == 0) walk(main);
  sKit->unloadModel();
  return 0;
}
