// The single-mesh simplification of a 1M-triangle wavy grid (707 x 707
// quads, 999,698 triangles) to 10 %, beside meshoptimizer's simplifier and
// OpenMesh's quadric decimater on the same mesh: geometry only, with the
// export's normal and texture-coordinate weights, and the first pass, which
// collapses everything and logs the costs. Both sides of the grid report
// their error the same way: the largest vertical gap between the input and
// the output height fields, each one's vertices against the other's
// triangles.

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/SingleMeshSimplification.h>

#include "SimplificationMeshes.h"

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include "QzOpenMeshDecimater.h"
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>

using namespace simplificationtest;

namespace {

constexpr int kQuads = 707;

void initializeLibraries() {
  static const bool initialized = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    return true;
  }();
  (void)initialized;
}

/// The wavy grid of n x n quads, made once.
const qz::qzTriMesh& grid(int quads) {
  initializeLibraries();
  static std::map<int, qz::qzPointer<qz::qzTriMesh>> grids;
  qz::qzPointer<qz::qzTriMesh>& mesh = grids[quads];
  if (!mesh) mesh = makeGrid(quads, positionsOnly(), wave);
  return *mesh;
}

/// The 1M-triangle grid with the height field's own normals, so that the
/// normal weights see a varying attribute.
const qz::qzTriMesh& attributeGrid() {
  initializeLibraries();
  static const auto rich = [] {
    auto mesh = makeGrid(kQuads, withNormalsAndTCoords(), wave);
    qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
      const tVector3f p = vertices.Position3(v);
      const float dx = 0.6f * std::cos(12.0f * p[0]) * std::cos(9.0f * p[1]);
      const float dy = -0.45f * std::sin(12.0f * p[0]) * std::sin(9.0f * p[1]);
      tVector3f n(-dx, -dy, 1.0f);
      n.Normalize();
      vertices.Normal3(v) = n;
    }
    return mesh;
  }();
  return *rich;
}

/// Two untimed calls before the first timed one, once a process for each
/// side and mesh, so that every repetition is a call of a warm process. The
/// first call in a process also pays the kernel for the first touches of its
/// tables (ours keeps its collapse tables, about 200 MiB of huge pages on the
/// largest grid, for the calls that follow), the second for the buffers that
/// the allocator then takes from its heap rather than mapping them afresh:
/// cold, the first repetition of ours was 0.4 to 0.8 s slower than the third,
/// the peer's 30 ms.
template <typename Call> void warmUpOnce(std::set<int>& warmed, int triangles, Call call) {
  if (!warmed.insert(triangles).second) return;
  call();
  call();
}

using tTriangles = std::vector<std::array<std::uint32_t, 3>>;

/// The largest vertical gap from the points to the height field the
/// triangles make over [0, 1]² (on a shared edge, the nearer triangle);
/// points over no triangle are counted in uncovered.
double largestVerticalGap(const std::vector<tVector3f>& points, const std::vector<tVector3f>& corners,
                          const tTriangles& triangles, std::size_t& uncovered) {
  constexpr int kCells = 256;
  const auto cellOf = [](float v) { return std::clamp(int(v * float(kCells)), 0, kCells - 1); };
  std::vector<std::vector<std::uint32_t>> cells(std::size_t(kCells) * kCells);
  for (std::uint32_t t = 0; t < triangles.size(); ++t) {
    float lo[2] = {FLT_MAX, FLT_MAX}, hi[2] = {-FLT_MAX, -FLT_MAX};
    for (const std::uint32_t v : triangles[t])
      for (int i = 0; i < 2; ++i) {
        lo[i] = std::min(lo[i], corners[v][i]);
        hi[i] = std::max(hi[i], corners[v][i]);
      }
    for (int y = cellOf(lo[1]); y <= cellOf(hi[1]); ++y)
      for (int x = cellOf(lo[0]); x <= cellOf(hi[0]); ++x) cells[std::size_t(y) * kCells + std::size_t(x)].push_back(t);
  }
  double worst = 0.0;
  uncovered = 0;
  for (const tVector3f& p : points) {
    double best = DBL_MAX;
    for (const std::uint32_t t : cells[std::size_t(cellOf(p[1])) * kCells + std::size_t(cellOf(p[0]))]) {
      const tVector3f &a = corners[triangles[t][0]], &b = corners[triangles[t][1]], &c = corners[triangles[t][2]];
      const double area = double(b[0] - a[0]) * (c[1] - a[1]) - double(c[0] - a[0]) * (b[1] - a[1]);
      if (std::abs(area) < 1e-14) continue;
      const double u = (double(b[0] - p[0]) * (c[1] - p[1]) - double(c[0] - p[0]) * (b[1] - p[1])) / area;
      const double v = (double(c[0] - p[0]) * (a[1] - p[1]) - double(a[0] - p[0]) * (c[1] - p[1])) / area;
      const double w = 1.0 - u - v;
      if (std::min({u, v, w}) < -1e-6) continue;
      best = std::min(best, std::abs(double(p[2]) - (u * a[2] + v * b[2] + w * c[2])));
    }
    if (best == DBL_MAX)
      ++uncovered;
    else
      worst = std::max(worst, best);
  }
  return worst;
}

