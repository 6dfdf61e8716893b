/*
 * Checks the tables a GeometryBVHWrapper draws with against its hierarchy and buffers.
 * getPrimitive leads from a position in the hierarchy to a triangle of the index buffer, the
 * corner table from a position's corners to slots, and the slot table from a slot to a vertex.
 * Small meshes with a known leaf layout pin exact numbers; larger ones reach the size at which
 * work is split over threads. The filter tests rewrite a copy of a base wrapper through a set of
 * kept instances and read the result from its root.
 */
#include "SoftFeedTestMeshes.h"

#include <LumerisPlugin/GeometryBVHWrapper.h>

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

using softfeedtest::Held;
using softfeedtest::makeIndices;
using softfeedtest::makeVertices;
using softfeedtest::makeWrapper;

namespace {

/// Every corner's slot names the corner's vertex, each leaf's corners use
/// only the slots from its first corner's value to the next leaf's, and the
/// slot positions are the slots' vertices' positions.
void expectConsistentTables(const kv::GeometryBVHWrapper& wrapper) {
  // The corner table is in hierarchy order while the index buffer keeps the mesh's order, so the
  // last loop goes through getPrimitive: if position 0 holds triangle 1, corners 0 to 2 are
  // compared with indices 3 to 5.
  const std::vector<std::uint32_t>& corners = wrapper.getCornerTable()->values();
  const std::vector<std::uint32_t>& slots = wrapper.getSlotTable()->values();
  const qz::qzIndexBuffer& indices = *wrapper.getIndexBuffer();
  // The extra entry at the end is the slot bound of the last leaf. The size is asserted because
  // the last loop indexes the table unchecked; a failed assertion leaves this helper, not the test
  // that called it.
  ASSERT_EQ(corners.size(), std::size_t(indices.GetIndexQuantity()) + 1);
  EXPECT_EQ(corners.back(), slots.size());
  const float* positions = wrapper.getSlotPositions();
  ASSERT_NE(positions, nullptr);
  for (std::size_t slot = 0; slot < slots.size(); ++slot)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(positions[3 * slot + k], wrapper.getVertexBuffer()->Position3(int(slots[slot]))[k]) << "slot " << slot;
  const qzGenericBVH& bvh = wrapper.getBVH();
  for (unsigned t = 0; t < unsigned(bvh.getNoPrimitives()); ++t)
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_EQ(slots.at(corners[3 * t + k]), std::uint32_t(indices[int(3 * bvh.getPrimitive(t) + k)]))
          << "position " << t << " corner " << k;
}

// Walks the tree from node 0 with a stack and returns the leaves from left to right. The pointers
// lead into the hierarchy's own nodes, so the wrapper has to outlive them.
std::vector<const qzGNode*> leaves(const qzGenericBVH& bvh) {
  std::vector<const qzGNode*> found;
  std::vector<unsigned> stack{0};
  while (!stack.empty()) {
    const qzGNode& node = bvh.getNode(stack.back());
    stack.pop_back();
    if (node.isLeaf()) {
      found.push_back(&node);
    } else {
      // The right child goes on first so that the left one comes off first; the numbering test
      // relies on this order.
      stack.push_back(node.getRightChildIdx());
      stack.push_back(node.getLeftChildIdx());
    }
  }
  return found;
}

} // namespace

TEST(GeometryBVHWrapper, TrianglesOfOneLeafSharingAnEdgeShareTheirSlots) {
  // Six corners but four distinct vertices, as both triangles use vertices 1 and 2. With up to 16
  // triangles a leaf they share one leaf, which needs four slots, so the closing corner entry is
  // 4.
  Held wrapper{makeWrapper(makeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), makeIndices({0, 1, 2, 1, 3, 2}),
                           16)};
  ASSERT_EQ(leaves(wrapper->getBVH()).size(), 1u);
  const std::vector<std::uint32_t>& corners = wrapper->getCornerTable()->values();
  ASSERT_EQ(corners.size(), 7u); // 3n + 1
  EXPECT_EQ(corners[6], 4u);
  EXPECT_EQ(wrapper->getSlotTable()->values().size(), 4u);
  expectConsistentTables(*wrapper);
}

