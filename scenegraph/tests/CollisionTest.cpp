// Bounding-volume trees, collision records and the collision groups, over
// triangle soups built in code.

#include "CollisionTestSupport.h"

#include <qzSceneGraph/qzBoxBVTree.h>
#include <qzSceneGraph/qzCollisionGroup.h>
#include <qzSceneGraph/qzCollisionRecord.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacyCollisionGroup.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSphereBVTree.h>
#include <qzSystem/qzConcurrentPool.h>

#include <Wm4/IntrTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qztest;
using qz::qzBoundingVolumeTree;
using qz::qzCollisionRecord;
using qz::qzPointer;
using qz::qzTriMesh;

using tBuild = std::function<std::unique_ptr<qzBoundingVolumeTree>(const qzTriMesh*, int, bool)>;

// Pairs a label for failure traces with a factory, so that a test looping over the kinds runs the
// same checks on both trees. The factory takes the mesh, the largest number of triangles a leaf
// may hold, and whether interior nodes keep their triangle lists too.
struct TreeKind {
  const char* name;
  tBuild build;
};

// The lambdas return a unique_ptr to the derived tree, which converts to the base pointer that
// tBuild promises. A further entry here is picked up by the loops over kKinds, but holds() and
// collectFacts() also branch on the bound's type and would need a case for it.
const TreeKind kKinds[] = {
    {"box", [](const qzTriMesh* m, int n, bool s) { return std::make_unique<qz::qzBoxBVTree>(m, n, s); }},
    {"sphere", [](const qzTriMesh* m, int n, bool s) { return std::make_unique<qz::qzSphereBVTree>(m, n, s); }},
};

/// Small triangles strung out along `axis`, triangle k at k * 2 units.
std::vector<tTriangle> row(int count, const tVec& axis) {
  std::vector<tTriangle> triangles;
  // The cross product with Z vanishes when the axis is parallel to Z, which would leave the
  // triangles without width, so X stands in there. For the axis (0, 1, 0) the cross product is (1,
  // 0, 0).
  const tVec side = axis.Cross(tVec::UNIT_Z).SquaredLength() > 0 ? axis.Cross(tVec::UNIT_Z) : tVec::UNIT_X;
  for (int k = 0; k < count; ++k) {
    const tVec base = axis * (2.0f * float(k));
    // A triangle reaches 0.5 along the axis while the next starts 2 units on, so for a unit axis
    // the centroids project 2 apart and their order along the row is never in doubt. The 0.1 in Z
    // tilts the triangle out of the plane of axis and side.
    triangles.push_back({base, base + axis * 0.5f, base + side * 0.5f + tVec::UNIT_Z * 0.1f});
  }
  return triangles;
}

/// Whether the point lies in the bound, give or take the fit's rounding
/// (flat sets give boxes of no thickness).
bool holds(const qz::qzLegacyBoundingVolume& bound, const tVec& point) {
  constexpr float kSlack = 1e-5f;
  const tVec offset = point - bound.GetCenter();
  // Type 0 is a sphere, where the distance from the centre decides. Any other type falls through
  // to the cast to a box below, so a third kind of bound must be handled before that cast.
  if (bound.GetBVType() == 0) return offset.Length() <= bound.GetRadius() + kSlack;
  const auto& box = static_cast<const qz::qzLegacyBoxBV&>(bound).GetBox();
  // The point is inside when its offset, projected on the box's own axes, stays within the extent
  // on all three. Extents are measured from the centre, so they are half the side lengths.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(offset.Dot(box.Axis[i])) > box.Extent[i] + kSlack) return false;
  return true;
}

// Adds up the leaves and ignores interior lists: these are empty when the tree does not store
// them, and would count triangles twice when it does. A missing child counts as 0.
int subtreeTriangles(const qzBoundingVolumeTree* node) {
  if (!node) return 0;
  if (node->IsLeafNode()) return node->GetTriangleQuantity();
  return subtreeTriangles(node->GetLChild()) + subtreeTriangles(node->GetRChild());
}

/// Reads the creation tables that the kinds fill.
struct CreationTables : qzBoundingVolumeTree {
  // The creation tables are reached through derivation. The index is the bound type, 0 for spheres
  // and 1 for boxes, the same numbers GetBVType() gives.
  static bool filled(int type) { return ms_aoCreateModelBound[type] && ms_aoCreateWorldBound[type]; }
};

TEST(BoundingVolumeTree, KindsRegisterTheirCreationFunctionsOnce) {
  // The second round shows that registering again still reports success, so callers need not track
  // whether it was done before.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(qz::qzSphereBVTree::RegisterInitialize());
    EXPECT_TRUE(qz::qzBoxBVTree::RegisterInitialize());
  }
  EXPECT_TRUE(CreationTables::filled(0));
  EXPECT_TRUE(CreationTables::filled(1));
}

