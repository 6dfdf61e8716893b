/*
 * Turns small and random meshes into vertex and index buffers, wraps those in containers that give
 * one box per primitive, and checks the boxes and the hierarchies built over them. Each hierarchy
 * test copies the container's boxes into a vector by primitive index, so checkHierarchy can
 * compare the tree with data the builder does not hold. A builder gets its primitives through
 * setPrimitives before build is called. Several tests pass one qzGenericBVH to both builders in
 * turn, so the second build has to replace the first result completely. The random engines have
 * fixed seeds.
 */
#include "BVHChecks.h"

#include <qzCommonAddOns/qzBVHMeshContainer.h>
#include <qzCommonAddOns/qzBVHTriangleContainer.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using qz::qzIndexBuffer;
using qz::qzPointer;
using qz::qzVertexBuffer;
using V3 = Wm4::Vector3<float>;

struct Buffers {
  qzPointer<qzVertexBuffer> vertices;
  qzPointer<qzIndexBuffer> indices;
};

// Indices are stored without a range check, which lets a test pass 4 or -1 for a buffer of four
// vertices. With IBT_16 each one is narrowed to 16 bits, so only values from 0 to 65535 keep their
// meaning.
Buffers makeBuffers(const std::vector<V3>& positions, const std::vector<std::int32_t>& indices,
                    qzIndexBuffer::IndexBufferType type = qzIndexBuffer::IBT_32) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  Buffers b{new qzVertexBuffer(attributes, int(positions.size())), new qzIndexBuffer(int(indices.size()), type)};
  for (std::size_t i = 0; i < positions.size(); ++i) b.vertices->Position3(int(i)) = positions[i];
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (type == qzIndexBuffer::IBT_16)
      b.indices->GetShortData()[i] = std::uint16_t(indices[i]);
    else
      (*b.indices)[int(i)] = indices[i];
  }
  return b;
}

