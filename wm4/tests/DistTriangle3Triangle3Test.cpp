#include <Wm4/DistTriangle3Triangle3.h>

#include "Wm5Reference.h"

#include <Wm5DistTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using V3 = Wm4::Vector3<float>;
using T3 = Wm4::Triangle3<float>;

// The adapter gives Wild Magic 5's double-precision answer, rounded, to the
// last bit: the assembly analysis compares its search with a brute force
// over the query.
template <typename Real> class DistTriangle3Triangle3Test : public ::testing::Test {};
TYPED_TEST_SUITE(DistTriangle3Triangle3Test, wm4test::RealTypes);

TYPED_TEST(DistTriangle3Triangle3Test, IsWildMagic5sDoubleQueryRounded) {
  using Real = TypeParam;
  wm4test::Random random(7u);
  for (int n = 0; n < 500; ++n) {
    // Half of the pairs overlap (distance 0), half lie apart.
    const double spread = n % 2 == 0 ? 2.0 : 10.0;
    const Wm4::Triangle3<Real> a(random.vector<Real>(-2, 2), random.vector<Real>(-2, 2), random.vector<Real>(-2, 2));
    const Wm4::Vector3<Real> shift = random.vector<Real>(-spread, spread);
    const Wm4::Triangle3<Real> b(random.vector<Real>(-2, 2) + shift, random.vector<Real>(-2, 2) + shift,
                                 random.vector<Real>(-2, 2) + shift);
    Wm4::DistTriangle3Triangle3<Real> ours(a, b);
    const Real distance = ours.Get();

    const Wm5::Triangle3<double> a5 = Wm4::wm5::toWm5Double(a), b5 = Wm4::wm5::toWm5Double(b);
    Wm5::DistTriangle3Triangle3<double> theirs(a5, b5);
    EXPECT_EQ(distance, Real(theirs.Get()));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ours.GetTriangleBary0(i), Real(theirs.GetTriangleBary0(i)));
      EXPECT_EQ(ours.GetTriangleBary1(i), Real(theirs.GetTriangleBary1(i)));
    }
    EXPECT_EQ(ours.GetSquared(), Real(theirs.GetSquared()));
  }
}

// Wild Magic 5's single-precision query answers 0 for this pair: the edge
// of the second triangle runs 0.001 above an edge of the first, and its
// other edges point away at 30 degrees from the first's plane.
TEST(DistTriangle3Triangle3Test, NearlyTouchingPairKeepsItsGap) {
  const T3 a(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  const T3 b(V3(0, 0, 0.001f), V3(0, 1, 0.001f), V3(0.866f, 0, 0.501f));
  Wm4::DistTriangle3Triangle3<float> query(a, b);
  EXPECT_NEAR(query.Get(), 0.001f, 1e-7f);
}

// The distance scales with the triangles: small parts (sides of 0.01 and
// less, millimetre features in metres) keep their distances, and so do
// small triangles beside large ones.
TEST(DistTriangle3Triangle3Test, DistanceFollowsTheScale) {
  using T3d = Wm4::Triangle3<double>;
  using V3d = Wm4::Vector3<double>;
  struct Case {
    T3d a, b;
    double distance;
  };
  const Case cases[] = {
      // Parallel, one above the other.
      {T3d(V3d(0, 0, 0), V3d(1, 0, 0), V3d(0, 1, 0)), T3d(V3d(0, 0, 0.5), V3d(1, 0, 0.5), V3d(0, 1, 0.5)), 0.5},
      // Vertex against face.
      {T3d(V3d(0, 0, 0), V3d(4, 0, 0), V3d(0, 4, 0)), T3d(V3d(1, 1, 0.5), V3d(1, 1, 3), V3d(2, 1, 3)), 0.5},
      // Skew edges.
      {T3d(V3d(0, 0, 0), V3d(1, 0, 0), V3d(0, -1, 0)), T3d(V3d(0.5, 1, 1), V3d(0.5, -1, 1), V3d(0.5, 0, 3)), 1.0},
      // A small triangle 0.25 above a large one.
      {T3d(V3d(-1000, -1000, 0), V3d(1000, -1000, 0), V3d(0, 1000, 0)),
       T3d(V3d(0, 0, 0.25), V3d(0.001, 0, 0.25), V3d(0, 0.001, 0.25)), 0.25},
  };
  for (const double scale : {1.0, 0.01, 1e-3, 1e-4, 1e-6, 1e3}) {
    for (const Case& c : cases) {
      T3d a = c.a, b = c.b;
      for (int i = 0; i < 3; ++i) {
        a.V[i] *= scale;
        b.V[i] *= scale;
      }
      EXPECT_NEAR(Wm4::DistTriangle3Triangle3<double>(a, b).Get(), c.distance * scale, 1e-9 * scale)
          << "scale " << scale << ", distance " << c.distance;
      const auto toFloat = [](const T3d& t) {
        const auto corner = [&t](int i) { return V3(float(t.V[i][0]), float(t.V[i][1]), float(t.V[i][2])); };
        return T3(corner(0), corner(1), corner(2));
      };
      const T3 af = toFloat(a), bf = toFloat(b);
      EXPECT_NEAR(Wm4::DistTriangle3Triangle3<float>(af, bf).Get(), c.distance * scale, 1e-5 * scale)
          << "scale " << scale << ", distance " << c.distance;
    }
  }
  // Scaling a pair by a power of two scales its distance exactly.
  wm4test::Random random(11u);
  for (int n = 0; n < 2000; ++n) {
    T3d a(random.vector<double>(-1, 1), random.vector<double>(-1, 1), random.vector<double>(-1, 1));
    const V3d shift = random.vector<double>(-3, 3);
    T3d b(random.vector<double>(-1, 1) + shift, random.vector<double>(-1, 1) + shift, random.vector<double>(-1, 1) + shift);
    const double unit = Wm4::DistTriangle3Triangle3<double>(a, b).Get();
    for (const int power : {-20, -10, -7, 10}) {
      T3d as = a, bs = b;
      for (int i = 0; i < 3; ++i) {
        as.V[i] *= std::ldexp(1.0, power);
        bs.V[i] *= std::ldexp(1.0, power);
      }
      ASSERT_EQ(Wm4::DistTriangle3Triangle3<double>(as, bs).Get(), std::ldexp(unit, power)) << n << " at 2^" << power;
    }
  }
}

TEST(DistTriangle3Triangle3Test, CornerThatIsNotFiniteHasNoDistance) {
  const T3 a(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0));
  for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    const T3 b(V3(0, 0, 1), V3(bad, 0, 1), V3(0, 1, 1));
    Wm4::DistTriangle3Triangle3<float> query(a, b);
    EXPECT_TRUE(std::isnan(query.Get()));
    EXPECT_EQ(query.GetTriangleBary0(0), 0.0f);
    Wm4::DistTriangle3Triangle3<float> swapped(b, a);
    EXPECT_TRUE(std::isnan(swapped.GetSquared()));
  }
}

