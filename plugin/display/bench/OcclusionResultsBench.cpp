// The occlusion manager's results step over 200k visiblers: the depth
// result's bytes decoded into a visibility, compared with the current one
// and published. Beside it, a compressed-bitmap library builds the same set
// (ids, and the ids missed by the ghost test and reached only as cut) from
// the same bytes, compares it with the previous one and keeps it.

#include <LumerisPlugin/OcclusionManager.h>

#include "OcclusionTestDoubles.h"

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>
#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <benchmark/benchmark.h>

#include <roaring/roaring.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kVisiblers = 200000;

/// Two frames of result bytes, a few percent apart, so that every step
/// has a new set to publish: a third of the boxes hidden, the others seen
/// by one or both tests or only as cut.
const std::vector<std::uint8_t>& frameBytes(int which) {
  static const std::vector<std::vector<std::uint8_t>> frames = [] {
    std::mt19937 random(7);
    const std::uint8_t values[] = {0, 0, 192, 192, 64, 48, 16, 144};
    std::vector<std::vector<std::uint8_t>> made(2, std::vector<std::uint8_t>(kVisiblers));
    for (std::size_t i = 0; i < kVisiblers; ++i) made[0][i] = values[random() % 8];
    made[1] = made[0];
    for (std::size_t i = 0; i < kVisiblers; i += 1 + random() % 40) made[1][i] = values[random() % 8];
    return made;
  }();
  return frames[std::size_t(which & 1)];
}

/// A build folder whose visiblers file holds kVisiblers boxes, removed at
/// exit.
struct BenchBuild {
  BenchBuild() {
    std::string pattern = "/tmp/occlusionbench.XXXXXX";
    if (::mkdtemp(pattern.data())) folder = pattern;
    of::ofBuildProperties properties;
    properties.initFromJson(R"({"buildid":"b","projectid":"p","sourcemodelmirrorversion":"3",)"
                            R"("normalformat":"xyz32","compressionlevel":"Lzma"})");
    dmu = of::ofDMUInfo({}, of::ofDMUInfo::GDL_Undefined, "7.0", "", 0, {}, properties, folder, folder, {}, {});
    std::filesystem::create_directories(dmu.getBuildLocalCacheFolderUtf8());
    ofVisibler::ofVisiblerIdTranslator translator;
    std::vector<Wm4::Box3<float>> boxes(kVisiblers);
    for (std::size_t i = 0; i < kVisiblers; ++i) {
      translator.mVisiblerOffsets.push_back(std::uint32_t(translator.mPackedGeomIds.size()));
      translator.mPackedGeomIds.push_back(1);
      translator.mPackedGeomIds.push_back(std::uint32_t(i + 1));
      boxes[i].Center = Wm4::Vector3<float>(10.0f + float(i % 1000), float(i / 1000), 0.0f);
      boxes[i].Extent[0] = boxes[i].Extent[1] = boxes[i].Extent[2] = 0.25f;
    }
    ok = ofVisibler::FileStreaming::SaveVisiblersUtf8(dmu.getBuildLocalCacheFolderUtf8() + "/visiblers.vis.compressed",
                                                      properties.getCompressionMethod(), translator, boxes);
  }
  ~BenchBuild() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  of::ofDMUInfo dmu;
  bool ok = false;
};

BenchBuild& benchBuild() {
  static BenchBuild build;
  return build;
}

void BM_OcclusionResultsStep(benchmark::State& state) {
  BenchBuild& build = benchBuild();
  auto script = std::make_shared<occlusiontest::DepthScript>();
  kv::OcclusionManager::Testers testers;
  testers.mDepth = [&](const qz::qzTestData&) { return std::make_unique<occlusiontest::DepthDouble>(script); };
  testers.mQueries = [](const qz::qzTestData&) { return std::unique_ptr<kv::OcclusionQueryTester>(); };
  kv::OcclusionManager manager(testers);
  if (!build.ok || !manager.newDMU(&build.dmu)) {
    state.SkipWithError("the visiblers file could not be written or read");
    return;
  }
  occlusiontest::Frame gl;
  int which = 0;
  std::size_t published = 0;
  for (auto _ : state) {
    script->bytes = frameBytes(which++);
    manager.processFrameResults(&gl.context);
    published += manager.hasNewVisibility() ? 1 : 0;
    manager.clearNewVisibility();
    benchmark::DoNotOptimize(manager.getVisibility().mInfos.data());
  }
  state.counters["published"] = double(published);
  state.counters["entries"] = double(manager.getVisibility().mInfos.size());
}
BENCHMARK(BM_OcclusionResultsStep)->Unit(benchmark::kMillisecond);

struct RoaringSet {
  roaring_bitmap_t* ids = nullptr;
  roaring_bitmap_t* ghostMissed = nullptr;
  roaring_bitmap_t* cutOnly = nullptr;
  void release() {
    for (roaring_bitmap_t* bitmap : {ids, ghostMissed, cutOnly})
      if (bitmap) roaring_bitmap_free(bitmap);
    ids = ghostMissed = cutOnly = nullptr;
  }
  bool equals(const RoaringSet& other) const {
    return ids && other.ids && roaring_bitmap_equals(ids, other.ids) &&
           roaring_bitmap_equals(ghostMissed, other.ghostMissed) && roaring_bitmap_equals(cutOnly, other.cutOnly);
  }
};

void BM_OcclusionResultsStepRoaring(benchmark::State& state) {
  RoaringSet current;
  std::vector<std::uint32_t> ids, ghostMissed, cutOnly;
  int which = 0;
  std::size_t published = 0;
  for (auto _ : state) {
    // The bytes are copied as the depth double copies them for the manager.
    std::vector<std::uint8_t> bytes = frameBytes(which++);
    ids.clear();
    ghostMissed.clear();
    cutOnly.clear();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::uint8_t r = bytes[i];
      if ((r & 0xF0) == 0) continue;
      ids.push_back(std::uint32_t(i));
      if ((r & 0xA0) == 0) ghostMissed.push_back(std::uint32_t(i));
      if ((r & 0xC0) == 0) cutOnly.push_back(std::uint32_t(i));
    }
    RoaringSet next;
    next.ids = roaring_bitmap_of_ptr(ids.size(), ids.data());
    next.ghostMissed = roaring_bitmap_of_ptr(ghostMissed.size(), ghostMissed.data());
    next.cutOnly = roaring_bitmap_of_ptr(cutOnly.size(), cutOnly.data());
    if (!next.equals(current)) {
      current.release();
      current = next;
      ++published;
    } else {
      next.release();
    }
    benchmark::DoNotOptimize(current.ids);
  }
  state.counters["published"] = double(published);
  state.counters["entries"] = double(current.ids ? roaring_bitmap_get_cardinality(current.ids) : 0);
  current.release();
}
BENCHMARK(BM_OcclusionResultsStepRoaring)->Unit(benchmark::kMillisecond);

} // namespace
