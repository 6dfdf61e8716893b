/*
 * Builds small meshes and checks what an entry derives from them: one normal per triangle, a
 * binary hierarchy over the triangles and a four-wide one made on request. The entry works on a
 * mesh it is given by pointer, so moved vertices show up only after updateBVH(). Triangles with
 * bad indices keep their slot among the normals but stay out of the hierarchies, and a mesh with
 * no usable triangle has neither hierarchy. The last tests cover ownership: repeated destruction
 * and moves.
 */
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "AssemblyTestMeshes.h"

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzQBVH.h>

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace {

using assemblytest::V3;

TEST(qzMeshAndBVHTest, NormalIsTheUnitCrossProductOfTheEdges) {
  struct Case {
    V3 a, b, c;
    V3 normal;
  };
  // The second case swaps two corners of the first, which flips the normal. In the third, the
  // edges (0, 4, 0) and (0, 0, 8) have the cross product (32, 0, 0), which scales to (1, 0, 0).
  for (const Case& c : {Case{V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1)},
                        Case{V3(0, 0, 0), V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, -1)},
                        Case{V3(1, 1, 1), V3(1, 5, 1), V3(1, 1, 9), V3(1, 0, 0)}}) {
    const auto mesh = assemblytest::makeMesh(assemblytest::singleTriangle(c.a, c.b, c.c));
    // The entry is declared after the mesh whose raw pointer it gets, so it is destroyed first.
    const qzMeshAndBVH entry(mesh.get());
    ASSERT_EQ(entry.getTriangleNormals().size(), 1u);
    EXPECT_EQ(entry.getTriangleNormals()[0], c.normal);
  }
  // A triangle without area has a normal that is not finite.
  const auto flat = assemblytest::makeMesh(assemblytest::singleTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0)));
  const qzMeshAndBVH entry(flat.get());
  // The normal still fills its slot, so code that reads normals has to expect values that are not
  // finite.
  EXPECT_FALSE(std::isfinite(entry.getTriangleNormals()[0][0]));
}

TEST(qzMeshAndBVHTest, OneTriangleIsARootLeafOfOnePrimitive) {
  const auto mesh = assemblytest::makeMesh(assemblytest::singleTriangle(V3(0, 0, 0), V3(2, 0, 0), V3(0, 3, 0)));
  const qzMeshAndBVH entry(mesh.get());
  ASSERT_NE(entry.getBVH(), nullptr);
  ASSERT_NE(entry.getQBVH(), nullptr);
  EXPECT_EQ(entry.getMesh(), mesh.get());
  const qzGNode& root = entry.getBVH()->getNode(0);
  EXPECT_TRUE(root.isLeaf());
  EXPECT_EQ(root.getNoPrimitives(), 1u);
  EXPECT_EQ(entry.getBVH()->getPrimitive(root.getPrimStartIdx()), 0u);
  EXPECT_EQ(root.getBBox().getMaxPoint(), V3(2, 3, 0));
  EXPECT_NEAR(entry.getTriangleNormals()[0].Length(), 1.0f, 1e-6f);
  // The four-wide hierarchy answers rays: it holds the triangle equations.
  float t = 10.0f;
  Wm4::Vector2<float> barycentrics;
  unsigned triangle = 0;
  // The ray starts at z = 1 and meets the triangle's plane at distance 1, well below the initial t
  // of 10. The point (0.5, 0.5) is inside, since 0.5/2 + 0.5/3 is about 0.42 and thus less than 1.
  EXPECT_TRUE(entry.getQBVH()->intersectRaySymmetric(V3(0.5f, 0.5f, 1), V3(0, 0, -1), t, barycentrics, triangle));
  EXPECT_EQ(triangle, 0u);
}

// Leaves hold at most four triangles of the mesh, every triangle once.
TEST(qzMeshAndBVHTest, HierarchyCoversEveryTriangleInSmallLeaves) {
  const auto data = assemblytest::bumpySphere(8, 12, V3(0, 0, 0), 1.0f, 0.1f);
  const auto mesh = assemblytest::makeMesh(data);
  const qzMeshAndBVH entry(mesh.get());
  const qzGenericBVH& bvh = *entry.getBVH();
  std::vector<int> seen(data.triangleCount(), 0);
  for (const qzGNode& node : bvh.getNodes()) {
    // Counting is limited to leaves, where the primitive ranges are checked for size and for
    // overlap.
    if (!node.isLeaf()) continue;
    EXPECT_LE(node.getNoPrimitives(), 4u);
    // A leaf names a range of slots, not triangle numbers; getPrimitive() turns a slot into the
    // triangle's index in the mesh.
    for (unsigned s = node.getPrimStartIdx(); s < node.getPrimStartIdx() + node.getNoPrimitives(); ++s)
      ++seen[bvh.getPrimitive(s)];
  }
  for (const int count : seen) EXPECT_EQ(count, 1);
  EXPECT_EQ(entry.getTriangleNormals().size(), data.triangleCount());
}

