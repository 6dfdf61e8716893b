/*
 * Builds dual octrees from analytic fields whose answers are known in closed form, and checks the
 * tree, its vertex table and its leaf fits against values worked out apart from the octree. The
 * octree tests choose limits first, then call init with a field, a box and a batch level, and read
 * the result by walking from the root through children 0 to 7 or through the vertex table. The
 * sphere field counts its own calls, so tests that compare those counts make a new field for each
 * octree. Many checks ask for exact floats, so the arithmetic here must keep its order of
 * operations.
 */
#include "DualOctreeTestFields.h"
#include "PointCloudTestSupport.h"

#include "dualoctree/qzBlockVertexFit.h"
#include "dualoctree/tCellFrame.h"
#include "dualoctree/tComputeNoOctreeVertices.h"
#include "dualoctree/tDualOctreeTraversal.h"
#include "dualoctree/tVertexTable.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

using namespace octreetest;

namespace {

// Tests the lowest bit of the float's representation. A set bit shifts the number by one
// representable step at most, so a marked z still serves as a coordinate.
bool marked(float z) {
  std::uint32_t bits;
  std::memcpy(&bits, &z, sizeof(bits));
  return (bits & 1u) != 0;
}

// Totals of one tree. The root counts as level 0, so a tree that is a single leaf gives leaves 1,
// inner 0, deepest 0.
struct Shape {
  unsigned leaves = 0, inner = 0, deepest = 0;
};

// Adds to the shape it is given, so the caller must start from a fresh one. The depth is taken at
// leaves only, which suffices because every path ends in one.
void measure(const qzDualOctreeNode& node, unsigned level, Shape& shape) {
  if (node.isLeaf()) {
    ++shape.leaves;
    shape.deepest = std::max(shape.deepest, level);
    return;
  }
  ++shape.inner;
  for (unsigned i = 0; i < 8; ++i) measure(node.getChildNode(i), level + 1, shape);
}

Shape measure(const qzDualOctree& octree) {
  Shape shape;
  measure(octree.getRootNode(), 0, shape);
  return shape;
}

/// Leaves in depth-first order: vertex and value.
void collect(const qzDualOctreeNode& node, std::vector<qzDualOctreeNode::tLeafInternalData>& out) {
  // Stores a copy of the record, so the list stays usable after the octree is gone; the batching
  // test compares trees this way.
  if (node.isLeaf()) return out.push_back(*node.getLeafData());
  for (unsigned i = 0; i < 8; ++i) collect(node.getChildNode(i), out);
}

tComputeNoOctreeVertices count(const qzDualOctree& octree) {
  tComputeNoOctreeVertices counter;
  tDualOctreeTraversal<qzDualOctreeNode, tComputeNoOctreeVertices> walk(counter);
  walk.traverseVoxel(octree.getRootNode(), 0.0f, 1.0f);
  return counter;
}

// Centre 0 and half extent 1: world and normalised coordinates coincide, so tests using this box
// can hand a leaf's position straight to the field.
const qzBBox kUnitCube = qzBBox::Make(tVector(-1, -1, -1), tVector(1, 1, 1));

} // namespace

TEST(DualOctreeNode, LeafRecordsAndTags) {
  qzDualOctreeNode node;
  EXPECT_TRUE(node.isNode());
  EXPECT_FALSE(node.isLeaf());
  node.setLeafCentroid(tVector(1, 2, 3), 0.5f);
  EXPECT_TRUE(node.isLeaf());
  EXPECT_EQ(node.getLeafCentroid(), tVector(1, 2, 3));
  EXPECT_EQ(node.getLeafValue(), 0.5f);
  // Replacing frees the old record (the sanitizer presets see a leak).
  node.setLeafCentroid(tVector(4, 5, 6), -1.0f);
  const auto* record = node.getLeafData();
  EXPECT_EQ(node.getLeafValue(), -1.0f);
  // Changes only the node's kind. The record stays attached, as the unchanged pointer shows, and
  // setLeaf makes the node a leaf again.
  node.setNode();
  EXPECT_FALSE(node.isLeaf());
  EXPECT_EQ(node.getLeafData(), record);
  node.setLeaf();
}

