/*
 * Builds 2D bounding volume trees from small box lists and compares node words, child order, leaf
 * contents and statistics with values worked out by hand. Boxes2D supplies the primitives, build
 * runs the builder over them, and primitivesBelow walks the result from a given node, checking the
 * structure as it collects primitive indices. Sorting those indices and comparing them with 0, 1,
 * 2 and so on shows that no primitive was lost or stored twice.
 */
#include <qzCommonAddOns/qzGenericBVH2D.h>
#include <qzCommonAddOns/qzLinearGenericBVH2DBuilder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Primitive source for the builder; a position in boxes is the index that getPrimitive later
// returns, so the order of the boxes matters to the expected lists.
struct Boxes2D {
  std::vector<qzBBox2D> boxes;
  unsigned getQuantity() const { return unsigned(boxes.size()); }
  qzBBox2D getBBox(unsigned i) const { return boxes[i]; }
};

// A side of 0 gives a point box, which puts the centre exactly at (x, y).
qzBBox2D square(float x, float y, float side = 1.0f) { return qzBBox2D::Make(x, y, x + side, y + side); }

qzGenericBVH2D build(const Boxes2D& source, unsigned leafSize, unsigned bits) {
  qzLinearGenericBVH2DBuilder builder;
  builder.setMaxPrimitivesPerLeaf(leafSize);
  builder.setPrimitives(source);
  qzGenericBVH2D bvh;
  builder.build(bvh, bits);
  return bvh;
}

