// A whole clash computation over 1,000 placements of 10 source models of
// about 4,900 triangles each (closed bumpy spheres of radius 1.1 to 2 in a
// cube of side 32: each part has a few neighbours, about 1,800 pairs
// intersect), group A = group B = every placement, beside CGAL doing the same
// job at clearance 0: box_self_intersection_d over the placed boxes grown by
// the clearance, then Polygon_mesh_processing::do_intersect per candidate
// pair. Both find the same clashing pairs (checked).
//
// Our side runs everything the library does inside the timing: the
// loader's copies of the source buffers, placement, the hierarchies over
// instances and triangles, the candidate walk and the pair tests, on one
// worker and on 4 and 8. CGAL gets its placed meshes ready before timing;
// its boxes and trees are made inside it. Clearance 1 is reported for our
// side only (CGAL's do_intersect answers intersection, not clearance). The
// CPU column is the process's CPU time: over the real time, it gives the
// cores the computation really had (on a loaded machine, fewer than the
// workers).

#include "../tests/ClashTestWorld.h"

#include <qzClashComputationLib/ClashTesting.h>

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/box_intersection_d.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <list>
#include <random>
#include <set>
#include <vector>

namespace {

using clashtest::MeshData;
using clashtest::V3;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalMesh = CGAL::Surface_mesh<Kernel::Point_3>;
using CgalBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::size_t>;

constexpr int kRows = 50;
constexpr int kColumns = 50;
constexpr int kPlacements = 1000;

/// A closed sphere of one vertex a pole, kRows - 1 rings of kColumns
/// vertices, its radius waved by bump; 2 x kColumns x (kRows - 1) triangles.
MeshData bumpyBall(float radius, float bump, float phase) {
  MeshData m;
  const float pi = 3.14159265358979f;
  m.positions.push_back(V3(0, 0, radius));
  for (int r = 1; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      const float theta = pi * float(r) / float(kRows), phi = 2.0f * pi * float(c) / float(kColumns);
      const float rr = radius * (1.0f + bump * std::sin(7.0f * theta + phase) * std::sin(9.0f * phi));
      m.positions.push_back(V3(std::sin(theta) * std::cos(phi) * rr, std::sin(theta) * std::sin(phi) * rr,
                               std::cos(theta) * rr));
    }
  m.positions.push_back(V3(0, 0, -radius));
  const std::int32_t south = std::int32_t(m.positions.size() - 1);
  const auto at = [](int r, int c) { return std::int32_t(1 + (r - 1) * kColumns + (c % kColumns)); };
  for (int c = 0; c < kColumns; ++c) m.indices.insert(m.indices.end(), {0, at(1, c), at(1, c + 1)});
  for (int r = 1; r + 1 < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      m.indices.insert(m.indices.end(), {at(r, c), at(r + 1, c), at(r, c + 1)});
      m.indices.insert(m.indices.end(), {at(r, c + 1), at(r + 1, c), at(r + 1, c + 1)});
    }
  for (int c = 0; c < kColumns; ++c) m.indices.insert(m.indices.end(), {south, at(kRows - 1, c + 1), at(kRows - 1, c)});
  return m;
}

struct Scene {
  Scene() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzObject::setMutexLockFunctions();
    for (int s = 0; s < 10; ++s) world.addSource(bumpyBall(1.1f + 0.1f * float(s), 0.05f, 0.3f * float(s)));
    std::mt19937 random(126);
    std::uniform_real_distribution<float> at(0.0f, 32.0f);
    std::uniform_int_distribution<std::uint32_t> source(0, 9);
    for (int i = 0; i < kPlacements; ++i) world.place(source(random), V3(at(random), at(random), at(random)));
    group.resize(kPlacements);
    for (std::uint32_t i = 0; i < kPlacements; ++i) group[i] = i;

    for (const auto& instance : world.instances) {
      const MeshData& m = world.sources[instance.source];
      CgalMesh mesh;
      std::vector<CgalMesh::Vertex_index> vertices;
      for (const V3& p : m.positions) {
        const V3 q = p + instance.translation;
        vertices.push_back(mesh.add_vertex(Kernel::Point_3(q[0], q[1], q[2])));
      }
      for (std::size_t t = 0; t < m.triangleCount(); ++t)
        mesh.add_face(vertices[std::size_t(m.indices[3 * t])], vertices[std::size_t(m.indices[3 * t + 1])],
                      vertices[std::size_t(m.indices[3 * t + 2])]);
      cgalMeshes.push_back(std::move(mesh));
    }
  }

