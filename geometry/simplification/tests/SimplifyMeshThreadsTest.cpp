// Workers simplify at once: the run keeps no state of its own, so eight
// threads on one shared mesh and weight buffer write what one thread writes,
// byte for byte, and workers on meshes of their own whose buffers are left
// in their files load and give them back side by side.

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/SingleMeshSimplification.h>

#include "LazyMeshes.h"
#include "SimplificationMeshes.h"

#include <qzSceneGraph/qzObject.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

using namespace simplificationtest;
using SingleMeshSimplification::SimplifyMesh;

namespace {

// One run's outcome copied into plain containers, so that two runs can be compared with == after
// the library's own buffers have been freed.
struct tRun {
  // Starts as all ones, so a run that never stored its result fails the checks for 0.
  unsigned result = ~0u;
  std::list<std::pair<float, unsigned int>> log;
  std::vector<std::string> levels;
};

tRun simplify(const qz::qzTriMesh& mesh, const qz::qzVertexBuffer& weights, const std::vector<unsigned>& targets) {
  tRun run;
  tOutput output;
  run.result = SimplifyMesh(mesh, &targets, &output, &run.log, &weights, nullptr);
  // Bytes per output vertex, taken from the layout the run wrote, so the copy below covers every
  // channel.
  const std::size_t stride = std::size_t(output.attributes.GetChannelQuantityByte());
  // Each level becomes one string, its vertex bytes followed by its indices at 4 bytes each. The
  // lengths are passed explicitly because the data may hold zero bytes, which would otherwise end
  // the string early.
  for (const auto& record : output.meshes)
    run.levels.push_back(std::string(reinterpret_cast<const char*>(record.vertexData), record.noVertices * stride) +
                         std::string(reinterpret_cast<const char*>(record.indexData), record.noIndices * 4));
  // Must come after the copies above, which read straight from the level buffers.
  freeLevels(output);
  return run;
}

} // namespace

TEST(SimplifyMeshThreads, EightWorkersOnOneMeshWriteWhatOneWrites) {
  // The workers create buffers: object ids must be guarded, as the viewer
  // arranges at start-up.
  qz::qzObject::setMutexLockFunctions();
  const auto mesh = makeGrid(48, withNormalsAndTCoords(), wave);
  const qz::qzPointer<qz::qzVertexBuffer> weights =
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords());
  const unsigned a = unsigned(mesh->GetTriangleQuantity());
  const std::vector<unsigned> targets = {a / 2, a / 5, a / 20};
  // Made on this thread before any worker starts, so it shows what a run gives without
  // competition.
  const tRun reference = simplify(*mesh, *weights, targets);
  ASSERT_EQ(reference.result, 0u);
  ASSERT_EQ(reference.levels.size(), 3u);

  // Sized before the threads start: each worker keeps a reference to its own element, and growing
  // the vector would leave it dangling.
  std::vector<tRun> runs(8);
  std::vector<std::thread> workers;
  // The capture of run reaches the vector element itself, so it stays right when the loop moves
  // on. Mesh, weights and targets are shared by all eight.
  for (tRun& run : runs) workers.emplace_back([&] { run = simplify(*mesh, *weights, targets); });
  // Joining makes the workers' writes visible here; runs must not be read earlier.
  for (std::thread& worker : workers) worker.join();
  for (const tRun& run : runs) {
    EXPECT_EQ(run.result, 0u);
    EXPECT_EQ(run.log, reference.log);
    EXPECT_EQ(run.levels, reference.levels);
  }
}

TEST(SimplifyMeshThreads, WorkersOnMeshesLeftInTheirFilesLoadThemSideBySide) {
  qz::qzObject::setMutexLockFunctions();
  const qz::qzPointer<qz::qzVertexBuffer> weights =
      MultiPassSimplification::CreateDefaultWeights(MultiPassSimplification::NormalsAndTCoords());
  constexpr int kWorkers = 6;
  std::vector<qz::qzPointer<qz::qzTriMesh>> resident, lazy;
  std::array<qztest::ScopedTempDir, kWorkers> folders;
  for (int i = 0; i < kWorkers; ++i) {
    // Grid arguments run 12, 16, up to 32, so a result that landed with the wrong worker would not
    // match its expected one.
    resident.push_back(makeGrid(12 + 4 * i, withNormalsAndTCoords(), wave));
    lazy.push_back(savedAndLeftInFile(*resident.back(), folders[std::size_t(i)]));
    // Checked while no thread is running: leaving the test with a joinable std::thread would
    // terminate the program.
    ASSERT_NE(lazy.back().get(), nullptr);
  }
  std::vector<tRun> expected, runs(kWorkers);
  std::vector<std::vector<unsigned>> targets;
  for (int i = 0; i < kWorkers; ++i) {
    const unsigned a = unsigned(resident[std::size_t(i)]->GetTriangleQuantity());
    targets.push_back({a / 3, a / 30});
    // Computed from the resident twin, so that the lazy mesh is not simplified before its worker
    // gets to it.
    expected.push_back(simplify(*resident[std::size_t(i)], *weights, targets.back()));
  }
  std::vector<std::thread> workers;
  // The index is captured by value because the loop changes it while workers run; the vectors are
  // captured by reference and no longer change size.
  for (int i = 0; i < kWorkers; ++i)
    workers.emplace_back([&, i] { runs[std::size_t(i)] = simplify(*lazy[std::size_t(i)], *weights, targets[std::size_t(i)]); });
  for (std::thread& worker : workers) worker.join();
  for (int i = 0; i < kWorkers; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[std::size_t(i)].result, 0u);
    EXPECT_EQ(runs[std::size_t(i)].log, expected[std::size_t(i)].log);
    EXPECT_EQ(runs[std::size_t(i)].levels, expected[std::size_t(i)].levels);
    // Equal results are not enough: the run must also have released the buffers it loaded, leaving
    // the mesh as it was.
    EXPECT_FALSE(lazy[std::size_t(i)]->getVertexBuffer()->isCPUResident());
    EXPECT_FALSE(lazy[std::size_t(i)]->getIndexBuffer()->isCPUResident());
  }
}
