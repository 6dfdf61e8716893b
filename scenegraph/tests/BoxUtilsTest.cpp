// Oriented boxes fitted around meshes, and the small box operations.

#include "CollisionTestSupport.h"
#include "LogCapture.h"

#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzBoxUtils.h>

#include <Wm4/Matrix3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using namespace qztest;
using qz::qzBoxUtils;
using qz::qzPointer;

using tBox = Wm4::Box3<float>;

/// The cube's corners scaled to half-sizes (1, 2, 3), turned and moved.
qzPointer<qz::qzGeometry> boxMesh(const Wm4::Matrix3<float>& rotation, const tVec& centre) {
  // The three half-sizes differ, so a fitted axis can be recognised by its extent alone, whatever
  // order the fit returns the axes in.
  const tVec half(1, 2, 3);
  std::vector<tVec> corners = cubeCorners();
  for (tVec& c : corners) {
    // Corner coordinates 0 and 1 become -1 and 1 here, so that scaling by the half-sizes gives a
    // box centred on the origin before it is turned and moved.
    const tVec unit = c * 2.0f - tVec(1, 1, 1);
    c = rotation * tVec(unit[0] * half[0], unit[1] * half[1], unit[2] * half[2]) + centre;
  }
  std::vector<int> triangles;
  // Every four indices form a quad, split along the diagonal from its first to its third corner.
  const auto quads = cubeQuads();
  for (std::size_t q = 0; q < quads.size(); q += 4)
    triangles.insert(triangles.end(), {quads[q], quads[q + 1], quads[q + 2], quads[q], quads[q + 2], quads[q + 3]});
  return new qz::qzGeometry(vertexBuffer(corners), indexBuffer(triangles));
}

/// Each fitted axis is parallel to the rotated axis of the same extent.
void expectRecovers(const tBox& box, const Wm4::Matrix3<float>& rotation, const tVec& centre) {
  expectNear(box.Center, centre, 1e-4f);
  const float half[3] = {1, 2, 3};
  for (int i = 0; i < 3; ++i) {
    // The rounded extent names the source axis: 1.98 rounds to 2 and gives index 1. The range
    // checks are fatal because the index is then used on half and on the rotation's columns.
    const int source = int(std::lround(box.Extent[i])) - 1;
    ASSERT_GE(source, 0);
    ASSERT_LT(source, 3);
    EXPECT_NEAR(box.Extent[i], half[source], 1e-4f) << "axis " << i;
    const tVec expected = rotation.GetColumn(source);
    // The sign is dropped because an axis and its opposite describe the same box.
    EXPECT_NEAR(std::fabs(box.Axis[i].Dot(expected)), 1.0f, 1e-4f) << "axis " << i;
  }
}

TEST(BoxUtils, PrincipalAxesRecoverATurnedBox) {
  // The axis is divided by its length, since a rotation from axis and angle needs a unit axis. A
  // skew axis keeps the box's sides off the world axes, so an aligned box could not pass for the
  // right answer.
  const Wm4::Matrix3<float> rotation = Wm4::Matrix3<float>(tVec(1, 2, 3) / std::sqrt(14.0f), 0.7f);
  const tVec centre(4, -2, 7);
  qzPointer<qz::qzGeometry> mesh = boxMesh(rotation, centre);
  tBox box;
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(mesh.get(), box, true, qzBoxUtils::AXES_PCA));
  expectRecovers(box, rotation, centre);

  // In world space: the same box modelled straight, turned by its placement.
  qzPointer<qz::qzGeometry> straight = boxMesh(Wm4::Matrix3<float>(tVec::UNIT_Z, 0.0f), tVec::ZERO);
  // The vertices are now straight and the turn lies in the world transform alone. With the model
  // space flag false the fit must include that transform to reach the same box.
  straight->editWorldTransform(false).SetRotate(rotation);
  straight->editWorldTransform(false).SetTranslate(centre);
  const qz::qzTriMesh* meshes[] = {straight.get()};
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(meshes, 1, box, false, qzBoxUtils::AXES_PCA));
  expectRecovers(box, rotation, centre);
}

