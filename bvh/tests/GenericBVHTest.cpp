/*
 * Checks the 3D tree's packed node words, statistics, printed forms, storage growth and ownership
 * transfer, plus the library's version strings. Most trees come from handMade, which writes nodes
 * and primitives directly and then sets the counts through Access, so the expected figures do not
 * depend on a builder. Only the memory check at the end of the growth test runs the real builder,
 * on a tree that has just been cleared.
 */
#include "BVHChecks.h"
#include "qzGenericBVHAccess.h"

#include <qzCommonAddOns/qzCommonAddOnsVersion.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using Access = qzGenericBVHAccess;

/// A root with leaves of the given sizes as its two children (or the root a
/// leaf of the first size when there is one).
qzGenericBVH handMade(std::vector<unsigned> leafSizes) {
  // Expects one or two sizes: the first branch reads one entry, the other fills exactly two
  // leaves.
  qzGenericBVH bvh;
  unsigned total = 0;
  for (unsigned size : leafSizes) total += size;
  for (unsigned p = 0; p < total; ++p) bvh.editPrimitives().push_back(p);
  std::vector<qzGNode>& nodes = bvh.editNodes();
  nodes.resize(leafSizes.size() == 1 ? 1 : 3);
  nodes[0].setBBox(qzBBox::Make(0, 0, 0, 2, 1, 1));
  if (leafSizes.size() == 1) {
    nodes[0].setLeaf(0, leafSizes[0]);
  } else {
    nodes[0].setNode(qzBBox::eAxisX, 1, 2, 1.0f);
    nodes[1].setBBox(qzBBox::Make(0, 0, 0, 1, 1, 1));
    nodes[1].setLeaf(0, leafSizes[0]);
    // The 1.5 gives PrintForm a fractional coordinate to print.
    nodes[2].setBBox(qzBBox::Make(1, 0, 0, 2, 1, 1.5f));
    // The second leaf starts where the first ends: sizes {3, 7} give it start 3 and count 7,
    // covering positions 3 to 9.
    nodes[2].setLeaf(leafSizes[0], leafSizes[1]);
  }
  // The counts are set separately from the vectors, so this has to follow the filling of both.
  Access::setCounts(bvh, int(nodes.size()), int(total));
  return bvh;
}

TEST(GenericBVH, NodeWords) {
  qzGNode node;
  EXPECT_TRUE(node.getBBox().isEmpty());
  node.setLeaf(5, 0xFFFFFFFFu);
  EXPECT_TRUE(node.isLeaf());
  // getAxis returns the top two bits in place, without shifting them down; both set marks a leaf.
  EXPECT_EQ(node.getAxis(), 0xC0000000u);
  EXPECT_EQ(node.getPrimStartIdx(), 5u);
  EXPECT_EQ(node.getNoPrimitives(), 0xFFFFFFFFu);

  // The y range of 10 to 25 is 15 long, so each of the 15 steps of the stored split position is
  // worth exactly 1.
  node.setBBox(qzBBox::Make(0, 10, 0, 1, 25, 1));
  node.setNode(qzBBox::eAxisY, 0x7FFFFFFFu, 9, 17.5f);
  EXPECT_FALSE(node.isLeaf());
  EXPECT_EQ(node.getAxis(), std::uint32_t(qzBBox::eAxisY));
  EXPECT_EQ(node.word0, 0x40000000u | 0x3FFFFFFFu); // the left index is masked
  EXPECT_EQ(node.getRightChildIdx(), 9u);
  EXPECT_EQ(node.getSplitPlane(), 10.0f); // the float is not kept
  // The top four bits of word1 hold q and the low 28 the right index. The plane is 10 + 3 / 15 *
  // 15 = 13; with q = 0, as above, it is the box minimum.
  node.word1 = (3u << 28) | 9u;           // q = 3 of 15
  EXPECT_EQ(node.getRightChildIdx(), 9u);
  EXPECT_EQ(node.getSplitPlane(), 13.0f);
  // The index fills the bits of q as well, and reading it back keeps only the low 28. Right
  // indices must therefore stay below 2^28 to survive.
  node.setNode(qzBBox::eAxisZ, 1, 0xF0000002u, 0.0f); // the right index is not masked
  EXPECT_EQ(node.word1, 0xF0000002u);
  EXPECT_EQ(node.getRightChildIdx(), 2u);
}

TEST(GenericBVH, StatisticsAndSummary) {
  struct Case {
    std::vector<unsigned> leaves;
    int nodes, leafCount, minPrims, maxPrims;
    float avg;
    const char* depthLine;
    const char* summary;
  };
  const Case cases[] = {
      {{5}, 1, 1, 5, 5, 5.0f, "max at lvl:0\n", "1 nodes. 1(5,5,5) leaves (max, min, avg):"},
      {{3, 7}, 3, 2, 3, 7, 5.0f, "max at lvl:1\n", "3 nodes. 2(7,3,5) leaves (max, min, avg):"},
      {{4, 4}, 3, 2, 4, 4, 4.0f, "max at lvl:1\n", "3 nodes. 2(4,4,4) leaves (max, min, avg):"},
      {{2, 3}, 3, 2, 2, 3, 2.5f, "max at lvl:1\n", "3 nodes. 2(3,2,2.5) leaves (max, min, avg):"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.summary);
    const qzGenericBVH bvh = handMade(c.leaves);
    int nodes = 0, leaves = 0, minPrims = 0, maxPrims = 0;
    float avg = 0;
    // getBVHInfo prints the depth line to stdout besides filling its arguments, so capturing has
    // to start before the call. The root counts as level 0.
    testing::internal::CaptureStdout();
    bvh.getBVHInfo(nodes, leaves, minPrims, maxPrims, avg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.depthLine);
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(leaves, c.leafCount);
    EXPECT_EQ(minPrims, c.minPrims);
    EXPECT_EQ(maxPrims, c.maxPrims);
    EXPECT_EQ(avg, c.avg);

    std::ostringstream stream;
    testing::internal::CaptureStdout();
    // The summary goes to the given stream, but the depth line still goes to stdout, so the two
    // are checked apart.
    stream << bvh;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.depthLine);
    EXPECT_EQ(stream.str(), c.summary);
  }
}

