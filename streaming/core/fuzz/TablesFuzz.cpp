// Splits an arbitrary byte string in four table files (the first three bytes
// give the cut points) and loads them as a geometric cache, then asks every
// getter and walks the iterator. Whatever the input, loading ends cleanly and
// no answer reads outside the tables.

#include <LiveGenCore/ofGeometricDbCache.h>

#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  static const std::string folder = qztest::fuzzScratchFolder();
  if (size < 3) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::size_t cuts[5] = {0, 0, 0, 0, bytes.size()};
  for (int i = 0; i < 3; ++i) cuts[i + 1] = std::max(cuts[i], std::min(bytes.size(), cuts[i] + data[i] * 4u));
  const std::string* names[] = {&of::ofGeometricDbCache::sFileNameAABBAndIdsTable,
                                &of::ofGeometricDbCache::sFileNameXFormsTable,
                                &of::ofGeometricDbCache::sFileNameSourceModelsTable,
                                &of::ofGeometricDbCache::sFileNameMaterialsTable};
  for (int i = 0; i < 4; ++i)
    std::ofstream(folder + "/" + *names[i], std::ios::binary) << bytes.substr(cuts[i], cuts[i + 1] - cuts[i]);

  of::ofGeometricDbCache cache;
  if (!cache.loadGeometricDbCache(folder)) return 0;
  std::vector<std::uint32_t> ids;
  std::vector<std::uint8_t> record;
  for (std::uint32_t g = 0; g <= cache.getMaxGeomId() + 1; ++g) {
    Wm4::Vector3<float> min, max;
    cache.getBBox(g, min, max);
    cache.getXForm(g, record);
    ids.push_back(g);
  }
  Wm4::Box3<float> box;
  (void)cache.getGeometricInstanceAABB(ids, box);
  for (std::uint32_t m = 0; m <= cache.getMaxSourceModelBuildId() + 1; ++m) {
    cache.getMaterialBuildIdOfSourceModel(m, ids);
    (void)cache.getMaterialBuildIdOfSourceModel(m, 0);
  }
  for (std::uint32_t k = 0; k <= cache.getMaxMaterialBuildId() + 1; ++k) cache.getMaterialData(k, record);
  for (of::ofGeometricDbCache::SrcModelWithInstancesIterator it(cache); it.isNext(); ++it) (void)it.getInstances();
  return 0;
}
