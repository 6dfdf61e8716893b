// Whole passes over a few hundred meshes whose buffers are left out of
// memory, some shared between meshes, under tight budgets and on 1, 2 and 8
// workers: every run must end, give back every budget it took, free every
// buffer it loaded, and still wind down when cancelled in flight.

#include "PassRun.h"
#include "PassTestSupport.h"

#include "QzTestSupport.h"

#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

constexpr int kChildren = 12;
constexpr int kMeshesPerChild = 25;
constexpr std::uint64_t kMemoryBudget = 1 << 20;
// Each run of both passes must end within this; a whole series may take
// longer on a busy machine. A run takes well under a second in the dev
// build and a few under the sanitizers, so only a hang reaches it.
constexpr int kRunLimitMs = 60000;
// The thread sanitizer runs these some ten times slower: fewer runs keep
// the suite's time reasonable.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuns = 8;
#else
constexpr int kRuns = 50;
#endif

/// 300 meshes under 12 children; every seventh mesh shares the buffers of
/// the one before it, across children too.
qz::qzPointer<qz::qzNode> makeScene(std::vector<qz::qzTriMesh*>& meshes) {
  const auto root = makeNode("root");
  qz::qzPointer<qz::qzTriMesh> previous;
  for (int c = 0; c < kChildren; ++c) {
    const auto child = makeNode("part" + std::to_string(c) + ".qeb");
    for (int m = 0; m < kMeshesPerChild; ++m) {
      const int index = c * kMeshesPerChild + m;
      qz::qzPointer<qz::qzTriMesh> mesh;
      if (previous && index % 7 == 0)
        mesh = new qz::qzTriMesh(previous->getVertexBuffer().get(), previous->getIndexBuffer().get());
      else
        mesh = lazyCopy(*namedGrid(1 + index % 4, ""));
      mesh->SetName("m" + std::to_string(index));
      child->attachChild(mesh.get());
      meshes.push_back(mesh.get());
      previous = mesh;
    }
    root->attachChild(child.get());
  }
  return root;
}

struct StressPass {
  tJobLimits limits;
  tPassParameters parameters;
  explicit StressPass(std::uint32_t threads) {
    limits.mMaxLoadedBytes = kMemoryBudget;
    limits.mMaxLoadedMeshes = 2;
    limits.mMaxPendingBatchFiles = 1;
    limits.mNoThreads = threads;
    parameters.mMinNoTrianglesPerJob = 150;
  }
};

void expectEverythingGivenBack(const PassOutcome& outcome) {
  EXPECT_EQ(outcome.memoryLeft, kMemoryBudget);
  EXPECT_EQ(outcome.meshesLeft, 2u);
  EXPECT_EQ(outcome.filesLeft, 1u);
  EXPECT_EQ(outcome.pinned, 0u);
}

/// Both passes over a fresh scene: costs to the dump file, then every mesh
/// halved and every child written to its own file. With a notifier that
/// cancels at its `cancelAt`-th poll (-1: never), the passes stop early.
void runBothPasses(std::uint32_t threads, const qztest::ScopedTempDir& folder, long cancelAt) {
  std::vector<qz::qzTriMesh*> meshes;
  const auto root = makeScene(meshes);
  CancelAtPoll counting(cancelAt);
  qz::qzProgressNotifierThreadSafeProxy notifier(&counting);
  const long loadsBefore = fakeLoaderCounts().loads, freesBefore = fakeLoaderCounts().frees;

  std::fstream dump(folder.file("costs.bin"), std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  tDumpableEdgeCostMap dumped;
  StressPass first(threads);
  first.parameters.setFirstPass(true);
  first.parameters.mDumpStream = &dump;
  first.parameters.mDumpableEdgeCostMap = &dumped;
  first.parameters.mProgressNotifier = &notifier;
  const PassOutcome measured = runPass(root.get(), first.limits, first.parameters);
  EXPECT_EQ(measured.result, 0u) << "a first pass does not show a cancel";
  expectEverythingGivenBack(measured);
  if (cancelAt < 0) {
    EXPECT_EQ(dumped.size(), meshes.size());
  }

  tCollapseCountMap counts;
  for (qz::qzTriMesh* mesh : meshes) counts[mesh] = {std::uint64_t(mesh->GetTriangleQuantity() / 2)};
  const std::string output = folder.path();
  StressPass second(threads);
  second.parameters.mCollapseCounts = &counts;
  second.parameters.mUtf8OutputDirectory = &output;
  second.parameters.setDumpMeshFiles(true);
  second.parameters.mProgressNotifier = &notifier;
  const PassOutcome simplified = runPass(root.get(), second.limits, second.parameters);
  expectEverythingGivenBack(simplified);
  if (cancelAt < 0) {
    EXPECT_EQ(simplified.result, 0u);
    EXPECT_TRUE(std::filesystem::exists(folder.file("part11.qeb")));
  } else {
    EXPECT_EQ(simplified.result, unsigned(RESULT_CANCELED));
  }
  EXPECT_EQ(fakeLoaderCounts().loads - loadsBefore, fakeLoaderCounts().frees - freesBefore);
  if (cancelAt < 0) {
    EXPECT_GT(fakeLoaderCounts().loads, loadsBefore);
  }
}

class PassStress : public ::testing::TestWithParam<std::uint32_t> {};

} // namespace

TEST_P(PassStress, RepeatedRunsEndAndGiveEverythingBack) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  StallWatchdog watchdog(kRunLimitMs, "a run of both passes");
  for (int run = 0; run < kRuns && !::testing::Test::HasFailure(); ++run) {
    runBothPasses(GetParam(), folder, -1);
    watchdog.progress();
  }
}

TEST_P(PassStress, ACancelInFlightStillReleasesEveryBatch) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  StallWatchdog watchdog(kRunLimitMs, "a cancelled run of both passes");
  for (const long cancelAt : {1L, 40L, 400L, 4000L, 20000L}) {
    runBothPasses(GetParam(), folder, cancelAt);
    watchdog.progress();
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, PassStress, ::testing::Values(1u, 2u, 8u));
