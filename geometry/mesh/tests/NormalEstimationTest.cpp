#include "PointCloudTestSupport.h"
#include "pointsets/qzNormalClusters.h"
#include "pointsets/qzNormalEstimation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

using tVector = Wm4::Vector3<float>;

struct Estimate {
  std::vector<tVector> normals;
  std::vector<float> radii;
  std::string output;
};

Estimate estimate(meshtest::Indexed& indexed, bool planeFits, qz::qzProgressNotifierInterface* notifier = nullptr) {
  const unsigned count = indexed.cloud.count();
  std::vector<float> normals(3 * std::size_t(count) + 1, -7.0f), radii(2 * std::size_t(count) + 1, -7.0f);
  testing::internal::CaptureStdout();
  qzPointSetProcessing::ComputeNormals(count, indexed.cloud.data.data(), indexed.cloud.stride, normals.data(), 3,
                                       radii.data(), 2, indexed.bvh, indexed.knn, planeFits, notifier);
  Estimate out;
  out.output = testing::internal::GetCapturedStdout();
  for (unsigned i = 0; i < count; ++i) {
    out.normals.emplace_back(normals[3 * i], normals[3 * i + 1], normals[3 * i + 2]);
    out.radii.push_back(radii[2 * i]);
  }
  return out;
}

/// +1 when every normal of the points [first, end) of the cloud points away
/// from `centre`, -1 when every one points towards it, 0 otherwise.
int orientation(const meshtest::Indexed& indexed, const Estimate& e, const tVector& centre, float limit) {
  int outward = 0, inward = 0, points = 0;
  for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
    const tVector offset = indexed.cloud.position(i) - centre;
    if (offset.Length() > limit) continue;
    ++points;
    const float along = e.normals[i].Dot(offset) / offset.Length();
    EXPECT_NEAR(e.normals[i].Length(), 1.0f, 1e-5f) << i;
    if (along > 0.9f) ++outward;
    if (along < -0.9f) ++inward;
  }
  return outward == points ? 1 : inward == points ? -1 : 0;
}

