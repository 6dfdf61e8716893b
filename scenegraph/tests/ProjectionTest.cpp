/*
 * Checks screen projection, its inverse and 4x4 matrix inversion. Hand-worked cases fix the
 * viewport mapping and what is written on failure; then random cameras project a point and
 * unproject it again, which ties ProjectToScreen and UnprojectFromScreen together through the
 * camera's own matrices. Points are row vectors multiplied from the left, so the view matrix comes
 * before the projection.
 */
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzMathUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

namespace mu = qz::qzMathUtils;
using V = Wm4::Vector3<float>;
using S = Wm4::Vector2<float>;
using M = Wm4::Matrix4<float>;

M identity() {
  M m;
  for (int i = 0; i < 16; ++i) m[i / 4][i % 4] = i % 5 == 0 ? 1.0f : 0.0f;
  return m;
}

// With identity matrices x = 1 maps to (1 + 1) / 2 * 800 = 800, and y = 1 to 0 or 600 depending on
// whether y counts down or up.
TEST(Projection, IdentityMatricesMapTheUnitCubeOnTheViewport) {
  const M id = identity();
  const struct {
    V point;
    bool yUp;
    S screen;
    bool inside;
  } cases[] = {{V(0, 0, 0), false, S(400, 300), true},
               {V(1, 1, 0), false, S(800, 0), true},
               {V(1, 1, 0), true, S(800, 600), true},
               {V(0, 0, 2), false, S(400, 300), false}, // beyond the far plane, still placed
               {V(-1, -1, -1), true, S(0, 0), true}};
  for (const auto& c : cases) {
    S screen;
    EXPECT_EQ(mu::ProjectToScreen(c.point, id, id, 800, 600, screen, c.yUp), c.inside);
    EXPECT_EQ(screen, c.screen);
  }
  // A zero w column: false and (-1, -1).
  M flat = id;
  // The origin's w is then 1 * flat[3][3] = 0, which leaves nothing to divide by.
  flat[3][3] = 0.0f;
  S screen(5, 5);
  EXPECT_FALSE(mu::ProjectToScreen(V(0, 0, 0), id, flat, 800, 600, screen, false));
  EXPECT_EQ(screen, S(-1, -1));

  // Filled with 7 first, so the zeros found afterwards prove that the failing call wrote the
  // point.
  V point(7, 7, 7);
  EXPECT_FALSE(mu::UnprojectFromScreen(V(1, 1, 0.5f), M(), id, 800, 600, point)); // singular V
  EXPECT_EQ(point, V(0, 0, 0));
  point = V(7, 7, 7);
  EXPECT_FALSE(mu::UnprojectFromScreen(V(1, 1, 0.5f), id, id, 0, 600, point)); // no viewport
  EXPECT_EQ(point, V(0, 0, 0));
  float inverse[16] = {};
  // Elements 0, 4, 8 and 12 are zero, so the first column offers no pivot.
  float zeroColumn[16] = {0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 1, 2, 0, 4, 5, 6};
  EXPECT_FALSE(mu::InvertMatrix4(zeroColumn, inverse));
  EXPECT_EQ(inverse[0], 0.0f); // not written
}

TEST(Projection, InvertMatrix4InvertsAMatrixThatNeedsPivoting) {
  // The zero at the top left cannot serve as a pivot, so elimination has to exchange rows at its
  // first step.
  const float m[16] = {0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 4, 3, 0, 5, 1};
  float inverse[16];
  ASSERT_TRUE(mu::InvertMatrix4(m, inverse));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += m[4 * r + k] * inverse[4 * k + c];
      EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-6f) << r << "," << c;
    }
}

// Random cameras and points in their frusta: projecting with y up and
// unprojecting at the depth the projection gave returns the point.
TEST(Projection, ProjectThenUnprojectReturnsThePoint) {
  std::mt19937 random(2029);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), fraction(0.05f, 0.95f);
  for (int trial = 0; trial < 500; ++trial) {
    V d(unit(random), unit(random), unit(random));
    // Short vectors are skipped, as normalising them would magnify rounding errors.
    if (d.Length() < 0.1f) continue;
    d.Normalize();
    V up = V(unit(random), unit(random), unit(random));
    up = up - up.Dot(d) * d;
    if (up.Length() < 0.1f) continue;
    up.Normalize();
    const V r = d.Cross(up);
    const V eye(10 * unit(random), 10 * unit(random), 10 * unit(random));
    qz::qzCamera camera;
    camera.SetFrame(eye, d, up, r);
    camera.setPerspective(trial % 2 == 0);
    camera.SetFrustum(30.0f + 60.0f * fraction(random), 0.5f + fraction(random), 0.5f, 50.0f);
    camera.updateMatrices();

    const float depth = 1.0f + 10.0f * fraction(random);
    // A perspective frustum widens with depth: GetUMax and GetRMax hold at GetDMin, so at depth 5
    // with a near distance of 0.5 they grow tenfold. A parallel one keeps its width.
    const float scale = camera.isPerspective() ? depth / camera.GetDMin() : 1.0f;
    const V point = eye + depth * d + scale * (camera.GetUMax() * unit(random) * up + camera.GetRMax() * unit(random) * r);
    S screen;
    ASSERT_TRUE(mu::ProjectToScreen(point, camera.getView(), camera.getProjection(), 1024, 768, screen, true))
        << trial;
    // The depth of the window point, from the clip coordinates.
    const float p[4] = {point[0], point[1], point[2], 1.0f};
    float clip[4] = {0, 0, 0, 0};
    const M vp = camera.getView() * camera.getProjection();
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 4; ++k) clip[c] += p[k] * vp[k][c];
    V back;
    // Unprojecting expects depth from 0 to 1, while clip z / w runs from -1 to 1.
    ASSERT_TRUE(mu::UnprojectFromScreen(V(screen[0], screen[1], clip[2] / clip[3] * 0.5f + 0.5f), camera.getView(),
                                        camera.getProjection(), 1024, 768, back));
    // Float error grows with distance: 10 units from the eye allow 1e-4.
    const float tolerance = 1e-5f * std::fmax(1.0f, (point - eye).Length());
    EXPECT_NEAR((back - point).Length(), 0.0f, tolerance) << trial;
  }
}

} // namespace
