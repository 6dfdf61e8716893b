/*
 * Casts rays at small triangle meshes and checks which hits the picker records, and with what
 * parameter T and barycentric coordinates. Execute() walks the scene below the given object and
 * replaces the previous records; the GetClosest functions then choose among them. Scenes must have
 * been updated with UpdateGS() before a query, since picking works on world transforms. T counts
 * multiples of the direction vector as passed in, so it is a distance only for a unit direction.
 */
#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPicker.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

namespace {

using namespace qztest;
using qz::qzPicker;
using qz::qzPointer;

// Passing -kMax and kMax as the limits leaves T unrestricted by the interval.
constexpr float kMax = Wm4::Math<float>::MAX_REAL;

/// A node holding one mesh of two unit triangles facing +z, triangle 0 at
/// z = -1 and triangle 1 at z = 0.
struct Scene {
  Scene() {
    mesh = new qz::qzTriMesh(vertexBuffer({{0, 0, -1}, {1, 0, -1}, {0, 1, -1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                             indexBuffer({0, 1, 2, 3, 4, 5}));
    root->attachChild(mesh);
    root->UpdateGS(true);
  }
  qzPointer<qz::qzNode> root{new qz::qzNode()};
  qzPointer<qz::qzTriMesh> mesh;
};

// From z = 5 looking down, triangle 0 at z = -1 is hit at T = 6 and triangle 1 at z = 0 at T = 5.
// Records stay in index order, so the first record is not the nearest.
TEST(PickerTest, HitsComeInIndexOrderAndTheNearestInFrontWins) {
  Scene scene;
  qzPicker picker;
  picker.Execute(scene.root, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), -kMax, kMax);
  ASSERT_EQ(picker.getRecords().size(), 2u);
  EXPECT_EQ(picker.getRecords()[0].mTriangle, 0);
  EXPECT_FLOAT_EQ(picker.getRecords()[0].mT, 6.0f);
  const qz::qzPickRecord& nearest = picker.GetClosestNonnegative();
  EXPECT_EQ(nearest.mTriangle, 1);
  EXPECT_FLOAT_EQ(nearest.mT, 5.0f);
  EXPECT_EQ(nearest.mIntersected, scene.mesh.get());
  // With corners (0, 0), (1, 0) and (0, 1), the hit at (0.25, 0.25) has B1 = x, B2 = y and B0 = 1
  // - 0.25 - 0.25 = 0.5.
  EXPECT_FLOAT_EQ(nearest.mB1, 0.25f);
  EXPECT_FLOAT_EQ(nearest.mB2, 0.25f);
  EXPECT_FLOAT_EQ(nearest.mB0, 0.5f);
  EXPECT_EQ(picker.GetClosestToZero().mTriangle, 1);
  EXPECT_TRUE(picker.getRecords()[1] < picker.getRecords()[0]);

  // tMax filters the accepted hits.
  picker.Execute(scene.root, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), 0.0f, 5.5f);
  // The hit at T = 6 exceeds the limit of 5.5, which leaves the one at T = 5.
  ASSERT_EQ(picker.getRecords().size(), 1u);
  EXPECT_EQ(picker.getRecords()[0].mTriangle, 1);
}

// Both triangles use the same vertices and are hit at T = 1. The tie goes to the earlier record,
// so the result does not depend on chance.
TEST(PickerTest, EqualParametersKeepTheFirstRecord) {
  qzPointer<qz::qzTriMesh> twin(new qz::qzTriMesh(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                  indexBuffer({0, 1, 2, 0, 1, 2})));
  twin->UpdateGS(true);
  qzPicker picker;
  picker.Execute(twin, tVec(0.2f, 0.2f, 1), tVec(0, 0, -1), -kMax, kMax);
  ASSERT_EQ(picker.getRecords().size(), 2u);
  EXPECT_EQ(picker.GetClosestNonnegative().mTriangle, 0);
  EXPECT_EQ(&picker.GetClosestToZero(), &picker.getRecords()[0]);
}

// The ray comes from below and meets the back of both triangles, which are skipped by default.
// Once they are accepted, T and the barycentric coordinates must still be positive, as for front
// faces. The nearest is triangle 0, at T = -1 - (-5) = 4.
TEST(PickerTest, BackFacesFollowTheFlag) {
  Scene scene;
  qzPicker picker;
  picker.Execute(scene.root, tVec(0.25f, 0.25f, -5), tVec(0, 0, 1), -kMax, kMax);
  EXPECT_TRUE(picker.getRecords().empty());
  picker.ignoreBackfacingTriangles(false);
  picker.Execute(scene.root, tVec(0.25f, 0.25f, -5), tVec(0, 0, 1), -kMax, kMax);
  ASSERT_EQ(picker.getRecords().size(), 2u);
  for (const qz::qzPickRecord& record : picker.getRecords()) {
    EXPECT_GT(record.mT, 0.0f);
    EXPECT_GT(record.mB0, 0.0f);
    EXPECT_GT(record.mB1, 0.0f);
    EXPECT_GT(record.mB2, 0.0f);
  }
  EXPECT_FLOAT_EQ(picker.GetClosestNonnegative().mT, 4.0f);
}

TEST(PickerTest, HitsBehindTheOriginAreNeverReported) {
  Scene scene;
  qzPicker picker;
  // Both triangles lie behind this origin; a whole-line query still takes
  // only hits in front of it.
  picker.Execute(scene.root, tVec(0.25f, 0.25f, -3), tVec(0, 0, -1), -kMax, kMax);
  EXPECT_TRUE(picker.getRecords().empty());
  EXPECT_EQ(picker.GetClosestNonpositive().mIntersected, nullptr);
  // An origin on triangle 1 gives T = 0, the only non-positive T there is.
  picker.Execute(scene.root, tVec(0.25f, 0.25f, 0), tVec(0, 0, -1), -kMax, kMax);
  // Triangle 0 is recorded as well, at T = 1, but a positive value does not qualify here.
  EXPECT_EQ(picker.GetClosestNonpositive().mTriangle, 1);
  EXPECT_EQ(picker.GetClosestNonpositive().mT, 0.0f);
}

TEST(PickerTest, ATransformedGeometryReportsTheWorldParameter) {
  Scene scene;
  // Scaling by 2 and moving by 10 puts triangle 1 at z = 10 and triangle 0 at z = -2 + 10 = 8.
  // From z = 20 this gives T = 10 and 12, measured in world units and not in those of the mesh.
  scene.root->editLocalTransform(true).SetUniformScale(2.0f);
  scene.root->editLocalTransform(true).SetTranslate(tVec(3, 0, 10));
  scene.root->UpdateGS(true);
  qzPicker picker;
  // World triangle 1 spans (3, 0, 10), (5, 0, 10), (3, 2, 10).
  picker.Execute(scene.root, tVec(3.5f, 0.5f, 20), tVec(0, 0, -1), -kMax, kMax);
  ASSERT_EQ(picker.getRecords().size(), 2u);
  EXPECT_FLOAT_EQ(picker.GetClosestNonnegative().mT, 10.0f);
  EXPECT_FLOAT_EQ(picker.getRecords()[0].mT, 12.0f);
}

// Hits must not depend on fixed tolerances: tiny triangles and very short directions still count,
// while rays in or almost in the plane do not.
TEST(PickerTest, UnitsAndTriangleSizeDoNotDecideWhetherARayHits) {
  struct Case {
    const char* label;
    float size;  // the triangle's legs in model units
    float scale; // model to world
    tVec direction;
    std::size_t hits;
  };
  for (const Case& c : {Case{"unit triangle", 1.0f, 1.0f, tVec(0, 0, -1), 1},
                        Case{"legs of 0.1 mm in metres", 1e-4f, 1.0f, tVec(0, 0, -1), 1},
                        Case{"a mesh in metres under a millimetre world", 1e-3f, 1000.0f, tVec(0, 0, -1), 1},
                        Case{"a short direction", 1.0f, 1.0f, tVec(0, 0, -1e-9f), 1},
                        Case{"a ray in the triangle's plane", 1.0f, 1.0f, tVec(0, 1, 0), 0},
                        Case{"a grazing ray", 1.0f, 1.0f, tVec(0, 1, -1e-9f), 0}}) {
    SCOPED_TRACE(c.label);
    qzPointer<qz::qzTriMesh> mesh(new qz::qzTriMesh(vertexBuffer({{0, 0, 0}, {c.size, 0, 0}, {0, c.size, 0}}),
                                                    indexBuffer({0, 1, 2})));
    mesh->editLocalTransform(true).SetUniformScale(c.scale);
    mesh->UpdateGS(true);
    const float world = c.size * c.scale;
    // Straight down from z = 5, or from the triangle's plane beside it.
    const bool sideways = c.direction[1] != 0.0f;
    // A quarter of a leg along both axes lies well inside the triangle. Sideways rays start in its
    // plane but outside it, so the grazing ray crosses the plane only at its origin and misses.
    const tVec origin(world / 4, sideways ? -world : world / 4, sideways ? 0.0f : 5.0f);
    qzPicker picker;
    picker.Execute(mesh, origin, c.direction, -kMax, kMax);
    EXPECT_EQ(picker.getRecords().size(), c.hits);
    if (c.hits && picker.getRecords().size() == c.hits) {
      // Multiplying by the direction's length along z turns T back into a distance. For the short
      // direction T is about 5e9, and 5e9 * 1e-9 = 5.
      EXPECT_NEAR(picker.getRecords()[0].mT * -c.direction[2], 5.0f, 1e-3f);
    }
  }
}

TEST(PickerTest, IgnoredAndAlwaysCulledSubtreesAreHidden) {
  Scene scene;
  qzPicker picker;
  // The flag skips the visibility checks for the starting object only, which is why an ignored
  // root still yields two hits when it is true.
  const auto hits = [&](bool skipRootChecks) {
    picker.Execute(scene.root, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), -kMax, kMax, skipRootChecks);
    return picker.getRecords().size();
  };
  scene.root->forceIgnore(true, false, false);
  EXPECT_EQ(hits(false), 0u);
  EXPECT_EQ(hits(true), 2u);
  scene.root->forceIgnore(false, false, false);
  scene.root->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  EXPECT_EQ(hits(false), 0u);
  // Objects marked CULL_ALWAYS are hidden by default, and this setting makes the picker visit
  // them. It persists between queries, so it is switched back below.
  picker.ignoreCullAlways(false);
  EXPECT_EQ(hits(false), 2u);
  picker.ignoreCullAlways(true);
  scene.root->setCullingMode(qz::qzSpatial::CULL_DYNAMIC);
  // Children are tested whatever the flag says about the root.
  scene.mesh->forceIgnore(true, false, false);
  EXPECT_EQ(hits(true), 0u);

