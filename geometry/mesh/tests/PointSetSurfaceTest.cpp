#include "SurfaceTestSupport.h"
#include "pss/qzSupportWalk.h"

#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzRIMLSSurface.h>

#include <Wm4/Math.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;
using tSphere = qzAPSSSurface::qzAlgebraicSphere;
constexpr float kInf = std::numeric_limits<float>::infinity();

bool finite(const tVector& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

TEST(PointSetSurfaceTest, WeightFunction) {
  const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {0.5f, 0.31640625f}, {-0.5f, 0.31640625f},
                                           {1.0f, 0.0f}, {2.0f, 0.0f}};
  for (const auto& [t, w] : cases) EXPECT_EQ(qzPointSetSurface::WeightFunction(t), w) << t;
}

TEST(AlgebraicSphereTest, CentreRadiusDistanceAndProjection) {
  tSphere sphere;
  sphere.setCenterRadius({1, 2, 3}, 2);
  EXPECT_EQ(sphere.getCenter(), tVector(1, 2, 3));
  EXPECT_FLOAT_EQ(sphere.getRadius(), 2.0f);
  EXPECT_FLOAT_EQ(sphere.eval({1, 2, 3}), 2.0f);
  EXPECT_FLOAT_EQ(sphere.distanceToSurface({1, 2, 8}), 3.0f);
  const tVector projected = sphere.projectOntoSphere({1, 2, 8});
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(projected[a], tVector(1, 2, 5)[a], 1e-5f);

  tSphere scaled(2.0f, {0, 0, 0}, 0.0f);
  scaled.normalize();
  EXPECT_FLOAT_EQ(scaled.getU0(), 0.5f);
  EXPECT_TRUE(scaled.isInvalid());

  EXPECT_EQ(tSphere(-kInf, {0, 0, 0}, 0).distanceToSurface({0, 0, 0}), kInf);
  EXPECT_EQ(tSphere(kInf, {0, 0, 0}, 0).distanceToSurface({0, 0, 0}), kInf);
  // A short gradient comes back as it is, a long one unit.
  EXPECT_EQ(tSphere(0, {0, 5e-5f, 0}, 0).getProjectDirection({1, 1, 1}), tVector(0, 5e-5f, 0));
  EXPECT_EQ(tSphere(0, {0, 3, 0}, 0).getProjectDirection({1, 1, 1}), tVector(0, 1, 0));
}

TEST(AlgebraicSphereTest, RayIntersection) {
  tSphere unit;
  unit.setCenterRadius({0, 0, 0}, 1);
  struct Case {
    tSphere sphere;
    tVector origin, direction;
    bool hit;
    float t;
  } cases[] = {
      {tSphere(-1, {0, 0, 1}, 0), {0, 0, 5}, {0, 0, -1}, true, 4.0f}, // roots +inf and 4
      {unit, {0, 0, 5}, {0, 0, -1}, true, 4.0f},                      // roots 4 and 6
      {unit, {0, 0, 0}, {0, 0, 1}, true, 1.0f},                       // -1 and 1: the positive one
      {unit, {0, 5, 0}, {1, 0, 0}, false, -7.0f},                     // no root: t untouched
  };
  for (const Case& c : cases) {
    float t = -7.0f;
    EXPECT_EQ(c.sphere.intersectRay(c.origin, c.direction, t), c.hit);
    EXPECT_FLOAT_EQ(t, c.t);
  }
}

TEST(AlgebraicPlaneTest, FieldAndGaussianWeight) {
  const qzRIMLSSurface::qzAlgebraicPlane plane(-1.0f, {0, 0, 2});
  EXPECT_FLOAT_EQ(plane.eval({7, 7, 1}), 1.0f);
  EXPECT_EQ(plane.geometricGradientAt({3, 4, 5}), tVector(0, 0, 2));
  EXPECT_FLOAT_EQ(qzRIMLSSurface::GaussianWeightFunction(0.0f, 0.3f), 1.0f);
  EXPECT_FLOAT_EQ(qzRIMLSSurface::GaussianWeightFunction(0.3f, 0.3f), std::exp(-1.0f));
}