TEST(BoundingVolumeTree, MedianSplitPutsEveryTriangleInExactlyOneLeaf) {
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    for (int count : {1, 2, 5, 17}) {
      SCOPED_TRACE(count);
      // The axis has length 1 but lies oblique to X and Y, so the split has to follow a fitted
      // direction and not a coordinate axis.
      qzPointer<qz::qzGeometry> mesh = soup(row(count, tVec(0.6f, 0.8f, 0.0f)));
      const auto tree = kind.build(mesh.get(), 1, false);
      const auto leaves = leavesOf(*tree);
      EXPECT_EQ(int(leaves.size()), count);
      // A multiset keeps duplicates: a triangle that landed in two leaves shows up with count 2,
      // where a plain set would hide it.
      std::multiset<int> seen;
      for (const auto& leaf : leaves) {
        ASSERT_EQ(leaf.size(), 1u);
        seen.insert(leaf[0]);
      }
      for (int t = 0; t < count; ++t) EXPECT_EQ(seen.count(t), 1u) << "triangle " << t;
      // With an odd number the middle triangle goes to the lower part, so 5 splits into 3 and 2.
      // The children are counted through their leaves, since this tree was built without interior
      // lists.
      if (count == 5) {
        EXPECT_EQ(subtreeTriangles(tree->GetLChild()), 3);
        EXPECT_EQ(subtreeTriangles(tree->GetRChild()), 2);
        EXPECT_EQ(tree->GetTriangleQuantity(), 0) << "interior nodes keep no triangles";
      }
      // A single triangle already fits the leaf size, so the root itself is the one leaf.
      if (count == 1) {
        EXPECT_EQ(leaves, (std::vector<std::vector<int>>{{0}}));
      }
      // The same mesh always gives the same tree.
      EXPECT_EQ(leavesOf(*kind.build(mesh.get(), 1, false)), leaves);
    }
  }
}

TEST(BoundingVolumeTree, CopiesShareTheBoundsAndOwnTheirNodes) {
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    qzPointer<qz::qzGeometry> mesh = soup(row(9, tVec(1, 0, 0)));
    qzPointer<qz::qzGeometry> other = soup(row(2, tVec(0, 1, 0)));
    // Storing the interior lists gives the root a triangle array of its own, which makes the
    // pointer comparison with the copy's array meaningful.
    auto tree = kind.build(mesh.get(), 2, true);
    const auto leaves = leavesOf(*tree);
    const qz::qzLegacyBoundingVolume* bound = tree->GetWorldBound();
    // The baseline is read before any copy exists; the later counts are relative to it, however
    // many references the tree itself holds.
    const int references = bound->GetReferences();

    // The copy is made as the base class for either kind. Bounds are shared by reference count,
    // while child nodes and triangle arrays are duplicated.
    auto copy = std::make_unique<qzBoundingVolumeTree>(*tree);
    EXPECT_EQ(copy->GetMesh(), mesh.get());
    EXPECT_EQ(copy->GetWorldBound(), bound);
    EXPECT_EQ(bound->GetReferences(), references + 1);
    ASSERT_NE(copy->GetLChild(), nullptr);
    EXPECT_NE(copy->GetLChild(), tree->GetLChild());
    EXPECT_NE(copy->GetTriangles(), tree->GetTriangles());
    EXPECT_EQ(copy->GetTriangleQuantity(), tree->GetTriangleQuantity());

    // Assigned over another tree, then left alone when the source goes.
    auto assigned = kind.build(other.get(), 1, false);
    *assigned = *tree;
    *assigned = *assigned;
    // From here the copies stand alone. The count went up by one for the copy and one for the
    // assigned tree, and drops by one with the source, which leaves the baseline plus 1; the
    // self-assignment must not shift it.
    tree.reset();
    EXPECT_EQ(bound->GetReferences(), references + 1);
    EXPECT_EQ(leavesOf(*copy), leaves);
    EXPECT_EQ(leavesOf(*assigned), leaves);
    // Assignment replaces the mesh as well: this tree was built over the two-triangle mesh and now
    // refers to the source's.
    EXPECT_EQ(assigned->GetMesh(), mesh.get());
  }
}