TEST(TriangleContainer, BoxesAndUncheckedIndices) {
  const std::vector<V3> positions{V3(0, 0, 0), V3(1, 2, 3), V3(-1, 5, 0), V3(4, 4, 4)};
  // Seven indices: two triangles, the seventh ignored.
  const Buffers b = makeBuffers(positions, {0, 1, 2, 3, 2, 1, 0});
  const qzBVHTriangleContainer container(b.vertices, b.indices);
  EXPECT_EQ(container.getQuantity(), 2u);
  // Triangle 0 uses vertices 0, 1 and 2: x runs from -1 to 1, y from 0 to 5 and z from 0 to 3.
  const qzBBox first = container.getBBox(0);
  EXPECT_EQ(first.getMinPoint(), V3(-1, 0, 0));
  EXPECT_EQ(first.getMaxPoint(), V3(1, 5, 3));
  EXPECT_EQ(container.getBBox(1).getMaxPoint(), V3(4, 5, 4));

  // Indices from a file that name no vertex give the empty box, as do
  // missing buffers and data.
  const Buffers bad = makeBuffers(positions, {0, 1, 4, 0, -1, 2, 0, 1, 2});
  const qzBVHTriangleContainer badContainer(bad.vertices, bad.indices);
  // Triangle 0 names vertex 4, one past the last, and triangle 1 names -1. Triangle 2 is valid and
  // must keep its box despite them. Nine indices make three triangles, so box 3 lies one past the
  // end.
  EXPECT_TRUE(badContainer.getBBox(0).isEmpty());
  EXPECT_TRUE(badContainer.getBBox(1).isEmpty());
  EXPECT_FALSE(badContainer.getBBox(2).isEmpty());
  EXPECT_TRUE(badContainer.getBBox(3).isEmpty());
  EXPECT_EQ(qzBVHTriangleContainer(b.vertices, nullptr).getQuantity(), 0u);
  EXPECT_TRUE(qzBVHTriangleContainer(nullptr, b.indices).getBBox(0).isEmpty());
  const Buffers noData = makeBuffers(positions, {0, 1, 2});
  // The buffer object stays but its data pointer is gone, a different case from a null buffer.
  // These buffers are separate, because b is still needed below.
  noData.vertices->setDataByte(nullptr);
  EXPECT_TRUE(qzBVHTriangleContainer(noData.vertices, noData.indices).getBBox(0).isEmpty());
  // A layout without three position floats: nothing to read.
  qz::qzAttributes normalsOnly;
  normalsOnly.SetNormalChannels(3);
  // Four vertices keep every index in b within range, so only the absent positions can make the
  // box empty.
  const qzPointer<qzVertexBuffer> noPositions = new qzVertexBuffer(normalsOnly, 4);
  EXPECT_TRUE(qzBVHTriangleContainer(noPositions, b.indices).getBBox(0).isEmpty());
  const qzPointer<qz::qzTriMesh> noPositionMesh = new qz::qzTriMesh(noPositions, b.indices);
  EXPECT_TRUE(qzBVHMeshContainer({noPositionMesh.get()}).getBBox(0).isEmpty());

  // 16-bit indices are read as such.
  const Buffers narrow = makeBuffers(positions, {3, 2, 1}, qzIndexBuffer::IBT_16);
  const qzBVHTriangleContainer narrowContainer(narrow.vertices, narrow.indices);
  EXPECT_EQ(narrowContainer.getQuantity(), 1u);
  // The same three vertices as triangle 1 above, hence the same corner. Read as 32-bit on a
  // little-endian machine, the first index would be 3 + 2 * 65536 = 131075 and name no vertex.
  EXPECT_EQ(narrowContainer.getBBox(0).getMaxPoint(), V3(4, 5, 4));

  // Both builders take a bad triangle's NaN centre in their stride.
  bvhtest::BoxSource boxes;
  for (unsigned i = 0; i < badContainer.getQuantity(); ++i) boxes.boxes.push_back(badContainer.getBBox(i));
  qzLinearGenericBVHBuilder linear;
  linear.setPrimitives(badContainer);
  qzGenericBVH bvh;
  EXPECT_TRUE(linear.build(bvh, nullptr, 10));
  // The rule accepts any leaf, since leaf size is not under test here.
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes.boxes, [](auto&, auto&, int) { return true; }), "");
  qzGenericBVHBuilder sah(badContainer);
  sah.setPrimitives(badContainer);
  sah.build(bvh);
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes.boxes, [](auto&, auto&, int) { return true; }), "");
}

TEST(MeshContainer, OneBoxPerMeshAndBothBuildersOverThem) {
  const Buffers a = makeBuffers({V3(0, 0, 0), V3(1, 2, 3), V3(-1, 0, 9)}, {0, 1, 2});
  const Buffers none = makeBuffers({}, {});
  std::vector<qzPointer<qz::qzTriMesh>> owned{new qz::qzTriMesh(a.vertices, a.indices),
                                              new qz::qzTriMesh(none.vertices, none.indices),
                                              new qz::qzTriMesh(nullptr, nullptr)};
  // These raw pointers stay valid while owned grows: a reallocation moves the smart pointers, not
  // the meshes. The null entry shifts the numbering, so slot 3 is owned[2].
  std::vector<qz::qzTriMesh*> meshes{owned[0], owned[1], nullptr, owned[2]};
  const qzBVHMeshContainer container(meshes);
  ASSERT_EQ(container.getQuantity(), 4u);
  EXPECT_EQ(container.getBBox(0).getMinPoint(), V3(-1, 0, 0));
  EXPECT_EQ(container.getBBox(0).getMaxPoint(), V3(1, 2, 9));
  // In order: a mesh with empty buffers, a null mesh pointer, and a mesh whose buffers are null.
  // Each keeps its slot, so box numbers still match the list.
  for (unsigned i = 1; i < 4; ++i) EXPECT_TRUE(container.getBBox(i).isEmpty()) << i;
  EXPECT_EQ(qzBVHTriangleContainer(owned[0].get()).getBBox(0).getMaxPoint(), V3(1, 2, 9));
  EXPECT_EQ(qzBVHTriangleContainer(static_cast<const qz::qzTriMesh*>(nullptr)).getQuantity(), 0u);

  // A scene of parts, each a small mesh at its own place.
  std::mt19937 random(31);
  std::uniform_real_distribution<float> place(-500.0f, 500.0f), local(0.0f, 3.0f);
  std::vector<Buffers> parts;
  for (int p = 0; p < 300; ++p) {
    const V3 origin(place(random), place(random), place(random) * 0.1f);
    std::vector<V3> positions;
    for (int v = 0; v < 12; ++v) positions.push_back(origin + V3(local(random), local(random), local(random)));
    parts.push_back(makeBuffers(positions, {0, 1, 2}));
    owned.push_back(new qz::qzTriMesh(parts.back().vertices, parts.back().indices));
    meshes.push_back(owned.back());
  }
  // 304 slots: the four from above, three of them with empty boxes, and the 300 parts.
  const qzBVHMeshContainer scene(meshes);
  std::vector<qzBBox> boxes;
  for (unsigned i = 0; i < scene.getQuantity(); ++i) boxes.push_back(scene.getBBox(i));
  qzGenericBVH bvh;
  qzLinearGenericBVHBuilder linear;
  linear.setPrimitives(scene);
  ASSERT_TRUE(linear.build(bvh, nullptr, 20));
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes, [](auto&, auto&, int) { return true; }), "");
  qzGenericBVHBuilder sah(scene);
  sah.setPrimitives(scene);
  sah.build(bvh);
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, boxes, [](auto&, auto&, int) { return true; }), "");
  // More than one node shows that the scene was split and not left as a single root leaf.
  EXPECT_GT(bvh.getNoNodes(), 1);
}

