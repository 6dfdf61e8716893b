// The order in which a pass hands out work, how it cuts batches, and the
// scene walks under both.

#include "PassRun.h"
#include "PassTestSupport.h"
#include "qzSceneWalks.h"

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <map>

using namespace MultiPassSimplification;
using namespace passtest;

// Each row is the bit-reversed count over the next power of two, without the values of n or more,
// read backwards. For n = 5, three bits give 0 4 2 6 1 5 3 7; dropping 6, 5 and 7 leaves 0 4 2 1
// 3, and backwards that is 3 1 2 4 0. Item 0 therefore comes last in each row.
TEST(PassOrder, BitReversedOrderForOneToNineItems) {
  const std::vector<std::vector<std::size_t>> expected = {
      {0},
      {1, 0},
      {1, 2, 0},
      {3, 1, 2, 0},
      {3, 1, 2, 4, 0},
      {3, 5, 1, 2, 4, 0},
      {3, 5, 1, 6, 2, 4, 0},
      {7, 3, 5, 1, 6, 2, 4, 0},
      {7, 3, 5, 1, 6, 2, 4, 8, 0},
  };
  for (std::size_t n = 1; n <= expected.size(); ++n) EXPECT_EQ(bitReversedOrder(n), expected[n - 1]) << "n = " << n;
  EXPECT_TRUE(bitReversedOrder(0).empty());
  // Every item exactly once however many there are.
  std::vector<std::size_t> order = bitReversedOrder(1000);
  std::sort(order.begin(), order.end());
  for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
}

TEST(PassOrder, WalksCountSizeAndOrderMeshesDepthFirst) {
  const auto a = stripMesh(4, "a");
  const auto b = stripMesh(6, "b");
  const auto c = stripMesh(2, "c");
  qz::qzPointer<qz::qzTriMesh> bare = new qz::qzTriMesh(nullptr, nullptr);  // no buffers: size 0
  // Mesh b lies deepest yet must come before c: a breadth-first walk would give c, bare, a, b
  // instead. The triangles add up to 4 + 6 + 2 + 0 = 12.
  const auto root = makeNode("root", {makeNode("n1", {a, makeNode("n2", {b})}), c, bare});
  EXPECT_EQ(countTriMeshes(root.get()), 4u);
  EXPECT_EQ(countTriangles(root.get()), 12);
  EXPECT_EQ(countTriMeshes(nullptr), 0u);
  EXPECT_EQ(countTriangles(nullptr), 0);
  std::vector<tSizedMesh> meshes;
  collectTriMeshes(root.get(), meshes);
  ASSERT_EQ(meshes.size(), 4u);
  EXPECT_EQ(meshes[0].second, a.get());
  EXPECT_EQ(meshes[1].second, b.get());
  EXPECT_EQ(meshes[2].second, c.get());
  EXPECT_EQ(meshes[3].second, bare.get());
  const auto& vertices = *a->getVertexBuffer();
  // A mesh's size is its vertex bytes plus its index bytes, here 12 bytes for each of the 4
  // triangles.
  EXPECT_EQ(meshes[0].first, std::uint64_t(vertices.GetVertexQuantity()) * std::uint64_t(vertices.GetVertexSizeByte()) + 4 * 12);
  EXPECT_EQ(meshes[3].first, 0u);
}

TEST(PassOrder, WalksFollowA100000DeepChainWithoutRecursion) {
  // Built from the tip up: each new node is still a root when it takes its
  // child, so the scene graph's ancestor check stays short.
  qz::qzPointer<qz::qzSpatial> chain = stripMesh(3).get();
  // Once attached, the old chain is held by its new parent, so overwriting the only outside
  // pointer to it frees nothing.
  for (int i = 0; i < 100000; ++i) chain = makeNode("", {chain}).get();
  EXPECT_EQ(countTriMeshes(chain.get()), 1u);
  EXPECT_EQ(countTriangles(chain.get()), 3);
}

namespace {

/// The passes' common settings for the order tests: one worker, first pass.
struct FirstPass {
  tJobLimits limits;
  tPassParameters parameters;
  tEdgeCostMap costs;
  FirstPass() {
    limits.mNoThreads = 1;
    parameters.setFirstPass(true);
    // This points into the object itself, so a copied FirstPass would still write to the costs of
    // the one it was copied from.
    parameters.mEdgeCostMap = &costs;
  }
};

} // namespace