TEST(BoundingVolumeTree, EqualProjectionsSplitByTriangleNumber) {
  // Five copies of one triangle: every projection is equal.
  const tTriangle same{tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)};
  qzPointer<qz::qzGeometry> mesh = soup({same, same, same, same, same});
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Interior lists are stored because both children, with 3 and 2 triangles and a leaf size of
    // 1, are interior nodes. Without them there would be no arrays to read below.
    const auto tree = kind.build(mesh.get(), 1, true);
    // Must be an ASSERT: the next lines dereference both children and read exactly 3 and 2 entries
    // from their lists.
    ASSERT_TRUE(tree->GetLChild() && tree->GetRChild());
    const std::vector<int> left(tree->GetLChild()->GetTriangles(), tree->GetLChild()->GetTriangles() + 3);
    const std::vector<int> right(tree->GetRChild()->GetTriangles(), tree->GetRChild()->GetTriangles() + 2);
    EXPECT_EQ(left, (std::vector<int>{0, 1, 2}));
    // The upper part is stored from the far end: descending order.
    EXPECT_EQ(right, (std::vector<int>{4, 3}));
  }
}

/// The split of a tree, open to the test.
struct SplitOnly : qzBoundingVolumeTree {
  using qzBoundingVolumeTree::SplitTriangles;
};

TEST(BoundingVolumeTree, SplitOrdersZerosInfinitiesAndNaNByProjectionThenTriangle) {
  // Along (-1, -1, -1) a centroid (x, 0, 0) projects to exactly -x, so +0
  // projects to -0 and -0 to +0: equal projections, ordered by triangle
  // number. A NaN counts as +infinity, so it follows the +infinity of a
  // lower triangle number.
  const float inf = std::numeric_limits<float>::infinity();
  // By triangle number the projections are +0, -2, +inf, NaN, -1e-40, 3, -0 and -inf. The 1e-40 is
  // a subnormal float: if it were flushed to zero it would tie with triangle 0 and be placed after
  // it.
  const float xs[] = {-0.0f, 2.0f, -inf, std::nanf(""), 1e-40f, -3.0f, 0.0f, inf};
  std::vector<tVec> centroids;
  for (float x : xs) centroids.emplace_back(x, 0.0f, 0.0f);
  const int n = int(centroids.size());
  // The output starts as -1, which is no triangle number, so a slot the split failed to write
  // would show in the final comparison.
  std::vector<int> in(std::size_t(n), 0), out(std::size_t(n), -1);
  std::iota(in.begin(), in.end(), 0);
  int j0 = -1, j1 = -1;
  SplitOnly::SplitTriangles(centroids.data(), 0, n - 1, in.data(), j0, j1, out.data(),
                            Wm4::Line3<float>(tVec::ZERO, tVec(-1.0f, -1.0f, -1.0f)));
  // Both indices are inclusive ends: the lower part fills slots 0 to j0 and the upper part slots
  // j1 to 7, so eight triangles give 3 and 4 with no gap between them.
  EXPECT_EQ(j0, 3);
  EXPECT_EQ(j1, 4);
  // Ascending -inf, -2, -1e-40, +0 (0), -0 (6); then 3, +inf (2), NaN (3)
  // stored from the far end.
  EXPECT_EQ(out, (std::vector<int>{7, 1, 4, 0, 3, 2, 5, 6}));
}

TEST(BoundingVolumeTree, StoredInteriorListsAndBoundsCoverTheirSubtree) {
  qzPointer<qz::qzGeometry> mesh = soup(row(9, tVec(0, 1, 0)));
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const auto tree = kind.build(mesh.get(), 1, true);
    // A std::function and not a plain lambda, because the body calls itself by name through the
    // reference capture.
    std::function<void(const qzBoundingVolumeTree*)> check = [&](const qzBoundingVolumeTree* node) {
      if (!node) return;
      std::vector<std::vector<int>> below;
      collectLeaves(node, below);
      // Multisets compare contents without order. The order is free to differ, since the split
      // stores upper parts back to front, but a lost or repeated triangle still shows.
      std::multiset<int> fromLeaves, listed(node->GetTriangles(), node->GetTriangles() + node->GetTriangleQuantity());
      for (const auto& leaf : below) fromLeaves.insert(leaf.begin(), leaf.end());
      EXPECT_EQ(listed, fromLeaves);
      // The bound holds every vertex of the node's triangles.
      for (int t : listed) {
        Wm4::Triangle3<float> triangle;
        // Inside the lambda a failed ASSERT returns from the current call alone, so the checks of
        // the nodes above it carry on.
        ASSERT_TRUE(mesh->GetModelTriangle(t, triangle));
        // Model-space vertices are tested against the model bound, so no world transform enters
        // the comparison.
        for (const tVec& v : triangle.V) EXPECT_TRUE(holds(*node->GetModelBound(), v)) << "triangle " << t;
      }
      check(node->GetLChild());
      check(node->GetRChild());
    };
    check(tree.get());
    // Keeping the interior lists changes nothing of the split itself.
    EXPECT_EQ(leavesOf(*kind.build(mesh.get(), 1, false)), leavesOf(*tree));
  }
}