TEST(BoxUtils, BestFrameAxesRecoverATurnedBoxAndTheSmallerFitWins) {
  // The best-frame fits below run between this Initialize and the Terminate at the end of the
  // test; the principal-axes test above does without them.
  qz::qzAutoRotationSystem::Initialize();
  const Wm4::Matrix3<float> rotation = Wm4::Matrix3<float>(tVec(1, 2, 3) / std::sqrt(14.0f), 0.7f);
  const tVec centre(4, -2, 7);
  qzPointer<qz::qzGeometry> mesh = boxMesh(rotation, centre);
  qzPointer<qz::qzGeometry> straight = boxMesh(Wm4::Matrix3<float>(tVec::UNIT_Z, 0.0f), tVec::ZERO);
  straight->editWorldTransform(false).SetRotate(rotation);
  straight->editWorldTransform(false).SetTranslate(centre);
  const qz::qzTriMesh* placed[] = {straight.get()};
  for (const bool modelSpace : {true, false}) {
    SCOPED_TRACE(modelSpace);
    tBox box;
    // Model space uses the mesh whose vertices are turned, world space the one turned by its
    // placement. Both must lead to the same box, so the checks after this are shared.
    if (modelSpace) ASSERT_TRUE(qzBoxUtils::ComputeOBB(mesh.get(), box, true, qzBoxUtils::AXES_BEST_FRAME));
    else ASSERT_TRUE(qzBoxUtils::ComputeOBB(placed, 1, box, false, qzBoxUtils::AXES_BEST_FRAME));
    // Within the spacing of the frame search's directions.
    expectNear(box.Center, centre, 0.05f);
    const float half[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i) {
      const int source = int(std::lround(box.Extent[i])) - 1;
      ASSERT_GE(source, 0);
      ASSERT_LT(source, 3);
      // The limits are wider than in expectRecovers because a search over discrete directions
      // lands near the true frame, not on it. A cosine of 0.99998 allows about 0.36 degrees.
      EXPECT_NEAR(box.Extent[i], half[source], 0.02f) << "axis " << i;
      EXPECT_GT(std::fabs(box.Axis[i].Dot(rotation.GetColumn(source))), 0.99998f) << "axis " << i;
    }
  }
  // Both: the fit of the smaller volume, the best frame's on a tie.
  const auto volume = [](const tBox& b) { return b.Extent[0] * b.Extent[1] * b.Extent[2]; };
  tBox principal, best, both;
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(mesh.get(), principal, true, qzBoxUtils::AXES_PCA));
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(mesh.get(), best, true, qzBoxUtils::AXES_BEST_FRAME));
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(mesh.get(), both, true, qzBoxUtils::AXES_BEST_OF_BOTH));
  // Exact equality is meant: the combined method returns one of the two fits, so its volume has
  // the same bits as the smaller one.
  EXPECT_EQ(volume(both), std::min(volume(principal), volume(best)));
  // A fit that fails makes both fail, the box untouched.
  LogCapture quiet;
  // One vertex and no triangles leaves both methods without a surface to fit.
  qzPointer<qz::qzGeometry> empty = new qz::qzGeometry(vertexBuffer({tVec(0, 0, 0)}), indexBuffer({}));
  tBox untouched = both;
  EXPECT_FALSE(qzBoxUtils::ComputeOBB(empty.get(), untouched, true, qzBoxUtils::AXES_BEST_OF_BOTH));
  EXPECT_EQ(untouched.Center, both.Center);
  qz::qzAutoRotationSystem::Terminate();
}

