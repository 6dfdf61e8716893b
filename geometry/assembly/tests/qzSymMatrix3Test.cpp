/*
 * Checks the arithmetic of qzSymMatrix3, which stands for a symmetric matrix by six entries.
 * Matrices filled by products or sums are cleared first, so expected values count from zero. The
 * inputs give results that doubles hold exactly, which is why the comparisons need no tolerance.
 */
#include <qzInverseKinematicsLib/qzSymMatrix3.h>

#include <gtest/gtest.h>

#include <array>

namespace {

using V = Wm4::Vector3<double>;

// Upper triangle row by row; the expected arrays below rely on this order.
std::array<double, 6> entries(const qzSymMatrix3& m) { return {m.xx(), m.xy(), m.xz(), m.yy(), m.yz(), m.zz()}; }

TEST(qzSymMatrix3, TensorProducts) {
  qzSymMatrix3 m;
  m.clear();
  m.pushSelfTensorProduct(V(1, 2, 3), 2.0);
  EXPECT_EQ(entries(m), (std::array<double, 6>{2, 4, 6, 8, 12, 18}));
  // Same address, not just same value: a mirrored entry has no storage of its own.
  EXPECT_EQ(&m.yx(), &m.xy());
  EXPECT_EQ(&m.zx(), &m.xz());
  EXPECT_EQ(&m.zy(), &m.yz());

  const V x(1, 0, 0), y(0, 1, 0);
  struct Case {
    bool twin;
    V a, b;
    double xy;
  };
  // The plain product keeps the upper triangle of a b^T as it stands.
  for (const Case& c : {Case{false, x, y, 1.0}, Case{false, y, x, 0.0}, Case{true, x, y, 1.0}, Case{true, y, x, 1.0}}) {
    qzSymMatrix3 p;
    p.clear();
    if (c.twin)
      p.pushTwinTensorProduct(c.a, c.b, 1.0);
    else
      p.pushTensorProduct(c.a, c.b, 1.0);
    // y x^T has its 1 below the diagonal, so the plain product loses it; the twin adds b a^T too.
    EXPECT_EQ(entries(p), (std::array<double, 6>{0, c.xy, 0, 0, 0, 0})) << c.twin;
  }
  qzSymMatrix3 t;
  t.clear();
  t.pushTwinTensorProduct(V(1, 2, 3), V(4, 5, 6), 0.5);
  // For example xy = 0.5 * (1 * 5 + 2 * 4) = 6.5.
  EXPECT_EQ(entries(t), (std::array<double, 6>{4, 6.5, 9, 10, 13.5, 18}));
}

TEST(qzSymMatrix3, ScalingMatrixAndProducts) {
  qzSymMatrix3 m;
  m.clear();
  m.pushSelfTensorProduct(V(1, 2, 3), 2.0);
  qzSymMatrix3 sum;
  sum.clear();
  sum.addMatrix(m, 0.5);
  EXPECT_EQ(entries(sum), (std::array<double, 6>{1, 2, 3, 4, 6, 9}));
  EXPECT_EQ(sum.vectorProduct(V(1, 0, -1)), V(-2, -4, -6));
  const Wm4::Matrix3<double> full = sum.toMatrix3();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(full(r, c), full(c, r));
  EXPECT_EQ(full(0, 2), 3.0);
  EXPECT_EQ(full(1, 2), 6.0);

  // s is read anew per entry: xx first becomes 2 * 2 = 4, the rest scale by 4.
  EXPECT_EQ(&m.selfScalarProduct(m.xx()), &m);
  EXPECT_EQ(entries(m), (std::array<double, 6>{4, 16, 24, 32, 48, 72}));
}

} // namespace