TEST(BoundingVolumeTree, SharedVerticesCountOnceInABound) {
  // Two triangles over four vertices: the average of the four, not of the
  // six corners.
  qzPointer<qz::qzGeometry> mesh =
      new qz::qzGeometry(vertexBuffer({tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0), tVec(10, 10, 0)}),
                         indexBuffer({0, 1, 2, 1, 3, 2}));
  // A leaf size of 1 makes the root an interior node over both triangles. Averaging the four
  // vertices gives (0 + 1 + 0 + 10) / 4 = 2.75 in x and y; averaging the six corners would give 12
  // / 6 = 2.
  qz::qzSphereBVTree tree(mesh.get(), 1, false);
  expectNear(tree.GetModelBound()->GetCenter(), tVec(11.0f / 4, 11.0f / 4, 0));
  // The radius reaches the farthest vertex, (10, 10, 0), which lies 7.25 from the centre in both x
  // and y.
  EXPECT_NEAR(tree.GetModelBound()->GetRadius(), (tVec(10, 10, 0) - tVec(2.75f, 2.75f, 0)).Length(), 1e-5f);
}

TEST(BoundingVolumeTree, SplitsAlongTheDirectionOfGreatestSpread) {
  // Strung out along Y: the root's halves are the lower and the upper Y.
  qzPointer<qz::qzGeometry> mesh = soup(row(8, tVec(0, 1, 0)));
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    const auto tree = kind.build(mesh.get(), 1, true);
    // Eight triangles split evenly, so each child's stored list has 4 entries to read.
    std::set<int> left(tree->GetLChild()->GetTriangles(), tree->GetLChild()->GetTriangles() + 4);
    // Both outcomes are accepted because a fitted direction may point either way along Y, which
    // decides which end becomes the lower part. A mix of the two ends would mean a split across
    // the row.
    EXPECT_TRUE(left == (std::set<int>{0, 1, 2, 3}) || left == (std::set<int>{4, 5, 6, 7}));
  }
}

TEST(BoundingVolumeTree, DegenerateInputStillEnds) {
  // One input that could upset the build, with the number of triangles the leaves must still list
  // between them.
  struct Case {
    const char* what;
    std::vector<tVec> positions;
    std::vector<int> indices;
    int maxPerLeaf;
    int triangles;
  };
  const Case cases[] = {
      {"no triangles", {tVec(0, 0, 0)}, {}, 1, 0},
      {"an index past the vertices", {tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}, {0, 1, 2, 0, 1, 9}, 1, 2},
      {"a leaf size of 0", {tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}, {0, 1, 2, 2, 1, 0, 0, 2, 1}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertexBuffer(c.positions), indexBuffer(c.indices));
    for (const TreeKind& kind : kKinds) {
      const auto tree = kind.build(mesh.get(), c.maxPerLeaf, false);
      const auto leaves = leavesOf(*tree);
      // The total over the leaves is compared and not the shape of the tree. For the bad index
      // this means the triangle naming vertex 9 of 3 is still listed, and for a leaf size of 0
      // that the splitting ends with all three triangles placed.
      int listed = 0;
      for (const auto& leaf : leaves) listed += int(leaf.size());
      EXPECT_EQ(listed, c.triangles) << kind.name;
      // Even a mesh without triangles yields a root with a bound, so code walking a tree can read
      // the root's bound without a check.
      EXPECT_NE(tree->GetModelBound(), nullptr);
    }
  }
}

/// What a node is: its shape, list, model bound and the bounds' object ids
/// counted from the root's model bound (the order the bounds were made in).
struct NodeFacts {
  bool left, right;
  std::vector<int> triangles;
  std::vector<float> bound;
  std::uint64_t modelId, worldId;
  // The comparison is member by member and exact, floats included: bounds that differ by rounding
  // count as different. A NaN in a bound would make a node unequal even to its own copy.
  bool operator==(const NodeFacts&) const = default;
};

// Walks parent, left, right, so a node's position in the output is fixed by the tree's shape and
// two trees can be compared entry by entry.
void collectFacts(const qzBoundingVolumeTree* node, std::uint64_t firstId, std::vector<NodeFacts>& out) {
  if (!node) return;
  // Raw object ids differ from one tree to the next because they keep counting up. Subtracting the
  // root's id leaves just the order of creation, which is comparable between trees.
  NodeFacts facts{node->GetLChild() != nullptr, node->GetRChild() != nullptr,
                  std::vector<int>(node->GetTriangles(), node->GetTriangles() + node->GetTriangleQuantity()),
                  {}, node->GetModelBound()->GetID() - firstId, node->GetWorldBound()->GetID() - firstId};
  // A box is flattened to 15 floats, the centre, three axes and three extents; a sphere to 4, its
  // centre and radius.
  if (node->GetModelBound()->GetBVType() == 1) {
    const auto& box = static_cast<const qz::qzLegacyBoxBV*>(node->GetModelBound())->GetBox();
    for (const tVec* v : {&box.Center, &box.Axis[0], &box.Axis[1], &box.Axis[2]})
      facts.bound.insert(facts.bound.end(), {(*v)[0], (*v)[1], (*v)[2]});
    facts.bound.insert(facts.bound.end(), box.Extent, box.Extent + 3);
  } else {
    const auto& sphere = static_cast<const qz::qzLegacySphereBV*>(node->GetModelBound())->GetSphere();
    facts.bound = {sphere.Center[0], sphere.Center[1], sphere.Center[2], sphere.Radius};
  }
  out.push_back(std::move(facts));
  collectFacts(node->GetLChild(), firstId, out);
  collectFacts(node->GetRChild(), firstId, out);
}

