#include <qzInverseKinematicsLib/qzMotionDetect.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
using V3f = Wm4::Vector3<float>;

constexpr double kPi = 3.141592653589793;

/// One contact pair as qzContactPoints writes it: the sample on one part
/// and the facing point on the other, each with position, smooth normal
/// and face normal, and their weight.
struct Pair {
  V3f p0, n0, t0, p1, n1, t1;
  float weight = 1.0f;
};

qz::qzPointer<qz::qzVertexBuffer> buffer(const std::vector<Pair>& pairs) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  attributes.SetTCoordChannels(0, 3);
  attributes.SetPSizeChannels(1);
  qz::qzPointer<qz::qzVertexBuffer> out = new qz::qzVertexBuffer(attributes, int(2 * pairs.size()));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    const int a = int(2 * i), b = a + 1;
    out->Position3(a) = p.p0, out->Normal3(a) = p.n0, out->TCoord3(0, a) = p.t0, out->PSize1(a) = p.weight;
    out->Position3(b) = p.p1, out->Normal3(b) = p.n1, out->TCoord3(0, b) = p.t1, out->PSize1(b) = p.weight;
  }
  return out;
}

/// A pair whose normals on the first part are n (smooth and face) and on
/// the second part -n, at one point.
Pair touching(const V3f& p, const V3f& n, float weight = 1.0f) { return {p, n, n, p, -n, -n, weight}; }

/// The first part on top of a flat second part: face normals (0, 0, -1) on
/// the first part, on a 5 x 5 grid; its own samples in buffer 0, the second
/// part's (the same points, normals reversed) in buffer 1.
struct Analysis {
  explicit Analysis(std::vector<std::vector<Pair>> sides, unsigned int subdivision = 10) {
    detect.generateDirectionSamples(subdivision);
    detect.clearSystems();
    for (const auto& side : sides) {
      buffers.push_back(buffer(side));
      detect.pushContactPoints(buffers.back().get());
    }
    detect.centerSystems();
  }
  std::vector<qz::qzPointer<qz::qzVertexBuffer>> buffers;
  qzMotionDetect detect;
};

std::vector<Pair> swapSides(const std::vector<Pair>& pairs) {
  std::vector<Pair> out;
  for (const Pair& p : pairs) out.push_back({p.p1, p.n1, p.t1, p.p0, p.n0, p.t0, p.weight});
  return out;
}

bool near(const V3d& a, const V3d& b, double tolerance = 1e-9) { return (a - b).Length() < tolerance; }

TEST(qzMotionDetect, DirectionSamples) {
  for (const auto& [n, count] : {std::pair(0u, 15u), std::pair(1u, 45u), std::pair(2u, 95u), std::pair(300u, 906015u)}) {
    std::vector<V3d> directions(3, V3d(9, 9, 9));
    qzMotionDetect::GenerateDirections(n, directions);
    ASSERT_EQ(directions.size(), count) << n;
    for (const V3d& d : directions) ASSERT_NEAR(d.Length(), 1.0, 1e-12);
    std::sort(directions.begin(), directions.end(), [](const V3d& a, const V3d& b) {
      return std::tuple(a[0], a[1], a[2]) < std::tuple(b[0], b[1], b[2]);
    });
    for (std::size_t i = 1; i < directions.size(); ++i) ASSERT_NE(directions[i], directions[i - 1]) << n << " " << i;
  }
  std::vector<V3d> first;
  qzMotionDetect::GenerateDirections(0, first);
  EXPECT_EQ(first[0], V3d(1, 0, 0));
  EXPECT_EQ(first[2], V3d(0, 0, 1));
  EXPECT_TRUE(near(first[3], V3d(1.618033988749895, 1, 0) / std::sqrt(1.618033988749895 * 1.618033988749895 + 1)));
  qzMotionDetect a, b;
  a.generateDirectionSamples(1);
  b.copyDirectionSamples(a);
  EXPECT_EQ(b.getDirectionSamples().size(), 45u);
}

