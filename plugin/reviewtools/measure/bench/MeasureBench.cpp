// An object / object measure of the measure panel, as the user waits for
// it: one job of the measure thread over two objects of 100,352 triangles
// each, 1 mm apart in a millimetre build (fetching and decoding both
// objects from the test retriever, placing them in build coordinates,
// building their hierarchies and searching the minimum distance), beside
// CGAL's AABB tree built on the first object (with its distance-query
// acceleration) and asked for the nearest point from every vertex of the
// second. CGAL's answer only bounds the distance from above (vertices of
// one mesh against the surface of the other); no installable library
// measures mesh to mesh. Both are timed with their construction, which the
// measure pays for every newly picked pair.
//
// Two workloads: bumpy spheres of radius 100 mm whose boxes lie 1 mm apart
// along x (the objects come closest in one small region, as most do), and
// two equal wavy sheets of 200 x 200 mm, one placed 1 mm above the other
// (every triangle has a neighbour 1 mm away: the most the search can have
// to measure). Both sides report wall time: the job runs on its worker.

// The scene test kit first: it uses names that Qt's keywords take over.
#include "LiveGenTestSupport.h"

#include <LumerisPlugin/MeasureThread.h>

#include "AssemblyTestMeshes.h"
#include "GraphicsTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>

#include <qzSystem/qzSystemInit.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;
using kv::client::MeasureThread;

constexpr int kRows = 224;
constexpr int kColumns = 224;

/// The shapes' vertices placed by a pure translation.
std::vector<V3> moved(const MeshData& mesh, const V3& by) {
  std::vector<V3> placed;
  placed.reserve(mesh.positions.size());
  for (const V3& p : mesh.positions) placed.push_back(p + by);
  return placed;
}

std::array<float, 6> boxOf(const std::vector<V3>& points) {
  std::array<float, 6> box{};
  for (int k = 0; k < 3; ++k) {
    box[k] = std::numeric_limits<float>::infinity();
    box[k + 3] = -std::numeric_limits<float>::infinity();
  }
  for (const V3& p : points)
    for (int k = 0; k < 3; ++k) {
      box[k] = std::min(box[k], p[k]);
      box[k + 3] = std::max(box[k + 3], p[k]);
    }
  return box;
}

/// A millimetre build of two source models, the sphere (build id 1) and the
/// sheet (2), and four geometries: 1 and 2 the spheres, 3 and 4 the sheets,
/// each pair 1 mm apart; the cache's boxes hold the placed geometry as a
/// build's do. The measure thread reads it through a geometric cache and
/// LiveGen's test retriever.
struct MeasureBuild {
  MeasureBuild() {
    shapes[0] = assemblytest::bumpySphere(kRows, kColumns, V3(0, 0, 0), 100.0f, 0.02f);
    shapes[1] = assemblytest::wavySheet(kRows, kColumns, 0.0f);
    const std::array<float, 6> sphere = boxOf(shapes[0].positions);
    offsets[0] = {V3(0, 0, 0), V3(sphere[3] - sphere[0] + 1.0f, 0, 0)};
    offsets[1] = {V3(0, 0, 0), V3(0, 0, 1.0f)};
    ok = write();
  }

  bool write() {
    const std::string folder = dir.path().toStdString();
    livegentest::SynthPacker packer;
    if (!packer.startPackingUtf8(2, folder, "high", "bin")) return false;
    for (std::uint32_t model = 1; model <= 2; ++model) {
      qz::qzPointer<qz::qzNode> node = new qz::qzNode();
      node->SetName(std::to_string(model));
      qz::qzPointer<qz::qzTriMesh> mesh = assemblytest::makeMesh(shapes[model - 1]);
      mesh->SetName("1_m");
      node->attachChild(mesh.get());
      const std::vector<char> qub = livegentest::synthQub({node.get()});
      if (qub.empty() || !packer.addGeometryFile(qub.data(), std::uint32_t(qub.size()), model))
        return false;
    }
    if (!packer.endPacking()) return false;
    std::vector<std::array<float, 12>> placements;
    for (const auto& pair : offsets)
      for (const V3& t : pair) placements.push_back({t[0], t[1], t[2], 1, 0, 0, 0, 1, 0, 0, 0, 1});
    graphicstest::writeBuildTables(folder, {1, 1, 2, 2}, 2, placements);
    std::fstream aabb(folder + "/AABBAndIdsTable.bin",
                      std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint32_t id = 1; id <= 4; ++id) {
      const int shape = int(id - 1) / 2;
      const std::array<float, 6> box = boxOf(moved(shapes[shape], offsets[shape][(id - 1) % 2]));
      // Version, two counts and the build's box come first.
      aabb.seekp(44 + 32 * std::streamoff(id - 1));
      aabb.write(reinterpret_cast<const char*>(box.data()), sizeof box);
    }
    aabb.close();
    if (!aabb || !cache.loadGeometricDbCache(folder)) return false;
    retriever.onNewDMU({}, graphicstest::buildAt(folder), {});
    thread.reset();
    return true;
  }

