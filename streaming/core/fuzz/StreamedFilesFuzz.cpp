// Reads an arbitrary byte string as a stored (raw) low-definition file, a
// visiblers file (with every choice of destinations) and the byte forms of a
// group and a voxel group. Whatever the input, reading ends cleanly, memory
// stays within the input's size, and a loaded translator answers every
// visibler inside its arrays.

#include <LiveGenCore/DynamicLowDefClientConnexityData.h>
#include <LiveGenCore/DynamicLowDefConnexityData.h>
#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>
#include <LiveGenCore/ofVoxelGroup.h>

#include "FuzzSupport.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qztest::fuzzSetUp();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto raw = of::ofBuildProperties::CL_Raw;

  std::vector<of::DynamicLowDef::ClientConnexityData> groups;
  std::istringstream lowDef(bytes);
  if (of::DynamicLowDef::FileStreaming::LoadDynamicLowDef(lowDef, raw, groups) && 8 + 46 * groups.size() != size)
    std::abort();

  for (int choice = 0; choice < 4; ++choice) {
    ofVisibler::ofVisiblerIdTranslator translator;
    std::vector<Wm4::Box3<float>> boxes;
    std::istringstream input(bytes);
    const bool loaded = ofVisibler::FileStreaming::LoadVisiblers(input, raw, choice & 1 ? &translator : nullptr,
                                                                 choice & 2 ? &boxes : nullptr);
    if (!loaded || !(choice & 1)) continue;
    std::vector<std::uint32_t> ids;
    for (std::uint32_t v = 0; v < translator.getVisiblerQuantity(); ++v) translator.getGeomIdOfVisibler(v, ids);
  }

  const std::vector<char> array(bytes.begin(), bytes.end());
  ofVisibler::VoxelGroup voxels;
  if (voxels.fromByteArray(array)) {
    std::vector<char> again;
    voxels.toByteArray(again);
    if (again != array) std::abort();
  }
  of::DynamicLowDef::ConnexityData group;
  (void)group.fromByteArray(array);
  return 0;
}