TEST(qzMotionDetect, ValidSampleBound) {
  const qzMotionDetect detect;
  for (unsigned int n = 0; n <= 15; ++n) EXPECT_EQ(detect.getValidSampleBound(n), 1u) << n;
  for (const auto& [n, bound] : {std::pair(16u, 2u), std::pair(29u, 2u), std::pair(30u, 3u), std::pair(100u, 7u),
                                 std::pair(1000u, 40u), std::pair(10000u, 100u), std::pair(100000u, 1000u)})
    EXPECT_EQ(detect.getValidSampleBound(n), bound) << n;
}

std::vector<Pair> flatContact() {
  std::vector<Pair> pairs;
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) pairs.push_back(touching(V3f(float(i), float(j), 0.0f), V3f(0, 0, 1)));
  return pairs;
}

TEST(qzMotionDetect, FlatContactLiftsOffAndSlides) {
  // The first part below, face normals (0, 0, 1): it leaves along -z and
  // slides both ways along x and y.
  const std::vector<Pair> pairs = flatContact();
  Analysis analysis({pairs, swapSides(pairs)});
  qzMotionDetect& detect = analysis.detect;
  EXPECT_EQ(detect.getSingleDisassemblyDirectionScore(V3d(0, 0, -1)), 0.0);
  EXPECT_EQ(detect.getSingleDisassemblyDirectionScore(V3d(0.6, 0.8, 0)), 0.0);
  // 100 vertices, each 1^2 (1 + 1)^2.
  EXPECT_NEAR(detect.getSingleDisassemblyDirectionScore(V3d(0, 0, 1)), 400.0, 1e-9);
  EXPECT_NEAR(detect.getSingleTranslationScore(V3d(0, 0, 1)), 1.0, 1e-12);

  V3d directions[3];
  bool both[3];
  ASSERT_EQ(detect.computeRemovalDirection(directions, both), 3u);
  EXPECT_TRUE(near(directions[0], V3d(0, 0, -1)));
  EXPECT_FALSE(both[0]);
  EXPECT_TRUE(near(directions[1], V3d(1, 0, 0)));
  EXPECT_TRUE(both[1]);
  EXPECT_TRUE(near(directions[2], V3d(0, 1, 0)));
  EXPECT_TRUE(both[2]);
  double score = -1.0;
  EXPECT_TRUE(detect.validateTranslation(V3d(1, 0, 0), score));
  EXPECT_EQ(score, 50.0);
  EXPECT_FALSE(detect.validateTranslation(V3d(0, 0, 1), score));
  EXPECT_FALSE(detect.validateTranslation(V3d(0, 0, 1)));

  V3d axes[3];
  ASSERT_EQ(detect.getBestTranslationParameters(axes), 2u);
  EXPECT_NEAR(std::fabs(axes[2][2]), 1.0, 1e-12);
  EXPECT_NEAR(axes[0][2], 0.0, 1e-12);
}

TEST(qzMotionDetect, PinInAHoleSlidesAlongItsAxis) {
  // The pin is the first part: radial face normals on a cylinder about z.
  std::vector<Pair> pairs;
  for (int k = 0; k < 24; ++k)
    for (int z = 0; z < 4; ++z) {
      const float angle = float(k) * float(2.0 * kPi / 24.0);
      const V3f n(std::cos(angle), std::sin(angle), 0.0f);
      pairs.push_back(touching(n + V3f(0, 0, float(z)), n));
    }
  Analysis analysis({pairs, swapSides(pairs)});
  V3d directions[3];
  bool both[3];
  // Both senses score alike: the positive one is kept.
  ASSERT_EQ(analysis.detect.computeRemovalDirection(directions, both), 1u);
  EXPECT_TRUE(near(directions[0], V3d(0, 0, 1)));
  EXPECT_TRUE(both[0]);
}

