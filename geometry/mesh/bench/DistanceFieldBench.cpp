// The distance field over a closed sphere of 99,372 triangles (a cube of 91
// squares a side projected onto the unit sphere).
// - Nearest triangles of 1 M samples in 15,625 cells of 64 (cells of side
//   0.01 around the surface, samples at random inside), through the
//   four-wide batch search, beside CGAL's AABB_tree
//   closest_point_and_primitive per sample (distance queries accelerated);
//   both trees built outside the timing, both sums of squared distances
//   compared.
// - Remeshing at offset 0.02 (maximum level 8, one projection pass) beside
//   CGAL's alpha_wrap_3 at the same offset (alpha 0.04): triangle counts and
//   the largest deviation of the output vertices from their target surface
//   (ours: the input mesh, onto which it projects; the wrap: the offset
//   surface), both measured with CGAL's tree. The octree's construction
//   time (the evaluation line) and the time the dual octree's mesher
//   reports for its walk (edges, faces and voxels) are given apart.

#include "MeshProcessingTestMeshes.h"
#include "QuietStdout.h"

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/alpha_wrap_3.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;
using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Triangle = Kernel::Triangle_3;
using Primitive = CGAL::AABB_triangle_primitive<Kernel, std::vector<Triangle>::const_iterator>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<Kernel, Primitive>>;

constexpr std::uint32_t kCells = 15625, kPerCell = 64;
constexpr float kCellSide = 0.01f, kOffset = 0.02f, kAlpha = 0.04f;

const meshtest::tSoup& sphere() {
  static const meshtest::tSoup soup = meshtest::cubeSphere(91);
  return soup;
}

struct tCgalMesh {
  std::vector<Triangle> triangles;
  Tree tree;
  tCgalMesh() {
    const meshtest::tSoup& soup = sphere();
    const auto point = [&](std::uint32_t v) {
      return Point(soup.positions[v][0], soup.positions[v][1], soup.positions[v][2]);
    };
    for (const auto& t : soup.triangles)
      triangles.emplace_back(point(t[0]), point(t[1]), point(t[2]));
    tree.insert(triangles.begin(), triangles.end());
    tree.build();
    tree.accelerate_distance_queries();
  }
  double distance(const tVector& p) const {
    return std::sqrt(CGAL::to_double(tree.squared_distance(Point(p[0], p[1], p[2]))));
  }
};

const tCgalMesh& cgalSphere() {
  static const tCgalMesh mesh;
  return mesh;
}

struct tCell {
  qzBBox box;
  tBatch samples{kPerCell};
};

const std::vector<tCell>& cells() {
  static const std::vector<tCell> made = [] {
    std::mt19937 random(231);
    std::normal_distribution<float> direction;
    std::uniform_real_distribution<float> radial(-0.05f, 0.05f), inside(0.0f, kCellSide);
    std::vector<tCell> out(kCells);
    for (tCell& cell : out) {
      tVector c(direction(random), direction(random), direction(random));
      c.Normalize();
      c *= 1.0f + radial(random);
      const tVector low = c - tVector(0.5f * kCellSide, 0.5f * kCellSide, 0.5f * kCellSide);
      cell.box = qzBBox::Make(low, low + tVector(kCellSide, kCellSide, kCellSide));
      for (std::uint32_t k = 0; k < kPerCell; ++k)
        cell.samples.set(k, low + tVector(inside(random), inside(random), inside(random)));
    }
    return out;
  }();
  return made;
}

