// Collision trees on a 1M-triangle terrain (a 708 x 708 grid of a wavy
// sheet, 999,698 triangles): the box tree's build and one collision-camera
// move down into the terrain, beside CGAL's AABB tree built over the same
// triangles and asked for the triangles that the move's swept volume
// touches. CGAL's tree is axis-aligned and built by its own splitter; ours
// fits an oriented box to every node, as the collision records expect.
//
// The build runs on the calling thread alone and on a pool of one worker
// per processor; CGAL's build has one thread.
//
// Measured here (Debian 12, 15 processors, a shared and busy machine, wall
// time): the box tree builds in 3.7 to 4.3 s on one thread and 0.6 to 2.2 s
// on 15 (the spread is the machine's load) against CGAL's 0.32 to 0.50 s; a
// collision camera move (up to five swept-volume trees and tests) takes 60
// to 80 us against 16 to 20 us for CGAL's one query of the three sides.

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCollisionCameraUpdater.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzConcurrentPool.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace qztest;

constexpr int kSide = 708;
constexpr float kStep = 0.1f;

struct Terrain {
  Terrain() {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const float px = float(x) * kStep, py = float(y) * kStep;
        positions.emplace_back(px, py, 0.3f * std::sin(px) * std::cos(py));
      }
    for (int y = 0; y + 1 < kSide; ++y)
      for (int x = 0; x + 1 < kSide; ++x) {
        const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
        indices.insert(indices.end(), {a, b, d, a, d, c});
      }
  }
  qz::qzGeometry* mesh(const char* name) const {
    auto* geometry = new qz::qzGeometry(vertexBuffer(positions), indexBuffer(indices));
    geometry->SetName(name);
    return geometry;
  }
  std::vector<tVec> positions;
  std::vector<int> indices;
};

const Terrain& terrain() {
  static const Terrain made;
  return made;
}

// The move of every camera benchmark: from 2 above the middle of the
// terrain, down and sideways into it.
const tVec kFrom(35.0f, 35.0f, 2.0f);
const tVec kTo(35.5f, 35.2f, -1.0f);
constexpr float kRadius = 0.5f, kLookAhead = 0.5f;

/// The box tree of the public constructor, on a chosen pool.
struct PooledBoxTree : qz::qzBoundingVolumeTree {
  PooledBoxTree(const qz::qzTriMesh* mesh, qz::ConcurrentPool* pool)
      : qz::qzBoundingVolumeTree((qz::qzBoxBVTree::RegisterInitialize(), 1), mesh, 1, false, pool) {}
};

/// Argument: the threads that build, 1 for the calling thread alone, more
/// for a pool of that many workers.
void BM_BoxBVTreeBuild(benchmark::State& state) {
  qz::qzPointer<qz::qzGeometry> mesh = terrain().mesh("terrain");
  const auto threads = std::uint32_t(state.range(0));
  std::unique_ptr<qz::ConcurrentPool> pool;
  if (threads > 1) pool = std::make_unique<qz::ConcurrentPool>(threads);
  for (auto _ : state) {
    auto tree = std::make_unique<PooledBoxTree>(mesh.get(), pool.get());
    benchmark::DoNotOptimize(tree->GetLChild());
    // The build is measured, not the release.
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
  state.counters["triangles"] = double(terrain().indices.size() / 3);
}
BENCHMARK(BM_BoxBVTreeBuild)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Arg(1)
    ->Arg(int(std::max(1u, std::thread::hardware_concurrency())))
    ->UseRealTime();

void BM_CollisionCameraMove(benchmark::State& state) {
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  scene->attachChild(terrain().mesh("col_terrain"));
  auto* camera = new qz::qzCameraNode(new qz::qzCamera());
  scene->attachChild(camera);
  scene->UpdateGS(true);
  qz::qzBasicCameraUpdater basic;
  qz::qzCollisionCameraUpdater updater(basic, kRadius, kLookAhead);
  updater.setCollisionScene(scene);
  for (auto _ : state) {
    camera->setLocalTranslate(kFrom, true);
    scene->UpdateGS(true);
    updater.setCameraLocation(camera, kTo, false);
  }
  state.counters["obstacles"] = updater.getObstacleQuantity();
}
BENCHMARK(BM_CollisionCameraMove)->Unit(benchmark::kMicrosecond);

using K = CGAL::Simple_cartesian<double>;
using tTriangles = std::vector<K::Triangle_3>;
using tPrimitive = CGAL::AABB_triangle_primitive<K, tTriangles::const_iterator>;
using tTree = CGAL::AABB_tree<CGAL::AABB_traits<K, tPrimitive>>;

tTriangles cgalTriangles() {
  const Terrain& t = terrain();
  tTriangles triangles;
  auto point = [&t](int i) {
    const tVec& p = t.positions[std::size_t(i)];
    return K::Point_3(p[0], p[1], p[2]);
  };
  for (std::size_t k = 0; k < t.indices.size(); k += 3)
    triangles.emplace_back(point(t.indices[k]), point(t.indices[k + 1]), point(t.indices[k + 2]));
  return triangles;
}

void BM_CgalAabbTreeBuild(benchmark::State& state) {
  const tTriangles triangles = cgalTriangles();
  for (auto _ : state) {
    tTree tree(triangles.begin(), triangles.end());
    tree.build();
    benchmark::DoNotOptimize(tree.size());
  }
}
BENCHMARK(BM_CgalAabbTreeBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

/// The three sides of the same swept volume, asked of CGAL's tree once (our
/// move may ask up to five times, after each slide).
void BM_CgalCameraVolumeQuery(benchmark::State& state) {
  const tTriangles triangles = cgalTriangles();
  tTree tree(triangles.begin(), triangles.end());
  tree.build();
  tVec d = kTo - kFrom;
  d.Normalize();
  tVec p, q;
  if (std::fabs(d[2]) < 0.7f) {
    p = tVec::UNIT_Z.Cross(d);
    q = d.Cross(p);
  } else {
    q = d.Cross(tVec::UNIT_X);
    p = q.Cross(d);
  }
  const tVec ahead = kTo + kLookAhead * d;
  auto point = [](const tVec& v) { return K::Point_3(v[0], v[1], v[2]); };
  const K::Point_3 v0 = point(kFrom), v1 = point(ahead - kRadius * p), v2 = point(ahead + kRadius * p),
                   v3 = point(ahead - kRadius * q);
  const K::Triangle_3 sides[] = {{v0, v2, v1}, {v0, v3, v2}, {v0, v1, v3}};
  std::size_t hits = 0;
  for (auto _ : state) {
    std::vector<tTree::Primitive_id> touched;
    for (const K::Triangle_3& side : sides) tree.all_intersected_primitives(side, std::back_inserter(touched));
    hits = touched.size();
    benchmark::DoNotOptimize(touched.data());
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_CgalCameraVolumeQuery)->Unit(benchmark::kMicrosecond);

} // namespace
