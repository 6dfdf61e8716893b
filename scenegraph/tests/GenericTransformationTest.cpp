/*
 * Exercises an affine transform template through the form it keeps itself in: identity, rotation
 * times scale (RS) with a uniform or per-axis scale, or a general 3x3 matrix. The tests build a
 * value with the setters, check which form the flags report, and compare inverses, products,
 * homogeneous matrices, arrays, planes and normals with a result reached another way, often by
 * mapping points there and back. A fixture supplies random inputs from a fixed seed, and a long
 * double matrix serves as reference where tolerances are tight. The order of setter calls matters:
 * SetMatrix leaves RS form and SetRotate returns to it.
 */
#include <qzSceneGraph/qzGenericTransformation.h>

#include <Wm4/Quaternion.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

namespace {

// The fixture is a dependent base of the typed tests, so they must reach its types and static
// helpers through TestFixture:: and its other members through this->.
template <typename T> class GenericTransformationTest : public ::testing::Test {
protected:
  using Transform = qz::qzGenericTransformation<T>;
  using V3 = Wm4::Vector3<T>;
  using M3 = Wm4::Matrix3<T>;
  using M4 = Wm4::Matrix4<T>;

  // Draws in double and then narrows, so the float and double runs see the same sequence up to
  // rounding.
  T uniform(double low, double high) {
    return T(std::uniform_real_distribution<double>(low, high)(mEngine));
  }
  // C++ leaves the order of these three calls open, so which component gets which draw can differ
  // between compilers even with the same seed.
  V3 randomVector(double low = -1, double high = 1) {
    return V3(uniform(low, high), uniform(low, high), uniform(low, high));
  }
  // Four random components, normalised, give a unit quaternion and so a proper rotation with
  // determinant 1. One too short to normalise describes no rotation, and the identity takes its
  // place.
  M3 randomRotation() {
    Wm4::Quaternion<T> q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    if (q.Normalize() == 0) q = Wm4::Quaternion<T>::IDENTITY;
    M3 rotation;
    q.ToRotationMatrix(rotation);
    return rotation;
  }
  // The angle is converted to radians in double and narrowed last, so float loses precision just
  // once.
  static M3 rotationZ(double degrees) {
    return M3(V3::UNIT_Z, T(degrees * 3.14159265358979323846 / 180.0));
  }
  // A rotation-scale transform whose scale is uniform, non-uniform or
  // mirrored in turn.
  Transform randomRSTransform(int kind) {
    Transform t;
    t.SetRotate(randomRotation());
    t.SetTranslate(randomVector());
    const T s = uniform(0.5, 2);
    // The remainder picks the scale: 0 uniform, 1 three separate factors, 2 equal magnitudes with
    // one sign flipped, which mirrors, and 3 separate magnitudes with two signs flipped, which
    // keeps the determinant positive. Tests that loop over i rely on this mapping.
    switch (kind % 4) {
    case 0:
      t.SetUniformScale(s);
      break;
    case 1:
      t.SetScale(V3(s, uniform(0.5, 2), uniform(0.5, 2)));
      break;
    case 2:
      t.SetScale(V3(-s, s, s));
      break;
    default:
      t.SetScale(V3(-s, uniform(0.5, 2), -uniform(0.5, 2)));
      break;
    }
    return t;
  }
  // One transformation of each form: identity, uniform, non-uniform and
  // mirrored RS, general.
  std::vector<Transform> sampleForms() {
    // The off-diagonal 0.5 and 0.2 leave the columns not perpendicular, so no rotation times axis
    // scales equals this matrix. Its determinant is 2, so it can still be inverted.
    Transform general;
    general.SetMatrix(M3(1, 0.5, 0, 0, 1, 0.2, 0, 0, 2));
    general.SetTranslate(V3(1, 2, 3));
    return {Transform(), randomRSTransform(0), randomRSTransform(1), randomRSTransform(2), general};
  }
  // The tolerance is absolute, so callers with large or tiny values have to scale it themselves.
  static void expectNear(const V3& a, const V3& b, double tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(double(a[i]), double(b[i]), tolerance) << "at " << i;
  }
  static void expectNear(const M3& a, const M3& b, double tolerance) {
    // A single index walks the matrix row by row: i = 5 is row 1, column 2.
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(double(a[i / 3][i % 3]), double(b[i / 3][i % 3]), tolerance) << "at " << i;
  }

  // GoogleTest builds a new fixture for each test, so the sequence restarts there and a test's
  // inputs don't depend on which tests ran before it. An extra draw inside a test shifts the
  // values that follow it.
  std::mt19937 mEngine{20240611u};
};

using RealTypes = ::testing::Types<float, double>;
// Each TYPED_TEST below runs once for float and once for double, with TypeParam naming the type in
// use.
TYPED_TEST_SUITE(GenericTransformationTest, RealTypes);

// Walks one object through the setters in an order that shows which flags a setter clears, which
// it restores, and which stored values survive a change of form.
TYPED_TEST(GenericTransformationTest, SettersKeepTheFlags) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  using M3 = typename TestFixture::M3;
  const Transform identity;
  EXPECT_TRUE(identity.IsIdentity() && identity.IsRSMatrix() && identity.IsUniformScale());
  EXPECT_EQ(identity.GetScale(), V3::ONE);