TEST(DualOctreeNode, BatchesAreAlignedPaddedAndDeep) {
  tBatch batch(5);
  EXPECT_EQ(batch.getNoSamples(), 5u);
  for (const float* array : {batch.x(), batch.y(), batch.z()})
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 16, 0u);
  // Indices 5 to 7 lie past the five samples, in the room that rounds the arrays up to a multiple
  // of four floats.
  for (std::uint32_t i = 0; i < 8; ++i)
    batch.set(i, tVector(float(i), 0, 0)); // the padding is usable room
  // Starts with another size, so the assignment has to take over the sample count too. Overwriting
  // the source afterwards shows that the copy has arrays of its own.
  tBatch copy(1);
  copy = batch;
  batch.set(0, tVector(9, 9, 9));
  EXPECT_EQ(copy.getNoSamples(), 5u);
  EXPECT_EQ(copy.get(0), tVector(0, 0, 0));
  EXPECT_EQ(copy.get(4), tVector(4, 0, 0));
}

TEST(DualOctree, FieldOutsideEverywhereLeavesOneLeafRoot) {
  // The box 2 x 4 x 8 at (1, 1, 1): half extent 4.
  const qzBBox box = qzBBox::Make(tVector(0, -1, -3), tVector(2, 3, 5));
  // The third argument makes the field deny a surface in any box, so the root is not split
  // whatever the level limit; levels 0 and 6 must agree.
  const LinearField field(tVector(0.5f, 0, 0), 3.0f, false);
  for (std::uint32_t maxLevel : {0u, 6u}) {
    qzDualOctree octree(maxLevel);
    octree.init(field, box, 4);
    EXPECT_EQ(octree.getHalfExtent(), 4.0f);
    EXPECT_EQ(octree.getOffset(), tVector(1, 1, 1));
    ASSERT_TRUE(octree.getRootNode().isLeaf());
    EXPECT_EQ(octree.getRootNode().getLeafCentroid(), tVector(0, 0, 0));
    // Values are stored in units of the half extent: at the centre the field is 0.5 * 1 + 3 = 3.5,
    // stored as 3.5 / 4 = 0.875.
    EXPECT_EQ(octree.getRootNode().getLeafValue(), (0.5f * 1.0f + 3.0f) / 4.0f);
    // The 18 face and edge centres of the root cube, marked, valued by the
    // field there.
    const tVertexTable& table = *tDualOctreeAccess::vertexTable(octree);
    EXPECT_EQ(table.getNoElements(), 18u);
    const tMetaNodeCommon root;
    for (unsigned f = 0; f < 6; ++f)
      EXPECT_FALSE(table.find(tMetaNodeCommon::getFaceCentreKey(root, f)) == table.end());
    for (unsigned e = 0; e < 12; ++e)
      EXPECT_FALSE(table.find(tMetaNodeCommon::getEdgeCentreKey(root, e)) == table.end());
    for (auto it = table.begin(); it != table.end(); ++it) {
      const auto& record = it->value;
      EXPECT_TRUE(marked(record.z));
      // Back from normalised to world: x = 1 gives 1 + 4 * 1 = 5, where the field is 5.5 and the
      // stored value 1.375.
      const float worldX = 1.0f + 4.0f * record.x;
      EXPECT_FLOAT_EQ(record.value, (0.5f * worldX + 3.0f) / 4.0f);
      // Key positions run from 0 to 1 and record positions from -1 to 1. The comparison allows a
      // few representable steps, which z needs because of its mark bit.
      for (unsigned a = 0; a < 3; ++a)
        EXPECT_FLOAT_EQ(2.0f * tMetaNodeCommon::codePosition(it->key.code(a)) - 1.0f,
                        (&record.x)[a]);
    }
    // A lone leaf has no neighbour to share a face, edge or vertex with, so only the voxel itself
    // is counted.
    const tComputeNoOctreeVertices counts = count(octree);
    EXPECT_EQ(counts.mNoVertices + counts.mNoEdges + counts.mNoFaces, 0u);
    EXPECT_EQ(counts.mNoVoxels, 1u);
  }
}