TEST(NormalEstimationTest, SphereNormalsAreUnitAndConsistent) {
  for (const bool planeFits : {false, true}) {
    SCOPED_TRACE(planeFits ? "plane fits" : "sphere fits");
    meshtest::Indexed indexed(meshtest::sphereCloud(3000, tVector(0.5f, -1, 2), 1.5f, 4), 16);
    const std::vector<float> sorted = indexed.cloud.data;
    meshtest::RecordingNotifier notifier;
    const Estimate e = estimate(indexed, planeFits, &notifier);
    EXPECT_NE(orientation(indexed, e, tVector(0.5f, -1, 2), 10.0f), 0);
    for (float r : e.radii) EXPECT_GT(r, 0.0f);
    // The in-use marks are clear again: the points are as they were.
    EXPECT_EQ(std::memcmp(sorted.data(), indexed.cloud.data.data(), sorted.size() * sizeof(float)), 0);
    EXPECT_EQ(notifier.resets, 1);
    for (double v : notifier.values) {
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  }
}

// Merges flip the absorbed cluster, the one of larger root, never the
// keeping one: point 0 ends with the gradient of its own fit.
TEST(NormalEstimationTest, PointZeroKeepsItsOwnFit) {
  meshtest::Indexed indexed(meshtest::sphereCloud(2000, tVector(0, 0, 0), 1.0f), 16);
  const Estimate e = estimate(indexed, false);
  const tVector p = indexed.cloud.position(0);
  const float location[3] = {p[0], p[1], p[2]};
  double u[5], extra[3], energy;
  ASSERT_TRUE(qzPointSetProcessing::FitSphere(location, 0, nullptr, 0, nullptr, 0, indexed.bvh, e.radii[0], u, extra,
                                              energy));
  tVector gradient(float(2 * u[0] * p[0] + u[1]), float(2 * u[0] * p[1] + u[2]), float(2 * u[0] * p[2] + u[3]));
  gradient.Normalize();
  EXPECT_GT(gradient.Dot(e.normals[0]), 0.999f);
}

// No neighbour edge joins the two spheres: each is oriented on its own.
TEST(NormalEstimationTest, TwoComponentsEndAsTwoConsistentClusters) {
  meshtest::Cloud cloud = meshtest::sphereCloud(1500, tVector(0, 0, 0), 1.0f);
  const meshtest::Cloud other = meshtest::sphereCloud(1500, tVector(20, 0, 0), 1.0f);
  cloud.data.insert(cloud.data.end(), other.data.begin(), other.data.end());
  meshtest::Indexed indexed(std::move(cloud), 16);
  const Estimate e = estimate(indexed, false);
  EXPECT_NE(orientation(indexed, e, tVector(0, 0, 0), 2.0f), 0);
  EXPECT_NE(orientation(indexed, e, tVector(20, 0, 0), 2.0f), 0);
}

TEST(NormalEstimationTest, StartingSignsOfTheFirstPoints) {
  const bool expected[] = {false, true, false, true};
  for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(qz::meshlib::startsReversed(i), expected[i]) << i;
}

// Three points with edges of chosen weights, merged in one pass over the
// roots in order: point 0 takes 1 along its heaviest edge; 1 joins 0's
// cluster, so the two edges to 2 become one of their summed weight, and
// 2's list keeps only that one. A negative merge reverses the absorbed side
// and with it the agreement of its edges.
TEST(NormalClustersTest, MergesFoldParallelEdgesAndReverseTheAbsorbedSide) {
  struct Case {
    const char* what;
    float w01, w02, w12;
    bool reversed1, reversed2;
  } cases[] = {
      {"the folded weight 0.3 - 0.4 is negative", 0.5f, 0.3f, -0.4f, false, true},
      {"1's edge to 2 leaves 2's list", 0.9f, 0.3f, -0.2f, false, false},
      {"a negative merge reverses 1 and its edge to 2", -0.9f, 0.0f, 0.5f, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<qz::meshlib::ClusterEdge> edges{{0, 1, c.w01}, {1, 2, c.w12}};
    if (c.w02 != 0.0f) edges.insert(edges.begin() + 1, {0, 2, c.w02});
    qz::meshlib::Clusters clusters(3, edges);
    testing::internal::CaptureStdout();
    for (std::uint32_t root = 0; root < 3; ++root)
      if (clusters.isRoot(root)) clusters.mergeStrongest(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(clusters.isRoot(0));
    ASSERT_FALSE(clusters.isRoot(1));
    ASSERT_FALSE(clusters.isRoot(2));
    float normals[9] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    clusters.applyFlips(0, normals, 3);
    EXPECT_EQ(normals[2], 1.0f);
    EXPECT_EQ(normals[5], c.reversed1 ? -1.0f : 1.0f);
    EXPECT_EQ(normals[8], c.reversed2 ? -1.0f : 1.0f);
  }
}

// Clouds too small or degenerate to fit anything: zero normals, no crash,
// progress within [0, 1], and the one console line of every call.
TEST(NormalEstimationTest, DegenerateCloudsKeepZeroNormals) {
  struct Case {
    std::vector<tVector> points;
    unsigned K;
  } cases[] = {
      {{}, 16},
      {{{1, 2, 3}}, 16},
      {{{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}, 16},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points.size());
    meshtest::Cloud cloud;
    for (const tVector& p : c.points) cloud.add(p);
    meshtest::Indexed indexed(std::move(cloud), c.K);
    meshtest::RecordingNotifier notifier;
    const Estimate e = estimate(indexed, false, &notifier);
    EXPECT_EQ(e.output, "Merging clusters\n");
    // One element makes no division by zero of the progress.
    for (double v : notifier.values) EXPECT_TRUE(v >= 0.0 && v <= 1.0) << v;
    for (unsigned i = 0; i < indexed.cloud.count(); ++i) {
      EXPECT_EQ(e.normals[i], tVector(0, 0, 0));
      EXPECT_EQ(e.radii[i], 0.0f);
    }
  }
}

// Noise and duplicated points: every normal is unit or zero, never NaN.
TEST(NormalEstimationTest, NoisyCloudWithDuplicates) {
  std::mt19937 random(21);
  meshtest::Cloud cloud = meshtest::noisySphereCloud(2000, random, 0.05f);
  for (unsigned i = 0; i < 200; ++i) cloud.add(cloud.position(i * 7));
  meshtest::Indexed indexed(std::move(cloud), 16);
  const Estimate e = estimate(indexed, false);
  EXPECT_EQ(e.output, "Merging clusters\n");
  for (const tVector& n : e.normals) {
    const float length = n.Length();
    EXPECT_TRUE(length == 0.0f || std::fabs(length - 1.0f) < 1e-5f) << length;
  }
}

} // namespace
