// The distant-contact search of a 100-part assembly: a 5 x 5 x 4 grid of
// bumpy spheres (512 triangles each) with gaps between them, each in
// contact with its grid neighbours and free along the axis that points
// away from its second part and along one face diagonal, so that every
// part slides into the parts further along its free directions.
//
// BM_DistantContacts times computeDistantContacts on 1 and 8 threads (the
// builder is made afresh, untimed, for each run). The rays go through the
// four-wide hierarchy, which its own benchmarks measure beside a peer; no
// peer library runs this search, so the figures are reported.

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzDistantContacts.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "../tests/AssemblyTestMeshes.h"
#include "BenchEnvironment.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
constexpr int kSide[3] = {5, 5, 4};

struct Assembly {
  Assembly() {
    assemblybench::initializeLibraries();
    const V3d axes[3] = {V3d(1, 0, 0), V3d(0, 1, 0), V3d(0, 0, 1)};
    const V3d diagonals[3] = {V3d(0, 1, 1), V3d(1, 0, 1), V3d(1, 1, 0)};
    for (int i = 0; i < kSide[0]; ++i)
      for (int j = 0; j < kSide[1]; ++j)
        for (int k = 0; k < kSide[2]; ++k) {
          const assemblytest::V3 centre(1.25f * float(i), 1.25f * float(j), 1.25f * float(k));
          owned.push_back(assemblytest::makeMesh(assemblytest::bumpySphere(16, 16, centre, 0.5f, 0.03f)));
          meshes.push_back(owned.back().get());
        }
    groups = std::make_unique<qzMeshGroups>(meshes);
    diagram = std::make_unique<qzContactDiagram>(0, 512, *groups);
    const int offset[3] = {kSide[1] * kSide[2], kSide[2], 1};
    for (int i = 0; i < kSide[0]; ++i)
      for (int j = 0; j < kSide[1]; ++j)
        for (int k = 0; k < kSide[2]; ++k) {
          const int at[3] = {i, j, k};
          const int g = i * offset[0] + j * offset[1] + k;
          for (int axis = 0; axis < 3; ++axis) {
            if (at[axis] + 1 >= kSide[axis]) continue;
            V3d diagonal = diagonals[axis];
            diagonal.Normalize();
            const std::vector<V3d> free = {axes[axis], diagonal};
            diagram->pushContactEdge(std::uint32_t(g + offset[axis]), std::uint32_t(g), free.data(), 2,
                                     Wm4::Vector3<float>(float(i), float(j), float(k)));
          }
        }
    diagram->computeDirectionSet(5.0f);
  }
  std::vector<qz::qzPointer<qz::qzTriMesh>> owned;
  std::vector<qz::qzTriMesh*> meshes;
  std::unique_ptr<qzMeshGroups> groups;
  std::unique_ptr<qzContactDiagram> diagram;
};

Assembly& assembly() {
  static Assembly a;
  return a;
}

void BM_DistantContacts(benchmark::State& state) {
  Assembly& a = assembly();
  std::uint32_t pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qzDisassemblyHierarchy hierarchy(*a.groups);
    qzDisassemblyHierarchyBuilder builder(hierarchy, *a.diagram, 1);
    const std::uint32_t contacts = builder.getNoEdges();
    qzDistantContacts search(builder);
    state.ResumeTiming();
    search.computeDistantContacts(unsigned(state.range(0)), nullptr);
    state.PauseTiming();
    pairs = builder.getNoEdges() - contacts;
    state.ResumeTiming();
  }
  state.counters["directions"] = double(a.diagram->getNoDirections());
  state.counters["pairs"] = double(pairs);
}
BENCHMARK(BM_DistantContacts)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
