/*
 * Checks the static box helpers of qzMeshSimplifierBox: containment, merging, transforming,
 * growing boxes from points, buffers and scene graphs, and building box and billboard meshes.
 * Inputs are small enough that expected centres and half extents can be worked out by hand.
 * Geometries made by triangle() are raw pointers that pass to a parent node. Node trees get an
 * UpdateGS after their last change and before a scene box is asked for.
 */
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshSimplifierBox.h>
#include <qzSceneGraph/qzNode.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace qztest {
namespace {

using qz::qzGeometry;
using qz::qzMeshSimplifierBox;
using qz::qzNode;
using qz::qzPointer;
using Box = Wm4::Box3<float>;

Box aligned(const tVec& centre, const tVec& extent) {
  Box box;
  box.Center = centre;
  for (int i = 0; i < 3; ++i) box.Extent[i] = extent[i];
  return box;
}

// Compares centre and half extents only; a test that cares about the axes must check them itself,
// as BoxArithmetic does for Axis[0].
void expectBox(const Box& box, const tVec& centre, const tVec& extent, float tolerance = 1e-5f) {
  expectNear(box.Center, centre, tolerance);
  expectNear(tVec(box.Extent[0], box.Extent[1], box.Extent[2]), extent, tolerance);
}

qzGeometry* triangle(const tVec& a, const tVec& b, const tVec& c) {
  return new qzGeometry(vertexBuffer({a, b, c}, {true}), indexBuffer({0, 1, 2}));
}

TEST(MeshSimplifierBox, BoxArithmetic) {
  const Box box = aligned(tVec(1, 2, 3), tVec(1, 1, 1));
  Box rotated = box;
  const float s = std::sqrt(0.5f);
  rotated.Axis[0] = tVec(s, s, 0);
  rotated.Axis[1] = tVec(-s, s, 0);
  EXPECT_TRUE(qzMeshSimplifierBox::InAABB(tVec(2, 2, 3), box)); // on a face
  // Shows that InAABB ignores the box axes: the offset (0.9, 0.9) is within 1 on x and y, but
  // along the turned Axis[0] it is 1.8 * 0.707 = 1.27, outside the oriented box.
  EXPECT_TRUE(qzMeshSimplifierBox::InAABB(tVec(1.9f, 2.9f, 3), rotated)); // world axes
  EXPECT_FALSE(qzMeshSimplifierBox::InAABB(tVec(2.01f, 2, 3), box));

  // Merging a turned box with itself must keep its axes and extents; a detour over the world axes
  // would widen x and y to 1.41.
  const Box same = qzMeshSimplifierBox::MergeAABB(rotated, rotated);
  expectBox(same, rotated.Center, tVec(1, 1, 1));
  expectNear(same.Axis[0], rotated.Axis[0]);
  // On x the boxes span [0, 2] and [-4, -2], together [-4, 2]: centre -1, half extent 3. The gap
  // between them is covered too.
  expectBox(qzMeshSimplifierBox::MergeAABB(box, aligned(tVec(-3, 2, 3), tVec(1, 2, 1))), tVec(-1, 2, 3),
            tVec(3, 2, 1));

  qz::qzGenericTransformation<float> turn;
  Wm4::Matrix3<float> rotation;
  rotation.FromAxisAngle(tVec(0, 0, 1), Wm4::Math<float>::PI / 4);
  turn.SetRotate(rotation);
  turn.SetTranslate(tVec(10, 0, 0));
  // A quarter of pi about z turns half extents (1, 1) into cos + sin = 1.414 on x and y, and z
  // stays 1.
  const Box moved = qzMeshSimplifierBox::XFormAABB(box, turn);
  expectBox(moved, turn.ApplyForward(box.Center, true), tVec(std::sqrt(2.0f), std::sqrt(2.0f), 1));
  // Far beyond 1e9 the box keeps its place and size (values chosen to be
  // exact in float).
  qz::qzGenericTransformation<float> far;
  // Floats near 2e9 are 128 apart; 2e9 and 1024 are both multiples of 128, so centre plus or minus
  // extent is exact and the tolerance can be 0.
  far.SetTranslate(tVec(2e9f, -2e9f, 0));
  expectBox(qzMeshSimplifierBox::XFormAABB(aligned(tVec(0, 0, 0), tVec(1024, 1024, 1024)), far),
            tVec(2e9f, -2e9f, 0), tVec(1024, 1024, 1024), 0.0f);
}

TEST(MeshSimplifierBox, GrowFromPointsAndBuffersAndTheirFailures) {
  const tVec points[] = {{0, 0, 0}, {2, 4, -2}, {1, 1, 1}};
  expectBox(qzMeshSimplifierBox::GrowAABB(3, points), tVec(1, 2, -0.5f), tVec(1, 2, 1.5f));
  const qzPointer<qz::qzVertexBuffer> buffer(vertexBuffer({points[0], points[1], points[2]}));
  tVec centre, extent;
  ASSERT_TRUE(qzMeshSimplifierBox::GrowAABB(buffer, centre, extent));
  expectNear(centre, tVec(1, 2, -0.5f));
  expectNear(extent, tVec(1, 2, 1.5f));

  // Points 16 bytes apart: the fourth float is skipped.
  const float strided[] = {-1, 0, 0, 99, 1, 0, 0, 99, 0, 0.5f, 0, 99};
  const Box fitted = qzMeshSimplifierBox::GrowGaussFitBB(3, reinterpret_cast<const tVec*>(strided), 16);
  // Projects each point's offset from the fitted centre onto each box axis. This proves
  // containment only, not that the box is tight.
  for (int i = 0; i < 3; ++i) {
    const tVec p(strided[4 * i], strided[4 * i + 1], strided[4 * i + 2]);
    for (int a = 0; a < 3; ++a)
      EXPECT_LE(std::fabs((p - fitted.Center).Dot(fitted.Axis[a])), fitted.Extent[a] + 1e-5f);
  }

  testing::internal::CaptureStdout();
  qzMeshSimplifierBox::GrowAABB(0, points);
  qzMeshSimplifierBox::GrowAABB(3, nullptr);
  EXPECT_FALSE(qzMeshSimplifierBox::GrowAABB(nullptr, centre, extent));
  const qzPointer<qz::qzVertexBuffer> empty(vertexBuffer({}));
  EXPECT_FALSE(qzMeshSimplifierBox::GrowAABB(empty, centre, extent));
  qzMeshSimplifierBox::GrowGaussFitBB(0, points, 12);
  qzMeshSimplifierBox::GrowGaussFitBB(1, nullptr, 12);
  // The whole captured text is compared, so the order of the calls above matters and additional
  // output on stdout fails the test.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "qzMeshSimplifierBox::GrowAABB : No vertices\n"
            "qzMeshSimplifierBox::GrowAABB : Null vertex array\n"
            "qzMeshSimplifierBox::GrowAABB : Null vertex array\n"
            "qzMeshSimplifierBox::GrowAABB : No vertices\n"
            "qzMeshSimplifierBox::GrowGaussFitBB : No vertices\n"
            "qzMeshSimplifierBox::GrowGaussFitBB : Null vertex array\n");
}