TEST(DualOctree, SphereIsRefinedWhereTheSurfaceRuns) {
  const SphereField field(tVector(0.1f, -0.05f, 0.02f), 0.6f);
  qzDualOctree octree(5);
  meshtest::RecordingNotifier notifier;
  octree.setProgressNotifier(&notifier);
  octree.init(field, kUnitCube, 2);
  const Shape shape = measure(octree);
  EXPECT_GT(shape.inner, 8u);
  EXPECT_GE(shape.deepest, 4u);
  EXPECT_LE(shape.deepest, 5u);
  // Leaves on the surface hold vertices near it; every leaf vertex lies in
  // the root cube.
  std::vector<qzDualOctreeNode::tLeafInternalData> leaves;
  collect(octree.getRootNode(), leaves);
  unsigned nearSurface = 0;
  for (const auto& leaf : leaves) {
    for (float c : {leaf.x, leaf.y, leaf.z}) EXPECT_LE(std::fabs(c), 1.0f);
    tVector g;
    if (std::fabs(field.samplePotentialAndGradient(tVector(leaf.x, leaf.y, leaf.z), g)) < 0.02f)
      ++nearSurface;
  }
  EXPECT_GT(nearSurface, 100u);
  // Progress never decreases and ends at 1, after one reset.
  EXPECT_EQ(notifier.resets, 1);
  ASSERT_FALSE(notifier.values.empty());
  for (std::size_t i = 1; i < notifier.values.size(); ++i)
    EXPECT_GE(notifier.values[i], notifier.values[i - 1]);
  EXPECT_NEAR(notifier.values.back(), 1.0, 1e-5);
  // One report for each leaf, so the number of reports equals the leaf count.
  EXPECT_EQ(notifier.values.size(), shape.leaves);

  // A second init leaves one tree and one table; a deeper setting is kept
  // within 14 levels.
  const std::uint32_t firstTable = tDualOctreeAccess::vertexTable(octree)->getNoElements();
  octree.setProgressNotifier(nullptr);
  octree.init(field, kUnitCube, 2);
  EXPECT_EQ(tDualOctreeAccess::vertexTable(octree)->getNoElements(), firstTable);
  EXPECT_EQ(measure(octree).leaves, shape.leaves);
}

TEST(DualOctree, BatchedAndSingleSamplingGiveOneTree) {
  std::vector<std::vector<qzDualOctreeNode::tLeafInternalData>> trees;
  // Batching starts at the given level: 0 batches from the root down, 2 mixes both kinds, and 9
  // lies below the deepest level, 4, so no batch is ever made.
  for (std::uint32_t batchLevel : {0u, 2u, 9u}) {
    const SphereField field(tVector(0.2f, 0.1f, -0.1f), 0.55f);
    qzDualOctree octree(4);
    octree.init(field, kUnitCube, batchLevel);
    trees.emplace_back();
    collect(octree.getRootNode(), trees.back());
    if (batchLevel == 9) {
      EXPECT_EQ(field.calls.batches, 0u);
    }
    if (batchLevel == 0) {
      EXPECT_GT(field.calls.batches, measure(octree).inner);
    }
  }
  // Compares bytes, which is stricter than comparing floats: even 0 against -0 would fail. This
  // works because the field evaluates the same expression in both kinds of call.
  for (std::size_t t = 1; t < trees.size(); ++t) {
    ASSERT_EQ(trees[t].size(), trees[0].size());
    EXPECT_EQ(std::memcmp(trees[t].data(), trees[0].data(), trees[0].size() * sizeof(trees[0][0])),
              0);
  }
}

