#include "dualoctree/qzHashTbl.h"
#include "dualoctree/qzOctreeRoutines.h"
#include "dualoctree/tEdgeKey.h"
#include "dualoctree/tMetaNodeWithNgbs.h"
#include "dualoctree/tVertexTable.h"

#include <qzMeshLib/qzDefaultHash.h>
#include <qzMeshLib/qzDualOctreeNode.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using tKey = tMetaNodeCommon::tVertexKey;

void expectCodes(const tKey& key, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  EXPECT_EQ(key.code(0), x);
  EXPECT_EQ(key.code(1), y);
  EXPECT_EQ(key.code(2), z);
}

tMetaNodeCommon cell(std::uint16_t x, std::uint16_t y, std::uint16_t z, std::uint16_t level) {
  tMetaNodeCommon key;
  key.x = x;
  key.y = y;
  key.z = z;
  key.level = level;
  return key;
}

/// An inner node whose eight children are leaves, released with the test.
struct SplitNode {
  qzDualOctreeNode node;
  SplitNode() {
    node.setChildNodes(new qzDualOctreeNode[8]);
    for (unsigned i = 0; i < 8; ++i)
      node.getChildNode(i).setLeafCentroid(tVector(0, 0, 0), float(i));
  }
  ~SplitNode() { deleteSubtree(node); }
  using tVector = Wm4::Vector3<float>;
};

} // namespace

TEST(DualOctreeKeys, CornerPositionCodes) {
  const struct {
    std::uint32_t a;
    std::uint16_t code;
  } cases[] = {{0, 0}, {1, 0}, {3, 0}, {7, 0}, {15, 0},   {2, 2},
               {4, 3}, {5, 2}, {6, 4}, {8, 5}, {65535, 0}};
  for (const auto& c : cases) EXPECT_EQ(cornerPositionCode(c.a), c.code) << c.a;
  // Every code decodes to the coordinate it was made from, at every level.
  for (unsigned level = 1; level <= 15; ++level)
    for (std::uint32_t j : {1u, 3u, (1u << level) - 1u, 1u << (level - 1), 1u << level}) {
      if (j > 1u << level) continue;
      const std::uint32_t code = tMetaNodeCommon::positionCode(j, level);
      EXPECT_EQ(tMetaNodeCommon::codePosition(code), float(j) / float(1u << level))
          << level << " " << j;
      EXPECT_LE(code, 1u << level);
    }
}

TEST(DualOctreeKeys, VertexKeysNameGridPoints) {
  expectCodes(tMetaNodeCommon::getCornerKey(cell(3, 3, 3, 2), 7), 1, 1, 1);
  expectCodes(tMetaNodeCommon::getCornerKey(cell(0, 0, 0, 2), 0), 0, 0, 0);
  expectCodes(tMetaNodeCommon::getFaceCentreKey(cell(0, 0, 0, 0), 1), 1, 2, 2);
  expectCodes(tMetaNodeCommon::getEdgeCentreKey(cell(1, 1, 1, 1), 3), 4, 1, 1);
  // The corner (1/4, 1/2, 3/4) reached from a level-2 and a level-5 cell.
  EXPECT_EQ(tMetaNodeCommon::getCornerKey(cell(1, 2, 3, 2), 0),
            tMetaNodeCommon::getCornerKey(cell(7, 15, 23, 5), 7));
  // The deepest cells the octree builds (level 14) still name their edge
  // and face centres: the last cell's upper edge centre is (1 - 2^-15, 1, 1).
  const tKey edge = tMetaNodeCommon::getEdgeCentreKey(cell(16383, 16383, 16383, 14), 3);
  EXPECT_EQ(tMetaNodeCommon::codePosition(edge.code(0)), 1.0f - 1.0f / 32768.0f);
  expectCodes(edge, edge.code(0), 1, 1);
  // A face centre differs from the corner and edge centre of the same cell.
  const tMetaNodeCommon c = cell(2, 1, 3, 3);
  EXPECT_NE(tMetaNodeCommon::getFaceCentreKey(c, 4), tMetaNodeCommon::getEdgeCentreKey(c, 0));
  EXPECT_NE(tMetaNodeCommon::getEdgeCentreKey(c, 0), tMetaNodeCommon::getCornerKey(c, 0));
}

