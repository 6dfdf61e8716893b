/*
 * Compares the Gaussian helpers with the density formula evaluated in double, and the vector
 * conversions with exact values. The array test takes hand-written sample positions, turns them
 * into normalised weights and also watches the memory after the output.
 */
#include <qzSceneGraph/qzMathUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace mu = qz::qzMathUtils;

// The weights ComputeGaussianArray should give: the density at each sample
// position, normalised to sum 1 (computed here in double).
std::vector<double> expectedWeights(double sigma, const std::vector<double>& positions,
                                    double center) {
  std::vector<double> weights;
  double sum = 0;
  for (double q : positions) {
    weights.push_back(std::exp(-(q - center) * (q - center) / (2 * sigma * sigma)));
    sum += weights.back();
  }
  for (double& w : weights) w /= sum;
  return weights;
}

TEST(MathUtilsTest, GaussianValueIsTheNormalDensity) {
  EXPECT_NEAR(mu::GaussianValue(1, 0, 0), 0.3989423, 1e-6);
  // Sigma comes first: with sigma 2 and a distance of 3 - 1 = 2, the exponent is -4 / 8 = -0.5.
  EXPECT_NEAR(mu::GaussianValue(2, 3, 1), std::exp(-0.5) / (std::sqrt(2 * M_PI) * 2), 1e-6);
  EXPECT_EQ(mu::GaussianValue(0.5f, 1.25f, 2), mu::GaussianValue(0.5f, 2.75f, 2));
}

TEST(MathUtilsTest, GaussianArraySamplesSymmetricallyForEveryCount) {
  struct Case {
    float sigma;
    int count;
    float extent, center;
    std::vector<double> positions;
  };
  // Positions run evenly from -extent to +extent: 6 samples over 5 are 2 apart. The centre shifts
  // the density, not the positions, and a single sample sits at 0.
  const Case cases[] = {
      {1, 5, 2, 0, {-2, -1, 0, 1, 2}},          {1, 5, 2, 0.5f, {-2, -1, 0, 1, 2}},
      {1, 4, 1, 0, {-1, -1.0 / 3, 1.0 / 3, 1}}, {2, 2, 3, 0, {-3, 3}},
      {0.5f, 6, 5, -1, {-5, -3, -1, 1, 3, 5}},  {1, 1, 4, 2, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // The extra slot holds -7, which no weight can be, to reveal a write past count.
    std::vector<float> values(c.count + 1, -7.0f);
    mu::ComputeGaussianArray(c.sigma, c.count, c.extent, values.data(), c.center);
    const std::vector<double> expected = expectedWeights(c.sigma, c.positions, c.center);
    double sum = 0;
    for (int i = 0; i < c.count; ++i) {
      EXPECT_TRUE(std::isfinite(values[i]));
      EXPECT_NEAR(values[i], expected[i], 1e-6) << i;
      sum += values[i];
    }
    EXPECT_NEAR(sum, 1, 1e-6);
    EXPECT_EQ(values[c.count], -7.0f) << "wrote past count";
    if (c.center == 0) {
      for (int i = 0; i < c.count / 2; ++i)
        EXPECT_FLOAT_EQ(values[i], values[c.count - 1 - i]) << "not centred";
    }
  }
  // A count of zero or less must write nothing, not even the first element.
  float untouched = -7.0f;
  mu::ComputeGaussianArray(1, 0, 1, &untouched, 0);
  mu::ComputeGaussianArray(1, -3, 1, &untouched, 0);
  EXPECT_EQ(untouched, -7.0f);
}

TEST(MathUtilsTest, VectorConversions) {
  // The fourth component is dropped, not divided by: that would give 1, 2, 3.
  EXPECT_EQ(mu::ConvertToVector3(Wm4::Vector4<float>(2, 4, 6, 2)), Wm4::Vector3<float>(2, 4, 6));
  EXPECT_EQ(mu::ConvertToVector4(Wm4::Vector3<float>(1, 2, 3)), Wm4::Vector4<float>(1, 2, 3, 1));
  EXPECT_EQ(mu::Multiply(Wm4::Vector3<float>(1, 2, 3), Wm4::Vector3<float>(-1, 0.5f, 4)),
            Wm4::Vector3<float>(-1, 1, 12));
  // Widening keeps the rounding of 0.1f, so the expected value is double(0.1f) and not 0.1.
  EXPECT_EQ(mu::ConvertToDouble(Wm4::Vector3<float>(0.1f, 2, 3)),
            Wm4::Vector3<double>(double(0.1f), 2, 3));
  EXPECT_EQ(mu::ConvertToDouble(Wm4::Vector2<float>(0.1f, 2)),
            Wm4::Vector2<double>(double(0.1f), 2));
  EXPECT_EQ(mu::ConvertToFloat(Wm4::Vector2<double>(0.1, -2)), Wm4::Vector2<float>(0.1f, -2));
  const float infinity = std::numeric_limits<float>::infinity();
  EXPECT_EQ(mu::ConvertToFloat(Wm4::Vector3<double>(1e300, -1e300, 0.1)),
            Wm4::Vector3<float>(infinity, -infinity, 0.1f));
}

} // namespace