void BM_NearestTrianglesBatch(benchmark::State& state) {
  const meshtest::tSoup& soup = sphere();
  const auto mesh = meshtest::makeMesh(soup.positions, soup.triangles);
  const qzSurfacicDistanceField field(mesh.get());
  const std::vector<tCell>& work = cells();
  tBatch differences(kPerCell);
  std::vector<float> distances(kPerCell);
  std::vector<std::uint32_t> nearest(kPerCell);
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (const tCell& cell : work) {
      for (std::uint32_t k = 0; k < kPerCell; ++k) {
        distances[k] = std::numeric_limits<float>::infinity();
        differences.set(k, tVector(0.0f, 0.0f, 0.0f));
      }
      qzSurfacicDistanceField::tSamplesDataSOA batch{&cell.samples, &differences, distances.data(),
                                                     nearest.data()};
      float bound = std::numeric_limits<float>::infinity();
      field.findNearestTrianglesToSamples(0, cell.box, batch, kPerCell, bound);
      for (std::uint32_t k = 0; k < kPerCell; ++k) sum += distances[k];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sumSquared"] = sum;
  state.SetItemsProcessed(state.iterations() * std::int64_t(kCells) * kPerCell);
}
BENCHMARK(BM_NearestTrianglesBatch)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CgalClosestPointAndPrimitive(benchmark::State& state) {
  const tCgalMesh& cgal = cgalSphere();
  const std::vector<tCell>& work = cells();
  double sum = 0.0;
  for (auto _ : state) {
    sum = 0.0;
    for (const tCell& cell : work)
      for (std::uint32_t k = 0; k < kPerCell; ++k) {
        const tVector s = cell.samples.get(k);
        const Point q(s[0], s[1], s[2]);
        const auto hit = cgal.tree.closest_point_and_primitive(q);
        sum += CGAL::to_double(CGAL::squared_distance(q, hit.first));
        benchmark::DoNotOptimize(hit.second);
      }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sumSquared"] = sum;
  state.SetItemsProcessed(state.iterations() * std::int64_t(kCells) * kPerCell);
}
BENCHMARK(BM_CgalClosestPointAndPrimitive)->Unit(benchmark::kMillisecond)->MinTime(2.0);

/// The sum of the edge, face and voxel times the mesher prints, in ms.
double walkMilliseconds(const std::string& printed) {
  double sum = 0.0;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);)
    for (const char* what : {"edge processing: ", "face processing: ", "voxel processing: "})
      if (line.rfind(what, 0) == 0) sum += std::stod(line.substr(std::string(what).size()));
  return sum;
}

/// The octree construction time of the evaluation line ("no evals: 0 in
/// <seconds>s"), in ms.
double initMilliseconds(const std::string& printed) {
  const std::string what = "no evals: 0 in ";
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(what, 0) == 0) return 1000.0 * std::stod(line.substr(what.size()));
  return 0.0;
}

void BM_RemeshV2(benchmark::State& state) {
  const meshtest::tSoup& soup = sphere();
  const auto mesh = meshtest::makeMesh(soup.positions, soup.triangles);
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(kOffset);
  qz::qzPointer<qz::qzTriMesh> out;
  double meshMs = 0.0, initMs = 0.0;
  for (auto _ : state) {
    QuietStdout quiet;
    std::ostringstream lines;
    std::streambuf* const saved = std::cout.rdbuf(lines.rdbuf());
    out = field.remeshV2(1, 0.0001f, 8, 5);
    std::cout.rdbuf(saved);
    meshMs += walkMilliseconds(lines.str());
    initMs += initMilliseconds(lines.str());
  }
  const qz::qzVertexBuffer& vertices = *out->getVertexBuffer();
  double worst = 0.0;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
    worst = std::max(worst, cgalSphere().distance(vertices.Position3(v)));
  state.counters["triangles"] = out->GetTriangleQuantity();
  state.counters["largestError"] = worst;
  state.counters["mesh_ms"] = meshMs / double(state.iterations());
  state.counters["init_ms"] = initMs / double(state.iterations());
}
BENCHMARK(BM_RemeshV2)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CgalAlphaWrap(benchmark::State& state) {
  const meshtest::tSoup& soup = sphere();
  std::vector<Point> points;
  for (const tVector& p : soup.positions) points.emplace_back(p[0], p[1], p[2]);
  std::vector<std::array<std::size_t, 3>> faces;
  for (const auto& t : soup.triangles) faces.push_back({t[0], t[1], t[2]});
  CGAL::Surface_mesh<Point> wrap;
  for (auto _ : state) {
    wrap.clear();
    CGAL::alpha_wrap_3(points, faces, double(kAlpha), double(kOffset), wrap);
  }
  double worst = 0.0;
  for (const auto v : wrap.vertices()) {
    const Point& p = wrap.point(v);
    const double d = cgalSphere().distance(tVector(float(p.x()), float(p.y()), float(p.z())));
    worst = std::max(worst, std::fabs(d - double(kOffset)));
  }
  state.counters["triangles"] = double(wrap.number_of_faces());
  state.counters["largestError"] = worst;
}
BENCHMARK(BM_CgalAlphaWrap)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
