// The scheduler's hot paths: the visibler step on 100k visiblers (the
// system's concurrent pool in chunks of 64) beside the same functor under
// oneTBB's parallel_for with grain 64, and a whole build step over 1M
// instances.

#include <LiveGenGraphics/ResourceRequestClient_WorkingThreadContext.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "GraphicsTestSupport.h"
#include "SchedulingFiles.h"

#include <LiveGenCore/DynamicLowDefFileStreaming.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofGeometryPacker.h>

#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <unistd.h>

namespace {

using Context = ofLoader::ResourceRequestClient_WorkingThreadContext;

/// A build of `instances` instances on a line, `perVisibler` instances per
/// visibler and 50 per source model, set up once.
struct Scene {
  Scene(std::uint32_t instances, std::uint32_t perVisibler) {
    static const bool initialised = [] {
      qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
      return true;
    }();
    (void)initialised;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzbench.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    folder = pattern;
    std::vector<std::uint32_t> models(instances);
    for (std::uint32_t i = 0; i < instances; ++i) models[i] = 1 + i / 50;
    graphicstest::writeBuildTables(folder, models, instances / 50);
    // The steps measured read no geometry, but a build always has its pack:
    // an empty one, so the retriever finds what a real build gives it.
    of::ofGeometryPacker packer;
    if (!packer.startPackingUtf8(instances / 50, folder, "high", "bin") || !packer.endPacking()) std::abort();
    if (!cache.loadGeometricDbCache(folder)) std::abort();
    dmu = schedtest::dmuAt(folder);
    const std::vector<schedtest::VisiblerSpec> visiblers = schedtest::rowVisiblers(instances, perVisibler);
    if (!schedtest::writeSchedulingFiles(dmu, visiblers)) std::abort();
    context = std::make_unique<Context>(holder, nullptr);
    if (!context->setupBuild(dmu, &cache, 0)) std::abort();
    of::ofVisualStateTable states(nullptr);
    states.initializeVisualStateTable(cache.getMaxGeomId());
    context->editPriorityAndStateList().copyStates(states.getGPUBuffer().getData(),
                                                   states.getGPUBuffer().getRealCPUBufferSizeByte());
    // The camera in the middle of the line, every visibler visible.
    schedtest::lookAlongX(context->editVisibility().mCamera, float(instances) * 0.5f, float(instances));
    std::vector<std::uint32_t> all(visiblers.size());
    for (std::uint32_t v = 0; v < all.size(); ++v) all[v] = v;
    schedtest::seeAll(context->editVisibility(), all);
    context->updateDistanceThresholds();
  }
  ~Scene() {
    context.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  of::ofGeometricDbCache cache;
  of::ofDMUInfo dmu;
  Context::tTokenHolder holder;
  std::unique_ptr<Context> context;
};

Scene& visiblerScene() {
  static Scene scene(100000, 1);
  return scene;
}

void visiblerStepConcurrentPool(benchmark::State& state) {
  Context& context = *visiblerScene().context;
  for (auto _ : state) {
    context.processVisiblers();
    benchmark::DoNotOptimize(context.getVisiblerOrder().data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(context.getVisiblers().size()));
}

// The same work (reset, map, sort) on a copy of the records, the map under
// oneTBB with one functor (and culler) per thread.
void visiblerStepTbb(benchmark::State& state) {
  Context& context = *visiblerScene().context;
  std::vector<Context::VisiblerRecord> records = context.getVisiblers();
  // Like the context's order, kept from one step to the next.
  std::vector<const Context::VisiblerRecord*> order(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) order[i] = &records[i];
  const std::vector<ofLoader::VisibilityInfo>& infos = context.getVisibility().mInfos;
  const Context::ProcessVisiblersFunctor prototype(records.data(), std::uint32_t(records.size()),
                                                   context.getVisibility().mCamera);
  tbb::enumerable_thread_specific<Context::ProcessVisiblersFunctor> functors(prototype);
  for (auto _ : state) {
    for (Context::VisiblerRecord& r : records) {
      r.mDistanceKey = r.mCenterDistance = FLT_MAX;
      r.mNotOpaque = true;
      r.mGhost = r.mCullInstances = false;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, infos.size(), 64),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        Context::ProcessVisiblersFunctor& functor = functors.local();
                        for (std::size_t i = range.begin(); i != range.end(); ++i) functor(infos[i]);
                      });
    std::sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
      if (a->mDistanceKey != b->mDistanceKey) return a->mDistanceKey < b->mDistanceKey;
      if (a->mCenterDistance != b->mCenterDistance) return a->mCenterDistance < b->mCenterDistance;
      return a->mId < b->mId;
    });
    benchmark::DoNotOptimize(order.data());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(records.size()));
}

// A whole step over 1M instances in 10k visiblers (20k source models),
// with the default budgets: the selection walks every visible instance.
void buildStep(benchmark::State& state) {
  static Scene scene(1000000, 100);
  for (auto _ : state) {
    qz::tRequestList requests;
    scene.context->buildRequests(nullptr, requests);
    state.PauseTiming();
    for (qz::qzRequestInterface* r : requests) delete r;
    state.ResumeTiming();
  }
}

} // namespace

BENCHMARK(visiblerStepConcurrentPool)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(visiblerStepTbb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(buildStep)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
