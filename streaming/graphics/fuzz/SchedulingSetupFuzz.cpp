// A build set up over a visiblers file and a dynamic low-definition file
// of arbitrary bytes, beside a small fixed geometric cache, then one build
// step: whatever the files hold, setup either refuses them or the step
// stays inside the build's tables.

#include "FuzzSupport.h"
#include "GraphicsTestSupport.h"

#include <LiveGenGraphics/ResourceRequestClient_WorkingThreadContext.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzRendering/qzGPUTextureBuffer.h>

#include <qzSystem/qzSystemInit.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using Context = ofLoader::ResourceRequestClient_WorkingThreadContext;

// Built once, as a function-local static, and reused by every input: the cache, build description
// and visibility entries stay the same, and only the two files under local change between runs.
struct Harness {
  Harness() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qztest::fuzzSetUp();
    folder = qztest::fuzzScratchFolder();
    // Eight geometries of three source models.
    graphicstest::writeBuildTables(folder, {1, 1, 2, 3, 0, 2, 3, 1}, 3);
    // The tables were written just above and do not depend on the input, so a failed load is a
    // broken setup and stops the run at once.
    if (!cache.loadGeometricDbCache(folder)) std::abort();
    of::ofBuildProperties properties;
    properties.initFromJson(R"({"buildid":"b","projectid":"p","sourcemodelmirrorversion":"3",)"
                            R"("normalformat":"xyz32","compressionlevel":"Raw"})");
    dmu = of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder, folder, {}, {});
    local = dmu.getBuildLocalCacheFolderUtf8();
    std::filesystem::create_directories(local);
    // The two remainders give all four flag pairs: id 0 sets both, 2 only the first, 3 only the
    // second, 1 neither.
    for (std::uint32_t id = 0; id < 16; ++id) {
      ofLoader::VisibilityInfo info;
      info.mVisiblerId = id;
      info.mFlags = ofLoader::VisibilityTestFlags::FromBooleans(id % 2 == 0, id % 3 == 0);
      visibility.push_back(info);
    }
  }
  std::string folder, local;
  of::ofGeometricDbCache cache;
  of::ofDMUInfo dmu;
  std::vector<ofLoader::VisibilityInfo> visibility;
  Context::tTokenHolder holder;
};

// Truncation keeps the tail of a longer previous input out of this one. The temporary stream
// closes at the end of the statement, so the bytes are on file before setup reads them.
void write(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                 std::streamsize(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Harness harness;
  // The first two bytes split the rest between the two files.
  if (size < 2) return 0;
  const std::size_t rest = size - 2;
  // The modulus is rest + 1 so that either file can be empty or take everything. With size 12 and
  // first bytes 13 and 0, rest is 10 and split is 13 % 11 = 2: two bytes go to the visiblers file
  // and eight to the other.
  const std::size_t split = rest == 0 ? 0 : (std::size_t(data[0]) | std::size_t(data[1]) << 8) % (rest + 1);
  write(harness.local + "/visiblers.vis.compressed", data + 2, split);
  write(harness.local + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + ".compressed", data + 2 + split,
        rest - split);

  // A new context for each input, since one that is already initialized refuses a second setup.
  Context context(harness.holder, nullptr);
  if (!context.setupBuild(harness.dmu, &harness.cache, 0)) return 0;
  of::ofVisualStateTable states(nullptr);
  states.initializeVisualStateTable(harness.cache.getMaxGeomId());
  states.setState({2}, of::ST_SELECTED_STATE_VALUE);
  states.setState({3}, of::ST_TRANSPARENT_STATE_VALUE | of::ST_IGNORE_CUT_PLANE);
  // The step reads the context's own copy of the states, so they are copied in before
  // buildRequests.
  context.editPriorityAndStateList().copyStates(states.getGPUBuffer().getData(),
                                                states.getGPUBuffer().getRealCPUBufferSizeByte());
  qz::qzCamera& camera = context.editVisibility().mCamera;
  camera.SetFrame({0, 0.5f, 0.5f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  camera.SetFrustum(60.f, 1.f, 0.1f, 1000.f);
  context.editVisibility().mInfos = harness.visibility;
  // The thresholds derive from the visibility's frustum, so this follows the camera setup and
  // precedes the step.
  context.updateDistanceThresholds();
  qz::tRequestList requests;
  context.buildRequests(nullptr, requests);
  // The list hands over raw pointers, so each request is deleted here, whether it ran or not. Only
  // the dynamic geometry updates are executed, on this thread and while the context is still
  // alive.
  for (qz::qzRequestInterface* request : requests) {
    auto* r = static_cast<ofLoader::Request*>(request);
    if (r->getRequestType() == ofLoader::Request::DYNAMIC_GEOMETRY_UPDATING) r->execute(nullptr);
    delete r;
  }
  return 0;
}
