// Reads an arbitrary byte string as the client cache's index "cache.dat" and
// opens two builds on it. Whatever the input, loading ends cleanly, the
// records it kept satisfy every invariant of the cache, and no record names
// a folder outside the cache's own.

#include <LiveGenCore/GeometricDataCache.h>

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <stdlib.h>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  static const std::string folder = qztest::fuzzScratchFolder();
  {
    std::ofstream file(folder + "/cache.dat", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  std::vector<of::SourceModelBuildIdInfo> models(16);
  for (std::uint32_t i = 1; i < models.size(); ++i) models[i] = {i, 1};
  ofLoader::GeometricDataCache cache(folder, 1 << 20, 1 << 20);
  if (cache.getCurrentDiskSize() > std::uint64_t(size) * 0x100000000ull) std::abort();
  for (const char* key : {"1-a", "k"}) {
    if (!cache.setDMUInfosUtf8(key, models) || !cache.debugEnsureValidity()) std::abort();
    std::string path;
    if (!cache.getCacheTmpFileUtf8(3, path) || path.rfind(folder + "/" + key + "/", 0) != 0) std::abort();
  }
  // Nothing is evicted here: the input's files do not exist, and eviction
  // of missing files only logs.
  return 0;
}