  Transform t;
  // The setter doesn't look at the value: even a zero translation ends the identity state.
  t.SetTranslate(V3::ZERO);
  EXPECT_FALSE(t.IsIdentity());

  struct ScaleCase {
    V3 scale;
    bool uniform;
  };
  // NaN differs from itself, so three NaN components don't count as equal and the scale is
  // reported as non-uniform.
  const TypeParam nan = std::numeric_limits<TypeParam>::quiet_NaN();
  const ScaleCase scales[] = {
      {V3(2, 2, 2), true}, {V3(2, 2, 3), false}, {V3(-1, 1, 1), false}, {V3(nan, nan, nan), false}};
  for (const ScaleCase& c : scales) {
    Transform s;
    s.SetScale(c.scale);
    EXPECT_EQ(s.IsUniformScale(), c.uniform);
    EXPECT_FALSE(s.IsIdentity());
    EXPECT_TRUE(s.IsRSMatrix());
  }

  Transform general;
  general.SetScale(V3(2, 3, 4));
  // Leaves RS form but doesn't reset the stored scale, which is why (2, 3, 4) can still be read
  // below.
  general.SetMatrix(M3(1, 2, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_FALSE(general.IsIdentity() || general.IsRSMatrix() || general.IsUniformScale());
  EXPECT_EQ(general.GetScale(), V3(2, 3, 4));
  // The 5 is stored while the general form hides it. SetRotate then brings RS form back, and the 5
  // shows up without being set again.
  general.SetUniformScale(5);
  EXPECT_FALSE(general.IsUniformScale()) << "uniform only in RS form";
  general.SetRotate(M3::IDENTITY);
  EXPECT_TRUE(general.IsRSMatrix() && general.IsUniformScale());
  EXPECT_EQ(general.GetUniformScale(), 5);
  general.SetScale(V3(1, 2, 3));
  // The rotation is the identity and the scale is one by now, yet the identity flag stays off;
  // MakeIdentity is what turns it on again.
  general.MakeUnitScale();
  EXPECT_TRUE(general.IsUniformScale() && !general.IsIdentity());
  general.MakeIdentity();
  EXPECT_TRUE(general == identity);
}

// A zero scale has no inverse. The result is the largest finite value in each component, not an
// infinity or NaN, for points, for directions and for InvertVector alike.
TYPED_TEST(GenericTransformationTest, ZeroUniformScaleInvertsToLargestValue) {
  using V3 = typename TestFixture::V3;
  typename TestFixture::Transform t;
  t.SetRotate(TestFixture::rotationZ(30));
  t.SetTranslate(V3(1, 2, 3));
  t.SetUniformScale(0);
  const TypeParam largest = Wm4::Math<TypeParam>::MAX_REAL;
  EXPECT_EQ(t.ApplyInverse(V3(4, 5, 6), true), V3(largest, largest, largest));
  EXPECT_EQ(t.ApplyInverse(V3(4, 5, 6), false), V3(largest, largest, largest));
  EXPECT_EQ(t.InvertVector(V3(1, 0, 0)), V3(largest, largest, largest));
}

// The inverse of R * S is S^-1 * R^T, which is in general not a rotation times a scale. With
// scales of equal magnitude, S is one factor times sign flips, and the flips can be merged into
// the rotation, so RS form is kept.
TYPED_TEST(GenericTransformationTest, EqualMagnitudeScalesInvertInRotationScaleForm) {
  using V3 = typename TestFixture::V3;
  struct Case {
    V3 scale;
    V3 inverseScale;
    bool inverseUniform;
  };
  // An even number of flips is itself a rotation and vanishes from the scale: (-2, -2, 2) gives
  // 0.5 three times. An odd number leaves a mirror, which goes into the first component: (2, -2,
  // 2) gives (-0.5, 0.5, 0.5).
  const Case cases[] = {
      {V3(-1, 1, 1), V3(-1, 1, 1), false},
      {V3(-2, -2, 2), V3(0.5, 0.5, 0.5), true},
      {V3(2, -2, 2), V3(-0.5, 0.5, 0.5), false},
      {V3(4, -4, -4), V3(0.25, 0.25, 0.25), true},
      // Exactly equal components are a uniform scale, negative or not.
      {V3(-4, -4, -4), V3(-0.25, -0.25, -0.25), true},
  };
  for (const Case& c : cases) {
    typename TestFixture::Transform t, inverse;
    t.SetRotate(TestFixture::rotationZ(40) * this->randomRotation());
    t.SetTranslate(V3(1, -2, 3));
    t.SetScale(c.scale);
    t.Inverse(inverse);
    EXPECT_TRUE(inverse.IsRSMatrix());
    EXPECT_FALSE(inverse.IsIdentity());
    EXPECT_EQ(inverse.IsUniformScale(), c.inverseUniform);
    EXPECT_EQ(inverse.GetScale(), c.inverseScale);
    // The stored rotation must stay proper; a mirror belongs in the sign of the scale, not here.
    EXPECT_NEAR(inverse.GetRotate().Determinant(), 1, 1e-5);
    for (int i = 0; i < 20; ++i) {
      const V3 x = this->randomVector(-5, 5);
      TestFixture::expectNear(inverse.ApplyForward(t.ApplyForward(x, true), true), x, 1e-5);
    }
  }
}

TYPED_TEST(GenericTransformationTest, UnequalScalesAndGeneralMatricesInvertToGeneralForm) {
  using V3 = typename TestFixture::V3;
  using M3 = typename TestFixture::M3;
  typename TestFixture::Transform rs, general, inverse;
  rs.SetRotate(TestFixture::rotationZ(25));
  rs.SetScale(V3(1, 2, 4));
  rs.SetTranslate(V3(3, 0, -1));
  general.SetMatrix(M3(1, 0.5, 0, 0, 1, 0, 0.25, 0, 2));
  general.SetTranslate(V3(0, 1, 0));
  // The same inverse object serves both rounds, so the second Inverse also has to replace whatever
  // the first one left in it. The point is taken back by two routes, the inverse transform and
  // ApplyInverse on the original.
  for (const auto* t : {&rs, &general}) {
    t->Inverse(inverse);
    EXPECT_FALSE(inverse.IsRSMatrix() || inverse.IsUniformScale() || inverse.IsIdentity());
    EXPECT_EQ(inverse.GetScale(), V3::ONE);
    const V3 x(1, 2, 3);
    TestFixture::expectNear(inverse.ApplyForward(t->ApplyForward(x, true), true), x, 1e-5);
    TestFixture::expectNear(t->ApplyInverse(t->ApplyForward(x, true), true), x, 1e-5);
  }
}

TYPED_TEST(GenericTransformationTest, ProductComposesRightOperandFirst) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  using M3 = typename TestFixture::M3;
  const Transform identity;
  Transform b, result;
  b.SetRotate(TestFixture::rotationZ(90));
  b.SetUniformScale(2);
  b.SetTranslate(V3(1, 1, 1));
  // Compared with == and not within a tolerance: a product with the identity must reproduce the
  // other operand, flags included.
  result.Product(identity, b);
  EXPECT_TRUE(result == b);
  result.Product(b, identity);
  EXPECT_TRUE(result == b);

  // Non-uniform scale after a rotation: only a general matrix holds it.
  Transform a;
  a.SetScale(V3(1, 2, 3));
  result.Product(a, b);
  EXPECT_FALSE(result.IsRSMatrix() || result.IsUniformScale() || result.IsIdentity());
  // The three-argument matrix is diagonal, so this is the scale of the left operand times the
  // rotated and doubled right one.
  TestFixture::expectNear(result.GetMatrix(),
                          M3(1, 2, 3) * (TestFixture::rotationZ(90) * TypeParam(2)), 1e-6);

  // Uniform left operand: stays RS, scales multiply.
  Transform c;
  c.SetRotate(TestFixture::rotationZ(30));
  c.SetScale(V3(1, 2, 3));
  // A uniform factor commutes with the rotation, so (R1 * 2) * (R2 * S) becomes (R1 * R2) * (2 *
  // S), and the scale (1, 2, 3) becomes (2, 4, 6).
  result.Product(b, c);
  EXPECT_TRUE(result.IsRSMatrix() && !result.IsUniformScale());
  EXPECT_EQ(result.GetScale(), V3(2, 4, 6));
  result.Product(b, b);
  EXPECT_TRUE(result.IsUniformScale());
  EXPECT_EQ(result.GetScale(), V3(4, 4, 4));

  // Two pure scales stay a scale.
  Transform d;
  d.SetScale(V3(2, 1, 1));
  d.SetTranslate(V3(1, 2, 3));
  // The scales multiply by component to (1*2, 2*1, 3*1) = (2, 2, 3). The left scale also acts on
  // the right translation: (1*1, 2*2, 3*3) = (1, 4, 9).
  result.Product(a, d);
  EXPECT_TRUE(result.IsRSMatrix());
  EXPECT_EQ(result.GetRotate(), M3::IDENTITY);
  EXPECT_EQ(result.GetScale(), V3(2, 2, 3));
  EXPECT_EQ(result.GetTranslate(), V3(1, 4, 9));

  // Every path agrees with applying the operands in turn, also in place.
  for (const Transform* left : {&a, &b, &c, &d})
    for (const Transform* right : {&a, &b, &c, &d}) {
      Transform composed = *left;
      // The destination is also the left operand, so its old values must be used before they are
      // overwritten. The loops take the four transforms in all 16 ordered pairs.
      composed.Product(composed, *right);
      const V3 x(0.5, -1, 2);
      TestFixture::expectNear(composed.ApplyForward(x, true),
                              left->ApplyForward(right->ApplyForward(x, true), true), 1e-5);
    }
}

TYPED_TEST(GenericTransformationTest, RandomRotationScaleTransformsInvertAndRoundTrip) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  using M4 = typename TestFixture::M4;
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    // The loop index selects the kind of scale, so the 1000 rounds cover each of the four kinds
    // 250 times.
    const Transform t = this->randomRSTransform(i);
    Transform inverse, composed;
    t.Inverse(inverse);
    composed.Product(inverse, t);
    const V3 x = this->randomVector();
    TestFixture::expectNear(composed.ApplyForward(x, true), x, 1e-5);
    TestFixture::expectNear(t.ApplyInverse(t.ApplyForward(x, true), true), x, 1e-5);

