// The contact diagram of a 200-part assembly: 100 plates of 5 x 5 x 1 on a
// 10 x 10 grid, each with a pin of radius 1 through its hole, so that the
// diagram finds 100 pin-in-plate contacts and analyses each as one job
// (contact samples, the removal-direction search over 906,015 direction
// samples, the circle centres).
//
// BM_ContactDiagram times the whole construction on 1 and 8 threads. The
// pair jobs alone (the parallel part) run on our mini thread pool and on
// tbb::parallel_for over the same inputs, one job per index on both sides
// (grain 1, simple partitioner, as many threads in its arena), each thread
// with its own motion-analysis object: the goal is the pool within 1.1 x of
// TBB's time at 8 threads.

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzContactDiagramFunctor.h>
#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>
#include <qzInverseKinematicsLib/qzMiniThreadPool.h>
#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include "../src/qzContactDiagramJobs.h"
#include "../tests/AssemblyTestMeshes.h"
#include "BenchEnvironment.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;

constexpr int kGrid = 10;
constexpr int kSegments = 48;
constexpr float kPi = 3.14159265f;
constexpr float kPlate = 5.0f, kThickness = 1.0f, kRadius = 1.0f, kPinLength = 3.0f;

/// A square plate centred on (x, y) from z = 0 to kThickness with a round
/// hole of kRadius: the hole's wall, the two rings between the hole and the
/// square, and the outer sides, all facing outwards of the plate.
MeshData plate(float x, float y) {
  MeshData m;
  const auto push = [&m](const V3& p) {
    m.positions.push_back(p);
    return std::int32_t(m.positions.size() - 1);
  };
  std::vector<std::int32_t> inner[2], outer[2];
  for (int s = 0; s < kSegments; ++s) {
    const float angle = 2 * kPi * float(s) / float(kSegments);
    const float c = std::cos(angle), n = std::sin(angle);
    const float square = 0.5f * kPlate / std::max(std::abs(c), std::abs(n));
    for (int level = 0; level < 2; ++level) {
      const float z = level * kThickness;
      inner[level].push_back(push(V3(x + kRadius * c, y + kRadius * n, z)));
      outer[level].push_back(push(V3(x + square * c, y + square * n, z)));
    }
  }
  const auto quad = [&m](std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
  };
  for (int s = 0; s < kSegments; ++s) {
    const int t = (s + 1) % kSegments;
    quad(inner[0][std::size_t(s)], inner[1][std::size_t(s)], inner[1][std::size_t(t)],
         inner[0][std::size_t(t)]);
    quad(outer[0][std::size_t(s)], outer[0][std::size_t(t)], outer[1][std::size_t(t)],
         outer[1][std::size_t(s)]);
    quad(inner[1][std::size_t(s)], outer[1][std::size_t(s)], outer[1][std::size_t(t)],
         inner[1][std::size_t(t)]);
    quad(inner[0][std::size_t(s)], inner[0][std::size_t(t)], outer[0][std::size_t(t)],
         outer[0][std::size_t(s)]);
  }
  return m;
}

/// A pin through the plate at (x, y): its side, standing out by 1 on both
/// faces (open ends touch nothing).
MeshData pin(float x, float y) {
  return assemblytest::tube(kRadius, kPinLength, kSegments, 0.0f, 2 * kPi, false,
                            [x, y](const V3& p) { return p + V3(x, y, -1.0f); });
}

/// The assembly, its groups, and the inputs of the pair jobs made the way
/// the diagram makes them (scaled into the unit cube, welded, smoothed).
struct Assembly {
  Assembly() {
    assemblybench::initializeLibraries();
    std::vector<MeshData> parts;
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j) {
        const float x = float(i) * (kPlate + 1.0f), y = float(j) * (kPlate + 1.0f);
        parts.push_back(plate(x, y));
        parts.push_back(pin(x, y));
      }
    qzBBox box;
    for (const MeshData& part : parts) {
      meshes.push_back(assemblytest::makeMesh(part));
      pointers.push_back(meshes.back().get());
      for (const V3& p : part.positions) box.selfExpand(p);
    }
    groups = new qzMeshGroups(pointers);