TEST(DualOctreeKeys, ChildCellsAndNeighbours) {
  SplitNode root;
  const tMetaNodeWithNgbs meta = tMetaNodeWithNgbs::root(root.node);
  const tMetaNodeWithNgbs child7 = meta.getChild(7);
  EXPECT_EQ(child7.boxMin, Wm4::Vector3<float>(0, 0, 0));
  EXPECT_EQ(child7.boxMax, Wm4::Vector3<float>(1, 1, 1));
  EXPECT_EQ(child7.half, Wm4::Vector3<float>(0.5f, 0.5f, 0.5f));
  EXPECT_EQ(child7.key.x + child7.key.y + child7.key.z + child7.key.level, 4);
  EXPECT_EQ(child7.node, &root.node.getChildNode(7));
  // Inside the root every face neighbour is a sibling or null (outside).
  EXPECT_EQ(child7.neighbours[0].node, &root.node.getChildNode(6));
  EXPECT_EQ(child7.neighbours[1].node, nullptr);
  EXPECT_EQ(child7.neighbours[2].node, &root.node.getChildNode(5));
  EXPECT_EQ(child7.neighbours[4].node, &root.node.getChildNode(3));

  // A parent with its own edge neighbour 6 (edge 0) and face neighbour 4
  // (-z), both split: edge neighbour 6 + 0 of child 0 comes from the edge
  // neighbour, of child 2 from the face neighbour, of child 6 it is sibling 0.
  SplitNode parentNode, edgeNeighbour, faceNeighbour, leafNeighbour;
  tMetaNodeWithNgbs parent;
  static_cast<tCellFrame&>(parent) = tCellFrame::root(parentNode.node);
  parent.key = cell(1, 1, 1, 1);
  parent.neighbours[6] = {cell(1, 0, 0, 1), &edgeNeighbour.node};
  parent.neighbours[4] = {cell(1, 1, 0, 1), &faceNeighbour.node};
  const struct {
    unsigned child;
    const qzDualOctreeNode* expected;
  } cases[] = {{0, &edgeNeighbour.node.getChildNode(6)},
               {2, &faceNeighbour.node.getChildNode(4)},
               {6, &parentNode.node.getChildNode(0)}};
  for (const auto& c : cases) {
    EXPECT_EQ(parent.getChildEdgeNeighbour(c.child, 0).node, c.expected) << c.child;
    EXPECT_EQ(parent.getChild(c.child).neighbours[6].node, c.expected) << c.child;
  }
  EXPECT_EQ(parent.getChildEdgeNeighbour(0, 0).key.level, 2);
  // A leaf neighbour gives null neighbours to the children beside it; the
  // sibling takes over on the other side.
  parent.neighbours[0] = {cell(0, 1, 1, 1), &leafNeighbour.node.getChildNode(0)};
  EXPECT_EQ(parent.getChild(0).neighbours[0].node, nullptr);
  EXPECT_EQ(parent.getChild(1).neighbours[0].node, &parentNode.node.getChildNode(0));
}

TEST(DualOctreeKeys, HashValues) {
  tKey zeroKey, xKey;
  xKey.words[0] = 1;
  const unsigned char edgeBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  tEdgeKey edge, zeroEdge;
  std::memcpy(&edge, edgeBytes, sizeof(edge));
  EXPECT_EQ(tDefaultHash<tKey>::hash(zeroKey), 0u);
  EXPECT_EQ(tDefaultHash<tKey>::hash(xKey), 0x2353DDA7u);
  EXPECT_EQ(tDefaultHash<tEdgeKey>::hash(zeroEdge), 0u);
  EXPECT_EQ(tDefaultHash<tEdgeKey>::hash(edge), 0x02EBE7AEu);
  // Counts on both sides of 2^32 as well: a hash is its own remainder by
  // any count above it.
  for (std::uint64_t n :
       {1ull, 7ull, 16777217ull, 0x2353DDA7ull, 0xFFFFFFFFull, 0x100000000ull, 0x100000007ull}) {
    EXPECT_EQ(tDefaultHash<tKey>::hash(xKey, n), 0x2353DDA7u % n);
    EXPECT_EQ(tDefaultHash<tEdgeKey>::hash(edge, n), 0x02EBE7AEu % n);
    EXPECT_EQ(tDefaultHash<unsigned int>::hash(5u, n), tDefaultHash<unsigned int>::hash(5u) % n);
  }
  qzDualOctreeNode::tLeafInternalData records[2];
  EXPECT_EQ(tEdgeKey::make(&records[1], &records[0]), tEdgeKey::make(&records[0], &records[1]));
  EXPECT_EQ(tEdgeKey::make(&records[1], &records[0]).first, &records[0]);
}