    M4 homogeneous;
    t.GetHomogeneous(homogeneous);
    Transform back;
    // The second argument true says that the translation is in the last row, the layout
    // GetHomogeneous writes.
    back.FromHomogeneousMatrix(homogeneous, true);
    EXPECT_TRUE(back.IsRSMatrix());
    if (i % 4 < 2) {
      // Positive scales decompose into the same rotation and scale.
      EXPECT_TRUE(back.Equals(t));
      EXPECT_EQ(back.IsUniformScale(), t.IsUniformScale());
    } else {
      // Negative scales decompose into another rotation: a mirror into a
      // negative first scale component, two sign flips into a half turn.
      const bool mirror = i % 4 == 2;
      // One flip makes the determinant negative, and as the rotation must stay proper, the sign
      // has to go into the scale. Two flips, on x and z, equal a half turn about y with
      // determinant +1, so the scale comes back positive.
      EXPECT_EQ(back.GetScale()[0] < 0, mirror);
      EXPECT_GT(back.GetScale()[1], 0);
      EXPECT_GT(back.GetScale()[2], 0);
      EXPECT_NEAR(back.GetRotate().Determinant(), 1, 1e-5);
    }
    // Whatever factors the decomposition picks, their product must map points as the original
    // does.
    TestFixture::expectNear(back.ApplyForward(x, true), t.ApplyForward(x, true), 1e-5);
  }
}

