/*
 * Builds point clouds whose plane or sphere is known in advance, indexes them, and checks the fits
 * of qzPointSetProcessing against the exact answer. Each fit gets a location and a support radius,
 * so a test steers which points count by placing the location. Outputs are often filled with odd
 * values first, to show that the call itself wrote the expected zeros. The last tests check the
 * matrix factoring on a 5 x 5 example and the meshing of a sphere given by its coefficients.
 */
#include "PointCloudTestSupport.h"

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using tVector = Wm4::Vector3<float>;

// Points of the plane n.p + d = 0 around the origin's foot.
meshtest::Cloud planeCloud(const tVector& n, float d) {
  // n must have unit length and not be parallel to this fixed vector, or u and v do not span the
  // plane. With unit n, the foot -d * n gives n.foot + d = -d + d = 0.
  tVector u = n.Cross(tVector(0.3f, 0.5f, 0.8f));
  u.Normalize();
  const tVector v = n.Cross(u), foot = -d * n;
  meshtest::Cloud cloud;
  // 41 x 41 points reach about 1 from the foot, and the shift by i % 3 keeps the rows from lining
  // up.
  for (int i = -20; i <= 20; ++i)
    for (int j = -20; j <= 20; ++j) cloud.add(foot + (0.05f * float(i)) * u + (0.05f * float(j) + 0.01f * float(i % 3)) * v);
  return cloud;
}

TEST(FitPlaneTest, PlainAndRobustPlanes) {
  tVector n(1.0f, 2.0f, -2.0f);
  n.Normalize();
  const float d = 0.7f;
  meshtest::Indexed indexed(planeCloud(n, d), 16);
  const tVector at = -d * n;
  const float location[3] = {at[0], at[1], at[2]};
  for (const bool robust : {false, true}) {
    SCOPED_TRACE(robust);
    double plane[4], centroid[3];
    ASSERT_TRUE(qzPointSetProcessing::FitPlane(location, 0, nullptr, 0, nullptr, 0, indexed.bvh, 0.5, plane,
                                               centroid, robust));
    // A plane's normal may come out either way round, so the expected values are flipped to match
    // the side that was returned.
    const double sign = plane[0] * n[0] + plane[1] * n[1] + plane[2] * n[2] > 0 ? 1.0 : -1.0;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(plane[k], sign * n[k], 1e-5);
    // The plain fit leaves the fourth coefficient at 0 and its position has to be taken from the
    // centroid; the robust fit stores the offset itself.
    EXPECT_NEAR(plane[3], robust ? sign * d : 0.0, 1e-5);
    EXPECT_NEAR(n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2] + d, 0.0, 1e-5);
  }
  // No point within the support: no plane, the centroid is the location.
  const float far[3] = {50.0f, 50.0f, 50.0f};
  // The call succeeds even without points, so a caller tells this case by the zero plane and not
  // by the return value.
  double plane[4] = {9, 9, 9, 9}, centroid[3];
  EXPECT_TRUE(qzPointSetProcessing::FitPlane(far, 0, nullptr, 0, nullptr, 0, indexed.bvh, 1.0, plane, centroid, false));
  for (double c : plane) EXPECT_EQ(c, 0.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(centroid[k], far[k]);
}

// 1024 points of the plane z = 0.1 in the low octant of the cloud's cube
// come first in tree order; 2000 points of a tilted plane in the high
// octant follow, all inside the support: the robust plane is the first one.
TEST(FitPlaneTest, RobustPlaneUsesTheFirst1024Points) {
  meshtest::Cloud cloud;
  for (int i = 0; i < 32; ++i)
    for (int j = 0; j < 32; ++j) cloud.add({0.45f * float(i) / 31.0f, 0.45f * float(j) / 31.0f, 0.1f});
  std::mt19937 random(3);
  std::uniform_real_distribution<float> high(0.55f, 1.0f);
  // The tilted points are the majority, 2000 of 3024, so a fit over the whole cloud could not give
  // the flat plane expected below.
  for (int k = 0; k < 2000; ++k) {
    const float x = high(random), y = high(random);
    cloud.add({x, y, 0.6f + 0.3f * x});
  }
  meshtest::Indexed indexed(std::move(cloud), 16);
  const float location[3] = {0.5f, 0.5f, 0.5f};
  double plane[4], centroid[3];
  qzPointSetProcessing::FitPlane(location, 0, nullptr, 0, nullptr, 0, indexed.bvh, 3.0, plane, centroid, true);
  const double sign = plane[2] > 0 ? 1.0 : -1.0;
  EXPECT_NEAR(plane[0], 0.0, 1e-6);
  EXPECT_NEAR(plane[1], 0.0, 1e-6);
  EXPECT_NEAR(plane[2], sign, 1e-6);
  EXPECT_NEAR(plane[3], -0.1 * sign, 1e-6);
}