  /// One job over the workload's two objects; the distance found, or NaN
  /// when the measure failed.
  float measure(int workload) {
    auto job = std::make_unique<MeasureThread::MeasureJob>();
    job->mIdsA.editList(kv::BuildSource) = {std::uint32_t(2 * workload + 1)};
    job->mIdsB.editList(kv::BuildSource) = {std::uint32_t(2 * workload + 2)};
    thread.addJob(std::move(job));
    for (;;) {
      bool busy = false, hasResults = false;
      thread.getStatus(busy, hasResults);
      if (!busy && hasResults) break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    const auto result = thread.takeResult();
    const auto* measured = dynamic_cast<const MeasureThread::MeasureResult*>(result.get());
    if (!measured || measured->status != 1) return std::numeric_limits<float>::quiet_NaN();
    return (measured->mPointB - measured->mPointA).Length();
  }

  const qztest::ScopedObjectLocking objectLocking;
  livegentest::Registry registry;
  QTemporaryDir dir;
  MeshData shapes[2];
  std::array<V3, 2> offsets[2];
  of::ofGeometricDbCache cache;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  MeasureThread thread{[this] { return MeasureThread::Sources{&cache, nullptr, &retriever}; }};
  bool ok = false;
};

// Made by the first benchmark, freed by main before the system library ends.
std::unique_ptr<MeasureBuild> gBuild;

MeasureBuild& build() {
  if (!gBuild) gBuild = std::make_unique<MeasureBuild>();
  return *gBuild;
}

void BM_ObjectMeasure(benchmark::State& state) {
  MeasureBuild& b = build();
  if (!b.ok) {
    state.SkipWithError("the benchmark's build could not be written or loaded");
    return;
  }
  float d = 0.0f;
  for (auto _ : state) benchmark::DoNotOptimize(d = b.measure(int(state.range(0))));
  if (std::isnan(d)) state.SkipWithError("the measure failed");
  state.counters["distance"] = d;
}
BENCHMARK(BM_ObjectMeasure)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

using K = CGAL::Simple_cartesian<double>;
using tTriangles = std::vector<K::Triangle_3>;
using tPrimitive = CGAL::AABB_triangle_primitive<K, tTriangles::const_iterator>;
using tTree = CGAL::AABB_tree<CGAL::AABB_traits<K, tPrimitive>>;

K::Point_3 point(const V3& p) { return K::Point_3(p[0], p[1], p[2]); }

void BM_CgalNearestFromEveryVertex(benchmark::State& state) {
  MeasureBuild& b = build();
  const int workload = int(state.range(0));
  const MeshData& shape = b.shapes[workload];
  const std::vector<V3> a = moved(shape, b.offsets[workload][0]);
  const std::vector<V3> other = moved(shape, b.offsets[workload][1]);
  double d = 0.0;
  for (auto _ : state) {
    tTriangles triangles;
    triangles.reserve(shape.indices.size() / 3);
    for (std::size_t t = 0; t + 2 < shape.indices.size(); t += 3)
      triangles.emplace_back(point(a[std::size_t(shape.indices[t])]),
                             point(a[std::size_t(shape.indices[t + 1])]),
                             point(a[std::size_t(shape.indices[t + 2])]));
    tTree tree(triangles.begin(), triangles.end());
    tree.accelerate_distance_queries();
    double best = std::numeric_limits<double>::infinity();
    for (const V3& p : other) best = std::min(best, tree.squared_distance(point(p)));
    benchmark::DoNotOptimize(d = std::sqrt(best));
  }
  state.counters["distance"] = d;
}
BENCHMARK(BM_CgalNearestFromEveryVertex)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  int result = 0;
  {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      result = 1;
    else
      benchmark::RunSpecifiedBenchmarks();
    gBuild.reset();
  }
  qz::terminateQzSystem();
  return result;
}