TYPED_TEST(GenericTransformationTest, HomogeneousLayoutAndDecomposition) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  using M3 = typename TestFixture::M3;
  using M4 = typename TestFixture::M4;
  Transform t;
  t.SetScale(V3(2, 3, 4));
  t.SetTranslate(V3(5, 6, 7));
  M4 h;
  t.GetHomogeneous(h);
  // Reads row by row: the scaled axes in the first three rows, then the translation 5, 6, 7 in the
  // last row.
  EXPECT_EQ(h, M4(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1));
  // The same matrix transposed (translation in the last column).
  Transform back;
  back.FromHomogeneousMatrix(h.Transpose(), false);
  EXPECT_TRUE(back == t);

  // A translation shorter than 1e-3 is dropped.
  M4 nearlyIdentity(false);
  // Passing false above yields an identity matrix to start from. Entry (3, 0) is the x
  // translation, here half of the bound.
  nearlyIdentity(3, 0) = TypeParam(5e-4);
  back.FromHomogeneousMatrix(nearlyIdentity, true);
  EXPECT_TRUE(back.IsIdentity());
  EXPECT_EQ(back.GetTranslate(), V3::ZERO);

  // Shear: general form, scale (1, 1, 1).
  Transform sheared;
  // The first two columns, (1, 0, 0) and (0.5, 1, 0), are not perpendicular, so no rotation and
  // scale reproduce them and the matrix is kept as it is.
  sheared.SetMatrix(M3(1, 0.5, 0, 0, 1, 0, 0, 0, 1));
  sheared.GetHomogeneous(h);
  back.FromHomogeneousMatrix(h, true);
  EXPECT_FALSE(back.IsRSMatrix() || back.IsIdentity());
  EXPECT_EQ(back.GetScale(), V3::ONE);
  EXPECT_EQ(back.GetMatrix(), sheared.GetMatrix());

  // A rotation within 1e-6 of the identity leaves the exact identity matrix.
  Transform tiny;
  // 1e-5 degrees is about 1.7e-7 radians, which is inside the bound, so the comparison with the
  // identity below can be exact.
  tiny.SetRotate(TestFixture::rotationZ(1e-5));
  tiny.SetUniformScale(3);
  tiny.GetHomogeneous(h);
  back.FromHomogeneousMatrix(h, true);
  EXPECT_EQ(back.GetRotate(), M3::IDENTITY);
  EXPECT_TRUE(back.IsUniformScale());
  EXPECT_NEAR(back.GetUniformScale(), 3, 1e-5);
}