TEST(qzMeshAndBVHTest, RebuildFollowsTheMeshAndReplacesTheHierarchies) {
  auto data = assemblytest::cube(V3(0, 0, 0));
  const auto mesh = assemblytest::makeMesh(data);
  qzMeshAndBVH entry(mesh.get());
  // Asking for the four-wide hierarchy here makes it exist before the vertices move, so the
  // rebuild has an old one to replace.
  ASSERT_NE(entry.getQBVH(), nullptr);
  EXPECT_EQ(entry.getQBVH()->getRootBBox().getMinPoint(), V3(0, 0, 0));
  for (int i = 0; i < 8; ++i) mesh->getVertexBuffer()->Position3(i) += V3(5, 0, 0);
  entry.updateBVH();
  // The second call rebuilds from an entry that has just been rebuilt, and must give the same
  // result.
  entry.updateBVH();
  EXPECT_EQ(entry.getBVH()->getNode(0).getBBox().getMinPoint(), V3(5, 0, 0));
  EXPECT_EQ(entry.getQBVH()->getRootBBox().getMinPoint(), V3(5, 0, 0));
}

// The four-wide hierarchy is made on its first request; threads asking at
// once all get the one it made.
TEST(qzMeshAndBVHTest, ThreadsShareOneFourWideHierarchy) {
  const auto mesh = assemblytest::makeMesh(assemblytest::bumpySphere(40, 60, V3(0, 0, 0), 1.0f, 0.1f));
  const qzMeshAndBVH entry(mesh.get());
  std::vector<const qzQBVH*> seen(8, nullptr);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. The vector has its full
  // size beforehand and the threads write to different elements, so the writes need no lock.
  for (std::size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = entry.getQBVH(); });
  // The results may be read only after the joins, which order the threads' writes before the
  // checks.
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(seen[0], nullptr);
  for (const qzQBVH* qbvh : seen) EXPECT_EQ(qbvh, seen[0]);
  float t = 10.0f;
  Wm4::Vector2<float> barycentrics;
  unsigned triangle = 0;
  EXPECT_TRUE(seen[0]->intersectRaySymmetric(V3(0, 0, 5), V3(0, 0, -1), t, barycentrics, triangle));
}

TEST(qzMeshAndBVHTest, EmptyAndUnreadableMeshesHaveNoHierarchy) {
  assemblytest::MeshData none;
  none.positions = {V3(0, 0, 0)};
  // Every index names a vertex the buffer does not have.
  assemblytest::MeshData broken = assemblytest::singleTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  broken.indices = {0, 7, -3};
  for (const auto& data : {none, broken}) {
    const auto mesh = assemblytest::makeMesh(data);
    const qzMeshAndBVH entry(mesh.get());
    EXPECT_EQ(entry.getBVH(), nullptr);
    EXPECT_EQ(entry.getQBVH(), nullptr);
    // The count follows the mesh even without a hierarchy: 0 normals for the first mesh, 1 for the
    // second.
    EXPECT_EQ(entry.getTriangleNormals().size(), data.triangleCount());
  }
  // A mesh with a bad triangle among good ones keeps the good ones.
  auto mixed = assemblytest::cube(V3(0, 0, 0));
  // The added triangle comes after the cube's twelve, so its normal has index 12. Vertex 99 does
  // not exist; the bounding box of the root must still be that of the cube.
  mixed.indices.insert(mixed.indices.end(), {0, 1, 99});
  const auto mesh = assemblytest::makeMesh(mixed);
  const qzMeshAndBVH entry(mesh.get());
  ASSERT_NE(entry.getBVH(), nullptr);
  EXPECT_EQ(entry.getBVH()->getNode(0).getBBox().getMaxPoint(), V3(1, 1, 1));
  EXPECT_FALSE(std::isfinite(entry.getTriangleNormals()[12][0]));
}

// Callers that destroy list elements by hand and then empty the list run
// the destructor twice on the same object; the second run must free
// nothing (AddressSanitizer checks it).
TEST(qzMeshAndBVHTest, RepeatedDestructionFreesNothingTwice) {
  const auto mesh = assemblytest::makeMesh(assemblytest::cube(V3(0, 0, 0)));
  // Raw storage has no destructor of its own, so the explicit calls below are the only ones that
  // run.
  alignas(qzMeshAndBVH) unsigned char storage[sizeof(qzMeshAndBVH)];
  auto* entry = new (storage) qzMeshAndBVH(mesh.get());
  entry->~qzMeshAndBVH();
  entry->~qzMeshAndBVH();

  auto* empty = new (storage) qzMeshAndBVH();
  empty->~qzMeshAndBVH();
  empty->~qzMeshAndBVH();
}

TEST(qzMeshAndBVHTest, MoveHandsTheHierarchiesOver) {
  const auto mesh = assemblytest::makeMesh(assemblytest::cube(V3(0, 0, 0)));
  qzMeshAndBVH first(mesh.get());
  const qzGenericBVH* bvh = first.getBVH();
  qzMeshAndBVH second(std::move(first));
  // The same address shows that the hierarchy was handed over and not built again or copied.
  EXPECT_EQ(second.getBVH(), bvh);
  EXPECT_EQ(first.getBVH(), nullptr);
  EXPECT_EQ(first.getQBVH(), nullptr);
  EXPECT_TRUE(first.getTriangleNormals().empty());
  qzMeshAndBVH third(mesh.get());
  // Here the target already has a hierarchy of its own, which the assignment has to replace.
  third = std::move(second);
  EXPECT_EQ(third.getBVH(), bvh);
  EXPECT_EQ(second.getMesh(), nullptr);
}

} // namespace
