// Build time and tree quality of both builders beside Embree's builders
// (rtcBuildBVH: its Morton builder for the linear one, its binned SAH
// builder for the surface-area one), on the same primitive boxes with the
// same leaf policy and the same number of threads: one (our builders on the
// calling thread, an Embree device of one thread) or every processor (a
// worker pool of that many threads, an Embree device of as many). Every
// iteration starts from a fresh copy of the input on both sides, made
// outside the timing: our builders fed with setPrimitives (boxes, and
// centres for the linear one), Embree's primitive array copied. Quality is the SAH cost with traversal and
// intersection costs 1, relative to the root's area:
//   sum over inner nodes of A(n) / A(root) + sum over leaves of count x A(n) / A(root).
// Scenes: a bumpy sphere of 2 M triangles, and parts of 200 triangles
// scattered in a slab: 20,000 of them (4 M triangles) and 6,500 (1.3 M).
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

// Heap bytes in use and their peak, for the builders' working memory.
std::atomic<std::size_t> gHeapInUse{0}, gHeapPeak{0};

// Every block keeps its malloc address and size in the 16 bytes before it.
void* operator new(std::size_t size, std::align_val_t alignment) {
  const std::size_t align = std::max<std::size_t>(16, std::size_t(alignment));
  char* raw = static_cast<char*>(std::malloc(size + align + 16));
  if (raw == nullptr) throw std::bad_alloc();
  char* p = raw + 16 + (align - std::uintptr_t(raw + 16) % align) % align;
  std::memcpy(p - 16, &raw, sizeof raw);
  std::memcpy(p - 8, &size, sizeof size);
  const std::size_t now = gHeapInUse.fetch_add(size) + size;
  for (std::size_t peak = gHeapPeak.load(); now > peak && !gHeapPeak.compare_exchange_weak(peak, now);) {
  }
  return p;
}
void* operator new(std::size_t size) { return operator new(size, std::align_val_t(16)); }
// Not inlined: the compiler would read the header as outside the block.
__attribute__((noinline)) void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  // The header lies before the block the caller knows of: read it as bytes.
  char* block = static_cast<char*>(p);
  void* raw;
  std::size_t size;
  std::memcpy(&raw, block - 16, sizeof raw);
  std::memcpy(&size, block - 8, sizeof size);
  gHeapInUse.fetch_sub(size);
  std::free(raw);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { operator delete(p); }

namespace {

using V3 = Wm4::Vector3<float>;

/// The peak heap bytes above those in use at the start, per byte of the
/// input's boxes, over one more build made by build().
template <class Build> double extraMemoryPerBoxByte(std::size_t boxes, const Build& build) {
  const std::size_t before = gHeapInUse.load();
  gHeapPeak.store(before);
  build();
  return double(gHeapPeak.load() - before) / double(boxes * sizeof(qzBBox));
}

struct Scene {
  std::vector<qzBBox> boxes;
  unsigned getQuantity() const { return unsigned(boxes.size()); }
  const qzBBox& getBBox(unsigned i) const { return boxes[i]; }
};

/// The triangles of a latitude-longitude grid of rows x columns quads.
void addSphere(Scene& scene, const V3& centre, float radius, int rows, int columns, float bump) {
  const float pi = 3.14159265358979f;
  auto vertex = [&](int r, int c) {
    const float theta = pi * float(r) / float(rows), phi = 2.0f * pi * float(c) / float(columns);
    const float rr = radius * (1.0f + bump * std::sin(20.0f * theta) * std::sin(20.0f * phi));
    return centre + V3(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)) * rr;
  };
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const V3 a = vertex(r, c), b = vertex(r + 1, c), d = vertex(r, c + 1), e = vertex(r + 1, c + 1);
      scene.boxes.push_back(qzBBox(a).expand(b).expand(d));
      scene.boxes.push_back(qzBBox(d).expand(b).expand(e));
    }
}

const Scene& bumpySphere() {
  static const Scene scene = [] {
    Scene s;
    addSphere(s, V3(0, 0, 0), 100.0f, 1000, 1000, 0.05f);
    return s;
  }();
  return scene;
}

Scene scatteredParts(int parts) {
  Scene s;
  std::mt19937 random(1);
  std::uniform_real_distribution<float> place(0.0f, 400.0f), height(0.0f, 50.0f), size(0.2f, 2.0f);
  for (int p = 0; p < parts; ++p) addSphere(s, V3(place(random), place(random), height(random)), size(random), 10, 10, 0.1f);
  return s;
}