// A point supports x only while |p - x| < r strictly: at exactly its radius
// (0.25 from x = 0.5, both exact in binary) it takes no part.
TEST(PointSetSurfaceTest, SupportEndsStrictlyAtTheRadius) {
  std::mt19937 random(3);
  meshtest::Cloud cloud = meshtest::randomCloud(200, random, -0.9f, 0.9f);
  cloud.add({-1.0f, 0.0f, 0.0f});
  cloud.add({1.0f, 0.0f, 0.0f});
  cloud.add({0.5f, 0.0f, 0.0f});
  const auto query = meshtest::orientedQuery(cloud, meshtest::radial);
  qz::qzVertexBuffer& vertices = const_cast<qz::qzVertexBuffer&>(*query->getVertices());
  int chosen = -1;
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i)
    if (vertices.Position3(i)[0] == 0.5f) chosen = i;
  ASSERT_GE(chosen, 0);
  // Smaller than the computed radius, so the node boxes still hold the ball.
  ASSERT_GT(vertices.PSize1(chosen), 0.25f);
  vertices.PSize1(chosen) = 0.25f;
  const tVector p = vertices.Position3(chosen);
  const qz::meshlib::tSurfacePoints points(*query);
  const auto supports = [&](const tVector& x) {
    bool found = false;
    points.forEachSupporting(x, [&](float, float, const tVector& q, const tVector&) { found = found || q == p; });
    return found;
  };
  EXPECT_TRUE(supports(p + tVector(0.24f, 0.0f, 0.0f)));
  EXPECT_FALSE(supports(p + tVector(0.25f, 0.0f, 0.0f)));
}

/// Both surfaces over one sampled unit sphere.
class SphereSurfacesTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    query = meshtest::orientedQuery(meshtest::sphereCloud(4000, {0, 0, 0}, 1.0f), meshtest::radial).release();
  }
  static void TearDownTestSuite() {
    delete query;
    query = nullptr;
  }
  static qzPointSetQuery* query;
};
qzPointSetQuery* SphereSurfacesTest::query = nullptr;

TEST_F(SphereSurfacesTest, PotentialGradientAndProjection) {
  const qzAPSSSurface apss(query);
  const qzRIMLSSurface rimls(query);
  const qzPointSetSurface* surfaces[] = {&apss, &rimls};
  for (const qzPointSetSurface* surface : surfaces) {
    SCOPED_TRACE(surface == &apss ? "APSS" : "RIMLS");
    const tVector outside(0.0f, 0.72f, 0.72f), inside(0.0f, 0.65f, 0.65f);
    EXPECT_GT(surface->computePotential(outside), 0.0f);
    EXPECT_LT(surface->computePotential(inside), 0.0f);
    EXPECT_NEAR(surface->computePotential(tVector(0.9f, 0.0f, 0.0f)), -0.1f, 0.01f);

    // The overrides normalise the gradient; the base form does not.
    tVector unit;
    const float potential = surface->computePotentialAndGradient(outside, unit);
    EXPECT_FLOAT_EQ(potential, surface->computePotential(outside));
    EXPECT_NEAR(unit.Length(), 1.0f, 1e-5f);
    EXPECT_GT(unit.Dot(meshtest::radial(outside)), 0.99f);
    tVector raw;
    surface->qzPointSetSurface::computePotentialAndGradient(outside, raw);
    EXPECT_EQ(raw, surface->computeGradient(outside));

    for (const tVector& start : {tVector(1.1f, 0.1f, 0.0f), tVector(-0.2f, 0.3f, 0.85f)}) {
      const tVector projected = surface->projectOntoSurface(start, &unit, 3);
      // The mean of tangent planes lies a little outside a curved sheet.
      EXPECT_NEAR(projected.Length(), 1.0f, 6e-3f);
      EXPECT_NEAR(std::fabs(surface->computePotential(projected)), 0.0f, 2e-3f);
    }
    EXPECT_EQ(surface->projectOntoSurface(outside, nullptr, 0), outside);
  }
}

TEST_F(SphereSurfacesTest, UnsupportedPointsAreInfiniteBySide) {
  const qzAPSSSurface apss(query);
  const qzRIMLSSurface rimls(query);
  // The centre lies behind every tangent plane, (3, 0, 0) in front; no
  // point supports either.
  const std::pair<tVector, float> cases[] = {{{0, 0, 0}, -kInf}, {{3, 0, 0}, kInf}};
  for (const auto& [x, expected] : cases) {
    EXPECT_EQ(apss.computePotential(x), expected);
    EXPECT_EQ(rimls.computePotential(x), expected);
    tVector g(1, 1, 1);
    EXPECT_EQ(apss.computePotentialAndGradient(x, g), expected);
    EXPECT_EQ(g, tVector(0, 0, 0));
    g = tVector(1, 1, 1);
    EXPECT_EQ(rimls.computePotentialAndGradient(x, g), expected);
    EXPECT_EQ(g, tVector(0, 0, 0));
    EXPECT_EQ(apss.projectOntoSurface(x, nullptr, 3), tVector(0, 0, 0));
  }
  const float out = Wm4::Math<float>::MAX_REAL;
  EXPECT_EQ(rimls.projectOntoSurface({3, 0, 0}, nullptr, 1), tVector(3, 0, 0) - tVector(out, out, out));
}