/// Primitives of the subtree, in leaf order; checks the structure on the way.
std::vector<unsigned> primitivesBelow(const qzGenericBVH2D& bvh, unsigned node, const Boxes2D& source) {
  const qzGNode2D& n = bvh.getNode(node);
  std::vector<unsigned> out;
  if (n.isLeaf()) {
    for (unsigned p = 0; p < n.getNoPrimitives(); ++p) {
      const unsigned primitive = bvh.getPrimitive(n.getPrimStartIdx() + p);
      out.push_back(primitive);
      // The union with the primitive's box leaves the node's corners unchanged only if that box
      // already lies inside. A node ending at x 5 with a primitive ending at x 6 would give 6 and
      // fail.
      EXPECT_EQ(n.getBBox().bboxUnion(source.boxes[primitive]).getMaxPoint(), n.getBBox().getMaxPoint());
      EXPECT_EQ(n.getBBox().bboxUnion(source.boxes[primitive]).getMinPoint(), n.getBBox().getMinPoint());
    }
    return out;
  }
  // An inner node keeps the top two bits of word0 clear, while a leaf sets both. Siblings sit next
  // to each other, so checking the right index against the node count covers the left one too.
  EXPECT_EQ(n.word0 & 0xC0000000u, 0u);
  EXPECT_EQ(n.getRightChildIdx(), n.getLeftChildIdx() + 1);
  EXPECT_LT(n.getRightChildIdx(), unsigned(bvh.getNoNodes()));
  out = primitivesBelow(bvh, n.getLeftChildIdx(), source);
  const std::vector<unsigned> right = primitivesBelow(bvh, n.getRightChildIdx(), source);
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

TEST(GenericBVH2D, NodeWords) {
  qzGNode2D node;
  EXPECT_TRUE(node.getBBox().isEmpty());
  // The left index keeps its low 30 bits, so 0x7FFFFFFF becomes 0x3FFFFFFF, while the right index
  // uses all 32 bits of its word.
  node.setNode(0x7FFFFFFFu, 0xFFFFFFF0u);
  EXPECT_FALSE(node.isLeaf());
  EXPECT_EQ(node.word0, 0x3FFFFFFFu);
  EXPECT_EQ(node.getRightChildIdx(), 0xFFFFFFF0u);
  node.setLeaf(7, 300);
  EXPECT_TRUE(node.isLeaf());
  EXPECT_EQ(node.word0, 0xC0000007u);
  EXPECT_EQ(node.getPrimStartIdx(), 7u);
  EXPECT_EQ(node.getNoPrimitives(), 300u);

  qzLinearGenericBVH2DBuilder builder;
  EXPECT_EQ(builder.getMaxPrimitivesPerLeaf(), 4u);
  // A leaf size of 0 is raised to 1.
  for (unsigned n : {0u, 1u}) {
    builder.setMaxPrimitivesPerLeaf(n);
    EXPECT_EQ(builder.getMaxPrimitivesPerLeaf(), 1u);
  }
  builder.setMaxPrimitivesPerLeaf(2);
  EXPECT_EQ(builder.getMaxPrimitivesPerLeaf(), 2u);
}

/// Shapes of small trees: each case gives the boxes, the leaf size, the bits
/// per axis and the expected node count and root words.
TEST(GenericBVH2D, SmallTrees) {
  struct Case {
    const char* name;
    std::vector<qzBBox2D> boxes;
    unsigned leafSize, bits;
    int nodes;
    bool rootLeaf;
    // For a leaf, word0 is 0xC0000000 plus the first primitive's position and word1 is the count;
    // for an inner node they are the left and right child indices.
    std::uint32_t word0, word1;
  };
  const std::vector<qzBBox2D> vertical{square(0, 0), square(0, 3)};
  const std::vector<qzBBox2D> horizontal{square(0, 0), square(3, 0)};
  // An empty source still gives one root leaf, with count 0. Equal centres cannot be separated by
  // any bit, so five primitives share a leaf despite the limit of 1; with 0 bits per axis even
  // distinct centres stay together.
  const Case cases[] = {
      {"none", {}, 4, 16, 1, true, 0xC0000000u, 0},
      {"one primitive", {square(2, 2)}, 4, 16, 1, true, 0xC0000000u, 1},
      {"equal centres", std::vector<qzBBox2D>(5, square(1, 1)), 1, 16, 1, true, 0xC0000000u, 5},
      {"y split, 1 a leaf", vertical, 1, 16, 3, false, 1, 2},
      {"y split, 4 a leaf", vertical, 4, 16, 1, true, 0xC0000000u, 2},
      {"x split, 1 a leaf", horizontal, 1, 16, 3, false, 1, 2},
      {"no bits", horizontal, 1, 0, 1, true, 0xC0000000u, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Boxes2D source{c.boxes};
    const qzGenericBVH2D bvh = build(source, c.leafSize, c.bits);
    EXPECT_EQ(bvh.getNoNodes(), c.nodes);
    EXPECT_EQ(bvh.getNodes().size(), std::size_t(c.nodes));
    EXPECT_EQ(bvh.getNoPrimitives(), int(c.boxes.size()));
    EXPECT_EQ(bvh.getNode(0).isLeaf(), c.rootLeaf);
    EXPECT_EQ(bvh.getNode(0).word0, c.word0);
    EXPECT_EQ(bvh.getNode(0).word1, c.word1);
    std::vector<unsigned> all = primitivesBelow(bvh, 0, source);
    std::sort(all.begin(), all.end());
    for (unsigned p = 0; p < all.size(); ++p) EXPECT_EQ(all[p], p);
    EXPECT_EQ(all.size(), c.boxes.size());
    EXPECT_EQ(bvh.getNode(0).getBBox().isEmpty(), c.boxes.empty());
  }
}

TEST(GenericBVH2D, LevelsAlternateFromY) {
  // Four quadrants, given left column first: level 1 splits on y, so the
  // root's left child holds the bottom row, and level 2 then splits each row
  // on x.
  const Boxes2D quadrants{{square(0, 0), square(0, 4), square(4, 0), square(4, 4)}};
  const qzGenericBVH2D bvh = build(quadrants, 1, 16);
  // Four leaves and three inner nodes make 7. This has to hold before nodes 1 and 2 are read.
  ASSERT_EQ(bvh.getNoNodes(), 7);
  EXPECT_EQ(primitivesBelow(bvh, 1, quadrants), (std::vector<unsigned>{0, 2}));
  EXPECT_EQ(primitivesBelow(bvh, 2, quadrants), (std::vector<unsigned>{1, 3}));
  EXPECT_EQ(bvh.getNode(1).getBBox().getMaxPoint(), Wm4::Vector2<float>(5, 1));

  // A centre on the maximum face of the longer axis lands in the last cell:
  // with one bit per axis it shares its cell (and its leaf) with the centre
  // at three quarters.
  const Boxes2D row{{square(0, 0, 0), square(6, 0, 0), square(8, 0, 0)}};
  // The longer extent is 8, so one bit cuts it at 4. Centre 0 falls in cell 0 and 6 in cell 1; 8
  // scales to 2 and is held at cell 1. No bits remain to part the last two, so they exceed the
  // leaf size of 1.
  const qzGenericBVH2D clamped = build(row, 1, 1);
  ASSERT_EQ(clamped.getNoNodes(), 3);
  EXPECT_EQ(primitivesBelow(clamped, 2, row), (std::vector<unsigned>{1, 2}));

  // Bits beyond 16 act as 16.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> place(0.0f, 1000.0f);
  Boxes2D many;
  // The two coordinates may be drawn in either order, depending on the compiler. That is harmless
  // here because both trees are built from the same boxes and no coordinate is expected by value.
  for (int i = 0; i < 3000; ++i) many.boxes.push_back(square(place(random), place(random), 0.5f));
  const qzGenericBVH2D a = build(many, 3, 20), b = build(many, 3, 16);
  // Equal counts are needed before the loop indexes both trees with the same i.
  ASSERT_EQ(a.getNoNodes(), b.getNoNodes());
  EXPECT_EQ(a.getPrimitives(), b.getPrimitives());
  for (int i = 0; i < a.getNoNodes(); ++i) {
    EXPECT_EQ(a.getNode(unsigned(i)).word0, b.getNode(unsigned(i)).word0);
    EXPECT_EQ(a.getNode(unsigned(i)).word1, b.getNode(unsigned(i)).word1);
  }
  std::vector<unsigned> all = primitivesBelow(a, 0, many);
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), 3000u);
  for (unsigned p = 0; p < all.size(); ++p) ASSERT_EQ(all[p], p);
}

