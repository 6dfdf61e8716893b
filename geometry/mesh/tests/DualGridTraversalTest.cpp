/*
 * Runs the dual octree walk over small hand-built trees and checks the functors that plug into it
 * against results worked out on paper. A test gives a functor to tDualOctreeTraversal and enters
 * at a voxel, face, edge, vertex or 27-cell block. The functor answers true to go down to the
 * children and false to finish at that element. Results gather in the functor and are read after
 * the walk, while progress goes to a separate notifier. Children are numbered x + 2y + 4z, so bit
 * 0 of a child index is its x side, bit 1 its y side and bit 2 its z side.
 */
#include "PointCloudTestSupport.h"

#include "dualoctree/qzOctreeRoutines.h"
#include "dualoctree/tComputeNoOctreeVertices.h"
#include "dualoctree/tDualOctreeTraversal.h"
#include "dualoctree/tEdgeSegmenter.h"
#include "dualoctree/tFaceSegmenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using tKey = tMetaNodeCommon::tVertexKey;
using tCompact = tMetaNodeWithNgbs::tCompactMetaNode;
using tSegments = std::vector<std::pair<tKey, tKey>>;

// Builds a key straight from its three axis numbers, so expected values need not come from the key
// functions that the segmenters may use themselves.
tKey K(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return tKey::make(x, y, z); }

/// A hand-made tree: split(node) gives a node eight leaf children.
struct Tree {
  qzDualOctreeNode root;
  // The root is a member, so this releases what hangs below it. Children added later by refine are
  // reached through the same root.
  ~Tree() { deleteSubtree(root); }
  static void split(qzDualOctreeNode& node) {
    // The array must come from new[] with exactly eight nodes, as the tree takes it over and the
    // walk indexes children 0 to 7.
    node.setChildNodes(new qzDualOctreeNode[8]);
    for (unsigned i = 0; i < 8; ++i)
      node.getChildNode(i).setLeafCentroid(Wm4::Vector3<float>(0, 0, 0), 0.0f);
  }
};

/// Replaces a leaf by an inner node with eight leaves.
void refine(qzDualOctreeNode& leaf) {
  qzDualOctreeNode old;
  old = leaf; // frees the leaf record on the way out
  // The new children are built in a temporary and then assigned over the leaf, so the node keeps
  // its address and pointers taken to it earlier now see the inner node.
  qzDualOctreeNode replacement;
  Tree::split(replacement);
  leaf = replacement;
  // After the assignment both nodes name the same child array. Clearing the temporary's pointer
  // leaves the tree as its one owner.
  replacement.setChildNodes(nullptr);
}

tComputeNoOctreeVertices count(const qzDualOctreeNode& root,
                               qz::qzProgressNotifierInterface* notifier = nullptr) {
  tComputeNoOctreeVertices counter;
  // The walk works on this counter itself, not on a copy, which is why the totals can be returned
  // from it afterwards.
  tDualOctreeTraversal<qzDualOctreeNode, tComputeNoOctreeVertices> walk(counter);
  walk.setProgressNotifier(notifier);
  // Entering at the root voxel visits only what lies inside the cube. Elements on its outer
  // boundary are not counted, so a single leaf gives one voxel and nothing else.
  walk.traverseVoxel(root, 0.0f, 1.0f);
  return counter;
}