TEST(GeometryBVHWrapper, AVertexOfTwoLeavesGetsASlotInEach) {
  // Two triangles far apart sharing vertex 2, one leaf each.
  Held wrapper{makeWrapper(makeVertices({{0, 0, 0}, {1, 0, 0}, {50, 50, 50}, {100, 100, 100}, {101, 100, 100}}),
                           makeIndices({0, 1, 2, 2, 3, 4}), 1)};
  const auto found = leaves(wrapper->getBVH());
  ASSERT_EQ(found.size(), 2u);
  const std::vector<std::uint32_t>& slots = wrapper->getSlotTable()->values();
  // Slots belong to a leaf, so two leaves of three vertices make six slots although the mesh has
  // five vertices.
  ASSERT_EQ(slots.size(), 6u);
  EXPECT_EQ(std::count(slots.begin(), slots.end(), 2u), 2);
  // The second leaf's slots start where the first leaf's end.
  const std::vector<std::uint32_t>& corners = wrapper->getCornerTable()->values();
  EXPECT_EQ(corners[3 * found[1]->getPrimStartIdx()], 3u);
  expectConsistentTables(*wrapper);
}

// From 65,536 triangles on the leaves are numbered in runs on several
// threads: the numbers are still those of one walk over all leaves.
TEST(GeometryBVHWrapper, EachLeafNumbersItsDistinctVerticesOnceInTheOrderOfTheirFirstCorner) {
  // Grids of quads: most vertices are shared by six triangles, in the same
  // leaf or across leaves.
  for (const int side : {25, 201}) {
    // A side of 25 gives 24 x 24 x 2 = 1,152 triangles and one of 201 gives 80,000, so the rounds
    // fall on either side of the splitting size.
    SCOPED_TRACE(side);
    std::vector<softfeedtest::Vertex> vertices;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) vertices.push_back({float(x), float(y), 0});
    std::vector<std::int32_t> indices;
    for (int y = 0; y + 1 < side; ++y)
      for (int x = 0; x + 1 < side; ++x) {
        // Vertices were added row by row, so v + side is the same x one row on. With side 25, the
        // quad at x = 1, y = 2 has v = 51 and gives triangles 51, 52, 76 and 52, 77, 76.
        const int v = y * side + x;
        for (int corner : {v, v + 1, v + side, v + 1, v + side + 1, v + side}) indices.push_back(corner);
      }
    Held wrapper{makeWrapper(makeVertices(vertices), makeIndices(indices), 16)};
    expectConsistentTables(*wrapper);
    const std::vector<std::uint32_t>& corners = wrapper->getCornerTable()->values();
    const std::vector<std::uint32_t>& slots = wrapper->getSlotTable()->values();
    // The next slot not yet taken, carried on from leaf to leaf; a run numbered from a wrong start
    // would show up as a skipped or repeated slot.
    std::uint32_t next = 0;
    for (const qzGNode* leaf : leaves(wrapper->getBVH())) {
      std::set<std::uint32_t> seen;
      const std::uint32_t leafFirst = next;
      for (unsigned c = 3 * leaf->getPrimStartIdx(); c < 3 * (leaf->getPrimStartIdx() + leaf->getNoPrimitives());
           ++c) {
        // A corner equal to next is the first use of a slot, whose vertex must be new to the leaf.
        // A lower number is a repeat and has to point back into this leaf's own slots; a higher
        // one would leave a gap.
        if (corners[c] == next) {
          ASSERT_TRUE(seen.insert(slots[next++]).second) << "vertex " << slots[corners[c]] << " has two slots";
        } else {
          ASSERT_LT(corners[c], next) << "corner " << c << " skips a slot";
          ASSERT_GE(corners[c], leafFirst) << "corner " << c << " takes another leaf's slot";
        }
      }
    }
    EXPECT_EQ(next, slots.size());
    EXPECT_LT(slots.size(), indices.size() / 2) << "shared vertices take one slot a leaf";
  }
}

