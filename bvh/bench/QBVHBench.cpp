// The four-wide hierarchy's nearest-hit ray query beside Embree's
// rtcIntersect1, one thread each, on the same 10^6 random rays over a bumpy
// sphere of 2 M triangles: origins on a sphere around the mesh, directions
// towards random points of its box. Both find the nearest hit from distance
// 0 with both faces accepted.
#include "TestMeshes.h"

#include <qzCommonAddOns/qzQBVH.h>

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

// Ray i is origins[i] with directions[i]. The Embree run reads data and the four-wide runs read
// mesh, which is made from that same data.
struct RayScene {
  bvhtest::MeshData data;
  qz::qzPointer<qz::qzTriMesh> mesh;
  std::vector<V3> origins, directions;
};

// Built on the first call and then shared. Each benchmark calls it ahead of its timing loop, so
// the setup is not measured, and the fixed seed gives both sides identical rays.
const RayScene& sphereScene() {
  static const RayScene scene = [] {
    RayScene s;
    s.data = bvhtest::bumpySphere(1000, 1000, 100.0f, 0.05f);
    s.mesh = bvhtest::makeMesh(s.data);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int i = 0; i < 1000000; ++i) {
      V3 o;
      // Points outside the unit ball are redrawn, since keeping the cube's corners would favour
      // diagonal directions. Very short vectors are redrawn too, because the scaling below divides
      // by the length.
      do {
        o = V3(unit(random), unit(random), unit(random));
      } while (o.Length() > 1.0f || o.Length() < 0.01f);
      // A length of 0.5 gives a factor of 600 and so a radius of 300. The target box's corners lie
      // about 182 from the centre, so every origin is outside it.
      o *= 300.0f / o.Length();
      const V3 target(unit(random) * 105.0f, unit(random) * 105.0f, unit(random) * 105.0f);
      s.origins.push_back(o);
      // Not normalised: distances count in multiples of this vector, with the target at 1.
      s.directions.push_back(target - o);
    }
    return s;
  }();
  return scene;
}

void BM_QBVHIntersectRay(benchmark::State& state) {
  const RayScene& scene = sphereScene();
  qzQBVH qbvh;
  qbvh.buildFromMesh(qzQBVH::eTrianglesEquations, *scene.mesh, unsigned(state.range(0)));
  std::int64_t hits = 0;
  for (auto _ : state) {
    // Restarted on each pass, so the counter reports the hits of one pass rather than a total that
    // grows with the iterations.
    hits = 0;
    for (std::size_t i = 0; i < scene.origins.size(); ++i) {
      // Carries the limit in and the hit distance out, so it must be reset for each ray.
      float t = std::numeric_limits<float>::infinity();
      Wm4::Vector2<float> b;
      unsigned triangle = 0;
      hits += qbvh.intersectRay(scene.origins[i], scene.directions[i], 0.0f, t, b, triangle, qzQBVH::eBothFaces);
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
  // The rate multiplies the rays of one pass by the iterations: passes of 500 ms give 2 million
  // rays/s.
  state.counters["rays/s"] = benchmark::Counter(double(scene.origins.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_QBVHIntersectRay)->Arg(4)->Arg(12)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EmbreeIntersect1(benchmark::State& state) {
  const RayScene& scene = sphereScene();
  const bvhtest::EmbreeOracle embree(scene.data);
  std::int64_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (std::size_t i = 0; i < scene.origins.size(); ++i)
      hits += embree.intersect(scene.origins[i], scene.directions[i], 0.0f, std::numeric_limits<float>::infinity()).hit;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
  state.counters["rays/s"] = benchmark::Counter(double(scene.origins.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EmbreeIntersect1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_QBVHBuildFromMesh(benchmark::State& state) {
  const RayScene& scene = sphereScene();
  for (auto _ : state) {
    // Declared inside the loop so that each iteration fills a new hierarchy; its destruction is
    // timed as well.
    qzQBVH qbvh;
    qbvh.buildFromMesh(qzQBVH::eTrianglesEquations, *scene.mesh, 12);
    benchmark::DoNotOptimize(qbvh.getNoNodes());
  }
}
BENCHMARK(BM_QBVHBuildFromMesh)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