std::vector<NodeFacts> factsOf(const qzBoundingVolumeTree& tree) {
  std::vector<NodeFacts> facts;
  // The root's model bound is the origin of the ids, so the first entry has a modelId of 0.
  collectFacts(&tree, tree.GetModelBound()->GetID(), facts);
  return facts;
}

/// A tree of either kind built on a chosen pool, or node by node through a
/// model-bound function that the builder does not know (the way every tree
/// was built before the pool fitted them).
struct ChosenBuild : qzBoundingVolumeTree {
  ChosenBuild(int type, const qzTriMesh* mesh, int maxPerLeaf, bool store, qz::ConcurrentPool* pool)
      : qzBoundingVolumeTree(type, mesh, maxPerLeaf, store, pool) {}

  // Builds without a pool while the table entry for the type points at the forwarder. The table is
  // shared by all trees of that type, so nothing else may build one until the entry is put back.
  static std::unique_ptr<ChosenBuild> nodeByNode(int type, const qzTriMesh* mesh, int maxPerLeaf, bool store) {
    const tCreateModelBound own = ms_aoCreateModelBound[type];
    // Has to be set before the build starts, because the forwarder calls through it for the nodes'
    // model bounds.
    sOwn = own;
    ms_aoCreateModelBound[type] = &forwarded;
    auto tree = std::make_unique<ChosenBuild>(type, mesh, maxPerLeaf, store, nullptr);
    ms_aoCreateModelBound[type] = own;
    return tree;
  }

private:
  static qz::qzLegacyBoundingVolume* forwarded(const qzTriMesh* mesh, int first, int last, const int* triangles,
                                               Wm4::Line3<float>& line) {
    // The result is that of the registered function; what changes is the address in the table, by
    // which the builder recognises the functions it knows.
    return sOwn(mesh, first, last, triangles, line);
  }
  static inline tCreateModelBound sOwn = nullptr;
};

TEST(BoundingVolumeTree, AnyNumberOfWorkersGivesTheNodeByNodeTree) {
  // A wavy sheet of 9,522 triangles, large enough to be split over the
  // workers, with a vertex no triangle uses, triangles repeated and one
  // naming no vertex.
  constexpr int kSide = 70;
  std::vector<tVec> positions;
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      positions.emplace_back(0.1f * float(x), 0.1f * float(y), 0.3f * std::sin(0.3f * float(x * y)));
  // Lies far from the sheet, which ends at 6.9 in x and y. A bound that took in unused vertices
  // would be stretched towards it.
  positions.emplace_back(50.0f, 50.0f, 50.0f);
  std::vector<int> indices;
  for (int y = 0; y + 1 < kSide; ++y)
    for (int x = 0; x + 1 < kSide; ++x) {
      // The four corners of a grid cell, cut along the diagonal from a to d. The 69 by 69 cells
      // give 4,761 * 2 = 9,522 triangles.
      const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  // Three extra triangles bring the total to 9,525. The two equal ones tie in projection, and
  // index 1 << 20 lies far past the 4,901 vertices.
  indices.insert(indices.end(), {0, 1, kSide, 0, 1, kSide, 2, 3, 1 << 20});
  qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertexBuffer(positions), indexBuffer(indices));
  // The tables must be filled before nodeByNode() saves an entry and wraps it, or there would be
  // no function to forward to.
  ASSERT_TRUE(qz::qzSphereBVTree::RegisterInitialize() && qz::qzBoxBVTree::RegisterInitialize());

  struct Case {
    int maxPerLeaf;
    bool store;
  };
  std::vector<std::unique_ptr<qz::ConcurrentPool>> pools;
  for (unsigned workers : {1u, 2u, 15u}) pools.push_back(std::make_unique<qz::ConcurrentPool>(workers));
  for (int type : {0, 1}) {
    for (const Case c : {Case{1, false}, Case{3, true}}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", leaves of " << c.maxPerLeaf);
      const auto expected = factsOf(*ChosenBuild::nodeByNode(type, mesh.get(), c.maxPerLeaf, c.store));
      // With one triangle per leaf, a binary tree over n triangles has 2n - 1 nodes, here 2 *
      // 9,525 - 1 = 19,049. For leaves of 3 the size is compared with itself, as the number of
      // nodes depends on how the splits fall.
      ASSERT_EQ(expected.size(), c.maxPerLeaf == 1 ? 2 * indices.size() / 3 - 1 : expected.size());
      // Node k in the walk has the ids 2k and 2k + 1 when bounds are made parent first, then left,
      // then right. The last of 19,049 nodes therefore ends at 38,097.
      EXPECT_EQ(expected.back().worldId, 2 * expected.size() - 1) << "two bounds a node, made in order";
      for (const auto& pool : pools) {
        SCOPED_TRACE(testing::Message() << pool->getWorkerCount() << " workers");
        const auto facts = factsOf(ChosenBuild(type, mesh.get(), c.maxPerLeaf, c.store, pool.get()));
        // Must stop the test on a difference, since the mismatch below reads as many expected
        // entries as there are facts.
        ASSERT_EQ(facts.size(), expected.size());
        // Finds the first differing node, so a failure names one index instead of printing
        // thousands of nodes.
        const auto differs = std::mismatch(facts.begin(), facts.end(), expected.begin());
        EXPECT_TRUE(differs.first == facts.end()) << "node " << (differs.first - facts.begin()) << " differs";
      }
    }
  }
}