// The array overloads must give the same values as the single-vector ones, accept the same buffer
// as input and output, and write nothing when the count is zero or negative.
TYPED_TEST(GenericTransformationTest, ArraysMatchSingleVectors) {
  using V3 = typename TestFixture::V3;
  std::vector<V3> points(7);
  for (V3& p : points) p = this->randomVector(-3, 3);
  for (const auto& t : this->sampleForms()) {
    std::vector<V3> forward(points.size()), linear(points.size()), inverse(points.size());
    std::vector<V3> inPlace = points;
    t.ApplyForward(int(points.size()), points.data(), forward.data(), true);
    t.ApplyForward(int(points.size()), points.data(), linear.data(), false);
    t.ApplyForward(int(inPlace.size()), inPlace.data(), inPlace.data(), true);
    t.ApplyInverse(int(forward.size()), forward.data(), inverse.data());
    for (std::size_t i = 0; i < points.size(); ++i) {
      // Forward results are compared exactly. The way back goes through an inverse and its
      // rounding, so it gets a tolerance.
      EXPECT_EQ(forward[i], t.ApplyForward(points[i], true));
      EXPECT_EQ(linear[i], t.ApplyForward(points[i], false));
      EXPECT_EQ(inPlace[i], forward[i]);
      TestFixture::expectNear(inverse[i], points[i], 1e-5);
    }
    std::vector<V3> untouched = points;
    t.ApplyForward(0, points.data(), untouched.data(), true);
    t.ApplyInverse(-1, points.data(), untouched.data());
    EXPECT_EQ(untouched, points);
  }
}

