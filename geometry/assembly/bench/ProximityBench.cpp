// The measure tool's minimum distance between two parts of 100,352
// triangles each, 1 mm apart, searched with an infinite tolerance, beside
// CGAL's AABB tree built on the first part (with its distance-query
// acceleration) and asked for the nearest point from every vertex of the
// second. CGAL's answer only bounds the distance from above (vertices of one
// mesh against the surface of the other); ours is the exact distance
// between the two surfaces. Both are timed with the structures ready (the
// query) and with their construction (what the measure tool pays per pair
// of newly selected parts).
//
// Two workloads: bumpy spheres of radius 100 mm whose boxes lie 1 mm apart
// along x (the parts come closest in one small region, as most parts do),
// and two equal wavy sheets of 200 x 200 mm, one 1 mm above the other (every
// triangle has a neighbour just 1 mm away: the most the search can have to
// measure).

#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "../tests/AssemblyTestMeshes.h"

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;

constexpr int kRows = 224;
constexpr int kColumns = 224;

struct Parts {
  Parts(MeshData first, MeshData second) : a(std::move(first)), b(std::move(second)) {
    meshA = assemblytest::makeMesh(a);
    meshB = assemblytest::makeMesh(b);
  }
  MeshData a, b;
  qz::qzPointer<qz::qzTriMesh> meshA, meshB;
};

Parts makeSpheres() {
  MeshData a = assemblytest::bumpySphere(kRows, kColumns, V3(0, 0, 0), 100.0f, 0.02f);
  MeshData b = assemblytest::bumpySphere(kRows, kColumns, V3(0, 0, 0), 100.0f, 0.02f);
  float maxA = -std::numeric_limits<float>::infinity(), minB = std::numeric_limits<float>::infinity();
  for (const V3& p : a.positions) maxA = std::max(maxA, p[0]);
  for (const V3& p : b.positions) minB = std::min(minB, p[0]);
  for (V3& p : b.positions) p[0] += maxA - minB + 1.0f;
  return Parts(std::move(a), std::move(b));
}

/// Workload 0: the spheres, 1: the sheets.
const Parts& parts(std::int64_t workload) {
  static const Parts spheres = makeSpheres();
  static const Parts sheets(assemblytest::wavySheet(kRows, kColumns, 0.0f),
                            assemblytest::wavySheet(kRows, kColumns, 1.0f));
  return workload == 0 ? spheres : sheets;
}

float measure(const std::vector<qzMeshAndBVH>& list) {
  qzContactFaces faces(nullptr, nullptr, std::numeric_limits<float>::infinity());
  faces.mMeshA = &list[0];
  faces.mMeshB = &list[1];
  V3 pointA, pointB;
  return faces.computeMinDistance(pointA, pointB);
}

void BM_MinDistanceQuery(benchmark::State& state) {
  const Parts& s = parts(state.range(0));
  std::vector<qzMeshAndBVH> list;
  qzContactFaces::InitializeBVHList({s.meshA.get(), s.meshB.get()}, list);
  float d = 0.0f;
  for (auto _ : state) benchmark::DoNotOptimize(d = measure(list));
  state.counters["distance"] = d;
}
BENCHMARK(BM_MinDistanceQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MinDistanceWithBuild(benchmark::State& state) {
  const Parts& s = parts(state.range(0));
  float d = 0.0f;
  for (auto _ : state) {
    std::vector<qzMeshAndBVH> list;
    qzContactFaces::InitializeBVHList({s.meshA.get(), s.meshB.get()}, list);
    benchmark::DoNotOptimize(d = measure(list));
  }
  state.counters["distance"] = d;
}
BENCHMARK(BM_MinDistanceWithBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Contact faces of a whole list: a ground plate of 180,000 triangles with
// small cubes standing on it, as many as the argument; the time should grow
// with the number of cubes, not with cubes times plate triangles.
void BM_ProcessPartsOnAPlate(benchmark::State& state) {
  constexpr int kCells = 300;
  MeshData ground;
  for (int i = 0; i <= kCells; ++i)
    for (int j = 0; j <= kCells; ++j) ground.positions.push_back(V3(float(i), float(j), 0.0f));
  const auto at = [](int i, int j) { return std::int32_t(i * (kCells + 1) + j); };
  for (int i = 0; i < kCells; ++i)
    for (int j = 0; j < kCells; ++j) {
      ground.indices.insert(ground.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
      ground.indices.insert(ground.indices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
    }
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes{assemblytest::makeMesh(ground)};
  const int cubes = int(state.range(0));
  for (int k = 0; k < cubes; ++k)
    meshes.push_back(assemblytest::makeMesh(
        assemblytest::cube(V3(float(k % 100) * 3.0f + 0.5f, float(k / 100) * 3.0f + 0.5f, 0.0f), 1.0f)));
  std::vector<qz::qzTriMesh*> raw;
  for (const auto& mesh : meshes) raw.push_back(mesh.get());
  std::vector<qzMeshAndBVH> list;
  qzContactFaces::InitializeBVHList(raw, list);
  std::vector<qzContactFaces::tContactFacesData> contacts;
  for (auto _ : state) qzContactFaces::ProcessParts(list, contacts);
  state.counters["contacts"] = double(contacts.size());
}
BENCHMARK(BM_ProcessPartsOnAPlate)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

using K = CGAL::Simple_cartesian<double>;
using tTriangles = std::vector<K::Triangle_3>;
using tPrimitive = CGAL::AABB_triangle_primitive<K, tTriangles::const_iterator>;
using tTree = CGAL::AABB_tree<CGAL::AABB_traits<K, tPrimitive>>;

K::Point_3 point(const V3& p) { return K::Point_3(p[0], p[1], p[2]); }

tTriangles cgalTriangles(const MeshData& m) {
  tTriangles triangles;
  for (std::size_t i = 0; i < m.triangleCount(); ++i) {
    const Wm4::Triangle3<float> t = m.triangle(i);
    triangles.emplace_back(point(t.V[0]), point(t.V[1]), point(t.V[2]));
  }
  return triangles;
}

double nearestFromVertices(const tTree& tree, const std::vector<K::Point_3>& vertices) {
  double best = std::numeric_limits<double>::infinity();
  for (const K::Point_3& p : vertices) best = std::min(best, tree.squared_distance(p));
  return std::sqrt(best);
}

std::vector<K::Point_3> cgalVertices(const MeshData& m) {
  std::vector<K::Point_3> vertices;
  for (const V3& p : m.positions) vertices.push_back(point(p));
  return vertices;
}

void BM_CgalNearestQuery(benchmark::State& state) {
  const Parts& s = parts(state.range(0));
  const tTriangles triangles = cgalTriangles(s.a);
  const std::vector<K::Point_3> vertices = cgalVertices(s.b);
  tTree tree(triangles.begin(), triangles.end());
  tree.accelerate_distance_queries();
  double d = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(d = nearestFromVertices(tree, vertices));
  state.counters["distance"] = d;
}
BENCHMARK(BM_CgalNearestQuery)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CgalNearestWithBuild(benchmark::State& state) {
  const Parts& s = parts(state.range(0));
  const tTriangles triangles = cgalTriangles(s.a);
  const std::vector<K::Point_3> vertices = cgalVertices(s.b);
  double d = 0.0;
  for (auto _ : state) {
    tTree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    benchmark::DoNotOptimize(d = nearestFromVertices(tree, vertices));
  }
  state.counters["distance"] = d;
}
BENCHMARK(BM_CgalNearestWithBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
