// The visible set of a 1M-leaf hierarchy (1000 groups of 1000 leaves on a
// grid, a camera seeing about a quarter of it), and the ray/box slab test in
// SSE lanes beside its scalar reference on the same rays.

#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRayAABBIntersector.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

using namespace qztest;
using V = Wm4::Vector3<float>;

// Builds a fixed scene and a fixed set of rays once, then times how long culling and ray/box tests
// take on them. Each leaf gets its bound before its group joins the root, and the update and
// camera setup follow, so the timed loop holds only culling. The ray half runs one templated loop
// over equal input, once per intersector.
struct Hierarchy {
  Hierarchy() {
    for (int g = 0; g < 1000; ++g) {
      qz::qzPointer<qz::qzNode> group = new qz::qzNode();
      for (int i = 0; i < 1000; ++i) {
        auto* leaf = new TestLeaf();
        // Groups stand 10 apart, 32 to a row, and leaves 1 apart inside them; leaf 345 of group 33
        // is centred at (15, 13, -24).
        leaf->mModelBound.setCenter(V(float(g % 32) * 10.0f + float(i % 10), float(g / 32) * 10.0f + float(i / 100),
                                      -float(i / 10 % 10) - 20.0f));
        leaf->mModelBound.setBoxExtent(V(0.4f, 0.4f, 0.4f));
        group->attachChild(leaf);
      }
      root->attachChild(group);
    }
    root->UpdateGS(true);
    camera.SetFrame(V(80, 80, 200), V(0, 0, -1), V(0, 1, 0), V(1, 0, 0));
    // At depth 220, where the nearest leaf centres lie, a slope of 0.4 reaches 88 to each side, so
    // x and y run from -8 to 168 of a grid about 320 wide.
    camera.SetFrustum(-0.4f, 0.4f, -0.4f, 0.4f, 1.0f, 1000.0f);
  }
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  qz::qzCamera camera;
};

void BM_CullerVisibleSetOf1MLeaves(benchmark::State& state) {
  // Static because the library may call this function several times while it settles the iteration
  // count.
  static Hierarchy hierarchy;
  qz::qzCuller culler;
  for (auto _ : state) {
    culler.SetCamera(&hierarchy.camera);
    culler.ComputeVisibleSet(hierarchy.root, nullptr, false);
    benchmark::DoNotOptimize(culler.GetVisibleSet().data());
  }
  state.counters["visible"] = double(culler.GetVisibleSet().size());
}
BENCHMARK(BM_CullerVisibleSetOf1MLeaves)->Unit(benchmark::kMillisecond);

struct Rays {
  Rays() {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // Directions are not unit length: z is always 1, so the ray parameter equals the distance
    // travelled in z.
    for (int i = 0; i < 4096; ++i) rays.emplace_back(V(d(random), d(random), -5.0f), V(d(random), d(random), 1.0f));
    box.Extent[0] = box.Extent[1] = box.Extent[2] = 0.5f;
  }
  std::vector<Wm4::Ray3<float>> rays;
  Wm4::Box3<float> box;
};

template <bool Lanes> void BM_RayBox(benchmark::State& state) {
  // Each instantiation has its own copy, but the fixed seed makes the rays the same for both.
  static const Rays input;
  for (auto _ : state) {
    int hits = 0;
    float entry, exit;
    for (const auto& ray : input.rays)
      hits += Lanes ? qz::qzRayAABBIntersector::Find(ray, input.box, entry, exit)
                    : qz::qzRayAABBIntersector::FindScalar(ray, input.box, entry, exit);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(input.rays.size()));
}
BENCHMARK(BM_RayBox<true>)->Name("BM_RayBoxLanes");
BENCHMARK(BM_RayBox<false>)->Name("BM_RayBoxScalar");

} // namespace
