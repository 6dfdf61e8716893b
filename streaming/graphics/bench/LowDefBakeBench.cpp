// The low-definition bake beside Eigen doing the same per-vertex work
// (positions by a 3 x 3 matrix plus a translation, normals by the matrix,
// Matrix3f times Matrix3Xf) on the same vertex count. The figure that
// counts is the ratio of the two vertex rates. The whole bake (read, merge,
// place, join, save into a temporary folder, synced to the disk as the
// viewer's save is) is measured too, with its peak resident memory beside
// the output's vertex bytes; the disk's write and sync take most of it.
//
// 100,000 instances of a 200-vertex mesh: 20M vertices, 640 MB of output.
// A million instances would be 6.4 GB, past what one vertex buffer holds
// (its byte size is a 32-bit count), so the bake refuses it.

#include "../src/ofLowDefBake.h"
#include "LowDefSupport.h"

#include <LiveGenGraphics/ofLowDefModelBuilder.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Eigen/Dense>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kInstances = 100000;
constexpr int kVertices = 200;

qz::qzGenericTransformation<float> placementOf(int k) {
  const float angle = 0.001f * float(k);
  qz::qzGenericTransformation<float> t;
  t.SetTranslate({float(k), 2.f, 3.f});
  t.SetMatrix(Wm4::Matrix3<float>(std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0,
                                  k % 7 == 0 ? -1.f : 1.f));
  return t;
}

void PlaceInstances(benchmark::State& state) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  layout.SetTCoordChannels(0, 1);
  qz::qzVertexBuffer source(layout, kVertices);
  for (int v = 0; v < kVertices; ++v) {
    source.Position3(v) = {float(v), float(v % 13), 1.f};
    source.Normal3(v) = {0.f, 0.f, 1.f};
  }
  std::vector<qz::qzGenericTransformation<float>> placements;
  for (int k = 0; k < 1000; ++k) placements.push_back(placementOf(k));
  // Each instance gets its own output, as in the joined model.
  qz::qzVertexBuffer out(layout, kVertices);
  for (auto _ : state) {
    for (int k = 0; k < kInstances; ++k) {
      const bool mirrored = of::impl::PlaceInstance(source, placements[std::size_t(k % 1000)], std::uint32_t(k + 1),
                                                    out.getDataByte());
      benchmark::DoNotOptimize(mirrored);
      benchmark::DoNotOptimize(out.getDataByte());
    }
  }
  state.counters["vertices/s"] =
      benchmark::Counter(double(kInstances) * kVertices, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(PlaceInstances)->Unit(benchmark::kMillisecond);

void EigenTransforms(benchmark::State& state) {
  Eigen::Matrix3Xf positions(3, kVertices), normals(3, kVertices);
  for (int v = 0; v < kVertices; ++v) {
    positions.col(v) << float(v), float(v % 13), 1.f;
    normals.col(v) << 0.f, 0.f, 1.f;
  }
  std::vector<Eigen::Matrix3f> matrices;
  for (int k = 0; k < 1000; ++k) {
    const float angle = 0.001f * float(k);
    Eigen::Matrix3f m;
    m << std::cos(angle), -std::sin(angle), 0, std::sin(angle), std::cos(angle), 0, 0, 0, k % 7 == 0 ? -1.f : 1.f;
    matrices.push_back(m);
  }
  // Each instance gets its own output, as the bake's copies do.
  Eigen::Matrix3Xf outPositions(3, kVertices), outNormals(3, kVertices);
  for (auto _ : state) {
    for (int k = 0; k < kInstances; ++k) {
      const Eigen::Matrix3f& m = matrices[std::size_t(k % 1000)];
      outPositions.noalias() = m * positions;
      outPositions.colwise() += Eigen::Vector3f(float(k), 2.f, 3.f);
      outNormals.noalias() = m * normals;
      benchmark::DoNotOptimize(outPositions.data());
      benchmark::DoNotOptimize(outNormals.data());
    }
  }
  state.counters["vertices/s"] =
      benchmark::Counter(double(kInstances) * kVertices, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(EigenTransforms)->Unit(benchmark::kMillisecond);

void WholeBake(benchmark::State& state) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/qzbench.XXXXXX";
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::vector<std::array<float, 12>> placements;
  for (int k = 0; k < kInstances; ++k) {
    const auto t = placementOf(k);
    const auto& m = t.GetMatrix();
    placements.push_back({float(k), 2, 3, m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1],
                          m[2][2]});
  }
  graphicstest::writeBuildTables(folder, std::vector<std::uint32_t>(kInstances, 1), 1, placements);
  graphicstest::CoarseMesh mesh;
  for (int v = 0; v < kVertices; ++v) mesh.vertices.push_back({float(v), float(v % 13), 1.f, 0.f, 0.f, 1.f});
  for (int v = 0; v + 2 < kVertices; ++v) mesh.indices.insert(mesh.indices.end(), {0u, std::uint32_t(v + 1), std::uint32_t(v + 2)});
  std::ofstream(folder + "/ld.ofgeom", std::ios::binary) << graphicstest::ofgeomBytes({{1, {mesh}}});
  of::ofGeometricDbCache cache;
  cache.loadGeometricDbCache(folder);
  const of::ofBuildProperties properties = graphicstest::propertiesWith("Raw");
  of::UniversalQebDriver driver(of::UniversalQebDriver::Compressors);
  driver.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    of::ofLowDefModelBuilder builder(cache, properties);
    const bool cancel = false;
    if (!builder.buildLowDefGemetricModelUtf8(folder + "/ld.ofgeom", driver.editMeshDriver(), folder + "/lowDef.qub", 0,
                                              cancel))
      state.SkipWithError(builder.getLastError().c_str());
  }
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  const double outputBytes = double(kInstances) * kVertices * 32;
  state.counters["vertices/s"] =
      benchmark::Counter(double(kInstances) * kVertices, benchmark::Counter::kIsIterationInvariantRate);
  // The peak of the process (kB) over the output's vertex bytes; run this
  // benchmark alone (--benchmark_filter=WholeBake) for a clean figure.
  state.counters["peak/output"] = double(after.ru_maxrss) * 1024.0 / outputBytes;
  std::filesystem::remove_all(folder);
}
BENCHMARK(WholeBake)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