// Two triangles under a translated and a far node.
qzPointer<qzNode> scene(float offset) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzNode> moved = new qzNode();
  moved->editLocalTransform(true).SetTranslate(tVec(offset, 0, 0));
  root->attachChild(triangle(tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)));
  root->attachChild(moved);
  // In world space this triangle spans offset to offset + 2 on x, while the first one stays at 0
  // to 1.
  moved->attachChild(triangle(tVec(0, 0, 0), tVec(2, 0, 0), tVec(0, 0, 3)));
  root->UpdateGS(true);
  return root;
}

// One user byte makes 13-byte records: the floats of every other vertex lie
// at odd addresses (the undefined-behaviour sanitizer checks the reads).
TEST(MeshSimplifierBox, RecordsWithTrailingUserBytesAreBoxed) {
  qz::qzAttributes layout = attributes({});
  layout.SetUserByteChannels(0, 1);
  const qzPointer<qz::qzVertexBuffer> vertices(new qz::qzVertexBuffer(layout, 3));
  ASSERT_EQ(vertices->GetVertexSizeByte(), 13);
  const tVec positions[3] = {{-1, 0, 2}, {3, 1, 0}, {0, -2, 1}};
  // Copied bytewise because records start at bytes 0, 13 and 26, where a tVec may not be written
  // directly.
  for (int i = 0; i < 3; ++i) std::memcpy(vertices->getDataByte() + 13 * i, &positions[i], sizeof(tVec));
  tVec centre, extent;
  ASSERT_TRUE(qzMeshSimplifierBox::GrowAABB(vertices.get(), centre, extent));
  expectNear(centre, tVec(1, -0.5f, 1));
  expectNear(extent, tVec(2, 1.5f, 1));
  const qzPointer<qzGeometry> mesh(new qzGeometry(vertices.get(), indexBuffer({0, 1, 2})));
  expectBox(qzMeshSimplifierBox::GetAABB(mesh, false), tVec(1, -0.5f, 1), tVec(2, 1.5f, 1));
}

TEST(MeshSimplifierBox, GeometriesWithoutVerticesAddNothingToTheSceneBox) {
  const qzPointer<qzNode> root = new qzNode();
  // Empty geometries stand before and after the real one, so neither the start of the accumulation
  // nor a later merge may bring in a box at the origin.
  root->attachChild(new qzGeometry(vertexBuffer({}), indexBuffer({})));
  root->attachChild(triangle(tVec(10, 10, 10), tVec(12, 10, 10), tVec(10, 11, 10)));
  root->attachChild(new qzGeometry(vertexBuffer({}), indexBuffer({})));
  root->UpdateGS(true);
  for (const bool world : {false, true})
    expectBox(qzMeshSimplifierBox::GetAABBFromSceneGraph(root, world), tVec(11, 10.5f, 10), tVec(1, 0.5f, 0));
}