TEST(qzMotionDetect, TolerantOfFewerObjectionsThanTheBound) {
  const qzMotionDetect bounds;
  for (const unsigned int n : {10u, 100u, 1000u}) {
    const unsigned int bound = bounds.getValidSampleBound(n);
    for (const unsigned int objecting : {bound - 1, bound}) {
      // Pairs tangent to x, but for those facing along x (pushing in).
      std::vector<Pair> pairs;
      for (unsigned int i = 0; i < n; ++i)
        pairs.push_back(touching(V3f(float(i), 0, 0), i < objecting ? V3f(1, 0, 0) : V3f(0, 0, 1)));
      Analysis analysis({pairs}, 0);
      double score = 0.0;
      EXPECT_EQ(analysis.detect.validateTranslation(V3d(1, 0, 0), score), objecting < bound) << n << " " << objecting;
      EXPECT_EQ(analysis.detect.validateTranslation(V3d(1, 0, 0)), objecting < bound) << n << " " << objecting;
      // Pulling straight away (m = -1) costs nothing, sliding the full weight.
      EXPECT_NEAR(score, double(n - objecting) + double(objecting), 1e-9);
      EXPECT_TRUE(analysis.detect.validateTranslation(V3d(-1, 0, 0), score));
      EXPECT_NEAR(score, double(n - objecting), 1e-9);
    }
  }
}

/// Pairs on a cylinder of axis z through (1, 2, 3): radius 0.5, heights
/// 2 to 4, the shaft's normals pointing away from the axis.
std::vector<Pair> shaftInBearing() {
  std::vector<Pair> pairs;
  for (int k = 0; k < 36; ++k)
    for (int z = 0; z <= 8; ++z) {
      const float angle = float(k) * float(2.0 * kPi / 36.0);
      const V3f n(std::cos(angle), std::sin(angle), 0.0f);
      pairs.push_back(touching(V3f(1, 2, 2.0f + 0.25f * float(z)) + 0.5f * n, n));
    }
  return pairs;
}

TEST(qzMotionDetect, ShaftTurnsAboutItsAxis) {
  const std::vector<Pair> pairs = shaftInBearing();
  Analysis analysis({pairs, swapSides(pairs)});
  qzMotionDetect& detect = analysis.detect;
  for (const auto* system : {&detect.getSmoothRotationSystem(), &detect.getFaceRotationSystem()}) {
    V3d point;
    EXPECT_NEAR(detect.getSingleRotationScore(V3d(0, 0, 1), point, *system), 0.0, 1e-6);
    EXPECT_NEAR(point[0], 1.0, 1e-4);
    EXPECT_NEAR(point[1], 2.0, 1e-4);
    // Across the shaft the contact pushes in.
    EXPECT_GT(detect.getSingleRotationScore(V3d(1, 0, 0), point, *system), 0.01);
  }

  V3d axes[3], points[3];
  const unsigned int valid = detect.getBestRotationParameters(axes, points);
  ASSERT_GE(valid, 1u);
  EXPECT_NEAR(std::fabs(axes[0][2]), 1.0, 1e-9);
  EXPECT_NEAR(points[0][0], 1.0, 1e-4);
  EXPECT_NEAR(points[0][1], 2.0, 1e-4);
  // Cached: new direction samples change nothing until centerSystems.
  detect.generateDirectionSamples(0);
  V3d again[3], againPoints[3];
  EXPECT_EQ(detect.getBestRotationParameters(again, againPoints), valid);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(again[k], axes[k]);
    EXPECT_EQ(againPoints[k], points[k]);
  }
}