// ------------------------------------------------------------------ records

struct Contact {
  std::string own;
  int ownTriangle;
  std::string other;
  int otherTriangle;
  float contactTime;
  int contactPoints;
};

// Shared by the tests through the record() callback. It is never emptied automatically, so a test
// clears it before each query whose contacts it wants to tell apart.
std::vector<Contact> gContacts;

void record(qzCollisionRecord& own, int ownTriangle, qzCollisionRecord& other, int otherTriangle,
            qzCollisionRecord::tIntersector* query) {
  // The downcast holds because the queries here run between triangles. It is needed for the number
  // of contact points, while the contact time comes from the base intersector.
  auto* triangles = static_cast<Wm4::IntrTriangle3Triangle3<float>*>(query);
  gContacts.push_back({own.GetMesh()->GetName(), ownTriangle, other.GetMesh()->GetName(), otherTriangle,
                       query->GetContactTime(), triangles->GetQuantity()});
}

/// A record over a square of that name (box or sphere tree), placed in the
/// world by `offset`.
std::unique_ptr<qzCollisionRecord> squareRecord(qzPointer<qz::qzGeometry>& keep, const std::string& name,
                                                const tVec& offset, const TreeKind& kind,
                                                tVec* velocity = nullptr) {
  keep = soup(square(1.0f), name);
  // Writes the world transform directly, so no scene update is needed; the mesh has no parent here
  // whose update would overwrite it.
  keep->editWorldTransform(false).SetTranslate(offset);
  // release() gives the tree up to the record, while the caller's smart pointer keeps the mesh
  // alive and lets the test move it afterwards. A null velocity stands for a record at rest.
  return std::make_unique<qzCollisionRecord>(keep.get(), kind.build(keep.get(), 1, false).release(), velocity,
                                             &record, nullptr);
}

TEST(CollisionRecord, ReportsTouchingPairsInWorldSpaceOwnCallbackFirst) {
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    qzPointer<qz::qzGeometry> meshA, meshB;
    auto a = squareRecord(meshA, "A", tVec(0, 0, 0), kind);
    // B stands upright through A's middle: it crosses both of A's triangles.
    meshB = soup({tTriangle{tVec(-0.5f, 0.1f, -1), tVec(0.5f, -0.1f, -1), tVec(0, 0, 1)}}, "B");
    // The single triangle makes 0 the one index B can report. It cuts the plane z = 0 from (-0.25,
    // 0.05) to (0.25, -0.05), right across the middle of A.
    qzCollisionRecord b(meshB.get(), kind.build(meshB.get(), 1, false).release(), nullptr, &record, nullptr);

    gContacts.clear();
    a->TestIntersection(b);
    ASSERT_FALSE(gContacts.empty());
    // A contact calls back twice, first for the record the query was started on and then for its
    // partner, so entries are read in steps of two and must mirror each other.
    ASSERT_EQ(gContacts.size() % 2, 0u);
    for (std::size_t i = 0; i < gContacts.size(); i += 2) {
      EXPECT_EQ(gContacts[i].own, "A");
      EXPECT_EQ(gContacts[i + 1].own, "B");
      EXPECT_EQ(gContacts[i].ownTriangle, gContacts[i + 1].otherTriangle);
      EXPECT_EQ(gContacts[i].otherTriangle, 0);
    }

    // Find hands the callbacks the contact set.
    gContacts.clear();
    a->FindIntersection(b);
    ASSERT_FALSE(gContacts.empty());
    EXPECT_GT(gContacts[0].contactPoints, 0);

    // Moved away in the world (the model data unchanged), nothing touches.
    meshB->editWorldTransform(false).SetTranslate(tVec(10, 0, 0));
    gContacts.clear();
    a->TestIntersection(b);
    a->FindIntersection(b);
    EXPECT_TRUE(gContacts.empty());
  }
}