TEST(PassOrder, TopLevelChildrenGoOutLargeAndSmallAlternatingTheSmallestLast) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string dumpPath = folder.file("costs.bin");
  // The trunc flag creates the file, which in and out alone would not, and binary keeps stream
  // positions equal to byte offsets.
  std::fstream dump(dumpPath, std::ios::in | std::ios::out | std::ios::trunc | std::ios::binary);
  const std::string output = folder.path();
  const auto m10 = stripMesh(10), m20 = stripMesh(20), m30 = stripMesh(30);
  const auto root = makeNode("root", {makeNode("ten", {m10}), makeNode("thirty", {m30}), makeNode("twenty", {m20})});

  // With one worker the dump receives the meshes in the order the parser
  // handed them out.
  FirstPass pass;
  tDumpableEdgeCostMap dumped;
  // The costs go to the dump in this test, so the map set by FirstPass is taken out and the list
  // positions can reveal the order.
  pass.parameters.mEdgeCostMap = nullptr;
  pass.parameters.mDumpableEdgeCostMap = &dumped;
  pass.parameters.mDumpStream = &dump;
  pass.parameters.mUtf8OutputDirectory = &output;
  pass.parameters.setDumpMeshFiles(true);
  // With a minimum of 1, each child's 10, 20 or 30 triangles are enough to close a batch, hence
  // three batches.
  pass.parameters.mMinNoTrianglesPerJob = 1;
  const PassOutcome outcome = runPass(root.get(), pass.limits, pass.parameters);
  EXPECT_EQ(outcome.result, 0u);
  EXPECT_EQ(outcome.batches, 3u);
  ASSERT_EQ(dumped.size(), 3u);
  // The map's own order says nothing about time; sorting by stream position recovers the order of
  // writing.
  std::vector<std::pair<std::streamoff, qz::qzTriMesh*>> byPosition;
  for (const auto& [mesh, list] : dumped) byPosition.emplace_back(std::streamoff(list.mStreamPosition), mesh);
  std::sort(byPosition.begin(), byPosition.end());
  // By rising size the children are 10, 20, 30, and bitReversedOrder(3) = {1, 2, 0} picks 20, 30,
  // 10 from them.
  EXPECT_EQ(byPosition[0].second, m20.get());
  EXPECT_EQ(byPosition[1].second, m30.get());
  EXPECT_EQ(byPosition[2].second, m10.get());
  EXPECT_EQ(byPosition[0].first, 8);
}

TEST(PassOrder, ABatchClosesOnlyPastTheMinimumTriangles) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string output = folder.path();
  struct Case {
    bool topLevelChildren;
    int triangles;
    std::uint32_t batches;
  };
  // The comparison is strict. A first mesh of 20 is not past the minimum of 20, so the second
  // joins it in one batch of 40; with 21 the first closes its batch and the second needs another.
  // Both ways of handing out work must agree on this.
  const Case cases[] = {{false, 20, 1}, {false, 21, 2}, {true, 20, 1}, {true, 21, 2}};
  for (const Case& test : cases) {
    // Two meshes of `triangles` each under two children; the minimum is 20.
    const auto root = makeNode("root", {makeNode("a", {stripMesh(test.triangles)}),
                                        makeNode("b", {stripMesh(test.triangles)})});
    FirstPass pass;
    pass.parameters.mMinNoTrianglesPerJob = 20;
    if (test.topLevelChildren) {
      pass.parameters.setDumpMeshFiles(true);
      pass.parameters.mUtf8OutputDirectory = &output;
    }
    const PassOutcome outcome = runPass(root.get(), pass.limits, pass.parameters);
    EXPECT_EQ(outcome.result, 0u);
    EXPECT_EQ(outcome.batches, test.batches) << test.triangles << " triangles, top-level " << test.topLevelChildren;
    // However the batches were cut, both meshes must have been measured.
    EXPECT_EQ(pass.costs.size(), 2u);
  }
}

