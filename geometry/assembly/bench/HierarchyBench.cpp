// Disassembly planning of a 64-part assembly: a 4 x 4 x 4 grid of parts,
// each in contact with its grid neighbours, every contact free along the
// axis pointing away from its second part and along one more of the 26
// directions of a cube (axes, face and corner diagonals), so that the
// direction set holds all 26.
//
// BM_Hierarchy times computeGroupsHierarchy of the whole tree on 1 and 8
// threads. BM_SolverV1 / BM_SolverV2 solve the same recorded sub-problems
// with both 2-SAT solvers: the root problem once per direction, with the
// contacts free along it released one way at penalty 1, the others equal.
// No peer library solves this cost model; the figures are reported.

#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qz2SATSolverV2.h>
#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "BenchEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
constexpr int kGrid = 4;

std::vector<V3d> cubeDirections() {
  std::vector<V3d> list;
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z)
        if (x != 0 || y != 0 || z != 0) {
          V3d d(x, y, z);
          d.Normalize();
          list.push_back(d);
        }
  return list;
}

struct Assembly {
  Assembly() : meshes(kGrid * kGrid * kGrid, nullptr), diagram(0, 256, groups) {
    const std::vector<V3d> extra = cubeDirections();
    const V3d axes[3] = {V3d(1, 0, 0), V3d(0, 1, 0), V3d(0, 0, 1)};
    std::uint32_t c = 0;
    for (int i = 0; i < kGrid; ++i)
      for (int j = 0; j < kGrid; ++j)
        for (int k = 0; k < kGrid; ++k) {
          const int offset[3] = {kGrid * kGrid, kGrid, 1};
          const int at[3] = {i, j, k};
          const int g = i * offset[0] + j * offset[1] + k;
          for (int axis = 0; axis < 3; ++axis) {
            if (at[axis] + 1 >= kGrid) continue;
            const std::vector<V3d> free = {axes[axis], extra[c++ % extra.size()]};
            diagram.pushContactEdge(std::uint32_t(g + offset[axis]), std::uint32_t(g), free.data(),
                                    2, Wm4::Vector3<float>(float(i), float(j), float(k)));
          }
        }
    diagram.computeDirectionSet(5.0f);
  }
  std::vector<qz::qzTriMesh*> meshes;
  qzMeshGroups groups{meshes};
  qzContactDiagram diagram;
};

Assembly& assembly() {
  static Assembly a;
  return a;
}

/// Keeps the builder's report off the benchmark's output.
struct QuietReport {
  QuietReport() : previous(std::cout.rdbuf(sink.rdbuf())) {}
  ~QuietReport() { std::cout.rdbuf(previous); }
  std::ostringstream sink;
  std::streambuf* previous;
};

void BM_Hierarchy(benchmark::State& state) {
  assemblybench::initializeLibraries();
  Assembly& a = assembly();
  std::uint32_t leaves = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qzDisassemblyHierarchy hierarchy(a.groups);
    qzDisassemblyHierarchyBuilder builder(hierarchy, a.diagram, std::uint32_t(state.range(0)));
    builder.initSolver();
    state.ResumeTiming();
    QuietReport quiet;
    builder.computeGroupsHierarchy(0, nullptr);
    state.PauseTiming();
    leaves = 0;
    for (std::uint32_t i = 0; i < hierarchy.getNoNodes(); ++i)
      leaves += hierarchy.getNode(i).mNoGroups != 0xFFFFFFFFu &&
                hierarchy.getNode(i).mFirstChild == 0xFFFFFFFFu;
    state.ResumeTiming();
  }
  state.counters["directions"] = double(a.diagram.getNoDirections());
  state.counters["leaves"] = double(leaves);
}
BENCHMARK(BM_Hierarchy)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// Per direction, which contacts it frees (their own first direction).
std::vector<std::vector<bool>> recordedReleases(const qzContactDiagram& diagram) {
  std::vector<std::vector<bool>> releases(diagram.getNoDirections(),
                                          std::vector<bool>(diagram.getNoContacts(), false));
  for (std::uint32_t c = 0; c < diagram.getNoContacts(); ++c)
    for (std::uint32_t id : diagram.getDisassemblyDirectionIds(c))
      if ((id & 1u) == 0) releases[id >> 1][c] = true;
  return releases;
}

template <typename Solver, typename Enter, typename Release, typename Solve>
void runSolver(benchmark::State& state, Enter enter, Release release, Solve solve) {
  Assembly& a = assembly();
  const std::vector<std::vector<bool>> releases = recordedReleases(a.diagram);
  Solver solver(a.groups.getNoGroups(), a.diagram.getNoContacts());
  for (std::uint32_t c = 0; c < a.diagram.getNoContacts(); ++c)
    enter(solver, c, a.diagram.getEdgeData(c).mFirstGroupId, a.diagram.getEdgeData(c).mSecondGroupId);
  std::uint64_t total = 0;
  for (auto _ : state)
    for (const std::vector<bool>& freed : releases) {
      for (std::uint32_t c = 0; c < freed.size(); ++c)
        if (freed[c]) release(solver, c, true);
      total += solve(solver);
      for (std::uint32_t c = 0; c < freed.size(); ++c)
        if (freed[c]) release(solver, c, false);
    }
  benchmark::DoNotOptimize(total);
  state.counters["problems"] = double(releases.size());
}

void BM_SolverV1(benchmark::State& state) {
  runSolver<qz2SATSolver>(
      state,
      [](qz2SATSolver& s, std::uint32_t c, std::uint32_t x, std::uint32_t y) {
        s.addNewConstraint(c, x, y, true);
        if (c + 1 == s.getNoConstraints()) s.bakeSystem(s.getGlobalSystemRoot(), nullptr, false);
      },
      [](qz2SATSolver& s, std::uint32_t c, bool on) {
        s.desactivateConstraint(c, on, false, on ? 1 : 0, on ? 1 : 0, false);
      },
      [](qz2SATSolver& s) {
        s.solve();
        return s.getBestCost();
      });
}
BENCHMARK(BM_SolverV1)->Unit(benchmark::kMillisecond);

void BM_SolverV2(benchmark::State& state) {
  runSolver<qz2SATSolverV2>(
      state,
      [](qz2SATSolverV2& s, std::uint32_t c, std::uint32_t x, std::uint32_t y) {
        s.createConstraint(c, x, y, true);
        if (c + 1 == assembly().diagram.getNoContacts()) s.bakeSystem(s.getGlobalSystemRoot());
      },
      [](qz2SATSolverV2& s, std::uint32_t c, bool on) {
        s.setConstraintParameters(c, on, false, on ? 1 : 0, on ? 1 : 0, false);
      },
      [](qz2SATSolverV2& s) {
        s.solve(s.getGlobalSystemRoot());
        return s.getBestCost();
      });
}
BENCHMARK(BM_SolverV2)->Unit(benchmark::kMillisecond);

} // namespace
