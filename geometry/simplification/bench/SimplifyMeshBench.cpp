// The single-mesh simplification of a 1M-triangle wavy grid (707 x 707
// quads, 999,698 triangles) to 10 %, beside meshoptimizer's simplifier and
// OpenMesh's quadric decimater on the same mesh: geometry only, with the
// export's normal and texture-coordinate weights, and the first pass, which
// collapses everything and logs the costs.

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/SingleMeshSimplification.h>

#include "SimplificationMeshes.h"

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include <OpenMesh/Tools/Decimater/DecimaterT.hh>
#include <OpenMesh/Tools/Decimater/ModQuadricT.hh>
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cfloat>
#include <cmath>
#include <map>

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

void simplifyToTenPercent(benchmark::State& state, const qz::qzTriMesh& mesh, bool weighted) {
  const qz::qzPointer<qz::qzVertexBuffer> weights =
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords());
  const std::vector<unsigned> targets = {unsigned(mesh.GetTriangleQuantity()) / 10};
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    tOutput output;
    const unsigned result =
        SingleMeshSimplification::SimplifyMesh(mesh, &targets, &output, nullptr, weighted ? weights.get() : nullptr, nullptr);
    if (result != 0) state.SkipWithError("SimplifyMesh failed");
    triangles = output.meshes[0].noIndices / 3;
    freeLevels(output);
  }
  state.counters["triangles"] = double(triangles);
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
  for (auto _ : state) {
    count = meshopt_simplify(destination.data(), source.data(), source.size(), positions.data(),
                             std::size_t(vertices.GetVertexQuantity()), 3 * sizeof(float), source.size() / 10, FLT_MAX,
                             0, nullptr);
    benchmark::DoNotOptimize(destination.data());
  }
  state.counters["triangles"] = double(count / 3);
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
    OpenMesh::Decimater::DecimaterT<OpenMeshGrid> decimater(copy);
    OpenMesh::Decimater::ModQuadricT<OpenMeshGrid>::Handle quadric;
    decimater.add(quadric);
    decimater.module(quadric).unset_max_err();
    decimater.initialize();
    decimater.decimate_to_faces(0, copy.n_faces() / 10);
    copy.garbage_collection();
    faces = copy.n_faces();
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