TYPED_TEST(GenericTransformationTest, PlanesAndNormalsFollowThePoints) {
  using V3 = typename TestFixture::V3;
  const Wm4::Plane3<TypeParam> plane(V3(0, 0, 2), TypeParam(4)); // z = 2, normal of length 2
  const V3 onPlane[] = {V3(0, 0, 2), V3(1, 0, 2), V3(0, 1, 2)};
  for (const auto& t : this->sampleForms()) {
    const Wm4::Plane3<TypeParam> image = t.ApplyForward(plane);
    for (const V3& p : onPlane) EXPECT_NEAR(image.DistanceTo(t.ApplyForward(p, true)), 0, 1e-5);
    // An identity or uniform transform hands the plane's normal on with its length of 2; the other
    // forms return it normalised to 1.
    const bool keepsLength = t.IsIdentity() || t.IsUniformScale();
    EXPECT_NEAR(image.Normal.Length(), keepsLength ? 2 : 1, 1e-5);

    const V3 normal = t.ApplyNormal(V3(0, 0, 5));
    EXPECT_NEAR(normal.Length(), 1, 1e-5);
    // The images of the x and y axes span the transformed plane. Under shear or unequal scales a
    // normal mapped like an ordinary direction would fail here; it needs the inverse transpose.
    EXPECT_NEAR(normal.Dot(t.ApplyForward(V3::UNIT_X, false)), 0, 1e-5);
    EXPECT_NEAR(normal.Dot(t.ApplyForward(V3::UNIT_Y, false)), 0, 1e-5);
    // Perpendicular still leaves two opposite directions. ApplyNormal and the plane must choose
    // the same one, also for the mirrored form.
    EXPECT_GT(normal.Dot(image.Normal), 0);
  }
}

// A 3x3 matrix in long double, the reference the transformations of both
// precisions are measured against.
struct Reference {
  // Row first, then column, as in the matrices it copies. Where long double is no wider than
  // double, the reference carries rounding of its own.
  long double m[3][3];

  template <typename M> static Reference of(const M& matrix) {
    Reference r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = matrix(i, j);
    return r;
  }
  long double det() const {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  }
  // Divides by the determinant unchecked, so the matrix must not be singular; the test below
  // leaves its singular cases before it gets here.
  Reference inverse() const {
    Reference r;
    const long double d = det();
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // Cofactor of (j, i), by the cyclic rule.
        const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, e = (i + 2) % 3;
        // The cyclic indices carry the sign, so no separate (-1)^(i+j) is needed. For i = 0, j = 1
        // they are a = 2, b = 0, c = 1, e = 2, giving (m[2][1] * m[0][2] - m[2][2] * m[0][1]) / d.
        r.m[i][j] = (m[a][c] * m[b][e] - m[a][e] * m[b][c]) / d;
      }
    return r;
  }
  // With transposed set, the matrix acts as its transpose, which turns an inverse into the map for
  // normals.
  std::array<long double, 3> times(const std::array<long double, 3>& v, bool transposed) const {
    std::array<long double, 3> out{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out[i] += (transposed ? m[j][i] : m[i][j]) * v[j];
    return out;
  }
  long double largest() const {
    long double big = 0;
    for (const auto& row : m)
      for (long double x : row) big = std::max(big, std::fabs(x));
    return big;
  }
};