/// The error of a simplified grid, both ways, into the benchmark's counters.
void reportError(benchmark::State& state, const qz::qzTriMesh& mesh, const std::vector<tVector3f>& positions,
                 const tTriangles& triangles) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  std::vector<tVector3f> input;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) input.push_back(vertices.Position3(v));
  tTriangles inputTriangles;
  for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3)
    inputTriangles.push_back({std::uint32_t(indices[i]), std::uint32_t(indices[i + 1]), std::uint32_t(indices[i + 2])});
  std::size_t uncoveredInput = 0, uncoveredOutput = 0;
  const double error = std::max(largestVerticalGap(input, positions, triangles, uncoveredInput),
                                largestVerticalGap(positions, input, inputTriangles, uncoveredOutput));
  state.counters["error"] = error;
  // Input vertices the output does not cover (a boundary pulled in), and
  // output vertices outside the input (a boundary pushed out).
  state.counters["uncoveredIn"] = double(uncoveredInput);
  state.counters["uncoveredOut"] = double(uncoveredOutput);
}

void simplifyToTenPercent(benchmark::State& state, const qz::qzTriMesh& mesh, bool weighted) {
  const qz::qzPointer<qz::qzVertexBuffer> weights =
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords());
  const std::vector<unsigned> targets = {unsigned(mesh.GetTriangleQuantity()) / 10};
  std::uint64_t triangles = 0;
  tLevel level;
  static std::set<int> warmed[2];
  warmUpOnce(warmed[weighted], mesh.GetTriangleQuantity(), [&] {
    tOutput output;
    SingleMeshSimplification::SimplifyMesh(mesh, &targets, &output, nullptr, weighted ? weights.get() : nullptr, nullptr);
    freeLevels(output);
  });
  for (auto _ : state) {
    tOutput output;
    const unsigned result =
        SingleMeshSimplification::SimplifyMesh(mesh, &targets, &output, nullptr, weighted ? weights.get() : nullptr, nullptr);
    if (result != 0) state.SkipWithError("SimplifyMesh failed");
    triangles = output.meshes[0].noIndices / 3;
    state.PauseTiming();
    level = readLevel(output, 0);
    state.ResumeTiming();
    freeLevels(output);
  }
  state.counters["triangles"] = double(triangles);
  if (!weighted) reportError(state, mesh, level.positions, level.triangles);
}

void BM_SimplifyMesh(benchmark::State& state) { simplifyToTenPercent(state, grid(int(state.range(0))), false); }
void BM_SimplifyMeshWeighted(benchmark::State& state) { simplifyToTenPercent(state, attributeGrid(), true); }

void BM_SimplifyMeshFirstPass(benchmark::State& state) {
  const qz::qzTriMesh& mesh = grid(kQuads);
  std::size_t entries = 0;
  for (auto _ : state) {
    std::list<std::pair<float, unsigned int>> log;
    if (SingleMeshSimplification::SimplifyMesh(mesh, nullptr, nullptr, &log, nullptr, nullptr) != 0)
      state.SkipWithError("SimplifyMesh failed");
    entries = log.size();
  }
  state.counters["collapses"] = double(entries);
}