const Scene& manyParts() {
  static const Scene scene = scatteredParts(20000);
  return scene;
}

const Scene& fewerParts() {
  static const Scene scene = scatteredParts(6500);
  return scene;
}

const Scene& sceneOf(const benchmark::State& state) {
  switch (state.range(0)) {
  case 0:
    return bumpySphere();
  case 1:
    return manyParts();
  default:
    return fewerParts();
  }
}

unsigned allThreads() { return std::max(1u, std::thread::hardware_concurrency()); }
unsigned threadsOf(const benchmark::State& state) { return state.range(2) == 0 ? 1 : allThreads(); }

/// The pool of all threads (made once, with the system library in full
/// mode as in every program), or none for one thread.
qz::ConcurrentPool* poolOf(const benchmark::State& state) {
  static const std::unique_ptr<qz::ConcurrentPool> pool = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    return std::make_unique<qz::ConcurrentPool>(allThreads());
  }();
  return state.range(2) == 0 ? nullptr : pool.get();
}

double sahCost(const qzGenericBVH& bvh) {
  const double root = bvh.getNode(0).getBBox().halfArea();
  double cost = 0.0;
  for (int k = 0; k < bvh.getNoNodes(); ++k) {
    const qzGNode& node = bvh.getNode(unsigned(k));
    if (!node.isLeaf())
      cost += node.getBBox().halfArea();
    else if (node.getNoPrimitives() > 0)
      cost += double(node.getNoPrimitives()) * node.getBBox().halfArea();
  }
  return cost / root;
}

void BM_Linear(benchmark::State& state) {
  const Scene& scene = sceneOf(state);
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(unsigned(state.range(1)));
  builder.setConcurrentPool(poolOf(state));
  qzGenericBVH bvh;
  for (auto _ : state) {
    state.PauseTiming();
    builder.setPrimitives(scene); // the build consumes its items
    state.ResumeTiming();
    if (!builder.build(bvh, nullptr, 20)) state.SkipWithError("the linear build failed");
  }
  builder.setPrimitives(scene);
  // The old hierarchy is released first, so that only the working memory
  // and the new hierarchy count.
  bvh.clearBVH();
  state.counters["extra_memory_x_boxes"] =
      extraMemoryPerBoxByte(scene.boxes.size(), [&] { builder.build(bvh, nullptr, 20); });
  state.counters["sah_cost"] = sahCost(bvh);
  state.counters["nodes"] = bvh.getNoNodes();
}

void BM_SurfaceArea(benchmark::State& state) {
  const Scene& scene = sceneOf(state);
  qzGenericBVHBuilder builder(scene);
  builder.setConcurrentPool(poolOf(state));
  qzGenericBVH bvh;
  for (auto _ : state) {
    state.PauseTiming();
    builder.setPrimitives(scene); // a build permutes its items
    state.ResumeTiming();
    builder.build(bvh);
  }
  builder.setPrimitives(scene);
  bvh.clearBVH();
  state.counters["extra_memory_x_boxes"] = extraMemoryPerBoxByte(scene.boxes.size(), [&] { builder.build(bvh); });
  state.counters["sah_cost"] = sahCost(bvh);
  state.counters["nodes"] = bvh.getNoNodes();
}

// Embree's tree, made through its callbacks.
struct EmbreeNode {
  bool leaf;
};
struct EmbreeInner : EmbreeNode {
  EmbreeNode* children[2];
  RTCBounds bounds[2];
};
struct EmbreeLeaf : EmbreeNode {
  unsigned count;
  qzBBox box;
};

double halfArea(const RTCBounds& b) {
  return qzBBox::Make(b.lower_x, b.lower_y, b.lower_z, b.upper_x, b.upper_y, b.upper_z).halfArea();
}

double embreeCost(const EmbreeNode* node, double area) {
  if (node->leaf) return double(static_cast<const EmbreeLeaf*>(node)->count) * area;
  const EmbreeInner* inner = static_cast<const EmbreeInner*>(node);
  return area + embreeCost(inner->children[0], halfArea(inner->bounds[0])) +
         embreeCost(inner->children[1], halfArea(inner->bounds[1]));
}

