/*
 * Checks how qzSceneMerger counts, fuses and reads the first material of a subtree. The tests
 * build small node trees, mostly from meshWithNormals, and call UpdateGS before fusing where
 * placement matters, so that world transforms follow the local ones. A fused mesh lays the
 * vertices of its sources end to end in child order, and the expected values follow from that:
 * each mesh's indices are raised by the number of vertices before it.
 */
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzSceneMerger.h>

#include <gtest/gtest.h>

namespace qztest {
namespace {

using qz::qzGeometry;
using qz::qzNode;
using qz::qzPointer;
using qz::qzSceneMerger;

// Gives each vertex the normal (0, 0, 1), so a changed normal in the fusion comes from the node's
// transform and not from the input.
qzGeometry* meshWithNormals(const std::vector<tVec>& positions, const std::vector<int>& indices) {
  qz::qzVertexBuffer* vertices = vertexBuffer(positions, {true});
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i) vertices->Normal3(i) = tVec(0, 0, 1);
  return new qzGeometry(vertices, indexBuffer(indices));
}

TEST(SceneMerger, FusesMeshesInWorldSpaceWithOffsetIndices) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzNode> moved = new qzNode(), empty = new qzNode();
  root->attachChild(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  root->attachChild(moved);
  root->attachChild(empty);
  moved->editLocalTransform(true).SetTranslate(tVec(5, 0, 0));
  moved->editLocalTransform(true).SetUniformScale(2.0f);
  moved->attachChild(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}));
  root->UpdateGS(true);

  int vertices = -1, indices = -1, nodes = -1;
  qzSceneMerger::GetNbVerticesAndIndices(root, vertices, indices, nodes);
  // 3 + 4 vertices and 3 + 6 indices. The node count takes in the root, both child nodes and the
  // two meshes. Starting from -1 shows that all three results are really written.
  EXPECT_EQ(vertices, 7);
  EXPECT_EQ(indices, 9);
  EXPECT_EQ(nodes, 5);

  qzGeometry* out = nullptr;
  ASSERT_TRUE(qzSceneMerger::CreateFusionNode(out, root, false));
  const qzPointer<qzGeometry> fused(out);
  const qz::qzVertexBuffer& v = *fused->getVertexBuffer();
  ASSERT_EQ(v.GetVertexQuantity(), 7);
  EXPECT_EQ(v.GetAttributes().GetNormalChannels(), 3);
  EXPECT_FALSE(v.GetAttributes().HasTCoord(0));
  expectNear(v.Position3(5), tVec(7, 2, 0)); // (1, 1, 0) scaled by 2, moved by 5
  expectNear(v.Normal3(0), tVec(0, 0, 1));
  expectNear(v.Normal3(5), tVec(0, 0, 0.5f)); // inverse transpose, not renormalised
  // The second mesh starts at vertex 3, so its 0, 1, 2, 0, 2, 3 becomes 3, 4, 5, 3, 5, 6.
  const std::vector<int> expected{0, 1, 2, 3, 4, 5, 3, 5, 6};
  for (int i = 0; i < 9; ++i) EXPECT_EQ((*fused->getIndexBuffer())[i], expected[std::size_t(i)]);
  EXPECT_TRUE(fused->getWorldBound().isValid());

  // Holds a valid pointer going in, to show that a refused fusion leaves the caller's pointer as
  // it was.
  qzGeometry* untouched = fused.get();
  EXPECT_FALSE(qzSceneMerger::CreateFusionNode(untouched, empty, false));
  EXPECT_EQ(untouched, fused.get());
  EXPECT_FALSE(qzSceneMerger::CreateFusionNode(untouched, nullptr, false));
  qzSceneMerger::GetNbVerticesAndIndices(nullptr, vertices, indices, nodes);
  EXPECT_EQ(vertices + indices + nodes, 0);
}