// There are two levels of failure. If the vertices used have an extent but no surface, the fit
// falls back to the aligned box and still returns true. If no triangle can be used, it returns
// false and leaves the box as it was. Both log the same warning, so the return value is what tells
// them apart.
TEST(BoxUtils, UnusableFitsFallBackToTheAlignedBox) {
  const tBox untouched(tVec(9, 9, 9), tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, 1, 1);
  struct Case {
    const char* what;
    std::vector<tVec> positions;
    std::vector<int> indices;
    bool result;
    bool warned;
    tVec center, extent;
  };
  // The collinear points run from (0, 0, 0) to (3, 3, 0), hence a centre and half-size of 1.5 on x
  // and y and 0 on z.
  const Case cases[] = {
      // All on one line: no surface, so no principal axes.
      {"collinear", {tVec(0, 0, 0), tVec(1, 1, 0), tVec(3, 3, 0)}, {0, 1, 2}, true, true, tVec(1.5f, 1.5f, 0),
       tVec(1.5f, 1.5f, 0)},
      {"no indices", {tVec(0, 0, 0), tVec(1, 0, 0), tVec(0, 1, 0)}, {}, false, true, {}, {}},
      {"indices past the vertices", {tVec(0, 0, 0)}, {3, 4, 5}, false, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    qzPointer<qz::qzGeometry> mesh = new qz::qzGeometry(vertexBuffer(c.positions), indexBuffer(c.indices));
    tBox box = untouched;
    EXPECT_EQ(qzBoxUtils::ComputeOBB(mesh.get(), box, true, qzBoxUtils::AXES_PCA), c.result);
    EXPECT_EQ(log.has(qz::WARNING, "", "Fail to compute OBB, default to an AABB"), c.warned);
    if (c.result) {
      expectNear(box.Center, c.center);
      expectNear(tVec(box.Extent[0], box.Extent[1], box.Extent[2]), c.extent);
      // The fall-back box must carry the world axes exactly, hence the tolerance of 0.
      expectNear(box.Axis[0], tVec::UNIT_X, 0.0f);
    } else {
      expectNear(box.Center, untouched.Center, 0.0f);
    }
  }
  // A flat mesh is a usable fit: one extent 0, no fall-back.
  LogCapture log;
  qzPointer<qz::qzGeometry> flat = soup(square(2.0f));
  tBox box;
  ASSERT_TRUE(qzBoxUtils::ComputeOBB(flat.get(), box, true, qzBoxUtils::AXES_PCA));
  EXPECT_FALSE(log.has(qz::WARNING, "", "Fail to compute OBB"));
  // Minimum and maximum are taken because the fit may put the flat direction on any of the three
  // axes.
  EXPECT_NEAR(std::min({box.Extent[0], box.Extent[1], box.Extent[2]}), 0.0f, 1e-6f);
  EXPECT_NEAR(std::max({box.Extent[0], box.Extent[1], box.Extent[2]}), 2.0f, 1e-4f);
  // No meshes, or a method the class does not know.
  EXPECT_FALSE(qzBoxUtils::ComputeOBB(nullptr, 0, box, true, qzBoxUtils::AXES_PCA));
  EXPECT_FALSE(qzBoxUtils::ComputeOBB(flat.get(), box, true, qzBoxUtils::AxesComputeMethod(3)));
}

TEST(BoxUtils, ValiditySortRadiusAndConversions) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Validity {
    tBox box;
    bool valid;
  };
  const tBox unit(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, 1, 1);
  // Zero extents are valid, as for a flat or point-like box. A negative or infinite extent, a NaN
  // in the centre or an axis of length zero makes the box invalid.
  for (const Validity& v : {Validity{unit, true}, Validity{tBox(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 0, 0, 0), true},
                            Validity{tBox(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, -1, 1, 1), false},
                            Validity{tBox(tVec(nan, 0, 0), tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, 1, 1), false},
                            Validity{tBox(tVec::ZERO, tVec::ZERO, tVec::UNIT_Y, tVec::UNIT_Z, 1, 1, 1), false},
                            Validity{tBox(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, inf, 1), false}})
    EXPECT_EQ(qzBoxUtils::IsBoxValid(v.box), v.valid);

  // Sorting goes from largest to smallest, and each axis moves along with its extent: 3, 2, 1 came
  // from y, z and x.
  tBox sorted(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, 3, 2);
  qzBoxUtils::SortOBBAxis(sorted);
  EXPECT_EQ(tVec(sorted.Extent[0], sorted.Extent[1], sorted.Extent[2]), tVec(3, 2, 1));
  expectNear(sorted.Axis[0], tVec::UNIT_Y, 0.0f);
  expectNear(sorted.Axis[1], tVec::UNIT_Z, 0.0f);
  expectNear(sorted.Axis[2], tVec::UNIT_X, 0.0f);

  struct Radius {
    float max;
    bool result;
  };
  const tBox box345(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 0, 3, 4);
  // A limit counts only if it is positive and finite; 0, -1, infinity and NaN all mean no limit.
  // The radius, sqrt(0 + 9 + 16) = 5, is written even when the check fails, so a caller can report
  // it.
  for (const Radius& r : {Radius{5.0f, true}, Radius{4.9f, false}, Radius{0.0f, true}, Radius{-1.0f, true},
                          Radius{inf, true}, Radius{nan, true}}) {
    float radius = 0.0f;
    EXPECT_EQ(qzBoxUtils::CheckOBBRadius(box345, r.max, radius), r.result) << r.max;
    EXPECT_EQ(radius, 5.0f);
  }
  float radius = 0.0f;
  // The length of this extent overflows, which gives a radius of -1 and a failed check. Comparing
  // -1 with the limit of 10 alone would have passed it.
  EXPECT_FALSE(qzBoxUtils::CheckOBBRadius(tBox(tVec::ZERO, tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, FLT_MAX, 1, 1),
                                          10.0f, radius));
  EXPECT_EQ(radius, -1.0f);

  // Identity, then a uniform scale of 2 with a turn and a move.
  const tBox turned(tVec(1, 2, 3), tVec::UNIT_X, tVec::UNIT_Y, tVec::UNIT_Z, 1, 2, 3);
  tBox baked = qzBoxUtils::BakeOBB(turned, qz::qzGenericTransformation<float>());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(baked.Extent[i], turned.Extent[i]);
  qz::qzGenericTransformation<float> placement;
  placement.SetRotate(Wm4::Matrix3<float>(tVec::UNIT_Z, 1.5707964f));
  placement.SetScale(tVec(2, 2, 2));
  placement.SetTranslate(tVec(10, 0, 0));
  // The centre is scaled, turned and then moved: (1, 2, 3) becomes (2, 4, 6), then (-4, 2, 6)
  // after the quarter turn, then (6, 2, 6).
  baked = qzBoxUtils::BakeOBB(turned, placement);
  expectNear(baked.Center, tVec(10 - 4, 2, 6), 1e-5f);
  for (int i = 0; i < 3; ++i) {
    // The scale goes into the extents and the axes stay at unit length; scaling both would double
    // the size twice.
    EXPECT_NEAR(baked.Extent[i], 2.0f * turned.Extent[i], 1e-5f);
    EXPECT_NEAR(baked.Axis[i].Length(), 1.0f, 1e-6f);
  }
  expectNear(baked.Axis[0], tVec::UNIT_Y, 1e-6f);

  tVec low, high;
  // After the quarter turn extent 2 lies along y and extent 4 along x, so the half-sizes are (4,
  // 2, 6) around the centre (6, 2, 6).
  qzBoxUtils::ConvertOBBToAABB(baked, low, high);
  expectNear(low, tVec(6 - 4, 2 - 2, 6 - 6), 1e-5f);
  expectNear(high, tVec(6 + 4, 2 + 2, 6 + 6), 1e-5f);
}

} // namespace