// A hint far from every normal gives every supporting point the normal
// weight 0: W = 0, which used to give NaN coefficients. The fit is then
// unsupported (infinite by side, no gradient) and the projection throws the
// point out of reach.
TEST_F(SphereSurfacesTest, RIMLSHintAwayFromEveryNormalIsUnsupported) {
  const qzRIMLSSurface rimls(query);
  const tVector hint(1000, 0, 0);
  const std::pair<tVector, float> cases[] = {{{1.01f, 0, 0}, kInf}, {{0.99f, 0, 0}, -kInf}};
  for (const auto& [x, expected] : cases) {
    ASSERT_TRUE(std::isfinite(rimls.computePotential(x)));
    const qzRIMLSSurface::qzAlgebraicPlane plane = rimls.fitPlane(x, &hint);
    EXPECT_EQ(plane.getU0(), expected);
    EXPECT_EQ(plane.getU123(), tVector(0, 0, 0));
    const float out = Wm4::Math<float>::MAX_REAL;
    EXPECT_EQ(rimls.projectOntoSurface(x, &hint, 1), x - tVector(out, out, out));
  }
}

TEST_F(SphereSurfacesTest, ConcurrentReadsAgree) {
  const qzAPSSSurface apss(query);
  const qzRIMLSSurface rimls(query);
  std::vector<tVector> probes;
  for (int i = 0; i < 200; ++i) probes.push_back(tVector(std::cos(0.1f * i), std::sin(0.1f * i), 0.01f * i - 1.0f));
  std::vector<float> expected;
  for (const tVector& p : probes) expected.push_back(apss.computePotential(p) + rimls.computePotential(p));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = 0; i < probes.size(); ++i)
        if (apss.computePotential(probes[i]) + rimls.computePotential(probes[i]) != expected[i]) ++mismatches[t];
    });
  for (std::thread& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// Five coincident points with a far partner in their neighbour lists:
// they support the origin with a weighted spread of zero, which used to
// give NaN coefficients; the fit treats that as no support.
TEST(APSSSurfaceTest, ZeroSpreadIsUnsupported) {
  meshtest::Cloud cloud;
  for (int i = 0; i < 5; ++i) cloud.add({0.0f, 0.0f, 0.0f});
  cloud.add({1.0f, 0.0f, 0.0f});
  cloud.add({-1.0f, 0.0f, 0.0f});
  qz::qzPointer<qz::qzVertexBuffer> vertices(meshtest::orientedVertices(cloud, [](const tVector&) {
    return tVector(0, 0, 1);
  }));
  qzPointSetProcessing::qzMiniBVH bvh;
  const unsigned stride = unsigned(vertices->GetVertexSizeByte()) / 4;
  bvh.build(&vertices->Position3(0)[0], cloud.count(), stride, 21, 16);
  // Each coincident point lists one of the far points (radius about 3.5);
  // the far points list nothing (radius 0).
  unsigned far = 0;
  for (unsigned i = 0; i < cloud.count(); ++i)
    if (vertices->Position3(int(i))[0] == 1.0f) far = i;
  qzPointSetProcessing::KNN knn;
  knn.mNeighbours.reset(new unsigned[1]{far});
  knn.mRanges.reset(new unsigned[2 * cloud.count()]);
  for (unsigned i = 0; i < cloud.count(); ++i) {
    const bool coincident = vertices->Position3(int(i))[0] == 0.0f;
    knn.mRanges[2 * i] = coincident ? 1 : 0;
    knn.mRanges[2 * i + 1] = 0;
  }
  qzPointSetQuery query(vertices.get(), &bvh, &knn);
  query.computePointRadii();
  ASSERT_GT(vertices->PSize1(0) + vertices->PSize1(1), 3.0f);

  const qzAPSSSurface apss(&query);
  const tSphere sphere = apss.fitSphere({0.0f, 0.0f, 0.1f});
  EXPECT_TRUE(sphere.isInvalid());
  EXPECT_EQ(sphere.getU0(), kInf);
  EXPECT_EQ(apss.computePotential({0.0f, 0.0f, -0.1f}), -kInf);
  const tVector y = apss.projectOntoSurface({0.0f, 0.0f, 0.1f}, nullptr, 2);
  EXPECT_TRUE(finite(y));
}

// A symmetric octahedron fits a sphere centred on the origin: from the
// centre there is no direction to project along, and the point stays.
TEST(APSSSurfaceTest, ProjectionFromTheCentreStays) {
  meshtest::Cloud cloud;
  for (int a = 0; a < 3; ++a)
    for (float s : {-1.0f, 1.0f}) {
      tVector p(0, 0, 0);
      p[a] = s;
      cloud.add(p);
    }
  const auto query = meshtest::orientedQuery(cloud, meshtest::radial);
  const qzAPSSSurface apss(query.get());
  const tSphere sphere = apss.fitSphere({0, 0, 0});
  ASSERT_FALSE(sphere.isInvalid());
  ASSERT_EQ(sphere.geometricGradientAt({0, 0, 0}), tVector(0, 0, 0));
  EXPECT_EQ(apss.projectOntoSurface({0, 0, 0}, nullptr, 3), tVector(0, 0, 0));
}

} // namespace