TEST(DualOctreeKeys, HashTableKeepsEntriesInPlace) {
  // One bucket: every key shares one chain, iterated in entry order.
  tVertexTable table(0);
  EXPECT_TRUE(table.begin() == table.end());
  std::vector<qzDualOctreeNode::tLeafInternalData*> stored;
  for (std::uint32_t i = 0; i < 5; ++i)
    stored.push_back(table.set(tKey::make(i, 0, 0), {float(i), 0, 0, 0}));
  EXPECT_EQ(table.getNoElements(), 5u);
  EXPECT_EQ(table.set(tKey::make(3, 0, 0), {0, 0, 0, 9.0f}), stored[3]);
  EXPECT_EQ(table.getNoElements(), 5u);
  EXPECT_EQ(table.find(tKey::make(3, 0, 0))->value.value, 9.0f);
  EXPECT_TRUE(table.find(tKey::make(7, 0, 0)) == table.end());
  std::uint32_t next = 0;
  for (auto it = table.begin(); it != table.end(); ++it)
    EXPECT_EQ(it->key, tKey::make(next++, 0, 0));
  EXPECT_EQ(next, 5u);

  // Many buckets: iteration visits every entry once, nodes never move, and
  // a moved table takes its chains along.
  qzHashTbl<tEdgeKey, std::pair<unsigned, void*>, tDefaultHash<tEdgeKey>> edges(100);
  qzDualOctreeNode::tLeafInternalData samples[40];
  std::vector<std::pair<unsigned, void*>*> values;
  for (unsigned i = 0; i + 1 < 40; ++i)
    values.push_back(edges.set(tEdgeKey::make(&samples[i + 1], &samples[i]), {i, nullptr}));
  auto moved = std::move(edges);
  unsigned count = 0, sum = 0;
  for (auto it = moved.begin(); it != moved.end(); ++it, ++count) sum += it->value.first;
  EXPECT_EQ(count, 39u);
  EXPECT_EQ(sum, 39u * 38u / 2u);
  for (unsigned i = 0; i + 1 < 40; ++i)
    EXPECT_EQ(&moved.find(tEdgeKey::make(&samples[i], &samples[i + 1]))->value, values[i]);
}

TEST(DualOctreeKeys, HashTableEntriesStayPutAcrossManyAllocations) {
  // Thousands of entries in chains of about five, moved into a table that
  // holds entries of its own and then filled further: every value keeps its
  // address and contents throughout.
  constexpr std::uint32_t kFirst = 5000, kAll = 6000;
  tVertexTable filled(1000);
  std::vector<qzDualOctreeNode::tLeafInternalData*> stored;
  for (std::uint32_t i = 0; i < kFirst; ++i)
    stored.push_back(filled.set(tKey::make(i & 0xFFu, i >> 8, 7), {float(i), 0, 0, 1}));
  tVertexTable table(10);
  table.set(tKey::make(1, 1, 1), {-1, 0, 0, 0});
  table = std::move(filled);
  for (std::uint32_t i = kFirst; i < kAll; ++i)
    stored.push_back(table.set(tKey::make(i & 0xFFu, i >> 8, 7), {float(i), 0, 0, 1}));
  EXPECT_EQ(table.getNoElements(), kAll);
  EXPECT_TRUE(table.find(tKey::make(1, 1, 1)) == table.end());
  for (std::uint32_t i = 0; i < kAll; ++i) {
    const auto it = table.find(tKey::make(i & 0xFFu, i >> 8, 7));
    ASSERT_TRUE(it != table.end()) << i;
    EXPECT_EQ(&it->value, stored[i]) << i;
    EXPECT_EQ(stored[i]->x, float(i)) << i;
  }
  std::uint32_t visited = 0;
  for (auto it = table.begin(); it != table.end(); ++it) ++visited;
  EXPECT_EQ(visited, kAll);
}

TEST(DualOctreeKeys, HashTableAlignsOverAlignedValues) {
  // Values aligned to a page, over two slabs of nodes: every stored value
  // sits on its alignment and keeps what was set.
  struct alignas(4096) tWide {
    std::uint32_t n;
  };
  qzHashTbl<unsigned int, tWide, tDefaultHash<unsigned int>> table(50);
  std::vector<tWide*> stored;
  for (unsigned i = 0; i < 100; ++i) stored.push_back(table.set(i, {i}));
  for (unsigned i = 0; i < 100; ++i) {
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(stored[i]) % alignof(tWide), 0u) << i;
    EXPECT_EQ(table.find(i)->value.n, i) << i;
  }
}