TEST(GenericBVH2D, StatisticsAndRebuild) {
  // Two clusters of equal centres: one leaf each whatever the leaf size.
  Boxes2D clusters;
  for (int i = 0; i < 100; ++i) clusters.boxes.push_back(square(0, 0));
  for (int i = 0; i < 120; ++i) clusters.boxes.push_back(square(10, 10));
  qzGenericBVH2D bvh = build(clusters, 4, 16);
  int nodes = 0, leaves = 0, minPrims = 0, maxPrims = 0;
  float avg = 0;
  bvh.getBVHInfo(nodes, leaves, minPrims, maxPrims, avg);
  EXPECT_EQ(nodes, 3);
  EXPECT_EQ(leaves, 2);
  EXPECT_EQ(minPrims, 100);
  EXPECT_EQ(maxPrims, 120);
  // (100 + 120) / 2 leaves = 110 primitives per leaf.
  EXPECT_FLOAT_EQ(avg, 110.0f);

  // A rebuild replaces the tree, and copies and moves carry it.
  qzLinearGenericBVH2DBuilder builder;
  const Boxes2D one{{square(1, 2)}};
  builder.setPrimitives(one);
  // The copy is taken before the rebuild, so its 3 nodes show that it does not share storage with
  // bvh.
  qzGenericBVH2D copy = bvh;
  builder.build(bvh, 16);
  EXPECT_EQ(bvh.getNoNodes(), 1);
  EXPECT_EQ(bvh.getNodes().size(), 1u);
  bvh.getBVHInfo(nodes, leaves, minPrims, maxPrims, avg);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(minPrims, 1);
  EXPECT_FLOAT_EQ(avg, 1.0f);
  EXPECT_EQ(copy.getNoNodes(), 3);
  qzGenericBVH2D moved = std::move(copy);
  EXPECT_EQ(moved.getNoPrimitives(), 220);
  // The class promises more than a valid moved-from object: its node list must be empty.
  EXPECT_TRUE(copy.getNodes().empty());
}

} // namespace