TEST(CollisionRecord, DisjointRootBoundsNeverCallBack) {
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    qzPointer<qz::qzGeometry> meshA, meshB;
    auto a = squareRecord(meshA, "A", tVec(0, 0, 0), kind);
    auto b = squareRecord(meshB, "B", tVec(0, 0, 5), kind);
    gContacts.clear();
    a->TestIntersection(*b);
    a->FindIntersection(*b);
    // Neither record has a velocity, so the time span brings them no closer than the 5 units they
    // start with.
    a->TestIntersection(1.0f, *b);
    EXPECT_TRUE(gContacts.empty());
  }
}

TEST(CollisionRecord, MovingRecordsMeetWithinTheTimeSpan) {
  for (const TreeKind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    // Two parallel squares 4 apart close in at 1 + 1 per unit of time: they
    // meet at t = 2, far outside each other's bounds at t = 0.
    tVec up(0, 0, 1), down(0, 0, -1);
    qzPointer<qz::qzGeometry> meshA, meshB;
    auto a = squareRecord(meshA, "A", tVec(0, 0, 0), kind, &up);
    auto b = squareRecord(meshB, "B", tVec(0.25f, 0, 4), kind, &down);

    struct Case {
      float tmax;
      bool meets;
    };
    // At t = 1.5 the squares have closed 3 of the 4 units and are still 1 apart; a limit of 2.5
    // includes the meeting at t = 2.
    for (const Case c : {Case{1.5f, false}, Case{2.5f, true}}) {
      gContacts.clear();
      a->TestIntersection(c.tmax, *b);
      EXPECT_EQ(!gContacts.empty(), c.meets) << "Test, tmax " << c.tmax;
      gContacts.clear();
      a->FindIntersection(c.tmax, *b);
      EXPECT_EQ(!gContacts.empty(), c.meets) << "Find, tmax " << c.tmax;
      if (c.meets && !gContacts.empty()) {
        EXPECT_NEAR(gContacts[0].contactTime, 2.0f, 1e-4f);
      }
    }
    gContacts.clear();
    // The form without a time span ignores the velocities and looks at the present placement.
    a->TestIntersection(*b);
    EXPECT_TRUE(gContacts.empty()) << "at rest they are apart";
  }
}

// ------------------------------------------------------------------ groups