// General transformations of any scale invert as well as their shape allows:
// singular is decided relative to the matrix's size, not by an absolute
// bound on its determinant.
TYPED_TEST(GenericTransformationTest, GeneralFormsInvertAtEveryScale) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  using M3 = typename TestFixture::M3;
  using Real = TypeParam;
  // Close to the rounding of each type. It is multiplied below by the size of the expected values,
  // which makes it a relative bound.
  const double tolerance = std::is_same_v<Real, float> ? 2e-6 : 1e-14;
  const M3 rotation(V3(1, 2, 3) / V3(1, 2, 3).Length(), Real(0.7));
  // The determinant is 1.03, so the shape is far from singular. Scaled by 1e-6 it drops to about
  // 1e-18, which a fixed bound on the determinant would take for zero.
  const M3 shear(1, 0.5, 0, 0, 1, 0.3, 0.2, 0, 1);
  const auto general = [&](double scale, const M3& shape) {
    Transform t;
    t.SetMatrix(shape * Real(scale));
    // The translation shrinks with the matrix, so neither part of a mapped point swamps the other.
    t.SetTranslate(V3(0.5, -1, 2) * Real(scale));
    return t;
  };
  Transform smallScales, rotatedHalf, product;
  smallScales.SetScale(V3(0.01, 0.01, 0.02));
  rotatedHalf.SetRotate(rotation);
  rotatedHalf.SetUniformScale(0.5);
  rotatedHalf.SetTranslate(V3(1, 2, 3));
  // The unequal left scale meets a rotation, so the product takes general form. Its determinant is
  // 0.01 * 0.01 * 0.02 * 0.5^3 = 2.5e-7, small although the matrix inverts well.
  product.Product(smallScales, rotatedHalf);
  const struct {
    const char* name;
    Transform t;
    bool singular;
  } cases[] = {
      {"sheared rotation", general(1, rotation * shear), false},
      {"sheared rotation at 1e-3", general(1e-3, rotation * shear), false},
      {"sheared rotation at 1e-6", general(1e-6, rotation * shear), false},
      {"sheared at 1e-3", general(1e-3, shear), false},
      {"small axis scales after a rotated half", product, false},
      {"dependent rows", general(1, M3(1, 2, 3, 2, 4, 6, 0, 1, 1)), true},
      {"dependent rows at 1e-3", general(1e-3, M3(1, 2, 3, 2, 4, 6, 0, 1, 1)), true},
      {"flat to 1e-10", general(1, M3(1, 0, 0, 0, 1, 0, 1, 1, Real(1e-10))), true},
  };
  ASSERT_FALSE(product.IsRSMatrix());
  const V3 point(10, 20, 30);
  const V3 normal = V3(1, -2, 0.5) / V3(1, -2, 0.5).Length();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Transform& t = c.t;
    ASSERT_FALSE(t.IsRSMatrix());
    Transform inverse;
    t.Inverse(inverse);
    const V3 image = t.ApplyForward(point, true);
    V3 fromArray;
    t.ApplyInverse(1, &image, &fromArray);
    // A singular matrix gives zeros by each route: the inverse matrix, both ApplyInverse overloads
    // and the normal. The case ends here because the reference would divide by zero.
    if (c.singular) {
      EXPECT_EQ(inverse.GetMatrix(), M3::ZERO);
      EXPECT_EQ(t.ApplyInverse(image, true), V3::ZERO);
      EXPECT_EQ(fromArray, V3::ZERO);
      EXPECT_EQ(t.ApplyNormal(normal), V3::ZERO);
      continue;
    }
    // The references come from the matrix as stored, in long double.
    const Reference exact = Reference::of(t.GetMatrix()).inverse();
    const Reference got = Reference::of(inverse.GetMatrix());
    // The error limit follows the largest entry of the inverse. For a matrix scaled by 1e-6 those
    // entries are near 1e6, where an absolute limit would mean nothing.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        EXPECT_LE(std::fabs(got.m[i][j] - exact.m[i][j]), tolerance * 10 * exact.largest())
            << "entry " << i << "," << j;
    for (const V3& back :
         {t.ApplyInverse(image, true), fromArray, inverse.ApplyForward(image, true)})
      TestFixture::expectNear(back, point, tolerance * 10 * point.Length());

    // Normals map by the transposed inverse, hence the true; the result is then brought to unit
    // length, as ApplyNormal does.
    const auto n = exact.times({normal[0], normal[1], normal[2]}, true);
    const long double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const V3 unit = t.ApplyNormal(normal);
    EXPECT_NEAR(unit.Length(), 1, tolerance * 10);
    TestFixture::expectNear(unit, V3(Real(n[0] / length), Real(n[1] / length), Real(n[2] / length)),
                            tolerance * 10);
  }
}