TEST(GeometryBVHWrapper, CopiesShareTheSlotTableAndBuffersAndOwnTheirCorners) {
  Held source{makeWrapper(makeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), makeIndices({0, 1, 2}), 16)};
  {
    // The new copy comes without a reference, so one is taken by hand; Held gives it back at the
    // end of the block, which destroys the copy.
    Held copy{new kv::GeometryBVHWrapper(*source)};
    copy->incrementReferences();
    EXPECT_EQ(copy->getSlotTable(), source->getSlotTable());
    EXPECT_EQ(copy->getSlotPositions(), source->getSlotPositions());
    EXPECT_EQ(copy->getVertexBuffer(), source->getVertexBuffer());
    EXPECT_NE(copy->getCornerTable(), source->getCornerTable());
    EXPECT_EQ(copy->getCornerTable()->values(), source->getCornerTable()->values());
    // One reference from the source and one from the copy. After the block the count must be back
    // to 1, or the table would leak or be freed under the source.
    EXPECT_EQ(source->getSlotTable()->getReferences(), 2u);
    EXPECT_EQ(copy->getObjectIdTable(), nullptr);
  }
  EXPECT_EQ(source->getSlotTable()->getReferences(), 1u);
}

TEST(GeometryBVHWrapper, SlotPositionsGoWithTheBuffersTheyWereMadeFrom) {
  Held wrapper{makeWrapper(makeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), makeIndices({0, 1, 2}), 16)};
  qz::qzIndexBuffer* indices = const_cast<qz::qzIndexBuffer*>(wrapper->getIndexBuffer());
  wrapper->setBuffers(makeVertices({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}), indices);
  // The positions were read from the old vertices; dropping them keeps the triangle from being
  // drawn at its former place until the tables are built again.
  EXPECT_EQ(wrapper->getSlotPositions(), nullptr);
  // Without vertices every slot names the missing vertex 0: no position.
  wrapper->setBuffers(makeVertices({}), indices);
  std::vector<std::uint64_t> pairs;
  std::vector<std::uint32_t> slots;
  wrapper->buildLeafLocalTables(pairs, slots);
  // Indices 0, 1 and 2 all lie past the end of the empty buffer; taken as one and the same vertex,
  // they share a single slot.
  ASSERT_EQ(wrapper->getSlotTable()->values().size(), 1u);
  const float* positions = wrapper->getSlotPositions();
  ASSERT_NE(positions, nullptr);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::isnan(positions[k]));
}

namespace {

/// Three triangles of instances 1, 2 and 3 far apart, one leaf each.
struct ThreeLeaves : ::testing::Test {
  // The last two numbers of a vertex are its fog, which carries the instance, and its u, which
  // carries the material: instance 2 has 2 and 5. The order of the three leaves is the builder's
  // choice, so the tests look positions up.
  Held base{makeWrapper(makeVertices({{0, 0, 0, 1, 4},
                                      {1, 0, 0, 1, 4},
                                      {0, 1, 0, 1, 4},
                                      {100, 0, 0, 2, 5},
                                      {101, 0, 0, 2, 5},
                                      {100, 1, 0, 2, 5},
                                      {200, 0, 0, 3, 6},
                                      {201, 0, 0, 3, 6},
                                      {200, 1, 0, 3, 6}}),
                        makeIndices({0, 1, 2, 3, 4, 5, 6, 7, 8}), 1)};
  std::vector<std::uint32_t> triangleInstances;
  qz2SATState keep{8};

  void SetUp() override {
    base->buildTriangleTables(true);
    for (unsigned t = 0; t < 3; ++t) triangleInstances.push_back(base->getObjectIdTable()->values()[t]);
  }
  const qzGNode& root(const kv::GeometryBVHWrapper& wrapper) { return wrapper.getBVH().getNode(0); }
};

} // namespace

TEST_F(ThreeLeaves, PerTriangleTablesFollowTheHierarchyOrder) {
  // Material = u + 0.45 truncated + 1, object id = fog + 0.45 truncated.
  for (unsigned t = 0; t < 3; ++t) {
    // Triangle 0 of the index buffer is instance 1, hence the 1 added. For instance 2, u is 5:
    // 5.45 truncates to 5, plus 1 is 6, the same as 2 + 3 + 1.
    const std::uint32_t instance = base->getBVH().getPrimitive(t) + 1;
    EXPECT_EQ(base->getObjectIdTable()->values()[t], instance);
    EXPECT_EQ(base->getMaterialTable()->values()[t], instance + 3 + 1);
  }
}

