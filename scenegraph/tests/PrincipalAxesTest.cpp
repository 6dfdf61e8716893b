/*
 * Checks two builders that find the centre, principal axes and axis values of triangle meshes:
 * qzPCABuilder treats the faces as a surface and reports its area, qzTesselatedPCABuilder takes
 * face corners as points. The tests make small meshes with triMesh, feed them in as geometries,
 * raw buffers, subtrees or other builders, and read the result with solve. Input accumulates in a
 * builder until clearPCABuilder.
 */
#include "GeometryTestSupport.h"
#include "IoTestSupport.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPCABuilder.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

using namespace qztest;
using qz::qzGenericTransformation;
using qz::qzPCABuilder;
using qz::qzPointer;
using qz::qzTesselatedPCABuilder;
using qz::qzTriMesh;

namespace {

// The mesh comes back as a bare pointer, so the callers hand it to a qzPointer or attach it to a
// parent. Three indices make one face.
qzTriMesh* triMesh(const std::vector<tVec>& positions, const std::vector<int>& indices) {
  return new qzTriMesh(vertexBuffer(positions), indexBuffer(indices));
}

struct Frame {
  tVec center, axis[3], values;
  bool ok = false;
};

template <class Builder> Frame solve(const Builder& builder) {
  Frame f;
  f.ok = builder.computePCA(f.center, f.axis[0], f.axis[1], f.axis[2], f.values);
  return f;
}

// A failed computePCA still writes its outputs: centre at the origin, the coordinate axes and
// values of one, so a caller that ignores the result gets a defined frame.
void expectIdentityFrame(const Frame& f) {
  EXPECT_FALSE(f.ok);
  expectNear(f.center, tVec(0, 0, 0));
  expectNear(f.axis[0], tVec(1, 0, 0));
  expectNear(f.axis[1], tVec(0, 1, 0));
  expectNear(f.axis[2], tVec(0, 0, 1));
  expectNear(f.values, tVec(1, 1, 1));
}

} // namespace

TEST(PrincipalAxesTest, RightTriangleAsSurfaceAndAsPoints) {
  qzPointer<qzTriMesh> triangle(triMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  qzPCABuilder surface;
  surface.addGeometry(triangle.get(), qzGenericTransformation<float>());
  EXPECT_DOUBLE_EQ(surface.getSurface(), 0.5);
  Frame s = solve(surface);
  ASSERT_TRUE(s.ok);
  expectNear(s.center, tVec(1.0f / 3, 1.0f / 3, 0));
  // The values ascend, so the flat direction comes first: the triangle lies in z = 0, has no
  // spread along z, and its normal becomes axis 0.
  expectNear(s.axis[0], tVec(0, 0, 1));
  EXPECT_NEAR(s.values[0], 0.0f, 1e-7f);
  EXPECT_LE(s.values[1], s.values[2]);

  qzTesselatedPCABuilder points;
  points.addGeometry(triangle.get(), qzGenericTransformation<float>());
  EXPECT_EQ(points.getPointCount(), 3u);
  Frame p = solve(points);
  ASSERT_TRUE(p.ok);
  expectNear(p.center, tVec(1.0f / 3, 1.0f / 3, 0));
  // Corners (0,0), (1,0), (0,1): variance 2/9 along x and y, covariance -1/9.
  expectNear(p.values, tVec(0, 1.0f / 9, 1.0f / 3));
  // The largest value belongs to (1, -1, 0): 2/9 + 1/9 = 1/3 along it, against 2/9 - 1/9 = 1/9
  // along (1, 1, 0).
  expectNear(p.axis[2], tVec(0.70710677f, -0.70710677f, 0));
}

TEST(PrincipalAxesTest, EmptyAndDegenerateInputsFailWithTheIdentityFrame) {
  expectIdentityFrame(solve(qzPCABuilder()));
  expectIdentityFrame(solve(qzTesselatedPCABuilder()));

  // Three points on one line span no area, and the null vertex buffer added next must change
  // nothing either.
  qzPointer<qzTriMesh> line(triMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}));
  qzPCABuilder surface;
  surface.addGeometry(line.get(), qzGenericTransformation<float>());
  surface.addTriMesh(nullptr, line->getIndexBuffer().get(), qzGenericTransformation<float>());
  expectIdentityFrame(solve(surface));

  // A huge coordinate overflows the single-precision centre.
  qzPointer<qzTriMesh> far(triMesh({{1e30f, 0, 0}, {1e30f, 1e30f, 0}, {1e30f, 0, 1e30f}}, {0, 1, 2}));
  qzPCABuilder overflow;
  overflow.addGeometry(far.get(), qzGenericTransformation<float>());
  expectIdentityFrame(solve(overflow));

  // Buffers the background loader controls are left alone; without a scene
  // file to read private copies from, they add nothing.
  qzPointer<qzTriMesh> controlled(triMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  // One controlled buffer is enough: the vertex buffer stays resident, yet the mesh as a whole is
  // skipped.
  controlled->getIndexBuffer()->setResourceState(qz::qzDynamicLoadingResource::DRS_CONTROLLED);
  qzPCABuilder untouched;
  untouched.addGeometry(controlled.get(), qzGenericTransformation<float>());
  expectIdentityFrame(solve(untouched));
  EXPECT_TRUE(controlled->getVertexBuffer()->isCPUResident());

  qzTesselatedPCABuilder points;
  points.addGeometry(nullptr);
  points.addGeometry(controlled.get());
  points.addTriMesh(line->getVertexBuffer().get(), nullptr, qzGenericTransformation<float>());
  expectIdentityFrame(solve(points));
}

