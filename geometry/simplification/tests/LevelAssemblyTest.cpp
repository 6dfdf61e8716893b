// How the second pass puts a mesh's levels into the scene: in place of the
// mesh's buffers, as a level-of-detail node, or not at all.

#include "PassRun.h"
#include "PassTestSupport.h"
#include "qzSecondSimplificationTask.h"

#include "QzLogCapture.h"

#include <qzSceneGraph/qzLODNode.h>

#include <gtest/gtest.h>

#include <string>

using namespace MultiPassSimplification;
using namespace passtest;

namespace {

// Runs the second pass on small scenes with collapse counts chosen by hand and checks what the
// parent node holds afterwards. The counts are keyed by mesh pointer and give, for each level, the
// triangles to remove. A single level goes into the mesh's own buffers, several levels or a kept
// original go under a level-of-detail node, and a mesh with no triangle left in any level is taken
// out of the scene. The last test calls the conversion from counts to targets directly.
constexpr int kGrid = 4;  // 32 triangles
constexpr std::uint64_t kTriangles = 2 * kGrid * kGrid;

// No first pass runs: the caller's counts are handed over by address and have to live until
// runPass returns. A count is what to remove, not what to keep, so 12 on the grid of 32 leaves 20.
PassOutcome secondPass(qz::qzSpatial* root, tCollapseCountMap& counts, bool keepOriginal, std::uint32_t threads = 1) {
  tJobLimits limits;
  limits.mNoThreads = threads;
  tPassParameters parameters;
  parameters.mCollapseCounts = &counts;
  parameters.setKeepOriginalData(keepOriginal);
  return runPass(root, limits, parameters);
}

int triangles(qz::qzSpatial* spatial) {
  auto* mesh = dynamic_cast<qz::qzTriMesh*>(spatial);
  // Null and anything that is not a mesh give -1, which fails the caller's lower bound and is
  // never dereferenced.
  return mesh ? mesh->GetTriangleQuantity() : -1;
}

} // namespace

TEST(LevelAssembly, LevelsReplaceBuffersOrTheMeshAsThePartsSay) {
  ScopedObjectLocking locking;
  // The outcomes as the parent shows them: the same mesh object at its old index, a new node added
  // at the end, or nothing in the mesh's place.
  enum Shape { kSameMeshNewBuffers, kLODNode, kRemoved };
  struct Case {
    const char* what;
    std::vector<std::uint64_t> counts;
    bool keep;
    Shape shape;
    /// Triangles each level child should keep at most (the collapse that
    /// crosses a target may take one or two more); -1: the original mesh.
    std::vector<int> levels;
    bool warning;
  };
  const int t = int(kTriangles);
  // With 32 triangles, counts of 8 and 20 ask for levels of 24 and 12. The number of levels asked
  // for picks the shape, not the number that survive: 10 and 32 still give a node, with one child.
  // The warning needs several levels that are all empty; a single empty level removes the mesh
  // silently.
  const Case cases[] = {
      {"one level", {12}, false, kSameMeshNewBuffers, {t - 12}, false},
      {"two levels", {8, 20}, false, kLODNode, {t - 8, t - 20}, false},
      {"keep the original", {8}, true, kLODNode, {-1, t - 8}, false},
      {"keep with two levels", {8, 20}, true, kLODNode, {-1, t - 8, t - 20}, false},
      {"an empty level takes no number", {10, kTriangles}, false, kLODNode, {t - 10}, false},
      {"a single empty level removes the mesh", {kTriangles}, false, kRemoved, {}, false},
      {"all levels empty", {kTriangles, kTriangles + 5}, false, kRemoved, {}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto before = namedGrid(1, "before"), after = namedGrid(1, "after");
    auto parent = makeNode("parent", {before, namedGrid(kGrid, "part").get(), after});
    // The parent alone keeps the part alive, so this pointer may dangle after the pass. The checks
    // below dereference it only for the outcomes in which the mesh stays in the scene.
    qz::qzTriMesh* mesh = dynamic_cast<qz::qzTriMesh*>(parent->getChild(1));
    qz::qzVertexBuffer* oldVertices = mesh->getVertexBuffer().get();
    // Counts for the two small siblings would change them too: they have
    // none and stay as they are.
    tCollapseCountMap counts{{mesh, test.counts}};
    // The capture has to be in place before the pass runs, since the warning is printed during it.
    StreamCapture out(std::cout);
    const PassOutcome outcome = secondPass(parent.get(), counts, test.keep);
    EXPECT_EQ(outcome.result, 0u);
    EXPECT_EQ(out.text().find("Warning, the simplification process has fully erased a geometry (part)\n") !=
                  std::string::npos,
              test.warning)
        << out.text();
    EXPECT_EQ(parent->getChild(0), before.get());
    switch (test.shape) {
    case kSameMeshNewBuffers:
      ASSERT_EQ(parent->getNbChildren(), 3);
      EXPECT_EQ(parent->getChild(1), mesh);
      EXPECT_NE(mesh->getVertexBuffer().get(), oldVertices);
      // For the count 12 the mesh must end with 18 to 20 triangles: at most the target, and at
      // most two below it.
      EXPECT_LE(mesh->GetTriangleQuantity(), test.levels[0]);
      EXPECT_GE(mesh->GetTriangleQuantity(), test.levels[0] - 2);
      break;
    case kLODNode: {
      // The mesh's later sibling moved up; the node comes last.
      ASSERT_EQ(parent->getNbChildren(), 3);
      EXPECT_EQ(parent->getChild(1), after.get());
      auto* lod = dynamic_cast<qz::qzLODNode*>(parent->getChild(2));
      ASSERT_NE(lod, nullptr);
      // An empty level adds no child at all, so the children are numbered without gaps.
      ASSERT_EQ(lod->getNbChildren(), int(test.levels.size()));
      for (int i = 0; i < lod->getNbChildren(); ++i) {
        if (test.levels[std::size_t(i)] < 0) {
          EXPECT_EQ(lod->getChild(i), mesh) << "child " << i;
          // The kept original still has its old buffers; the simplified levels are separate
          // children after it.
          EXPECT_EQ(mesh->getVertexBuffer().get(), oldVertices);
          continue;
        }
        EXPECT_LE(triangles(lod->getChild(i)), test.levels[std::size_t(i)]) << "child " << i;
        EXPECT_GE(triangles(lod->getChild(i)), test.levels[std::size_t(i)] - 2) << "child " << i;
      }
      break;
    }
    case kRemoved:
      ASSERT_EQ(parent->getNbChildren(), 2);
      EXPECT_EQ(parent->getChild(1), after.get());
      break;
    }
  }
}

TEST(LevelAssembly, ANodeWithoutAParentToTakeItIsAnError) {
  ScopedObjectLocking locking;
  const auto mesh = namedGrid(kGrid, "alone");
  // Two levels need a node, and here the mesh is itself the root, so there is no parent to attach
  // one to.
  tCollapseCountMap counts{{mesh.get(), {8, 16}}};
  // Holding a reference keeps the old buffer alive, so its address cannot be reused by a new one
  // and the comparison below is reliable.
  const auto vertices = mesh->getVertexBuffer();
  EXPECT_EQ(secondPass(mesh.get(), counts, false).result, unsigned(RESULT_UNSPECIFIED_ERROR));
  EXPECT_EQ(mesh->getVertexBuffer().get(), vertices.get());
}

TEST(LevelAssembly, MeshesWithoutCountsOrWithAFailedRunAreLeftAlone) {
  ScopedObjectLocking locking;
  // An index past the vertices makes the mesh invalid for the simplification.
  const auto broken = simplificationtest::makeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 99});
  // The first round has a valid grid with no counts, the second the invalid mesh with a count.
  for (const bool withCounts : {false, true}) {
    const auto mesh = withCounts ? broken : namedGrid(kGrid, "unmeasured");
    const auto parent = makeNode("parent", {mesh});
    tCollapseCountMap counts;
    if (withCounts) counts[mesh.get()] = {1};
    const auto vertices = mesh->getVertexBuffer();
    // A mesh that cannot be simplified does not fail the pass: the result is still 0 and the mesh
    // keeps its place and buffers.
    EXPECT_EQ(secondPass(parent.get(), counts, false).result, 0u);
    EXPECT_EQ(parent->getChild(0), mesh.get());
    EXPECT_EQ(mesh->getVertexBuffer().get(), vertices.get());
    parent->removeAllChildren();
  }
}