TEST_F(ThreeLeaves, FiltersRewriteTheHierarchy) {
  struct Case {
    std::set<std::uint32_t> kept;
    std::uint32_t rootCount; // of a root leaf; 0xFFFFFFFF for an inner root
  };
  // Keeping nothing leaves a root leaf of no triangles, and keeping one triangle pulls its leaf up
  // into the root. Two or three, lying in separate leaves, need an inner root.
  const Case cases[] = {{{}, 0}, {{1, 2, 3}, 0xFFFFFFFFu}, {{2}, 1}, {{1, 3}, 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    keep.clear(false);
    for (std::uint32_t id : c.kept) keep.setTrue(id);
    Held copy{new kv::GeometryBVHWrapper(*base)};
    copy->incrementReferences();
    kv::GeometryBVHWrapper::filterGhostCopy(*base, *copy, triangleInstances, keep);
    if (c.rootCount != 0xFFFFFFFFu) {
      ASSERT_TRUE(root(*copy).isLeaf()) << c.kept.size();
      EXPECT_EQ(root(*copy).getNoPrimitives(), c.rootCount);
      continue;
    }
    std::set<std::uint32_t> drawn;
    for (unsigned p : softfeedtest::leafPositions(copy->getBVH())) drawn.insert(copy->getObjectIdTable()->values()[p]);
    EXPECT_EQ(drawn, c.kept);
  }
}

TEST_F(ThreeLeaves, KeepingOnlyOneSubtreePutsItsWordsInTheRoot) {
  // The root's right child and what lies under it.
  const qzGNode& sourceRoot = root(*base);
  ASSERT_FALSE(sourceRoot.isLeaf());
  // Three leaves split two to one and the builder decides which side gets two, so the right child
  // may be a leaf or an inner node; both outcomes are handled below.
  const qzGNode& right = base->getBVH().getNode(sourceRoot.getRightChildIdx());
  keep.clear(false);
  for (unsigned p : softfeedtest::leafPositions(base->getBVH(), sourceRoot.getRightChildIdx()))
    keep.setTrue(triangleInstances[p]);
  Held copy{new kv::GeometryBVHWrapper(*base)};
  copy->incrementReferences();
  kv::GeometryBVHWrapper::filterGhostCopy(*base, *copy, triangleInstances, keep);
  // Read at the same node index as in the source, because the filter rewrites nodes where they
  // stand.
  const qzGNode& kept = copy->getBVH().getNode(sourceRoot.getRightChildIdx());
  EXPECT_EQ(root(*copy).isLeaf(), right.isLeaf());
  if (right.isLeaf()) {
    EXPECT_EQ(root(*copy).word0, kept.word0);
    EXPECT_EQ(root(*copy).word1, kept.word1);
  } else {
    // A leaf's words move to the root whole, but from an inner node the root takes just the bits
    // under the two child masks; whatever else the words hold stays behind.
    EXPECT_EQ(root(*copy).word0, kept.word0 & qzGNode::sLeftMask);
    EXPECT_EQ(root(*copy).word1, kept.word1 & qzGNode::sRightMask);
  }
}

TEST_F(ThreeLeaves, AnEmptyLeafBetweenKeptOnesLeavesAPositionWithTheSlotBound) {
  // Keep the first and the last leaf in hierarchy order.
  const auto found = leaves(base->getBVH());
  ASSERT_EQ(found.size(), 3u);
  keep.clear(false);
  keep.setTrue(triangleInstances[found[0]->getPrimStartIdx()]);
  keep.setTrue(triangleInstances[found[2]->getPrimStartIdx()]);
  Held copy{new kv::GeometryBVHWrapper(*base)};
  copy->incrementReferences();
  kv::GeometryBVHWrapper::filterGhostCopy(*base, *copy, triangleInstances, keep);
  const auto kept = leaves(copy->getBVH());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->getPrimStartIdx(), 0u);
  EXPECT_EQ(kept[1]->getPrimStartIdx(), 2u); // position 1 unused
  // With three distinct vertices a leaf, the source's corners run from 0 to 9. A leaf's slots end
  // at the value of the next position's first corner, so entry 3 must still read 3 although
  // position 1 is no longer drawn.
  const std::vector<std::uint32_t>& corners = copy->getCornerTable()->values();
  const std::vector<std::uint32_t>& sourceCorners = base->getCornerTable()->values();
  // After the first kept leaf: the source's slot bound of that leaf.
  EXPECT_EQ(corners[3], sourceCorners[3 * (found[0]->getPrimStartIdx() + 1)]);
  // Entries 6 to 8 keep the numbers 6, 7 and 8: the slot table is shared with the base, so a
  // filter must not renumber.
  EXPECT_EQ(std::vector<std::uint32_t>(corners.begin() + 6, corners.begin() + 9),
            std::vector<std::uint32_t>(sourceCorners.begin() + 3 * found[2]->getPrimStartIdx(),
                                       sourceCorners.begin() + 3 * found[2]->getPrimStartIdx() + 3))
      << "the last leaf's corners";
  EXPECT_EQ(corners[9], sourceCorners[9]);
}