// Children take the grid points they share with their parent and with
// earlier siblings from those samples: the field is asked each such point
// once, and every leaf still holds the fit of its own grid sampled in full.
// Above 17 samples an edge the grids are sampled in full.
TEST(DualOctree, SharedGridPointsAreSampledOnce) {
  // 0 keeps the octree's default; 17 and 18 stand on either side of the sharing limit.
  for (const std::uint32_t edge : {0u, 3u, 17u, 18u}) {
    SCOPED_TRACE(testing::Message() << "samples per edge " << edge);
    const tVector centre(0.2f, 0.1f, -0.1f);
    // The test puts its own questions to the reference, so the counts in the other field come from
    // the octree alone.
    const SphereField field(centre, 0.55f), reference(centre, 0.55f);
    qzDualOctree octree(edge > 16 ? 2 : 4);
    if (edge) octree.setNoSamplesPerVoxelEdge(edge);
    octree.init(field, kUnitCube, 0);
    const std::uint32_t n = octree.getNoSamplesPerVoxelEdge(), count = n * n * n;
    const bool shares = n <= 17;
    // In the unit cube world and normalised positions are the same floats.
    const auto gridPoint = [&](const tCellFrame& cell, std::uint32_t i) {
      // x runs fastest, then y, then z. With n = 3, i = 5 gives steps (2, 1, 0) and so s = (1,
      // 0.5, 0). The sets below match points by exact float, so this formula must not be
      // rearranged.
      const float t = 1.0f / float(n - 1);
      const float s[3] = {float(i % n) * t, float((i / n) % n) * t, float(i / (n * n)) * t};
      std::array<float, 3> p;
      for (int a = 0; a < 3; ++a) p[a] = (1.0f - s[a]) * cell.boxMin[a] + s[a] * cell.boxMax[a];
      return p;
    };
    // A cell the field reports as free of the surface has no grid sampled, and so costs no points.
    const auto sampled = [&](const tCellFrame& cell) {
      return reference.isosurfaceInsideBBox(qzBBox::Make(cell.boxMin, cell.boxMax));
    };

    const tCellFrame root = tCellFrame::root(octree.getRootNode());
    // The root has no parent to take points from, so its grid is paid for in full.
    std::uint64_t expected = sampled(root) ? count : 0, full = expected;
    unsigned leaves = 0;
    // Charges each grid while visiting the cell's parent, which is why a leaf adds nothing but its
    // count here.
    std::function<void(const tCellFrame&)> countPoints = [&](const tCellFrame& cell) {
      if (cell.node->isLeaf()) {
        ++leaves;
        return;
      }
      // Both sets last for one parent, so points shared between cousins are counted again. With n
      // = 3 and every cell sampled, the children's 8 * 27 = 216 points fall on 5 * 5 * 5 = 125
      // places, 27 of them the parent's, leaving 98 to ask for.
      std::set<std::array<float, 3>> own, children;
      const std::uint64_t before = full;
      if (sampled(cell))
        for (std::uint32_t i = 0; i < count; ++i) own.insert(gridPoint(cell, i));
      for (unsigned m = 0; m < 8; ++m) {
        const tCellFrame child = cell.getChildCell(m);
        if (!sampled(child)) continue;
        full += count;
        for (std::uint32_t i = 0; i < count; ++i)
          if (!own.count(gridPoint(child, i))) children.insert(gridPoint(child, i));
      }
      expected += shares ? children.size() : full - before;
      for (unsigned m = 0; m < 8; ++m) countPoints(cell.getChildCell(m));
    };
    countPoints(root);
    ASSERT_GT(leaves, 1u);
    // Besides the grids, each leaf samples its eighteen feature vertices.
    EXPECT_EQ(field.calls.batchedPoints, expected + 18u * leaves);
    if (shares) {
      EXPECT_LT(expected, full);
    } else {
      EXPECT_EQ(expected, full);
    }

    // Fits every leaf again from its whole grid, so a shared sample put in the wrong place would
    // show as a different vertex.
    std::function<void(const tCellFrame&)> refit = [&](const tCellFrame& cell) {
      if (!cell.node->isLeaf()) {
        for (unsigned m = 0; m < 8; ++m) refit(cell.getChildCell(m));
        return;
      }
      tBatch positions(count), gradients(count);
      // Rounded up to a multiple of four: 125 samples get 128 places. Infinity remains in the
      // padding, and everywhere if the cell is not sampled.
      std::vector<float> potentials((count + 3) & ~3u, std::numeric_limits<float>::infinity());
      if (sampled(cell)) {
        for (std::uint32_t i = 0; i < count; ++i) {
          const std::array<float, 3> p = gridPoint(cell, i);
          positions.set(i, tVector(p[0], p[1], p[2]));
        }
        reference.multisamplePotentialAndGradient(
            positions, count, qzBBox::Make(cell.boxMin, cell.boxMax), potentials.data(), gradients);
      }
      tBlockSamples samples;
      samples.n = n;
      samples.potentials = potentials.data();
      samples.gradients = &gradients;
      samples.cellMin = cell.boxMin;
      samples.cellMax = cell.boxMax;
      samples.precision = 0.0001f;
      tVector vertex;
      float w = 0.0f;
      const double error =
          fitBlockVertex<double>(tBlockRange{{0, 0, 0}, {n - 1, n - 1, n - 1}}, samples, vertex, w);
      ASSERT_EQ(cell.node->getLeafCentroid(), vertex);
      if (error > 0.0) {
        ASSERT_EQ(cell.node->getLeafValue(), w);
      }
    };
    refit(root);
  }
}