void BM_Embree(benchmark::State& state, RTCBuildQuality quality) {
  const Scene& scene = sceneOf(state);
  std::vector<RTCBuildPrimitive> source(scene.boxes.size());
  qzBBox sceneBox;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const qzBBox& b = scene.boxes[i];
    source[i] = {b.xMin(), b.yMin(), b.zMin(), 0, b.xMax(), b.yMax(), b.zMax(), unsigned(i)};
    sceneBox.selfUnion(b);
  }
  const std::string config = "threads=" + std::to_string(threadsOf(state));
  RTCDevice device = rtcNewDevice(config.c_str());
  RTCBVH tree = rtcNewBVH(device);
  std::vector<RTCBuildPrimitive> primitives(source.size());
  RTCBuildArguments args = rtcDefaultBuildArguments();
  args.buildQuality = quality;
  args.maxBranchingFactor = 2;
  args.maxDepth = 1024;
  args.minLeafSize = unsigned(state.range(1));
  args.maxLeafSize = unsigned(state.range(1));
  args.bvh = tree;
  args.createNode = [](RTCThreadLocalAllocator alloc, unsigned, void*) -> void* {
    return new (rtcThreadLocalAlloc(alloc, sizeof(EmbreeInner), 16)) EmbreeInner{{false}, {}, {}};
  };
  args.setNodeChildren = [](void* node, void** children, unsigned count, void*) {
    for (unsigned i = 0; i < count; ++i) static_cast<EmbreeInner*>(node)->children[i] = static_cast<EmbreeNode*>(children[i]);
  };
  args.setNodeBounds = [](void* node, const RTCBounds** bounds, unsigned count, void*) {
    for (unsigned i = 0; i < count; ++i) static_cast<EmbreeInner*>(node)->bounds[i] = *bounds[i];
  };
  args.createLeaf = [](RTCThreadLocalAllocator alloc, const RTCBuildPrimitive* prims, std::size_t count, void*) -> void* {
    EmbreeLeaf* leaf = new (rtcThreadLocalAlloc(alloc, sizeof(EmbreeLeaf), 16)) EmbreeLeaf{{true}, unsigned(count), {}};
    for (std::size_t i = 0; i < count; ++i)
      leaf->box.selfUnion(qzBBox::Make(prims[i].lower_x, prims[i].lower_y, prims[i].lower_z, prims[i].upper_x,
                                       prims[i].upper_y, prims[i].upper_z));
    return leaf;
  };
  void* root = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(source.begin(), source.end(), primitives.begin()); // the builder reorders its input
    args.primitives = primitives.data();
    args.primitiveCount = primitives.size();
    args.primitiveArrayCapacity = primitives.size();
    state.ResumeTiming();
    root = rtcBuildBVH(&args);
    benchmark::DoNotOptimize(root);
  }
  state.counters["sah_cost"] = embreeCost(static_cast<EmbreeNode*>(root), sceneBox.halfArea()) / sceneBox.halfArea();
  rtcReleaseBVH(tree);
  rtcReleaseDevice(device);
}

void BM_EmbreeMorton(benchmark::State& state) { BM_Embree(state, RTC_BUILD_QUALITY_LOW); }
void BM_EmbreeBinnedSAH(benchmark::State& state) { BM_Embree(state, RTC_BUILD_QUALITY_MEDIUM); }

// Arguments: scene (0 the sphere, 1 the 20,000 parts, 2 the 6,500 parts),
// leaf size, threads (0 one, 1 all). Wall time: the calling thread waits
// for the workers.
void scenes(benchmark::internal::Benchmark* b, int leaf) {
  b->ArgNames({"scene", "leaf", "all_threads"});
  for (int threads : {0, 1})
    for (int scene : {0, 1, 2}) b->Args({scene, leaf, threads});
  b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Linear)->Apply([](benchmark::internal::Benchmark* b) { scenes(b, 4); });
BENCHMARK(BM_EmbreeMorton)->Apply([](benchmark::internal::Benchmark* b) { scenes(b, 4); });
BENCHMARK(BM_SurfaceArea)->Apply([](benchmark::internal::Benchmark* b) { scenes(b, 16); });
BENCHMARK(BM_EmbreeBinnedSAH)->Apply([](benchmark::internal::Benchmark* b) { scenes(b, 16); });