TEST(FitSphereTest, SphereOfRadiusTwo) {
  meshtest::Indexed indexed(meshtest::sphereCloud(3000, tVector(1, 0, 0), 2.0f), 16);
  const float location[3] = {2.8f, 0.3f, 0.5f};
  double u[5], extra[3] = {7, 7, 7}, energy = -1.0;
  ASSERT_TRUE(qzPointSetProcessing::FitSphere(location, 0, nullptr, 0, nullptr, 0, indexed.bvh, 1.5, u, extra, energy));
  // Ratios cancel the free sign and scale. With u as quadratic, linear and constant terms, centre
  // (1, 0, 0) and radius 2 give x^2 + y^2 + z^2 - 2x + 1 - 4 = 0, hence -2 and -3.
  EXPECT_NEAR(u[1] / u[0], -2.0, 1e-3);
  EXPECT_NEAR(u[2] / u[0], 0.0, 1e-3);
  EXPECT_NEAR(u[3] / u[0], 0.0, 1e-3);
  EXPECT_NEAR(u[4] / u[0], -3.0, 1e-3);
  // For this sphere the sum is (4 + 12) u[0]^2 = 1, so u[0] is 0.25 or -0.25.
  EXPECT_NEAR(u[1] * u[1] + u[2] * u[2] + u[3] * u[3] - 4 * u[0] * u[4], 1.0, 1e-9);
  EXPECT_NEAR(energy, 0.0, 1e-6);
  for (double e : extra) EXPECT_EQ(e, 0.0);
}

TEST(FitSphereTest, FailsWithoutWeightOrSpread) {
  meshtest::Cloud coincident;
  for (int i = 0; i < 30; ++i) coincident.add({1.0f, 2.0f, 3.0f});
  meshtest::Indexed alike(std::move(coincident), 16);
  meshtest::Indexed sphere(meshtest::sphereCloud(500, tVector(0, 0, 0), 1.0f), 16);
  // One case per cause: points without spread, a location with no point in reach, and a support of
  // zero.
  struct Case {
    const meshtest::Indexed& points;
    tVector location;
    double h;
  } cases[] = {{alike, {1, 2, 3}, 1.0}, {sphere, {9, 9, 9}, 1.0}, {sphere, {1, 0, 0}, 0.0}};
  for (const Case& c : cases) {
    const float location[3] = {c.location[0], c.location[1], c.location[2]};
    double u[5] = {1, 1, 1, 1, 1}, extra[3], energy;
    EXPECT_FALSE(qzPointSetProcessing::FitSphere(location, 0, nullptr, 0, nullptr, 0, c.points.bvh, c.h, u, extra, energy));
    for (double k : u) EXPECT_EQ(k, 0.0);
  }
}

// Few points, flat or collinear ones among them: the chosen eigenvector can
// have no Pratt norm (its square is not above 0), which divides the sphere
// into NaN. Such a fit fails; every fit that succeeds is a finite sphere of
// Pratt norm 1.
TEST(FitSphereTest, SuccessMeansAPrattNormalisedSphere) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  int failed = 0;
  for (int t = 0; t < 3000; ++t) {
    const int shape = t % 4;  // spread, flat, collinear, nearly flat
    meshtest::Cloud cloud;
    // Clouds have 3 to 42 points; the fixed seed makes a reported cloud number repeatable.
    for (unsigned i = 0, n = 3 + random() % 40; i < n; ++i) {
      const float x = value(random), y = value(random), z = value(random);
      cloud.add({x, shape == 2 ? 0.0f : y, shape == 1 || shape == 2 ? 0.0f : (shape == 3 ? 0.001f * z : z)});
    }
    meshtest::Indexed indexed(std::move(cloud), 16);
    const float location[3] = {0.5f * value(random), 0.5f * value(random), 0.5f * value(random)};
    const double h = 1.0 + 0.5 * value(random);
    double u[5], extra[3], energy;
    if (!qzPointSetProcessing::FitSphere(location, 0, nullptr, 0, nullptr, 0, indexed.bvh, h, u, extra, energy)) {
      ++failed;
      for (double k : u) ASSERT_EQ(k, 0.0) << "cloud " << t;
      continue;
    }
    ASSERT_TRUE(std::isfinite(energy)) << "cloud " << t;
    ASSERT_NEAR(u[1] * u[1] + u[2] * u[2] + u[3] * u[3] - 4 * u[0] * u[4], 1.0, 1e-6) << "cloud " << t;
  }
  // Fewer than one cloud in ten may fail, otherwise a fit that refused everything would pass the
  // loop above.
  EXPECT_LT(failed, 300);
}