TEST(qzMotionDetect, AngularToleranceFollowsTheContactShape) {
  // An evenly spread disc: a full 10 degrees through its middle.
  std::vector<Pair> disc;
  for (int r = 1; r <= 10; ++r)
    for (int k = 0; k < 8 * r; ++k) {
      const double angle = 2.0 * kPi * double(k) / double(8 * r);
      disc.push_back(touching(V3f(float(r * std::cos(angle)), float(r * std::sin(angle)), 0), V3f(0, 0, 1)));
    }
  Analysis round({disc});
  EXPECT_NEAR(round.detect.computeMaxAngleDeviation(V3d(0, 0, 1), V3d(0, 0, 0)), kPi / 18.0, 1e-3);

  // Ten times longer than wide.
  std::vector<Pair> strip;
  for (int i = 0; i <= 100; ++i)
    for (int j = 0; j <= 10; ++j)
      strip.push_back(touching(V3f(float(i) * 0.1f - 5.0f, float(j) * 0.1f - 0.5f, 0), V3f(0, 0, 1)));
  Analysis elongated({strip});
  const qzMotionDetect& detect = elongated.detect;
  EXPECT_NEAR(detect.computeMaxAngleDeviation(V3d(0, 0, 1), V3d(0, 0, 0)), std::atan(0.1) * 2.0 / 9.0, 1e-6);
  // Far outside the contact the tolerance falls with the distance.
  double previous = kPi;
  for (const double y : {8.0, 16.0, 32.0, 64.0}) {
    const double tolerance = detect.computeMaxAngleDeviation(V3d(0, 0, 1), V3d(0, y, 0));
    EXPECT_LT(tolerance, previous) << y;
    EXPECT_GT(tolerance, 0.0);
    previous = tolerance;
  }
  // A rotation about the normal of a flat contact slides; about an axis in
  // its plane it lifts one side into the other part.
  EXPECT_TRUE(detect.validateRotation(V3d(0, 0, 1), V3d(0, 0, 0), kPi / 18.0));
  EXPECT_FALSE(detect.validateRotation(V3d(1, 0, 0), V3d(0, 0, 0), kPi / 18.0));
}

TEST(qzMotionDetect, CircleBasedCentroid) {
  const auto arc = [](double sweep) {
    std::vector<Pair> pairs;
    for (int k = 0; k < 90; ++k) {
      const double angle = sweep * double(k) / (sweep >= 2.0 * kPi ? 90.0 : 89.0);
      const V3f p(float(1.0 + 2.0 * std::cos(angle)), float(2.0 + 2.0 * std::sin(angle)), float(k % 5));
      pairs.push_back(touching(p, V3f(0, 0, 1)));
    }
    return buffer(pairs);
  };
  const qz::qzPointer<qz::qzVertexBuffer> circle = arc(2.0 * kPi), quarter = arc(kPi / 2.0);
  float score = 0.0f;
  const V3f centre = qzMotionDetect::ComputeCircleBasedCentroid(V3f(0, 0, 1), {nullptr, circle.get()}, score);
  EXPECT_NEAR(score, 1.0f, 0.02f);
  EXPECT_NEAR(centre[0], 1.0f, 1e-3f);
  EXPECT_NEAR(centre[1], 2.0f, 1e-3f);
  EXPECT_NEAR(centre[2], 2.0f, 1e-5f);
  qzMotionDetect::ComputeCircleBasedCentroid(V3f(0, 0, 1), {quarter.get()}, score);
  EXPECT_NEAR(score, 0.5f, 0.05f);
  // Nothing to outline (no point, one point, points on one line of sight):
  // a centre and a score that pass no threshold.
  const qz::qzPointer<qz::qzVertexBuffer> one = buffer({touching(V3f(1, 2, 3), V3f(0, 0, 1))});
  const qz::qzPointer<qz::qzVertexBuffer> sight =
      buffer({touching(V3f(1, 2, 3), V3f(0, 0, 1)), touching(V3f(1, 2, 5), V3f(0, 0, 1))});
  for (const auto& points : {std::vector<qz::qzVertexBuffer*>{nullptr}, std::vector<qz::qzVertexBuffer*>{one.get()},
                             std::vector<qz::qzVertexBuffer*>{sight.get(), nullptr}}) {
    const V3f none = qzMotionDetect::ComputeCircleBasedCentroid(V3f(0, 0, 1), points, score);
    EXPECT_FALSE(score > 0.7f) << points.size();
    EXPECT_FALSE(std::isfinite(none[0])) << points.size();
  }
}

} // namespace