  clashtest::World world;
  std::vector<std::uint32_t> group;
  std::vector<CgalMesh> cgalMeshes;
};

const Scene& scene() {
  static const Scene s;
  return s;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> ourClashes(float clearance, std::uint32_t workers,
                                                             std::size_t& count) {
  const Scene& s = scene();
  clashtest::InstanceDB db(s.world);
  clashtest::Loader loader(s.world);
  std::list<clash::ConflictData> conflicts;
  clash::ClashTesting::ComputeConflictsBetweenGroups(db, loader, s.group, s.group,
                                                     clashtest::parameters(clearance, workers), conflicts, nullptr);
  count = conflicts.size();
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& c : conflicts) pairs.insert(std::minmax(c.instanceA, c.instanceB));
  return pairs;
}

std::set<std::pair<std::uint32_t, std::uint32_t>> cgalClashes(double clearance) {
  const Scene& s = scene();
  std::vector<CgalBox> boxes;
  boxes.reserve(s.cgalMeshes.size());
  for (std::size_t i = 0; i < s.cgalMeshes.size(); ++i) {
    const CGAL::Bbox_3 b = CGAL::Polygon_mesh_processing::bbox(s.cgalMeshes[i]);
    double lo[3] = {b.xmin() - clearance, b.ymin() - clearance, b.zmin() - clearance};
    double hi[3] = {b.xmax() + clearance, b.ymax() + clearance, b.zmax() + clearance};
    boxes.emplace_back(lo, hi, i);
  }
  std::vector<std::pair<std::size_t, std::size_t>> candidates;
  CGAL::box_self_intersection_d(boxes.begin(), boxes.end(), [&](const CgalBox& a, const CgalBox& b) {
    candidates.emplace_back(a.info(), b.info());
  });
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& [i, j] : candidates)
    if (CGAL::Polygon_mesh_processing::do_intersect(s.cgalMeshes[i], s.cgalMeshes[j]))
      pairs.insert(std::minmax(std::uint32_t(i), std::uint32_t(j)));
  return pairs;
}

void BM_ClashComputation(benchmark::State& state) {
  const float clearance = float(state.range(0));
  const auto workers = std::uint32_t(state.range(1));
  std::size_t count = 0;
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  scene();
  for (auto _ : state) benchmark::DoNotOptimize(pairs = ourClashes(clearance, workers, count));
  state.counters["conflicts"] = double(count);
  if (clearance == 0.0f && pairs != cgalClashes(0.0)) state.SkipWithError("the clashing pairs differ from CGAL's");
}
BENCHMARK(BM_ClashComputation)
    ->ArgNames({"clearance", "workers"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 4})
    ->Args({0, 8})
    ->Args({1, 4})
    ->Args({1, 8})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_CgalBoxIntersectionThenDoIntersect(benchmark::State& state) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> pairs;
  scene();
  for (auto _ : state) benchmark::DoNotOptimize(pairs = cgalClashes(0.0));
  state.counters["conflicts"] = double(pairs.size());
}
BENCHMARK(BM_CgalBoxIntersectionThenDoIntersect)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wide input: one long plate in group A through a row of n small cubes of
// group B, n pairs with as many group B geometries handed out and given
// back. The time per pair should stay flat as n grows.
void BM_ManySmallGroupBParts(benchmark::State& state) {
  scene();  // starts the libraries, once for every benchmark
  const auto n = int(state.range(0));
  clashtest::World world;
  const std::uint32_t plate = world.addPart(clashtest::plate(V3(0, 0, 0.25f), 2, float(n)));
  const std::uint32_t cubeSource = world.addSource(assemblytest::cube(V3(0, 0, 0), 0.5f));
  std::vector<std::uint32_t> cubes;
  for (int i = 0; i < n; ++i) cubes.push_back(world.place(cubeSource, V3(float(i), 0.25f, 0.0f)));
  clashtest::InstanceDB db(world);
  clashtest::Loader loader(world);
  std::size_t count = 0;
  for (auto _ : state) {
    std::list<clash::ConflictData> conflicts;
    clash::ClashTesting::ComputeConflictsBetweenGroups(db, loader, {plate}, cubes, clashtest::parameters(0.0f, 4),
                                                       conflicts, nullptr);
    count = conflicts.size();
  }
  if (count != std::size_t(n)) state.SkipWithError("a pair was lost");
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ManySmallGroupBParts)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