// Double precision spans scales whose determinant (the cube of the scale)
// leaves its range: such a well-shaped matrix still inverts, neither taken
// for a singular one nor turned into infinities.
TEST(GenericTransformationExtremeScales, DoubleGeneralFormsInvert) {
  using V3 = Wm4::Vector3<double>;
  using M3 = Wm4::Matrix3<double>;
  const M3 shape =
      M3(V3(1, 2, 3) / V3(1, 2, 3).Length(), 0.7) * M3(1, 0.5, 0, 0, 1, 0.3, 0.2, 0, 1);
  // The cubes are 1e-450, 1e-315, 1e315 and 1e450. The first underflows to zero, the second is
  // subnormal and loses digits, and the last two overflow, although the matrices themselves are
  // well inside the range of double.
  for (const double scale : {1e-150, 1e-105, 1e105, 1e150}) {
    SCOPED_TRACE(scale);
    qz::qzGenericTransformation<double> t, inverse;
    t.SetMatrix(shape * scale);
    t.Inverse(inverse);
    // The scale cancels in this product, so one absolute tolerance fits all four rounds.
    const M3 product = inverse.GetMatrix() * t.GetMatrix();
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(product(r, c), r == c ? 1.0 : 0.0, 1e-13);
    const V3 point(10, 20, 30);
    const V3 back = t.ApplyInverse(t.ApplyForward(point, true), true);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], point[i], 1e-12);
    EXPECT_NEAR(t.ApplyNormal(V3(0, 0.6, 0.8)).Length(), 1.0, 1e-12);
  }
}

TYPED_TEST(GenericTransformationTest, NormFinitenessAndComparisons) {
  using Transform = typename TestFixture::Transform;
  using V3 = typename TestFixture::V3;
  struct NormCase {
    V3 scale;
    double norm;
  };
  const NormCase norms[] = {{V3(1, -1, 1), std::sqrt(2.0)}, {V3(1, 2, 1), 2}, {V3(-3, 1, 0.5), 3}};
  for (const NormCase& c : norms) {
    Transform t;
    t.SetRotate(TestFixture::rotationZ(45));
    t.SetScale(c.scale);
    EXPECT_NEAR(t.GetNorm(), c.norm, 1e-6);
  }
  Transform general;
  general.SetMatrix(typename TestFixture::M3(1, -2, 0, 0, 1, 0, 3, 0, 0.5));
  // For a general matrix the norm is the largest row sum of magnitudes: the rows give 3, 1 and
  // 3.5. Column sums would give 4.
  EXPECT_EQ(general.GetNorm(), 3.5);

  EXPECT_TRUE(general.IsFinite());
  Transform broken;
  broken.SetTranslate(V3(0, std::numeric_limits<TypeParam>::infinity(), 0));
  EXPECT_FALSE(broken.IsFinite());
  // Clears the infinity first, so the next check rests on the NaN in the scale alone.
  broken.SetTranslate(V3::ZERO);
  broken.SetScale(V3(1, std::numeric_limits<TypeParam>::quiet_NaN(), 1));
  EXPECT_FALSE(broken.IsFinite());

  // Same values, one flag apart: unequal, but Equals ignores flags.
  Transform a, b;
  a.SetTranslate(V3(1, 2, 3));
  b.SetTranslate(V3(1, 2, 3));
  // Takes b through two more setters that end at unit scale, to show that equality depends on the
  // state reached and not on the calls that led there.
  b.MakeUnitScale();
  b.SetScale(V3::ONE);
  EXPECT_TRUE(a == b);
  // The identity matrix leaves the values as they were but moves b to general form, and that flag
  // alone breaks ==.
  b.SetMatrix(TestFixture::M3::IDENTITY);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a.Equals(b));
  // A difference of 0.01 in one component is beyond what Equals tolerates.
  b.SetTranslate(V3(1, 2, TypeParam(3.01)));
  EXPECT_FALSE(a.Equals(b));
  // Bitwise matrices: -0 differs from +0.
  Transform negativeZero = a;
  // Written through the reference GetRotate() returns. As numbers the two zeros are equal, so
  // Equals accepts what == rejects.
  negativeZero.GetRotate()(0, 1) = -TypeParam(0);
  EXPECT_FALSE(negativeZero == a);
  EXPECT_TRUE(negativeZero.Equals(a));
}

} // namespace
