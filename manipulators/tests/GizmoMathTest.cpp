/*
 * Checks the gizmo arithmetic against values worked out by hand: scaling and rotating about a
 * pivot, taking a pure rotation out of a general matrix, and sizing the gizmo for a wanted pixel
 * length. The tests share no state and need neither a scene nor an engine. Results are compared
 * within a tolerance, while the IsIdentity and IsRSMatrix checks also pin down which kind of
 * transform comes back.
 */
#include "qzGizmoMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using qz::gizmo::tTransform;
using V3 = Wm4::Vector3<float>;
using M3 = Wm4::Matrix3<float>;

void expectNear(const V3& actual, const V3& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

void expectNear(const M3& actual, const M3& expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(actual(r, c), expected(r, c), tolerance) << r << "," << c;
}

// The transpose times the matrix is the identity only for orthonormal columns; the determinant of
// +1 then rules out a mirrored frame.
void expectRightHandedRotation(const M3& m) {
  expectNear(m.TransposeTimes(m), M3(1, 1, 1), 1e-5f);
  EXPECT_NEAR(m.Determinant(), 1.0f, 1e-5f);
}

TEST(GizmoMath, HomotheticTransform) {
  tTransform out;
  qz::gizmo::ComputeHomotheticTransform(V3(1, 1, 1), M3(1, 1, 1), V3(3, 4, 5), out);
  EXPECT_TRUE(out.IsIdentity());

  qz::gizmo::ComputeHomotheticTransform(V3(2, 2, 2), M3(1, 1, 1), V3(1, 0, 0), out);
  EXPECT_TRUE(out.IsUniformScale());
  EXPECT_FLOAT_EQ(out.GetUniformScale(), 2.0f);
  // The translation is centre minus scaled centre, which keeps the pivot in place: (1,0,0) - 2 *
  // (1,0,0) = (-1,0,0).
  expectNear(out.GetTranslate(), V3(-1, 0, 0));

  qz::gizmo::ComputeHomotheticTransform(V3(2, 3, 1), M3(1, 1, 1), V3(1, 1, 1), out);
  EXPECT_TRUE(out.IsRSMatrix());
  expectNear(out.GetScale(), V3(2, 3, 1));
  expectNear(out.GetTranslate(), V3(-1, -2, 0));

  // In a frame turned 90 degrees about Z, scaling the frame's X scales world Y.
  const M3 turn(V3(0, 0, 1), float(M_PI / 2));
  const V3 centre(0, 1, 0);
  qz::gizmo::ComputeHomotheticTransform(V3(2, 1, 1), turn, centre, out);
  EXPECT_FALSE(out.IsRSMatrix());
  expectNear(out.GetMatrix(), turn * M3(2, 1, 1) * turn.Transpose());
  // Seen from the centre (0,1,0) the point is (5,1,7); doubling world Y gives (5,2,7), and adding
  // the centre back gives (5,3,7).
  expectNear(out.ApplyForward(V3(5, 2, 7), true), V3(5, 3, 7));
  expectNear(out.ApplyForward(centre, true), centre);
}

TEST(GizmoMath, RotationAboutPivot) {
  tTransform out;
  qz::gizmo::ComputeRotation(V3(0, 0, 1), 0.0f, V3(1, 2, 3), out);
  EXPECT_TRUE(out.IsIdentity());

  qz::gizmo::ComputeRotation(V3(0, 0, 1), float(M_PI / 2), V3(1, 0, 0), out);
  // The translation is the pivot minus the turned pivot: (1,0,0) - (0,1,0) = (1,-1,0).
  expectNear(out.GetTranslate(), V3(1, -1, 0));
  expectNear(out.ApplyForward(V3(2, 0, 0), true), V3(1, 1, 0));
  expectNear(out.ApplyForward(V3(1, 0, 5), true), V3(1, 0, 5));
}

TEST(GizmoMath, ExtractRotationTable) {
  const M3 turn(V3(1, 2, 3).UnitCross(V3(0, 0, 1)), 0.7f);
  struct Case {
    const char* name;
    M3 general;
    V3 keptDirection;
    int keptColumn;
  };
  // Matrices are written row by row, but the columns matter here: the first column that is not
  // zero keeps its direction, and the others are rebuilt around it. In "sheared" column 0 is
  // (2,0,0), so (1,0,0) is kept.
  const Case cases[] = {
      {"sheared", M3(2, 1, 0, 0, 1, 0, 0, 0, 3), V3(1, 0, 0), 0},
      {"first two parallel", M3(1, 2, 0, 0, 0, 1, 0, 0, 0.5f), V3(1, 0, 0), 0},
      {"all parallel", M3(1, 2, 3, 0, 0, 0, 0, 0, 0), V3(1, 0, 0), 0},
      {"opposite columns", M3(1, -1, 0, 0, 0, 0, 0, 0, 2), V3(1, 0, 0), 0},
      {"first column zero", M3(0, 0, 1, 0, 2, 0, 0, 0, 0), V3(0, 1, 0), 1},
      {"only last column", M3(0, 0, 0, 0, 0, 0, 0, 0, 4), V3(0, 0, 1), 2},
      {"turned and stretched", turn * M3(1, 2, 3), turn.GetColumn(0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tTransform t;
    t.SetMatrix(c.general);
    M3 out;
    qz::gizmo::ExtractRotation(t, out);
    expectRightHandedRotation(out);
    expectNear(out.GetColumn(c.keptColumn), c.keptDirection);
  }

  // Starts at zero so that the check fails if the call leaves the output untouched.
  M3 out(0, 0, 0, 0, 0, 0, 0, 0, 0);
  tTransform identity;
  qz::gizmo::ExtractRotation(identity, out);
  expectNear(out, M3(1, 1, 1));

  tTransform rs;
  rs.SetRotate(turn);
  rs.SetScale(V3(2, 3, 4));
  qz::gizmo::ExtractRotation(rs, out);
  expectNear(out, turn);

  // With no column to take a direction from, the result falls back to the identity.
  tTransform zero;
  zero.SetMatrix(M3(0, 0, 0, 0, 0, 0, 0, 0, 0));
  qz::gizmo::ExtractRotation(zero, out);
  expectNear(out, M3(1, 1, 1));
}

TEST(GizmoMath, GizmoScaleFollowsDepthOnlyInPerspective) {
  qz::qzCamera camera;
  camera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
  camera.SetFrustum(-2, 2, -1, 1, 1, 100);
  camera.setPerspective(true);
  // Two units of frustum height at the near distance over 200 pixels: 60
  // pixels cover 0.6 units there, and twice as much at twice the depth.
  EXPECT_NEAR(qz::gizmo::ComputeGizmoScale(camera, V3(0, 0, 9), 60, 200), 0.6f, 1e-5f);
  EXPECT_NEAR(qz::gizmo::ComputeGizmoScale(camera, V3(3, 0, 8), 60, 200), 1.2f, 1e-5f);
  // Depth is measured along the view direction, so the 5 units sideways do not count: 0.6 * 10 =
  // 6.
  EXPECT_NEAR(qz::gizmo::ComputeGizmoScale(camera, V3(0, 5, 0), 60, 200), 6.0f, 1e-5f);

  camera.setPerspective(false);
  EXPECT_NEAR(qz::gizmo::ComputeGizmoScale(camera, V3(0, 0, 9), 60, 200), 0.6f, 1e-5f);
  EXPECT_NEAR(qz::gizmo::ComputeGizmoScale(camera, V3(7, 0, -50), 60, 200), 0.6f, 1e-5f);
}

} // namespace