// Indices come from scene files: one that names no vertex of its own mesh
// must not borrow another mesh's vertex, nor overflow when offset.
TEST(SceneMerger, IndicesOutsideTheirMeshNameNoVertexOfTheFusion) {
  qzPointer<qzNode> root = new qzNode();
  root->attachChild(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  // With 3 vertices the valid indices are 0 to 2. Raised by 3, the bad index 3 would become 6, the
  // first vertex of the third mesh, and 2147483647 would pass the end of a 32-bit int.
  root->attachChild(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 3, 2147483647, -1, 1, 2}));
  auto* shorts = vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {true});
  root->attachChild(new qzGeometry(shorts, indexBuffer({2, 1, 0, 0, 1, 65535}, false)));
  root->UpdateGS(true);
  qzGeometry* out = nullptr;
  ASSERT_TRUE(qzSceneMerger::CreateFusionNode(out, root, true));
  const qzPointer<qzGeometry> fused(out);
  const qz::qzIndexBuffer& indices = *fused->getIndexBuffer();
  ASSERT_EQ(indices.GetIndexQuantity(), 18);
  const int count = fused->getVertexBuffer()->GetVertexQuantity();
  ASSERT_EQ(count, 9);
  // -1 stands for any value outside the fused vertices, not for -1 itself. Bad indices keep their
  // places, so the quantity stays 3 + 9 + 6 = 18 and the triangles stay aligned.
  const int expected[] = {0, 1, 2, 3, 4, 5, 3, -1, -1, -1, 4, 5, 8, 7, 6, 6, 7, -1};
  for (int i = 0; i < 18; ++i) {
    if (expected[i] < 0)
      EXPECT_TRUE(indices[i] < 0 || indices[i] >= count) << i << ": " << indices[i];
    else
      EXPECT_EQ(indices[i], expected[i]) << i;
  }
}

// 90 meshes sharing one buffer of a million vertices count 90 million
// vertices: more than one buffer's 32-bit byte count can hold.
TEST(SceneMerger, ASubtreeTooLargeForOneBufferIsRefused) {
  const qzPointer<qz::qzVertexBuffer> shared(new qz::qzVertexBuffer(attributes({}), 1000000));
  const qzPointer<qz::qzIndexBuffer> triangle(indexBuffer({0, 1, 2}));
  qzPointer<qzNode> root = new qzNode();
  // Sharing keeps the memory at one million vertices while the count still goes up by a million
  // for each mesh.
  for (int i = 0; i < 90; ++i) root->attachChild(new qzGeometry(shared.get(), triangle.get()));
  int vertices = 0, indices = 0, nodes = 0;
  qzSceneMerger::GetNbVerticesAndIndices(root, vertices, indices, nodes);
  EXPECT_EQ(vertices, 90000000);
  qzGeometry* out = nullptr;
  EXPECT_FALSE(qzSceneMerger::CreateFusionNode(out, root, false));
  EXPECT_EQ(out, nullptr);
}

TEST(SceneMerger, FirstMaterialSkipsMeshesWithoutOneAndMarksThem) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzGeometry> bare(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  qzPointer<qzGeometry> painted(meshWithNormals({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  auto* material = new qz::qzMaterialState();
  material->setDiffuse(Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
  material->setShininess(40);
  material->setAlpha(0.5f);
  painted->setMaterialState(material, false);
  root->attachChild(bare);
  root->attachChild(painted);
  root->UpdateGS(true);
  // Clears the flags left by building and updating the tree, so the bit tested on the bare mesh
  // below must come from GetFirstMaterial. That mesh is attached first and is met before the
  // painted one.
  root->Clean_Flags();

  qzPointer<qz::qzMaterialState> into(new qz::qzMaterialState());
  bool found = false;
  qzSceneMerger::GetFirstMaterial(root, into, found);
  EXPECT_TRUE(found);
  EXPECT_EQ(into->getDiffuse(), Wm4::ColorRGB(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(into->getShininess(), 40);
  EXPECT_EQ(into->getAlpha(), qz::qzMaterialState().getAlpha()); // not copied
  EXPECT_NE(bare->getDirtinessFlags() & 0x1000u, 0u);

  // The flag is still true from the call before, so this also shows that a search without a result
  // sets it back to false.
  qzSceneMerger::GetFirstMaterial(bare, into, found);
  EXPECT_FALSE(found);
}

} // namespace
} // namespace qztest