// The weights give a point on each triangle, the two as far apart as the
// distance, also where the closest pair is a vertex of the second triangle
// against the face of the first (where Wild Magic 5's own closest points
// come exchanged).
TEST(DistTriangle3Triangle3Test, WeightsGiveTheClosestPointOfEachTriangle) {
  struct Case {
    T3 a, b;
    float distance;
    // Where the closest pair is unique.
    bool unique;
    V3 closest0, closest1;
  };
  const Case cases[] = {
      // Parallel, one above the other.
      {T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), T3(V3(0, 0, 2), V3(1, 0, 2), V3(0, 1, 2)), 2.0f, false, V3(0, 0.5f, 0),
       V3(0, 0.5f, 2)},
      // Vertex against face.
      {T3(V3(0, 0, 0), V3(4, 0, 0), V3(0, 4, 0)), T3(V3(1, 1, 0.5f), V3(1, 1, 3), V3(2, 1, 3)), 0.5f, true, V3(1, 1, 0),
       V3(1, 1, 0.5f)},
      // Crossing: no gap.
      {T3(V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0)), T3(V3(0.5f, 0.5f, -1), V3(0.5f, 0.5f, 1), V3(3, 3, 0)), 0.0f,
       false, V3(), V3()},
      // Skew edges.
      {T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, -1, 0)), T3(V3(0.5f, 1, 1), V3(0.5f, -1, 1), V3(0.5f, 0, 3)), 1.0f,
       true, V3(0.5f, 0, 0), V3(0.5f, 0, 1)},
      // Triangles collapsed to a point (Wild Magic 5 gives them weights
      // that are not numbers).
      {T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), T3(V3(0.25f, 0.25f, 2), V3(0.25f, 0.25f, 2), V3(0.25f, 0.25f, 2)),
       2.0f, true, V3(0.25f, 0.25f, 0), V3(0.25f, 0.25f, 2)},
      {T3(V3(3, 0, 0), V3(3, 0, 0), V3(3, 0, 0)), T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), 2.0f, true,
       V3(3, 0, 0), V3(1, 0, 0)},
      {T3(V3(0, 0, 0), V3(0, 0, 0), V3(0, 0, 0)), T3(V3(0, 0, 2), V3(0, 0, 2), V3(0, 0, 2)), 2.0f, true,
       V3(0, 0, 0), V3(0, 0, 2)},
  };
  for (const Case& c : cases) {
    Wm4::DistTriangle3Triangle3<float> query(c.a, c.b);
    EXPECT_NEAR(query.Get(), c.distance, 1e-6f);
    V3 p0 = V3::ZERO, p1 = V3::ZERO;
    for (int i = 0; i < 3; ++i) {
      p0 += c.a.V[i] * query.GetTriangleBary0(i);
      p1 += c.b.V[i] * query.GetTriangleBary1(i);
    }
    for (int k = 0; k < 3 && c.unique; ++k) {
      EXPECT_NEAR(p0[k], c.closest0[k], 1e-6f);
      EXPECT_NEAR(p1[k], c.closest1[k], 1e-6f);
    }
    EXPECT_NEAR((p1 - p0).Length(), c.distance, 1e-5f);
  }
}

} // namespace