TEST(GenericBVH, PrintForm) {
  const qzGenericBVH bvh = handMade({2, 1});
  testing::internal::CaptureStdout();
  bvh.print();
  // N marks an inner node and L a leaf, with one bar per level. A leaf's primitives follow on
  // their own line, each with a trailing space.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "N ID 0 (0,0,0)(2,1,1)\n"
                                                    "|L ID 1 (0,0,0)(1,1,1)\n"
                                                    "|0 1 \n"
                                                    "|L ID 2 (1,0,0)(2,1,1.5)\n"
                                                    "|2 \n");
}

TEST(GenericBVH, GrowthSwapClearAndMemory) {
  struct Case {
    unsigned index;
    std::size_t length;
  };
  // The list grows to the next multiple of 1024 above the index: 1023 still fits in 1024, 1024
  // needs 2048, and 5000 gives 5 * 1024 = 5120.
  for (const Case& c : {Case{0, 1024}, Case{1023, 1024}, Case{1024, 2048}, Case{5000, 5120}}) {
    qzGenericBVH bvh;
    qzGNode& node = Access::getOrCreateNode(bvh, c.index);
    EXPECT_EQ(bvh.getNodes().size(), c.length) << c.index;
    EXPECT_EQ(&node, &bvh.getNode(c.index));
    for (const qzGNode& fresh : bvh.getNodes()) {
      ASSERT_TRUE(fresh.getBBox().isEmpty());
      ASSERT_EQ(fresh.word0 | fresh.word1, 0u);
    }
  }
  qzGenericBVH grown;
  // The reference is used at once, because a later growth may move the vector's storage and leave
  // it dangling.
  Access::getOrCreateNode(grown, 10).word0 = 77;
  Access::getOrCreateNode(grown, 1500);
  EXPECT_EQ(grown.getNode(10).word0, 77u); // growth keeps the nodes there

  qzGenericBVH a = handMade({3, 7});
  // Swapping a tree with itself must keep its contents.
  a.swapBVH(a);
  EXPECT_EQ(a.getNoNodes(), 3);
  EXPECT_EQ(a.getPrimitives().size(), 10u);
  qzGenericBVH b = handMade({5});
  a.swapBVH(b);
  EXPECT_EQ(a.getNoNodes(), 1);
  EXPECT_EQ(b.getNoNodes(), 3);
  EXPECT_EQ(b.getNode(2).getNoPrimitives(), 7u);

  qzGenericBVH moved(std::move(b));
  EXPECT_TRUE(b.getNodes().empty());
  EXPECT_TRUE(b.getPrimitives().empty());
  EXPECT_EQ(moved.getNoPrimitives(), 10);
  const qzGenericBVH copy(moved);
  EXPECT_EQ(copy.getNode(2).getNoPrimitives(), 7u);

  moved.clearBVH();
  EXPECT_EQ(moved.getMemoryUsed(), 8u);
  EXPECT_EQ(moved.getNoNodes(), 0);

  bvhtest::BoxSource ten;
  for (int i = 0; i < 10; ++i) ten.boxes.push_back(qzBBox::Make(float(i), 0, 0, float(i) + 1, 1, 1));
  qzGenericBVHBuilder builder(ten);
  builder.setPrimitives(ten);
  builder.build(moved);
  // The bound is 1024 nodes of 32 bytes, ten 4-byte indices and the 8 bytes a cleared tree
  // reports: 32816. Ten boxes need far fewer nodes, but the list grows in whole blocks.
  EXPECT_GE(moved.getMemoryUsed(), 1024u * 32 + 10 * 4 + 8);
}

TEST(CommonAddOns, Version) {
  using V = qzCommonAddOns::Version;
  EXPECT_STREQ(V::GetDescStringMajorMinor(true), "3.0");
  EXPECT_STREQ(V::GetDescStringMajorMinorRelease(false), "3.0.0");
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevision(true), "3.0.0.30");
  EXPECT_STREQ(V::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
  // 3 * 1000 + 0 + 0 + 30 = 3030. Release 3 with revision 0 would give the same sum, so the
  // strings above are what tell the parts apart.
  EXPECT_EQ(V::GetMajor() * 1000 + V::GetMinor() * 100 + V::GetRelease() * 10 + V::GetRevision(), 3030u);
  EXPECT_EQ(V::GetYear(), 2026);
  EXPECT_EQ(V::GetMonth(), 6);
}

} // namespace