/// Records the minimal x faces, answering like the counting functor.
class FaceRecorder final : public tDefaultProcessingFunctor<qzDualOctreeNode> {
public:
  bool processVoxel(const qzDualOctreeNode& c) override { return !c.isLeaf(); }
  bool processFaceX(const qzDualOctreeNode& l, const qzDualOctreeNode& r) override {
    // Descends while either side is still an inner node. A pair is recorded only once both are
    // leaves, so a large leaf can appear in several pairs.
    if (!l.isLeaf() || !r.isLeaf()) return true;
    faces.emplace_back(&l, &r);
    return false;
  }
  bool processFaceY(const qzDualOctreeNode& l, const qzDualOctreeNode& r) override {
    return !l.isLeaf() || !r.isLeaf();
  }
  bool processFaceZ(const qzDualOctreeNode& l, const qzDualOctreeNode& r) override {
    return !l.isLeaf() || !r.isLeaf();
  }
  bool processEdgeX(const qzDualOctreeNode&, const qzDualOctreeNode&, const qzDualOctreeNode&,
                    const qzDualOctreeNode&) override {
    // Edges and vertices met on the way down are finished at once, since only faces matter here.
    return false;
  }
  bool processEdgeY(const qzDualOctreeNode&, const qzDualOctreeNode&, const qzDualOctreeNode&,
                    const qzDualOctreeNode&) override {
    return false;
  }
  bool processEdgeZ(const qzDualOctreeNode&, const qzDualOctreeNode&, const qzDualOctreeNode&,
                    const qzDualOctreeNode&) override {
    return false;
  }
  bool processVertex(const qzDualOctreeNode&, const qzDualOctreeNode&, const qzDualOctreeNode&,
                     const qzDualOctreeNode&, const qzDualOctreeNode&, const qzDualOctreeNode&,
                     const qzDualOctreeNode&, const qzDualOctreeNode&) override {
    return false;
  }
  // Left and right node of each x face in visiting order. These are plain pointers into the tree,
  // which has to outlive the recorder.
  std::vector<std::pair<const qzDualOctreeNode*, const qzDualOctreeNode*>> faces;
};

/// The level-1 cells of a root split once, null outside the root cube.
tCompact levelOne(qzDualOctreeNode& root, int x, int y, int z) {
  // The walk accepts such null cells, and walkEdge relies on that for edges on the root's
  // boundary.
  if (x < 0 || y < 0 || z < 0 || x > 1 || y > 1 || z > 1) return tCompact();
  return tCompact{tMetaNodeCommon().childKey(unsigned(x + 2 * y + 4 * z)),
                  &root.getChildNode(unsigned(x + 2 * y + 4 * z))};
}