  picker.Execute(nullptr, tVec(0, 0, 0), tVec(0, 0, -1), -kMax, kMax);
  EXPECT_TRUE(picker.getRecords().empty());
  // Without records the GetClosest functions return an empty record with a null geometry and T =
  // 0. Check mIntersected before using T, because 0 is also a valid hit.
  EXPECT_EQ(picker.GetClosestToZero().mIntersected, nullptr);
  EXPECT_EQ(picker.GetClosestNonnegative().mT, 0.0f);
}

TEST(PickerTest, RecordsKeepTheirGeometryAlive) {
  qzPicker picker;
  qz::qzTriMesh* mesh = nullptr;
  {
    Scene scene;
    mesh = scene.mesh.get();
    picker.Execute(scene.root, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), -kMax, kMax);
    // The four references are scene.mesh, the parent node and one for each of the two records. The
    // raw pointer adds none.
    EXPECT_EQ(mesh->GetReferences(), 4);
  }
  // With the scene gone, only the records keep the mesh alive. Copying the picker copies both
  // records and so adds two references, which assigning an empty picker gives back.
  EXPECT_EQ(mesh->GetReferences(), 2);
  qzPicker copy = picker;
  EXPECT_EQ(mesh->GetReferences(), 4);
  copy = qzPicker();
  EXPECT_EQ(mesh->GetReferences(), 2);
  // The last records go only after the new traversal, which may start at
  // the very geometry they hold.
  picker.Execute(mesh, tVec(0.25f, 0.25f, 5), tVec(0, 0, -1), -kMax, kMax);
  EXPECT_EQ(picker.getRecords().size(), 2u);
}

} // namespace