TEST(MeshSimplifierBox, SceneBoxesInModelAndWorldSpaceAtOnceOnTwoThreads) {
  const qzPointer<qzNode> a = scene(10), b = scene(-2e9f);
  // Model space leaves out the node's translation: x spans 0 to 2, so the centre is 1. In world
  // space the second triangle reaches x = 12, which gives centre and half extent 6.
  expectBox(qzMeshSimplifierBox::GetAABBFromSceneGraph(a, false), tVec(1, 0.5f, 1.5f), tVec(1, 0.5f, 1.5f));
  const Box worldA = qzMeshSimplifierBox::GetAABBFromSceneGraph(a, true);
  expectBox(worldA, tVec(6, 0.5f, 1.5f), tVec(6, 0.5f, 1.5f));
  const Box worldB = qzMeshSimplifierBox::GetAABBFromSceneGraph(b, true);
  EXPECT_FLOAT_EQ(worldB.Center[0], -1e9f);
  EXPECT_FLOAT_EQ(worldB.Extent[0], 1e9f);

  // Each flag is written by one thread and read after join, so no lock is needed. The threads use
  // separate scenes; a mismatch would point to state shared inside the box code.
  bool sameA = true, sameB = true;
  std::thread first([&] {
    for (int i = 0; i < 2000; ++i) {
      const Box box = qzMeshSimplifierBox::GetAABBFromSceneGraph(a, true);
      sameA = sameA && box.Center == worldA.Center && box.Extent[0] == worldA.Extent[0];
    }
  });
  std::thread second([&] {
    for (int i = 0; i < 2000; ++i) {
      const Box box = qzMeshSimplifierBox::GetAABBFromSceneGraph(b, true);
      sameB = sameB && box.Center == worldB.Center && box.Extent[0] == worldB.Extent[0];
    }
  });
  first.join();
  second.join();
  EXPECT_TRUE(sameA);
  EXPECT_TRUE(sameB);
}

TEST(MeshSimplifierBox, BoxAndBillboardGeodes) {
  Box box = aligned(tVec(1, 0, 0), tVec(3, 2, 1));
  const float s = std::sqrt(0.5f);
  box.Axis[0] = tVec(s, s, 0);
  box.Axis[1] = tVec(-s, s, 0);
  const qzPointer<qzGeometry> geode(qzMeshSimplifierBox::CreateBoxGeode(box));
  ASSERT_EQ(geode->getVertexBuffer()->GetVertexQuantity(), 8);
  ASSERT_EQ(geode->getIndexBuffer()->GetIndexQuantity(), 36);
  // Outward: each triangle's normal points away from the centre.
  const qz::qzVertexBuffer& v = *geode->getVertexBuffer();
  const qz::qzIndexBuffer& ix = *geode->getIndexBuffer();
  for (int t = 0; t < 12; ++t) {
    const tVec p0 = v.Position3(ix[3 * t]), p1 = v.Position3(ix[3 * t + 1]), p2 = v.Position3(ix[3 * t + 2]);
    // The cross product follows the index order, so this checks the winding; the loop below checks
    // the stored vertex normals separately.
    EXPECT_GT((p1 - p0).Cross(p2 - p0).Dot((p0 + p1 + p2) / 3.0f - box.Center), 0.0f) << t;
  }
  for (int i = 0; i < 8; ++i) EXPECT_GT(v.Normal3(i).Dot(v.Position3(i) - box.Center), 0.0f);

  struct Case {
    tVec extent;
    tVec normal;
    int flatAxis; // the box axis the quadrilateral does not extend along
  };
  // The quadrilateral is flat along the axis with the smallest half extent, and in a tie such as
  // (2, 2, 2) axis 0 wins. The expected normal is negative for y and z but positive for x.
  const Case cases[] = {{tVec(3, 2, 1), tVec(0, 0, -1), 2}, {tVec(2, 1, 3), tVec(0, -1, 0), 1},
                        {tVec(1, 2, 3), tVec(1, 0, 0), 0}, {tVec(2, 2, 2), tVec(1, 0, 0), 0}};
  for (const Case& c : cases) {
    const Box source = aligned(tVec(5, 5, 5), c.extent);
    const qzPointer<qzGeometry> board(qzMeshSimplifierBox::CreateBillboardGeode(source));
    ASSERT_EQ(board->getIndexBuffer()->GetIndexQuantity(), 6);
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(board->getVertexBuffer()->Position3(i)[c.flatAxis], 5.0f);
      EXPECT_EQ(board->getVertexBuffer()->Normal3(i), c.normal);
    }
  }
}

} // namespace
} // namespace qztest