void BM_MeshoptSimplify(benchmark::State& state) {
  const qz::qzTriMesh& mesh = grid(int(state.range(0)));
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  std::vector<float> positions;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v)
    for (int i = 0; i < 3; ++i) positions.push_back(vertices.Position3(v)[i]);
  const auto* first = reinterpret_cast<const unsigned int*>(indices.getData());
  const std::vector<unsigned int> source(first, first + indices.GetIndexQuantity());
  std::vector<unsigned int> destination(source.size());
  std::size_t count = 0;
  const auto simplify = [&] {
    return meshopt_simplify(destination.data(), source.data(), source.size(), positions.data(),
                            std::size_t(vertices.GetVertexQuantity()), 3 * sizeof(float), source.size() / 10, FLT_MAX, 0,
                            nullptr);
  };
  static std::set<int> warmed;
  warmUpOnce(warmed, mesh.GetTriangleQuantity(), simplify);
  for (auto _ : state) {
    count = simplify();
    benchmark::DoNotOptimize(destination.data());
  }
  state.counters["triangles"] = double(count / 3);
  std::vector<tVector3f> points;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) points.push_back(vertices.Position3(v));
  tTriangles triangles;
  for (std::size_t i = 0; i + 2 < count; i += 3)
    triangles.push_back({destination[i], destination[i + 1], destination[i + 2]});
  reportError(state, mesh, points, triangles);
}

/// Wide rather than big: a flat disc of n triangles around one hub, and a
/// book of n pages sharing one edge. The first pass collapses them whole.
void BM_SimplifyMeshWide(benchmark::State& state, bool book) {
  initializeLibraries();
  const int n = int(state.range(0));
  std::vector<tVector3f> positions = {{0, 0, 0}};
  std::vector<int> indices;
  if (book) positions.emplace_back(1.0f, 0.0f, 0.0f);
  for (int i = 0; i < n; ++i) {
    const float angle = 6.2831853f * float(i) / float(n);
    if (book) {
      positions.emplace_back(0.5f, std::cos(angle), std::sin(angle));
      indices.insert(indices.end(), {0, 1, 2 + i});
    } else {
      positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
      indices.insert(indices.end(), {0, 1 + i, 1 + (i + 1) % n});
    }
  }
  const auto mesh = makeMesh(positions, indices);
  for (auto _ : state) {
    std::list<std::pair<float, unsigned int>> log;
    if (SingleMeshSimplification::SimplifyMesh(*mesh, nullptr, nullptr, &log, nullptr, nullptr) != 0)
      state.SkipWithError("SimplifyMesh failed");
  }
}
void BM_SimplifyMeshFan(benchmark::State& state) { BM_SimplifyMeshWide(state, false); }
void BM_SimplifyMeshBook(benchmark::State& state) { BM_SimplifyMeshWide(state, true); }

using OpenMeshGrid = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_OpenMeshDecimater(benchmark::State& state) {
  const qz::qzTriMesh& mesh = grid(kQuads);
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenMeshGrid copy;
    std::vector<OpenMeshGrid::VertexHandle> handles;
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
      const tVector3f p = vertices.Position3(v);
      handles.push_back(copy.add_vertex(OpenMeshGrid::Point(p[0], p[1], p[2])));
    }
    for (int i = 0; i + 2 < indices.GetIndexQuantity(); i += 3)
      copy.add_face(handles[std::size_t(indices[i])], handles[std::size_t(indices[i + 1])],
                    handles[std::size_t(indices[i + 2])]);
    state.ResumeTiming();
    faces = qztest::decimateWithOpenMesh(copy, copy.n_faces() / 10);
  }
  state.counters["triangles"] = double(faces);
}

} // namespace

// 9,800, 99,458 and 999,698 triangles: the growth with the mesh.
BENCHMARK(BM_SimplifyMesh)->Unit(benchmark::kMillisecond)->Arg(70)->Arg(223)->Arg(kQuads);
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond)->Arg(70)->Arg(223)->Arg(kQuads);
BENCHMARK(BM_SimplifyMeshWeighted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyMeshFirstPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SimplifyMeshFan)->Unit(benchmark::kMillisecond)->Arg(4000)->Arg(16000)->Arg(64000);
BENCHMARK(BM_SimplifyMeshBook)->Unit(benchmark::kMillisecond)->Arg(500)->Arg(1000)->Arg(2000);
BENCHMARK(BM_OpenMeshDecimater)->Unit(benchmark::kMillisecond)->Iterations(1);