/// The four level-1 cells around edge e of level-1 cell c, in edge order.
void walkEdge(tDualOctreeTraversal<tCompact, tFaceSegmenter>& walk, qzDualOctreeNode& root,
              const int c[3], unsigned e) {
  // An edge number holds its axis in e >> 2 and, in its two low bits, the side of the cell it lies
  // on along the other two axes. Edge 5 is axis 1 (y), high in x and low in z.
  const unsigned k = e >> 2, a1 = firstOtherAxis(k), a2 = secondOtherAxis(k);
  tCompact q[4];
  for (unsigned j = 0; j < 4; ++j) {
    int at[3] = {c[0], c[1], c[2]};
    // Bit 0 of j steps along a1 and bit 1 along a2, starting one cell lower when the edge is on
    // the low side. For c = (0, 0, 0) and e = 5, q[0] and q[1] fall at z = -1 and are null, while
    // q[2] is cell (0, 0, 0) and q[3] is cell (1, 0, 0).
    at[a1] += int(e & 1u) - 1 + int(j & 1u);
    at[a2] += int((e >> 1) & 1u) - 1 + int(j >> 1);
    q[j] = levelOne(root, at[0], at[1], at[2]);
  }
  if (k == 0) walk.traverseEdgeX(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
  if (k == 1) walk.traverseEdgeY(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
  if (k == 2) walk.traverseEdgeZ(q[0], q[1], q[2], q[3], 0.0f, 1.0f);
}

} // namespace

TEST(DualGridTraversal, CountsTheElementsOfATree) {
  Tree single;
  single.root.setLeafCentroid(Wm4::Vector3<float>(0, 0, 0), 0.0f);
  meshtest::RecordingNotifier notifier;
  const tComputeNoOctreeVertices one = count(single.root, &notifier);
  EXPECT_EQ(one.mNoVertices + one.mNoEdges + one.mNoFaces, 0u);
  EXPECT_EQ(one.mNoVoxels, 1u);
  EXPECT_EQ(notifier.values, std::vector<double>{1.0});

  Tree split;
  Tree::split(split.root);
  // The notifier keeps adding to its list, so it is emptied before each walk whose values are
  // compared.
  notifier.values.clear();
  const tComputeNoOctreeVertices eight = count(split.root, &notifier);
  // Three planes cut the cube: they meet in one centre point, the three centre lines give two
  // halves each, and each plane gives four quarter faces.
  EXPECT_EQ(eight.mNoVertices, 1u);
  EXPECT_EQ(eight.mNoEdges, 6u);
  EXPECT_EQ(eight.mNoFaces, 12u);
  EXPECT_EQ(eight.mNoVoxels, 8u);
  EXPECT_TRUE(std::is_sorted(notifier.values.begin(), notifier.values.end()));
  EXPECT_NEAR(notifier.values.back(), 1.0, 1e-6);

  // Child 7 split again: its own 1 + 6 + 12 + 8, and where it meets its
  // three face neighbours each shared face becomes 4 minimal faces with 4
  // minimal edges across it and a vertex at its centre; each of the 3
  // centre-line halves it touches becomes 2 minimal edges with a vertex
  // between them.
  refine(split.root.getChildNode(7));
  const tComputeNoOctreeVertices deeper = count(split.root);
  EXPECT_EQ(deeper.mNoVoxels, 15u);
  // Three of the 12 old faces touch child 7 and become 3 * 4 = 12 small ones. The other 9 stay,
  // and child 7 adds 12 of its own.
  EXPECT_EQ(deeper.mNoFaces, 9u + 12u + 12u);
  // Three of the six centre-line halves stay whole and three split in two, the three shared faces
  // add four edges each, and child 7 has six inside: 3 + 6 + 12 + 6 = 27.
  EXPECT_EQ(deeper.mNoEdges, 3u + 3u * 2u + 3u * 4u + 6u);
  EXPECT_EQ(deeper.mNoVertices, 1u + 3u + 3u + 1u);

  // Entered at the root's centre, the vertex walk takes the inner child 7's
  // child touching the point and counts one vertex there.
  tComputeNoOctreeVertices centre;
  tDualOctreeTraversal<qzDualOctreeNode, tComputeNoOctreeVertices> walk(centre);
  walk.setProgressNotifier(&notifier);
  notifier.values.clear();
  const qzDualOctreeNode& r = split.root;
  walk.traverseVertex(r.getChildNode(0), r.getChildNode(1), r.getChildNode(2), r.getChildNode(3),
                      r.getChildNode(4), r.getChildNode(5), r.getChildNode(6), r.getChildNode(7),
                      0.25f, 0.5f);
  EXPECT_EQ(centre.mNoVertices, 1u);
  EXPECT_EQ(centre.mNoEdges + centre.mNoFaces + centre.mNoVoxels, 0u);
  // The last two arguments are the start and end of the progress range, so the report is 0.5 and
  // not 0.25 + 0.5. The step down into child 7 adds no report of its own.
  EXPECT_EQ(notifier.values, std::vector<double>{0.5});
}

TEST(DualGridTraversal, LargeLeafMeetsFourSmallOnes) {
  Tree tree;
  Tree::split(tree.root);
  refine(tree.root.getChildNode(1));
  FaceRecorder recorder;
  tDualOctreeTraversal<qzDualOctreeNode, FaceRecorder> walk(recorder);
  walk.traverseFaceX(tree.root.getChildNode(0), tree.root.getChildNode(1), 0.0f, 1.0f);
  ASSERT_EQ(recorder.faces.size(), 4u);
  const qzDualOctreeNode& small = tree.root.getChildNode(1);
  // Children of the right cell with bit 0 clear lie against the shared face. They come in order of
  // y first, then z.
  const unsigned expected[4] = {0, 2, 4, 6};
  for (unsigned f = 0; f < 4; ++f) {
    EXPECT_EQ(recorder.faces[f].first, &tree.root.getChildNode(0));
    EXPECT_EQ(recorder.faces[f].second, &small.getChildNode(expected[f]));
  }
}

TEST(DualGridTraversal, EdgeSegmenterChainsMinimalEdges) {
  Tree tree;
  Tree::split(tree.root);
  qzDualOctreeNode& root = tree.root;
  // The four level-1 cells around the x edge at y = z = 1/2, running from x = 0 to 1/2. They are
  // children 0, 2, 4 and 6, with y changing fastest.
  const tCompact q0 = levelOne(root, 0, 0, 0), q1 = levelOne(root, 0, 1, 0),
                 q2 = levelOne(root, 0, 0, 1), q3 = levelOne(root, 0, 1, 1);
  // An unrelated segment put in the list beforehand, to show at which end new ones are added.
  const tKey S1 = K(9, 9, 9), S2 = K(8, 8, 8);
  {
    // Same-level cells: corners 6 and 7 and edge 3 of q0.
    tEdgeSegmenter segmenter;
    tDualOctreeTraversal<tCompact, tEdgeSegmenter> walk(segmenter);
    walk.traverseEdgeX(q0, q1, q2, q3, 0.0f, 1.0f);
    // One minimal edge yields two segments that meet at its midpoint, here x = 1/4 with axis
    // number 3.
    const tSegments expected = {{K(0, 2, 2), K(3, 2, 2)}, {K(3, 2, 2), K(2, 2, 2)}};
    EXPECT_EQ(tSegments(segmenter.mSegments.begin(), segmenter.mSegments.end()), expected);
  }
  // q3 split: the edge has two minimal halves, taken from q3's children.
  refine(root.getChildNode(6));
  // The points along the edge in order of x: 0, 1/8, 1/4, 3/8 and 1/2. A and B are ends of the
  // halves, M their midpoints.
  const tKey A1 = K(0, 2, 2), M1 = K(5, 2, 2), B1 = K(3, 2, 2), M2 = K(6, 2, 2), B2 = K(2, 2, 2);
  for (bool forward : {true, false}) {
    tEdgeSegmenter segmenter;
    segmenter.mSegments = {{S1, S2}};
    segmenter.mAppendForward = forward;
    tDualOctreeTraversal<tCompact, tEdgeSegmenter> walk(segmenter);
    walk.traverseEdgeX(q0, q1, q2, q3, 0.0f, 1.0f);
    // Forward adds each segment at the back. Otherwise each one is turned round and put at the
    // front, so the list read from its start runs from B2 back to A1 and then on to the older
    // segment.
    const tSegments expected = forward
                                   ? tSegments{{S1, S2}, {A1, M1}, {M1, B1}, {B1, M2}, {M2, B2}}
                                   : tSegments{{B2, M2}, {M2, B1}, {B1, M1}, {M1, A1}, {S1, S2}};
    EXPECT_EQ(tSegments(segmenter.mSegments.begin(), segmenter.mSegments.end()), expected)
        << forward;
  }
  {
    // Only q2 deeper, in the other order of the x-edge table: q2's corners
    // 2 and 3 and edge 1.
    tEdgeSegmenter segmenter;
    // The positions follow from the key. The nodes are borrowed leaves: node 6 is an inner node by
    // now, so its child 2 serves the finer cell and node 7 serves q3. Child 2 of q2 is high in y
    // and low in z, which puts it against the edge.
    const tCompact fine{q2.key.childKey(2), &root.getChildNode(6).getChildNode(2)};
    const tCompact leafQ3{q3.key, &root.getChildNode(7)};
    EXPECT_FALSE(segmenter.segment(0, q0, q1, fine, leafQ3));
    const tMetaNodeCommon& key = fine.key;
    const tSegments expected = {
        {tMetaNodeCommon::getCornerKey(key, 2), tMetaNodeCommon::getEdgeCentreKey(key, 1)},
        {tMetaNodeCommon::getEdgeCentreKey(key, 1), tMetaNodeCommon::getCornerKey(key, 3)}};
    EXPECT_EQ(tSegments(segmenter.mSegments.begin(), segmenter.mSegments.end()), expected);
  }
}

TEST(DualGridTraversal, FaceSegmenterFansTheCellFaces) {
  Tree tree;
  Tree::split(tree.root);
  const tCompact cell = levelOne(tree.root, 0, 0, 0);
  tFaceSegmenter segmenter(cell);
  // Only points strictly inside a face count: a corner or an edge midpoint is on the face's border
  // and is refused.
  EXPECT_FALSE(segmenter.isOnCellFace(tMetaNodeCommon::getCornerKey(cell.key, 5)));
  EXPECT_FALSE(segmenter.isOnCellFace(tMetaNodeCommon::getEdgeCentreKey(cell.key, 5)));
  EXPECT_TRUE(segmenter.isOnCellFace(tMetaNodeCommon::getFaceCentreKey(cell.key, 1)));
  EXPECT_FALSE(segmenter.isOnCellFace(K(2, 4, 3))); // on the plane x = 1/2, beyond the cell in y

  // The four sides of face 1 (x = 1/2), a face shared with a same-level
  // leaf: its centre F gets one segment to each side's corner and one to
  // each side's midpoint.
  tDualOctreeTraversal<tCompact, tFaceSegmenter> walk(segmenter);
  const int c[3] = {0, 0, 0};
  // These are the edges with bit 0 set on axes y and z, hence the four around the high x face. One
  // segmenter collects the segments of all four walks.
  for (unsigned e : {5u, 7u, 9u, 11u}) walkEdge(walk, tree.root, c, e);
  const tKey F = tMetaNodeCommon::getFaceCentreKey(cell.key, 1);
  std::vector<tKey> fan;
  for (const auto& [from, to] : segmenter.mSegments)
    if (from == F) fan.push_back(to);
  std::vector<tKey> expected;
  for (unsigned corner : {3u, 5u, 7u, 1u})
    expected.push_back(tMetaNodeCommon::getCornerKey(cell.key, corner));
  for (unsigned e : {5u, 7u, 9u, 11u})
    expected.push_back(tMetaNodeCommon::getEdgeCentreKey(cell.key, e));
  // Any fixed order will do. Both lists are sorted by it because the order in which the fan is
  // produced is not part of the check, and it also brings equal keys together for std::unique.
  const auto byWords = [](const tKey& a, const tKey& b) {
    return a.words[0] != b.words[0] ? a.words[0] < b.words[0] : a.words[1] < b.words[1];
  };
  std::sort(fan.begin(), fan.end(), byWords);
  std::sort(expected.begin(), expected.end(), byWords);
  // Four corners and four midpoints. A corner is shared by two sides, so a side that added both of
  // its ends would give 12 segments here, with repeats.
  EXPECT_EQ(fan.size(), 8u);
  EXPECT_TRUE(std::unique(fan.begin(), fan.end()) == fan.end());
  EXPECT_EQ(fan, expected);
  // Every side also gives its two halves, lower end to midpoint to upper end.
  const auto has = [&](const tKey& from, const tKey& to) {
    return std::find(segmenter.mSegments.begin(), segmenter.mSegments.end(),
                     std::make_pair(from, to)) != segmenter.mSegments.end();
  };
  const struct {
    unsigned edge, lower, upper;
  } sides[] = {{5, 1, 3}, {7, 5, 7}, {9, 1, 5}, {11, 3, 7}};
  for (const auto& side : sides) {
    const tKey M = tMetaNodeCommon::getEdgeCentreKey(cell.key, side.edge);
    EXPECT_TRUE(has(tMetaNodeCommon::getCornerKey(cell.key, side.lower), M)) << side.edge;
    EXPECT_TRUE(has(M, tMetaNodeCommon::getCornerKey(cell.key, side.upper))) << side.edge;
  }

  // One leaf standing on both sides of a pair: no face segments for it.
  tFaceSegmenter same(cell);
  const tCompact c2 = levelOne(tree.root, 0, 1, 0), c3 = levelOne(tree.root, 1, 1, 0);
  // In a z edge's order q0 and q1 are neighbours in x, so as q1 the cell would turn its low x face
  // to q0. With the same leaf in both places nothing separates them, and no segment may start at
  // that face's centre.
  same.segment(2, cell, cell, c2, c3);
  const tKey lowX = tMetaNodeCommon::getFaceCentreKey(cell.key, 0);
  for (const auto& s : same.mSegments) EXPECT_NE(s.first, lowX);
}

TEST(DualGridTraversal, RootBlockOrderAndProgress) {
  // A functor that finishes every element at once: the block's corners,
  // twelve edges and six faces, then the root, each report their range's end.
  class Finisher final : public tDefaultProcessingFunctor<tMetaNodeWithNgbs> {
  public:
    bool processVoxel(const tMetaNodeWithNgbs&) override { return false; }
    bool processFaceX(const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&) override { return false; }
    bool processFaceY(const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&) override { return false; }
    bool processFaceZ(const tMetaNodeWithNgbs& l, const tMetaNodeWithNgbs& r) override {
      // Stores node addresses, so the cells passed in can be matched to their index in the block.
      zFaces.emplace_back(l.node, r.node);
      return false;
    }
    bool processEdgeX(const tMetaNodeWithNgbs& q0, const tMetaNodeWithNgbs& q1,
                      const tMetaNodeWithNgbs& q2, const tMetaNodeWithNgbs& q3) override {
      xEdges.push_back({q0.node, q1.node, q2.node, q3.node});
      return false;
    }
    bool processEdgeY(const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&,
                      const tMetaNodeWithNgbs&) override {
      return false;
    }
    bool processEdgeZ(const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&,
                      const tMetaNodeWithNgbs&) override {
      return false;
    }
    bool processVertex(const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&,
                       const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&,
                       const tMetaNodeWithNgbs&, const tMetaNodeWithNgbs&) override {
      return false;
    }
    std::vector<std::vector<const qzDualOctreeNode*>> xEdges;
    std::vector<std::pair<const qzDualOctreeNode*, const qzDualOctreeNode*>> zFaces;
  };
  // Entry x + 3y + 9z of the block, with each coordinate from 0 to 2, which puts the root being
  // walked at 13 in the middle.
  qzDualOctreeNode nodes[27];
  tMetaNodeWithNgbs block[27];
  for (int i = 0; i < 27; ++i) {
    nodes[i].setLeafCentroid(Wm4::Vector3<float>(0, 0, 0), float(i));
    block[i] = tMetaNodeWithNgbs::root(nodes[i]);
  }
  Finisher finisher;
  meshtest::RecordingNotifier notifier;
  tDualOctreeTraversal<tMetaNodeWithNgbs, Finisher> walk(finisher);
  walk.setProgressNotifier(&notifier);
  walk.traverseRootBlock(block);
  EXPECT_EQ(notifier.resets, 1);
  ASSERT_EQ(notifier.values.size(), 8u + 12u + 6u + 1u);
  // The 26 surrounding elements advance by 1/270 each, reaching 26/270 or about 0.096. The root
  // has the rest of the range and ends at exactly 1.
  for (std::size_t k = 0; k < 26; ++k)
    EXPECT_FLOAT_EQ(float(notifier.values[k]), float(k + 1) / 270.0f) << k;
  EXPECT_EQ(notifier.values.back(), 1.0);
  // The four x edges of the middle cell, each listed with y changing before z. Node 13 therefore
  // moves from the last place to the first as the edge goes from the low side to the high side.
  const std::vector<std::vector<const qzDualOctreeNode*>> xEdges = {
      {&nodes[1], &nodes[4], &nodes[10], &nodes[13]},
      {&nodes[4], &nodes[7], &nodes[13], &nodes[16]},
      {&nodes[10], &nodes[13], &nodes[19], &nodes[22]},
      {&nodes[13], &nodes[16], &nodes[22], &nodes[25]}};
  EXPECT_EQ(finisher.xEdges, xEdges);
  // The two z faces of the middle cell, the lower neighbour first: 4 below 13, then 13 below 22,
  // nine entries apart.
  ASSERT_EQ(finisher.zFaces.size(), 2u);
  EXPECT_EQ(finisher.zFaces[0].first, &nodes[4]);
  EXPECT_EQ(finisher.zFaces[0].second, &nodes[13]);
  EXPECT_EQ(finisher.zFaces[1].first, &nodes[13]);
  EXPECT_EQ(finisher.zFaces[1].second, &nodes[22]);
}