TEST_F(ThreeLeaves, TheDrawnCopyOverridesMaterialsAndLeavesOutWhatIsDrawnNow) {
  qz2SATState overridable(8), selected(8), drawnNow(8);
  for (std::uint32_t id : {1u, 2u, 3u}) keep.setTrue(id);
  overridable.setTrue(1);
  overridable.setTrue(2);
  selected.setTrue(1);
  selected.setTrue(3); // not overridable: keeps its own material
  qz::qzMaterialStateTable materials(nullptr, "materials");
  materials.initialize(8);
  materials.setMaterialIndex(2u, 7);
  // Instance 1 is overridable and selected and gets the selection's 42. Instance 2 is overridable
  // but not selected and gets 7 from the table. Instance 3 keeps its u of 6 plus 1, which is also
  // 7.
  kv::GeometryBVHWrapper::tMaterialRule rule{&overridable, &selected, &materials, 42};

  struct Case {
    bool drawnTwo;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> instanceMaterials;
  };
  const Case cases[] = {{false, {{1, 42}, {2, 7}, {3, 3 + 3 + 1}}}, {true, {{1, 42}, {3, 3 + 3 + 1}}}};
  for (const Case& c : cases) {
    drawnNow.clear(false);
    // In the second round instance 2 is in the kept set and is left out all the same, because it
    // is in drawnNow.
    if (c.drawnTwo) drawnNow.setTrue(2);
    Held copy{new kv::GeometryBVHWrapper(*base)};
    copy->incrementReferences();
    kv::GeometryBVHWrapper::filterDrawnCopy(*base, *copy, triangleInstances, keep, &drawnNow, rule);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
    for (unsigned p : softfeedtest::leafPositions(copy->getBVH()))
      found.emplace_back(copy->getObjectIdTable()->values()[p], copy->getMaterialTable()->values()[p]);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.instanceMaterials) << c.drawnTwo;
  }
}

TEST(GeometryBVHWrapper, IdsPastTheSetsAreInNoSet) {
  Held base{makeWrapper(makeVertices({{0, 0, 0, 900, 0}, {1, 0, 0, 900, 0}, {0, 1, 0, 900, 0}}),
                        makeIndices({0, 1, 2}), 16)};
  base->buildTriangleTables(true);
  qz2SATState small(4);
  // All four ids of the set are true, so a lookup of 900 that was wrapped or clamped into the
  // range would keep the triangle and fail the test.
  small.clear(true);
  Held copy{new kv::GeometryBVHWrapper(*base)};
  copy->incrementReferences();
  kv::GeometryBVHWrapper::filterGhostCopy(*base, *copy, base->getObjectIdTable()->values(), small);
  EXPECT_TRUE(copy->getBVH().getNode(0).isLeaf());
  EXPECT_EQ(copy->getBVH().getNode(0).getNoPrimitives(), 0u);
}