    // The copies the diagram analyses: in the cube from -1 to 1 along the
    // largest side, welded, normals smoothed.
    const V3 centre = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
    qzBBox::tAxis axis;
    const float inverse = 2.0f / box.getMaxExtent(axis);
    for (MeshData& part : parts) {
      for (V3& p : part.positions) p = (p - centre) * inverse;
      qz::qzPointer<qz::qzTriMesh> copy = assemblytest::makeMesh(part, {V3(0, 0, 1)});
      qzMeshProcessing::WeldSimilarVertices(*copy, 0.0f, true);
      qzMeshProcessing::SmoothenNormals(*copy, 0.8203048f);
      copies.push_back(copy);
      copyPointers.push_back(copy.get());
    }
    qzContactFaces::InitializeBVHList(copyPointers, list);
    tolerance = qzContactFaces::ProcessParts(list, pairs);
    samples.generateDirectionSamples(300);
  }
  ~Assembly() { delete groups; }

  /// The jobs record of one run on `threads` threads, fresh results.
  qzContactDiagramJobs jobs(unsigned threads) {
    detectors.assign(threads, qzMotionDetect());
    for (qzMotionDetect& d : detectors) d.copyDirectionSamples(samples);
    results.assign(pairs.size(), qzContactDiagramPairResult());
    qzContactDiagramJobs out{&list, &pairs, &detectors, &results, {}, tolerance, empty.get()};
    for (int r = 0; r < 4; ++r) out.mMatrix[r][r] = 1.0;
    return out;
  }

  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes, copies;
  std::vector<qz::qzTriMesh*> pointers, copyPointers;
  qzMeshGroups* groups = nullptr;
  std::vector<qzMeshAndBVH> list;
  std::vector<qzContactFaces::tContactFacesData> pairs;
  float tolerance = 0.0f;
  qzMotionDetect samples;
  std::vector<qzMotionDetect> detectors;
  std::vector<qzContactDiagramPairResult> results;
  qz::qzPointer<qz::qzVertexBuffer> empty = new qz::qzVertexBuffer();
};

Assembly& assembly() {
  static Assembly shared;
  return shared;
}

void BM_ContactDiagram(benchmark::State& state) {
  Assembly& a = assembly();
  std::uint32_t contacts = 0;
  for (auto _ : state) {
    const qzContactDiagram diagram(*a.groups, std::uint32_t(state.range(0)), nullptr);
    contacts = diagram.getNoContacts();
  }
  state.counters["contacts"] = double(contacts);
}
BENCHMARK(BM_ContactDiagram)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_PairJobsPool(benchmark::State& state) {
  Assembly& a = assembly();
  const unsigned threads = unsigned(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    qzContactDiagramJobs jobs = a.jobs(threads);
    state.ResumeTiming();
    qzMiniThreadPool<qzContactDiagramFunctor> pool(qzContactDiagramFunctor(), threads, nullptr);
    pool.setJobsData(std::uint32_t(a.pairs.size()), &jobs);
    pool.start();
  }
  state.counters["pairs"] = double(a.pairs.size());
}
BENCHMARK(BM_PairJobsPool)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_PairJobsTbb(benchmark::State& state) {
  Assembly& a = assembly();
  const unsigned threads = unsigned(state.range(0));
  // TBB caps its workers at the cores of the affinity mask unless told
  // otherwise: both sides get as many threads.
  const tbb::global_control workers(tbb::global_control::max_allowed_parallelism, threads);
  tbb::task_arena arena(int(threads), 0);
  for (auto _ : state) {
    state.PauseTiming();
    qzContactDiagramJobs jobs = a.jobs(threads);
    state.ResumeTiming();
    const qzContactDiagramFunctor functor;
    arena.execute([&] {
      tbb::parallel_for(
          tbb::blocked_range<std::uint32_t>(0, std::uint32_t(a.pairs.size()), 1),
          [&](const tbb::blocked_range<std::uint32_t>& range) {
            const auto thread = std::uint32_t(tbb::this_task_arena::current_thread_index());
            for (std::uint32_t job = range.begin(); job != range.end(); ++job)
              functor(job, thread, &jobs);
          },
          tbb::simple_partitioner());
    });
  }
  state.counters["pairs"] = double(a.pairs.size());
}
BENCHMARK(BM_PairJobsTbb)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