/// Primitives below a node.
std::uint64_t countBelow(const qzGenericBVH& bvh, unsigned node) {
  // The recursion stops only at leaves, so it needs a well-formed tree; RandomMeshes calls it
  // after asserting checkHierarchy.
  const qzGNode& n = bvh.getNode(node);
  return n.isLeaf() ? n.getNoPrimitives() : countBelow(bvh, n.getLeftChildIdx()) + countBelow(bvh, n.getRightChildIdx());
}

TEST(BuilderProperties, RandomMeshes) {
  std::mt19937 random(2024);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Meshes from a few triangles to a few thousand, some in a thin slab,
    // some with clustered vertices and repeated triangles.
    const int vertexCount = 3 + int(random() % (round % 10 == 0 ? 6000 : 400));
    const int triangleCount = 1 + int(random() % (round % 10 == 0 ? 5000 : 600));
    // Every seventh round puts all vertices at z = 0, so the centres have no extent along that
    // axis.
    const float flatZ = round % 7 == 0 ? 0.0f : 1.0f;
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::vector<V3> positions;
    for (int i = 0; i < vertexCount; ++i) {
      float x = coordinate(random), y = coordinate(random), z = coordinate(random) * flatZ;
      // Rounds x to a multiple of 25, for example 30 to 25, which leaves nine possible values from
      // -100 to 100.
      if (round % 5 == 0) x = std::round(x / 25.0f) * 25.0f; // clustered along X
      positions.emplace_back(x, y, z);
    }
    std::vector<std::int32_t> indices;
    // The modulo keeps each index in range, but a triangle may name one vertex twice and so be
    // degenerate.
    for (int t = 0; t < triangleCount * 3; ++t) indices.push_back(std::int32_t(random() % unsigned(vertexCount)));
    if (round % 4 == 0) indices.insert(indices.end(), indices.begin(), indices.begin() + 3 * (triangleCount / 2));
    const Buffers b = makeBuffers(positions, indices);
    const qzPointer<qz::qzTriMesh> triMesh = new qz::qzTriMesh(b.vertices, b.indices);
    const qzBVHTriangleContainer mesh(triMesh);
    std::vector<qzBBox> boxes;
    for (unsigned i = 0; i < mesh.getQuantity(); ++i) boxes.push_back(mesh.getBBox(i));

    qzGenericBVHBuilder sah(mesh);
    sah.setPrimitives(mesh);
    qzGenericBVH bvh;
    sah.build(bvh);
    // Larger leaves only at depth 32 or in a binned node with no cheaper split.
    const auto sahLeaves = [](const qzGenericBVH&, const qzGNode& leaf, int depth) {
      return leaf.getNoPrimitives() <= 16 || depth == 32 || leaf.getNoPrimitives() <= 1024;
    };
    ASSERT_EQ(bvhtest::checkHierarchy(bvh, boxes, sahLeaves), "");
    // Compared exactly, and before the linear build below overwrites bvh.
    EXPECT_EQ(bvh.getNode(0).getBBox().getMinPoint(), sah.sceneBBox.getMinPoint());

    const unsigned leafSize = 1 + unsigned(random() % 8);
    qzLinearGenericBVHBuilder linear;
    linear.setMaxPrimitivesPerLeaf(leafSize);
    linear.setPrimitives(mesh);
    // Larger leaves only where every centre is the same (random coordinates
    // on the finest grid fall into one cell only when they are equal).
    const auto linearLeaves = [&](const qzGenericBVH& tree, const qzGNode& leaf, int) {
      if (leaf.getNoPrimitives() <= leafSize) return true;
      // getPrimitive turns a position in the leaf's run into the container's index, which is what
      // itemCenters is indexed by. Comparing each centre with the first is enough to show that all
      // are equal.
      const V3 centre = linear.itemCenters[tree.getPrimitive(leaf.getPrimStartIdx())];
      for (unsigned p = 1; p < leaf.getNoPrimitives(); ++p)
        if (linear.itemCenters[tree.getPrimitive(leaf.getPrimStartIdx() + p)] != centre) return false;
      return true;
    };
    // Rounds divisible by 3 use 21 bits, those with remainder 1 use 10, and the rest draw 1 to 21.
    const unsigned bits = round % 3 == 0 ? 21 : (round % 3 == 1 ? 10 : 1 + unsigned(random() % 21));
    ASSERT_TRUE(linear.build(bvh, nullptr, bits));
    // On a coarser grid different centres can share a cell and end up in one large leaf, so the
    // strict rule applies only at 21 bits. Both lambdas are wrapped in LeafRule because the
    // conditional operator needs a common type.
    ASSERT_EQ(bvhtest::checkHierarchy(bvh, boxes, bits == 21 ? bvhtest::LeafRule(linearLeaves)
                                                              : bvhtest::LeafRule([](auto&, auto&, int) { return true; })),
              "");
    EXPECT_EQ(bvh.getNodes().size(), std::size_t(bvh.getNoNodes()));
    // Every subtree small enough was merged into one leaf.
    for (int k = 0; k < bvh.getNoNodes(); ++k) {
      if (!bvh.getNode(unsigned(k)).isLeaf()) {
        // With a leaf size of 4, an inner node over two leaves of 2 would fail: its 4 primitives
        // fit in one leaf.
        ASSERT_GT(countBelow(bvh, unsigned(k)), leafSize) << k;
      }
    }
  }
}

