// Affine matrices: TRS round trips, Euler angles in and out of gimbal lock,
// product order, inversion and mirroring.

#include <fbxsdk/FbxAMatrix.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expectNear(const FbxAMatrix& a, const FbxAMatrix& b, double tolerance) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.Get(r, c), b.Get(r, c), tolerance) << r << "," << c;
}

} // namespace

TEST(FbxAMatrix, TrsRoundTripsThroughItsParts) {
  struct Case {
    FbxVector4 t, r, s;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {{1, -2, 3}, {10, 20, 30}, {1, 2, 3}},
      {{5, 5, 5}, {-170, 45, 95}, {0.5, 0.5, 0.5}},
      {{0, 0, 0}, {30, 90, 0}, {1, 1, 1}},   // gimbal lock, +90°
      {{0, 0, 0}, {-40, -90, 0}, {2, 2, 2}}, // gimbal lock, -90°
  };
  for (const Case& c : cases) {
    const FbxAMatrix m(c.t, c.r, c.s);
    const FbxAMatrix rebuilt(m.GetT(), m.GetR(), m.GetS());
    expectNear(rebuilt, m, 1e-12);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(m.GetT()[i], c.t[i], 1e-12);
      EXPECT_NEAR(m.GetS()[i], c.s[i], 1e-12);
    }
  }
  // Away from gimbal lock the angles themselves come back.
  const FbxVector4 r = FbxAMatrix({0, 0, 0}, {10, 20, 30}, {1, 1, 1}).GetR();
  EXPECT_NEAR(r[0], 10, 1e-12);
  EXPECT_NEAR(r[1], 20, 1e-12);
  EXPECT_NEAR(r[2], 30, 1e-12);
}

TEST(FbxAMatrix, RowVectorLayoutProductOrderAndInverse) {
  const FbxAMatrix rotateZ({0, 0, 0}, {0, 0, 90}, {1, 1, 1});
  // Row 0 is the image of X: Y.
  EXPECT_NEAR(rotateZ.Get(0, 1), 1.0, 1e-15);
  EXPECT_NEAR(rotateZ.Get(1, 0), -1.0, 1e-15);
  const FbxAMatrix move({10, 0, 0}, {0, 0, 0}, {1, 1, 1});
  // move * rotateZ rotates first: (1, 0, 0) -> (0, 1, 0) -> (10, 1, 0).
  const FbxVector4 p = (move * rotateZ).MultT(FbxVector4(1, 0, 0));
  EXPECT_NEAR(p[0], 10, 1e-12);
  EXPECT_NEAR(p[1], 1, 1e-12);
  const FbxAMatrix m({1, 2, 3}, {15, -25, 35}, {2, 3, 4});
  expectNear(m * m.Inverse(), FbxAMatrix(), 1e-12);
  FbxAMatrix singular;
  singular.SetS(FbxVector4(0, 1, 1));
  EXPECT_TRUE(singular.Inverse().IsIdentity(0.0));
}

TEST(FbxAMatrix, MirroringGivesNegativeScaleAndAProperRotation) {
  const FbxAMatrix mirrored({0, 0, 0}, {0, 0, 0}, {0.1, -0.1, 0.1});
  const FbxVector4 s = mirrored.GetS();
  EXPECT_LT(s[0], 0);
  EXPECT_LT(s[1], 0);
  EXPECT_LT(s[2], 0);
  expectNear(FbxAMatrix(mirrored.GetT(), mirrored.GetR(), s), mirrored, 1e-12);
}