// A x B for 5 x 5 row-major matrices, A transposed when asked.
void multiply(const double* A, bool transposeA, const double* B, double* out) {
  // out is cleared while A and B are still being read, so it must not be either of them.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      out[r * 5 + c] = 0.0;
      for (int k = 0; k < 5; ++k) out[r * 5 + c] += (transposeA ? A[k * 5 + r] : A[r * 5 + k]) * B[k * 5 + c];
    }
}

TEST(CholeskyMat5Test, FactorsTheShiftedMatrix) {
  // Unit diagonal with -0.85 coupling the quadratic and constant terms:
  // positive definite under shift 0.05, not under 0.1 (the shifted
  // coupling reaches -1.05), and never with a NaN pivot.
  double A[25] = {};
  for (int i = 0; i < 5; ++i) A[i * 5 + i] = 1.0;
  A[4] = A[20] = -0.85;
  const double nan = std::nan("");
  double broken[25];
  std::copy(A, A + 25, broken);
  broken[0] = nan;
  struct Case {
    const double* matrix;
    double shift;
    bool factors;
  } cases[] = {{A, 0.1, false}, {A, 0.05, true}, {A, 0.0, true}, {broken, 0.05, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shift);
    double U[25], M[25];
    ASSERT_EQ(qzPointSetProcessing::CholeskyMat5(c.matrix, U, M, c.shift), c.factors);
    if (!c.factors) continue;
    double C[25] = {}, B[25];
    // C is the matrix of the Pratt norm: u^T C u = u1^2 + u2^2 + u3^2 - 4 u0 u4. The factored
    // matrix is B = A + shift * C, so shift 0.05 turns the coupling -0.85 into -0.95, and 1 -
    // 0.95^2 = 0.0975 is still positive.
    C[4] = C[20] = -2.0;
    C[6] = C[12] = C[18] = 1.0;
    for (int i = 0; i < 25; ++i) B[i] = c.matrix[i] + c.shift * C[i];
    double upper[25], product[25], MU[25], UMU[25];
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 5; ++k) {
        // U comes back mirrored into its lower half, so the triangle has to be cut out before it
        // can be multiplied as a factor.
        upper[r * 5 + k] = k >= r ? U[r * 5 + k] : 0.0;
        EXPECT_EQ(U[r * 5 + k], U[k * 5 + r]);
      }
    multiply(upper, true, upper, product);
    for (int i = 0; i < 25; ++i) EXPECT_NEAR(product[i], B[i], 1e-12) << i;
    // M is C carried over to the factor's coordinates: upper^T M upper must give C back.
    multiply(M, false, upper, MU);
    multiply(upper, true, MU, UMU);
    for (int i = 0; i < 25; ++i) EXPECT_NEAR(UMU[i], C[i], 1e-12) << i;
  }
}

TEST(MeshSphereTest, SphereInItsOwnOrder) {
  // The order here is constant, linear, quadratic, the reverse of what FitSphere returns. The
  // centre is 2 / 2 = 1 on x, and the squared radius 1 + 3 = 4.
  const double sphere[5] = {-3.0, -2.0, 0.0, 0.0, 1.0};
  const qz::qzPointer<qz::qzTriMesh> mesh = qzPointSetProcessing::MeshSphere(sphere);
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  ASSERT_GT(mesh->GetTriangleQuantity(), 0);
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
    EXPECT_NEAR((vertices.Position3(i) - tVector(1, 0, 0)).Length(), 2.0f, 1e-5f);
  EXPECT_EQ(mesh->getModelBound().getCenter(), tVector(1, 0, 0));
}

} // namespace