TEST(PrincipalAxesTest, MergedBuildersEqualOneBuilderAndSharedCornersCountTwice) {
  qzPointer<qzTriMesh> a(triMesh({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 3}}, {0, 1, 2, 1, 3, 2}));
  qzPointer<qzTriMesh> b(triMesh({{5, 5, 5}, {6, 5, 5}, {5, 7, 6}}, {0, 1, 2}));
  qzGenericTransformation<float> moved;
  moved.SetTranslate(tVec(1, 2, 3));
  // The builders arrive by value, so each call works on its own copies. The ASSERT inside leaves
  // only the lambda, not the test.
  const auto check = [&](auto one, auto first, auto second) {
    one.addGeometry(a.get(), moved);
    one.addGeometry(b.get(), qzGenericTransformation<float>());
    first.addGeometry(a.get(), moved);
    second.addGeometry(b.get(), qzGenericTransformation<float>());
    first.addBuilder(second);
    const Frame x = solve(one), y = solve(first);
    ASSERT_TRUE(x.ok && y.ok);
    // Compared exactly, not with a tolerance: adding a and then merging b must end in the same
    // floats as adding both to one builder.
    EXPECT_EQ(x.center, y.center);
    EXPECT_EQ(x.values, y.values);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(x.axis[i], y.axis[i]);
    first.clearPCABuilder();
    EXPECT_FALSE(solve(first).ok);
  };
  check(qzPCABuilder(), qzPCABuilder(), qzPCABuilder());
  check(qzTesselatedPCABuilder(), qzTesselatedPCABuilder(), qzTesselatedPCABuilder());

  // Vertices 1 and 2 are corners of both faces: six points, mean of them.
  qzTesselatedPCABuilder points;
  points.addGeometry(a.get(), qzGenericTransformation<float>());
  EXPECT_EQ(points.getPointCount(), 6u);
  // The z mean tells the two ways of counting apart: vertex 3 alone has z = 3, giving 3/6 = 0.5
  // over corners but 3/4 over distinct vertices.
  expectNear(solve(points).center, tVec(1, 0.5f, 0.5f));
}

TEST(PrincipalAxesTest, SubtreesHonourLevelsOfDetailFlagsAndWorldTransforms) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  auto* lod = new qz::qzLODNode();
  root->attachChild(lod);
  qzTriMesh* fine = triMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  qzTriMesh* coarse = triMesh({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}, {0, 1, 2});
  lod->attachLODChild(0, fine);
  lod->attachLODChild(1, coarse);
  qzTriMesh* moved = triMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  moved->editLocalTransform(true).SetTranslate(tVec(10, 0, 0));
  root->attachChild(moved);
  qzTriMesh* hidden = triMesh({{0, 0, 50}, {1, 0, 50}, {0, 1, 50}}, {0, 1, 2});
  hidden->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  root->attachChild(hidden);
  // World transforms must be current before a builder walks the tree, or the 10 units set on the
  // local transform of moved would not reach its points.
  root->UpdateGS(true);

  qzPCABuilder surface;
  surface.addSpatial(root.get(), false, false);
  // Area 0.5 from fine plus 0.5 from moved. The coarse level would add 8 and hidden another 0.5,
  // so neither was counted.
  EXPECT_DOUBLE_EQ(surface.getSurface(), 1.0);
  expectNear(solve(surface).center, tVec((1.0f / 3 + 31.0f / 3) / 2, 1.0f / 3, 0));

  qzTesselatedPCABuilder points;
  points.addSpatial(root.get(), false, false);
  // The point builder does take both levels: fine, coarse and moved give 3 x 3 corners, and hidden
  // is still left out.
  EXPECT_EQ(points.getPointCount(), 9u);
  expectNear(solve(points).center, tVec((1 + 4 + 31) / 9.0f, (1 + 4 + 1) / 9.0f, 0));
  qzTesselatedPCABuilder all;
  all.addSpatial(root.get(), true, false);
  // With true as second argument the CULL_ALWAYS mesh is counted as well, 9 + 3 = 12.
  EXPECT_EQ(all.getPointCount(), 12u);
  surface.clearPCABuilder();
  surface.addSpatial(root.get(), true, false);
  EXPECT_DOUBLE_EQ(surface.getSurface(), 1.5);
  surface.addSpatial(nullptr, true, true);
  EXPECT_DOUBLE_EQ(surface.getSurface(), 1.5);
}

TEST(PrincipalAxesTest, BuffersTheLoaderControlsAreReadFromPrivateCopies) {
  SceneRegistry registry;
  ScopedIo io;
  TempFolder folder;
  qzPointer<qzTriMesh> saved(triMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}));
  const qzPointer<qzTriMesh> mesh = loadUnderLoaderControl(io, saved.get(), folder.file("triangle.qeb"));
  ASSERT_NE(mesh.get(), nullptr);
  qzTriMesh* loaded = mesh.get();
  qz::qzVertexBuffer* vertices = loaded->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = loaded->getIndexBuffer().get();

  qzPCABuilder surface;
  surface.addGeometry(loaded, qzGenericTransformation<float>());
  // Unlike the controlled mesh built in memory above, this one came from a file, so its data can
  // be read.
  EXPECT_DOUBLE_EQ(surface.getSurface(), 0.5);
  qzTesselatedPCABuilder points;
  points.addTriMesh(vertices, indices, qzGenericTransformation<float>());
  EXPECT_EQ(points.getPointCount(), 3u);
  // The controlled buffers themselves were neither loaded nor freed.
  EXPECT_FALSE(vertices->isCPUResident());
  EXPECT_FALSE(indices->isCPUResident());
  // The policies are static and would otherwise carry over into later tests.
  qz::qzDynamicLoadingResource::ClearLoadPolicies();
}