TEST(BuilderProperties, SurfaceAreaBuildGrowsItsNodeArray) {
  bvhtest::BoxSource source;
  std::mt19937 random(99);
  std::uniform_real_distribution<float> coordinate(0.0f, 1000.0f);
  for (int i = 0; i < 30000; ++i) {
    const V3 p(coordinate(random), coordinate(random), coordinate(random));
    source.boxes.push_back(qzBBox::Make(p, p + V3(1, 1, 1)));
  }
  qzGenericBVHBuilder builder(source);
  builder.setPrimitives(source);
  qzGenericBVH bvh;
  builder.build(bvh);
  // With at most 16 primitives per leaf, 30000 boxes need at least 1875 leaves, and a binary tree
  // over those has at least 2 * 1875 - 1 = 3749 nodes.
  EXPECT_GT(bvh.getNoNodes(), 2048);
  // The array's size is a multiple of 1024 here and may exceed getNoNodes(), whereas the linear
  // builder's array is expected to match its node count exactly.
  EXPECT_EQ(bvh.getNodes().size() % 1024, 0u);
  EXPECT_EQ(bvhtest::checkHierarchy(bvh, source.boxes,
                                    [](auto&, const qzGNode& leaf, int) { return leaf.getNoPrimitives() <= 16; }),
            "");
}

} // namespace