TEST(LegacyCollisionGroup, OwnsItsRecordsOnce) {
  qzPointer<qz::qzGeometry> mesh = soup(square(1.0f), "A");
  qz::qzLegacyCollisionGroup group;
  // The successful Add() passes ownership to the group, so the test never deletes the record. The
  // refused second Add() matters for that: one pointer held twice would be owned twice.
  auto* record = new qzCollisionRecord(mesh.get(), new qz::qzBoxBVTree(mesh.get(), 1, false), nullptr, nullptr, nullptr);
  EXPECT_TRUE(group.Add(record));
  EXPECT_FALSE(group.Add(record));
  EXPECT_EQ(group.getRecords().size(), 1u);
  // Lives on the stack and was never added, so Remove() has to refuse it and leave it alone. It
  // also shows that a record may be made without a tree.
  qzCollisionRecord stranger(mesh.get(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(group.Remove(&stranger));
  EXPECT_TRUE(group.Remove(record));
  EXPECT_TRUE(group.getRecords().empty());
}

TEST(LegacyCollisionGroup, TestsEveryPairInOrderAndMovingPairsOnly) {
  tVec moving(0, 0, 0.1f);
  qzPointer<qz::qzGeometry> meshes[3];
  qz::qzLegacyCollisionGroup group;
  const char* names[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    // Three squares crossing at the origin, turned about X by 0, 60, 120
    // degrees; B moves.
    meshes[i] = soup(square(1.0f), names[i]);
    meshes[i]->editWorldTransform(false).SetRotate(Wm4::Matrix3<float>(tVec::UNIT_X, float(i) * 1.0471976f));
    group.Add(new qzCollisionRecord(meshes[i].get(), new qz::qzBoxBVTree(meshes[i].get(), 1, false),
                                    i == 1 ? &moving : nullptr, &record, nullptr));
  }
  // Collapses runs of the same label, so AB, AB, BA becomes AB, BA. Labels that come back later
  // are kept.
  auto pairs = [] {
    std::vector<std::string> seen;
    for (const Contact& c : gContacts) {
      const std::string pair = c.own + c.other;
      if (seen.empty() || seen.back() != pair) seen.push_back(pair);
    }
    return seen;
  };
  using tPairs = std::vector<std::string>;
  gContacts.clear();
  group.TestIntersection();
  // Every contact calls the first record's callback, then the second's.
  tPairs expected{"AB", "BA", "AC", "CA", "BC", "CB"};
  tPairs seen = pairs();
  // Two squares can touch in several triangle pairs, giving AB, BA, AB, BA and so on. Keeping the
  // first appearance of each label leaves the order in which the pairs of records were visited.
  tPairs deduplicated;
  for (const std::string& p : seen)
    if (std::find(deduplicated.begin(), deduplicated.end(), p) == deduplicated.end()) deduplicated.push_back(p);
  EXPECT_EQ(deduplicated, expected);
  EXPECT_EQ(seen.front(), "AB");
  EXPECT_EQ(seen.back(), "CB");

  gContacts.clear();
  // With a time span a pair is tested when at least one of its records moves. B is in AB and BC,
  // so these remain; the set checks which pairs were reported, not their order.
  group.TestIntersection(1.0f);
  std::set<std::string> moved;
  for (const Contact& c : gContacts) moved.insert(c.own + c.other);
  EXPECT_EQ(moved, (std::set<std::string>{"AB", "BA", "BC", "CB"})) << "A and C, both at rest, are skipped";
}

TEST(CollisionGroup, GathersTheSubtreeMeshes) {
  qzPointer<qz::qzNode> root = new qz::qzNode();
  auto* inner = new qz::qzNode();
  root->attachChild(soup(square(1.0f), "first"));
  root->attachChild(inner);
  inner->attachChild(soup(square(1.0f), "second"));
  // An empty node adds no record, which is why two are expected below although the subtree has
  // more objects.
  inner->attachChild(new qz::qzNode());

  qz::qzCollisionGroup group;
  EXPECT_EQ(group.GetType().GetName(), std::string("qzCore.qzCollisionGroup"));
  group.addCollisionRecord(nullptr);
  EXPECT_TRUE(group.getRecords().empty());
  group.addCollisionRecord(root.get());
  // The records follow the order of the children, going down into a node when it is reached. The
  // ASSERT protects the two index reads after it.
  ASSERT_EQ(group.getRecords().size(), 2u);
  EXPECT_EQ(group.getRecords()[0]->GetMesh()->GetName(), "first");
  EXPECT_EQ(group.getRecords()[1]->GetMesh()->GetName(), "second");
  group.addCollisionRecord(root.get());
  EXPECT_EQ(group.getRecords().size(), 4u) << "every call makes new records";
  group.clearCollisionRecord();
  EXPECT_TRUE(group.getRecords().empty());
}

TEST(CollisionGroup, CameraMoveTouchesAWallWithItsNormal) {
  qz::qzCollisionGroup group;
  EXPECT_FALSE(group.testMoveCamera(tVec(0, 0, 0), tVec(0, 0, 5), 0.5f, 0.5f)) << "no records";

  // A wall across the way at z = 3, under a node that moved it there.
  qzPointer<qz::qzNode> root = new qz::qzNode();
  root->attachChild(soup(square(5.0f), "wall"));
  root->getChild(0)->editLocalTransform(false).SetTranslate(tVec(0, 0, 3));
  // Carries the node's local translation into the world transforms. The queries work in world
  // space, so the wall has to be at z = 3 there and not merely in its local data.
  root->UpdateGS(true);
  group.addCollisionRecord(root.get());

  EXPECT_FALSE(group.testMoveCamera(tVec(1, 1, 1), tVec(1, 1, 1), 0.5f, 0.5f)) << "no move";
  // Even with the radius and the look-ahead added, the move reaches 1 + 0.5 + 0.5 = 2, short of
  // the wall at 3.
  EXPECT_FALSE(group.testMoveCamera(tVec(0, 0, 0), tVec(0, 0, 1), 0.5f, 0.5f)) << "stops short";
  ASSERT_TRUE(group.testMoveCamera(tVec(0, 0, 0), tVec(0, 0, 5), 0.5f, 0.5f));
  // Kept as a copy, because it is compared with the group's normal again after a further test has
  // run.
  const tVec normal = group.getCollisionNormal();
  EXPECT_NEAR(normal.Length(), 1.0f, 1e-5f);
  // The sides of the camera volume that touched lean forward (+Z).
  EXPECT_GT(normal[2], 0.0f);
  // A test without contact leaves the last normal as it was.
  EXPECT_FALSE(group.testMoveCamera(tVec(0, 0, 0), tVec(0, 0, -5), 0.5f, 0.5f));
  expectNear(group.getCollisionNormal(), normal);
}

} // namespace