TEST(GeometryBVHWrapper, SixteenBitIndicesAreReadAsSuch) {
  // The same two triangles sharing an edge, their indices stored in 16 bits.
  qz::qzIndexBuffer* indices = makeIndices({0, 1, 2, 1, 3, 2});
  ASSERT_TRUE(indices->ConvertToShort());
  Held wrapper{makeWrapper(makeVertices({{0, 0, 0, 5, 1}, {1, 0, 0, 5, 1}, {0, 1, 0, 5, 1}, {1, 1, 0, 5, 1}}),
                           indices, 16)};
  const std::vector<std::uint32_t>& corners = wrapper->getCornerTable()->values();
  ASSERT_EQ(corners.size(), 7u);
  EXPECT_EQ(corners[6], 4u);
  const std::vector<std::uint32_t>& slots = wrapper->getSlotTable()->values();
  const qzGenericBVH& bvh = wrapper->getBVH();
  for (unsigned t = 0; t < 2; ++t)
    for (unsigned k = 0; k < 3; ++k)
      EXPECT_EQ(slots.at(corners[3 * t + k]), indices->GetShortData()[3 * bvh.getPrimitive(t) + k]);
  wrapper->buildTriangleTables(true);
  EXPECT_EQ(wrapper->getObjectIdTable()->values(), (std::vector<std::uint32_t>{5, 5}));
  EXPECT_EQ(wrapper->getMaterialTable()->values(), (std::vector<std::uint32_t>{2, 2}));
}

// From 65,536 triangles on the builder is filled in parts on several
// threads: the same boxes, centres, indices and total box, bit for bit, as
// the builder's own fill in one pass, damaged triangles (an index past the
// vertices, a NaN corner) included.
TEST(GeometryBVHWrapper, TheBuilderFilledInPartsHoldsWhatOnePassFills) {
  for (const std::uint32_t triangles : {100u, 70000u}) {
    SCOPED_TRACE(triangles);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> coordinate(-50.f, 50.f);
    std::vector<softfeedtest::Vertex> vertices;
    std::vector<std::int32_t> indices;
    for (std::uint32_t t = 0; t < triangles; ++t)
      for (int k = 0; k < 3; ++k) {
        indices.push_back(std::int32_t(vertices.size()));
        vertices.push_back({coordinate(random), coordinate(random), coordinate(random), 1, 0});
      }
    // With 100 triangles this is vertex 150, the first corner of triangle 50; the next line makes
    // index 99, the first of triangle 33, name vertex 300, one past the last.
    vertices[3 * (triangles / 2)].x = std::numeric_limits<float>::quiet_NaN();
    indices[3 * (triangles / 3)] = std::int32_t(vertices.size());
    // Held for the length of the round, since the container is given bare pointers.
    const qz::qzPointer<qz::qzVertexBuffer> vertexBuffer = makeVertices(vertices);
    const qz::qzPointer<qz::qzIndexBuffer> indexBuffer = makeIndices(indices);
    const qzBVHTriangleContainer container(vertexBuffer.get(), indexBuffer.get());

    qzLinearGenericBVHBuilder whole, parts;
    whole.setPrimitives(container);
    kv::GeometryBVHWrapper::fillBuilderFromTriangles(parts, container);
    // Compares bytes, because NaN is unequal to itself and 0 equals -0: with == identical damaged
    // boxes would differ and differing zeros would pass.
    const auto same = [](const qzBBox& a, const qzBBox& b) {
      return std::memcmp(&a.getMinPoint(), &b.getMinPoint(), sizeof(float) * 3) == 0 &&
             std::memcmp(&a.getMaxPoint(), &b.getMaxPoint(), sizeof(float) * 3) == 0;
    };
    ASSERT_EQ(parts.noItems, whole.noItems);
    ASSERT_EQ(parts.itemBBoxes.size(), whole.itemBBoxes.size());
    ASSERT_EQ(parts.itemCenters.size(), whole.itemCenters.size());
    EXPECT_EQ(parts.items, whole.items);
    EXPECT_TRUE(same(parts.sceneBBox, whole.sceneBBox));
    for (std::uint32_t i = 0; i < whole.noItems; ++i) {
      ASSERT_TRUE(same(parts.itemBBoxes[i], whole.itemBBoxes[i])) << i;
      ASSERT_EQ(std::memcmp(&parts.itemCenters[i], &whole.itemCenters[i], sizeof(float) * 3), 0) << i;
    }
  }
}