TEST(PassOrder, ARootThatIsNotANodeEndsAtOnceWithFiles) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string output = folder.path();
  const auto mesh = stripMesh(12);
  // The mesh has a collapse count, so leaving it untouched must come from the root's type and not
  // from a lack of work.
  tCollapseCountMap counts{{mesh.get(), {6}}};
  tJobLimits limits;
  tPassParameters parameters;
  parameters.mCollapseCounts = &counts;
  parameters.mUtf8OutputDirectory = &output;
  parameters.setDumpMeshFiles(true);
  // Keeping a pointer to the old buffer also keeps its address from being reused, so the
  // comparison after the pass can be relied on.
  const auto buffers = mesh->getVertexBuffer();
  const PassOutcome outcome = runPass(mesh.get(), limits, parameters);
  EXPECT_EQ(outcome.result, 0u);
  EXPECT_EQ(outcome.batches, 0u);
  EXPECT_EQ(mesh->getVertexBuffer().get(), buffers.get());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(PassOrder, APassDestroyedWithoutRunningStartsNothing) {
  const auto root = makeNode("root", {stripMesh(4)});
  FirstPass pass;
  pass.limits.mNoThreads = 4;
  { qzSinglePassParallelSimplification unused(root.get(), pass.limits, pass.parameters); }
  // The destructor alone must wind the pass down, and an empty map shows that no mesh was measured
  // on the way.
  EXPECT_TRUE(pass.costs.empty());
}

TEST(PassOrder, WorkerCountIsAtLeastOne) {
  ScopedObjectLocking locking;
  const auto root = makeNode("root");
  // Spelling out the first std::pair gives the list its element type, which the bare braces after
  // it need. A request for 0 threads must still yield one worker, or nothing could do the jobs.
  for (const auto& [threads, workers] : {std::pair{0u, 1u}, {1u, 1u}, {8u, 8u}}) {
    FirstPass pass;
    pass.limits.mNoThreads = threads;
    const PassOutcome outcome = runPass(root.get(), pass.limits, pass.parameters);
    EXPECT_EQ(outcome.workers, workers) << threads << " threads";
    EXPECT_EQ(outcome.result, 0u);
  }
}

TEST(PassOrder, BudgetsSmallerThanABatchAreNeverWaitedForEver) {
  ScopedObjectLocking locking;
  qztest::ScopedTempDir folder;
  const std::string output = folder.path();
  for (const bool files : {false, true}) {
    SCOPED_TRACE(files ? "top-level children with files" : "all meshes");
    // Ten lazy meshes, each larger than the byte budget, batches of several
    // meshes against a budget of one, and one batch-file slot.
    const auto root = makeNode("root");
    tCollapseCountMap counts;
    for (int c = 0; c < 5; ++c) {
      const auto child = makeNode("c" + std::to_string(c) + ".qeb");
      for (int m = 0; m < 2; ++m) {
        // A 3 x 3 grid has 18 triangles, whose 216 index bytes alone exceed the budget of 64.
        const auto mesh = lazyCopy(*namedGrid(3, ""));
        counts[mesh.get()] = {6};
        child->attachChild(mesh.get());
      }
      root->attachChild(child.get());
    }
    tJobLimits limits;
    limits.mMaxLoadedBytes = 64;
    limits.mMaxLoadedMeshes = 1;
    limits.mMaxPendingBatchFiles = 1;
    tPassParameters parameters;
    parameters.mCollapseCounts = &counts;
    // Three meshes make 54 triangles and pass 50, so a batch wants three meshes at once; with
    // files, two whole children make 72 and bring four. The mesh budget is 1 in both cases.
    parameters.mMinNoTrianglesPerJob = 50;
    if (files) {
      parameters.setDumpMeshFiles(true);
      parameters.mUtf8OutputDirectory = &output;
    }
    PassOutcome outcome;
    // Waiting for more than the whole budget would never end, so a mistake there shows up as a
    // hang, which the time limit turns into a failure.
    runWithin(30000, [&] { outcome = runPass(root.get(), limits, parameters); }, "a pass under tiny budgets");
    EXPECT_EQ(outcome.result, 0u);
    // Each budget must return to exactly its starting value: a batch that asks for more than
    // exists may give back only what it really took.
    EXPECT_EQ(outcome.memoryLeft, 64u);
    EXPECT_EQ(outcome.meshesLeft, 1u);
    EXPECT_EQ(outcome.filesLeft, 1u);
    EXPECT_EQ(outcome.pinned, 0u);
  }
}