TEST(LevelAssembly, ErasedMeshesAreNamedEvenWhenTheSceneHeldTheLastReference) {
  ScopedObjectLocking locking;
  // Only the parent holds the meshes: the warning must not read a mesh that
  // its removal destroyed.
  auto parent = makeNode("parent");
  tCollapseCountMap counts;
  for (int i = 0; i < 8; ++i) {
    parent->attachChild(namedGrid(kGrid, "erased" + std::to_string(i)).get());
    // Two empty levels are needed here, as one alone would remove the mesh without naming it. The
    // key is read back from the parent because no local pointer to the mesh is kept.
    counts[dynamic_cast<qz::qzTriMesh*>(parent->getChild(i))] = {kTriangles, kTriangles};
  }
  StreamCapture out(std::cout);
  // Four threads share the eight meshes, so the order of the warnings is not fixed and each name
  // is searched for on its own.
  EXPECT_EQ(secondPass(parent.get(), counts, false, 4).result, 0u);
  EXPECT_EQ(parent->getNbChildren(), 0);
  for (int i = 0; i < 8; ++i)
    EXPECT_NE(out.text().find("fully erased a geometry (erased" + std::to_string(i) + ")"), std::string::npos);
}

TEST(LevelAssembly, TargetsAreTheTrianglesLeftAndOutOfBoundCountsGiveZero) {
  qztest::LogCapture log;
  // With 100 triangles, removing 30 leaves 70, and removing 100 or 150 leaves 0: the difference
  // stops at zero and does not wrap round. 0xFFFFFFFF is still handled silently, while
  // 0x100000000, the first value past 32 bits, also gives 0 but is logged.
  const std::vector<std::uint64_t> counts = {0, 30, 100, 150, 0xFFFFFFFFull, 0x100000000ull};
  const std::vector<unsigned> expected = {100, 70, 0, 0, 0, 0};
  EXPECT_EQ(qzSecondSimplificationTask::Targets(100, counts), expected);
  const auto lines = log.lines();
  // Exactly one line shows that counts above the mesh's size, such as 150, are not reported by
  // themselves.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].type, qz::CRITICAL);
  EXPECT_EQ(lines[0].message, "Triangle to collapse is out of bound 4294967296");
}