TEST(DualOctree, SettingsOutsideTheKeysRangeAreKeptWithin) {
  // A tiny sphere near a corner: with a precision only a zero error meets,
  // the cells across its shell split as deep as allowed. Maximum level 20
  // builds as 14; fewer than 2 samples per edge act as 2.
  const SphereField tiny(tVector(-0.999f, -0.999f, -0.999f), 0.0001f);
  qzDualOctree octree(20);
  octree.setPrecision(1e-30f);
  octree.setNoSamplesPerVoxelEdge(0);
  octree.init(tiny, kUnitCube, 4);
  EXPECT_EQ(octree.getNoSamplesPerVoxelEdge(), 2u);
  const Shape shape = measure(octree);
  // A cell at level 14 is 2 / 16384, about 0.00012 wide, less than the sphere's diameter of
  // 0.0002, so the shell still crosses cells there and the level limit is what stops the
  // splitting.
  EXPECT_EQ(shape.deepest, 14u);
  // Each split turns one leaf into eight, so leaves = 7 * inner + 1; the bound permits at most
  // 2,856 splits and shows that refinement stays local.
  EXPECT_LT(shape.leaves, 20000u);
}

TEST(DualOctree, CopiesTakeSettingsNotTheTree) {
  const SphereField field(tVector(0, 0, 0), 0.5f);
  qzDualOctree octree(3);
  octree.setNoSamplesPerVoxelEdge(4);
  octree.init(field, qzBBox::Make(tVector(-2, -2, -2), tVector(2, 2, 2)), 1);
  qzDualOctree copy(octree);
  EXPECT_EQ(tDualOctreeAccess::vertexTable(copy), nullptr);
  EXPECT_EQ(copy.getHalfExtent(), 2.0f);
  EXPECT_EQ(copy.getNoSamplesPerVoxelEdge(), 4u);
  qzDualOctree assigned;
  // Built beforehand so that the assignment has a tree and table to drop, unlike the copy
  // constructor above.
  assigned.init(field, kUnitCube, 1);
  assigned = octree;
  EXPECT_EQ(tDualOctreeAccess::vertexTable(assigned), nullptr);
  // The copy can be built on its own, and the same settings, field and box give a table of the
  // same size.
  copy.init(field, qzBBox::Make(tVector(-2, -2, -2), tVector(2, 2, 2)), 1);
  EXPECT_EQ(tDualOctreeAccess::vertexTable(copy)->getNoElements(),
            tDualOctreeAccess::vertexTable(octree)->getNoElements());
}
