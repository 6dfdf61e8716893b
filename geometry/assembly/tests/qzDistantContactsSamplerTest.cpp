#include <qzInverseKinematicsLib/qzDistantContacts.h>

#include "DistantContactsTestAccess.h"

#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;
using Access = qzDistantContactsTestAccess;

/// The unit square in the xy plane at z = 0, its normal +z (or -z).
MeshData square(bool up) {
  MeshData m;
  m.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)};
  m.indices = up ? std::vector<std::int32_t>{0, 1, 2, 0, 2, 3}
                 : std::vector<std::int32_t>{0, 2, 1, 0, 3, 2};
  return m;
}

std::set<std::pair<float, float>> footprint(const std::vector<V3>& points) {
  std::set<std::pair<float, float>> xy;
  for (const V3& p : points) xy.insert({p.X(), p.Y()});
  return xy;
}

TEST(qzDistantContactsSampler, APlateSeenAlongItsNormalLosesItsOuterRing) {
  const V3 d(0, 0, 1);
  // Facing away, no ray meets the plate: the lattice samples come back
  // as laid out, on the plane of the plate, without erosion.
  const std::vector<V3> all = Access::sample(square(false), d);
  const std::vector<V3> kept = Access::sample(square(true), d);
  ASSERT_GT(all.size(), 250u);
  ASSERT_FALSE(kept.empty());
  EXPECT_LT(kept.size(), all.size());
  for (const V3& p : all) EXPECT_EQ(p.Z(), 0.0f);
  for (const V3& p : kept) EXPECT_NEAR(p.Z(), 0.0f, 1e-6f);

  const auto allXY = footprint(all), keptXY = footprint(kept);
  for (const auto& p : keptXY) EXPECT_EQ(allXY.count(p), 1u);
  // The extreme cells of the patch are on its outline and are gone.
  const auto byX = std::minmax_element(all.begin(), all.end(),
                                       [](const V3& a, const V3& b) { return a.X() < b.X(); });
  const auto byY = std::minmax_element(all.begin(), all.end(),
                                       [](const V3& a, const V3& b) { return a.Y() < b.Y(); });
  for (const V3* p : {&*byX.first, &*byX.second, &*byY.first, &*byY.second})
    EXPECT_EQ(keptXY.count({p->X(), p->Y()}), 0u) << p->X() << " " << p->Y();
  // The covered cells lie on the lattice over the square.
  for (const V3& p : all) {
    EXPECT_GE(p.X(), -0.1f);
    EXPECT_LE(p.X(), 1.1f);
  }
}

TEST(qzDistantContactsSampler, AThinRodKeepsItsStripWholeLength) {
  const std::vector<V3> points =
      Access::sample(assemblytest::box(V3(0, 0, 0), V3(10, 0.01f, 0.01f)), V3(0, 0, 1));
  ASSERT_GE(points.size(), 2u);
  float low = 1e9f, high = -1e9f;
  for (const V3& p : points) {
    low = std::min(low, p.X()), high = std::max(high, p.X());
    EXPECT_NEAR(p.Z(), 0.01f - 0.001f * 0.01f, 1e-5f);
  }
  // Erosion left the strip's ends: it reaches both ends of the rod.
  EXPECT_LT(low, 0.5f);
  EXPECT_GT(high, 9.5f);
}

TEST(qzDistantContactsSampler, ABoxMovingAlongXIsSampledJustInsideItsLeadingFace) {
  const std::vector<V3> points =
      Access::sample(assemblytest::box(V3(0, 0, 0), V3(2, 1, 1)), V3(1, 0, 0));
  ASSERT_GT(points.size(), 100u);
  for (const V3& p : points) {
    EXPECT_NEAR(p.X(), 2.0f - 0.001f * 2.0f, 1e-5f);
    // Cells on the grid's border count their clamped neighbours: a
    // sample may lie on the face's rim.
    EXPECT_GE(p.Y(), 0.0f);
    EXPECT_LE(p.Y(), 1.0f);
    EXPECT_GE(p.Z(), 0.0f);
    EXPECT_LE(p.Z(), 1.0f);
  }
}

TEST(qzDistantContactsSampler, DegenerateProjections) {
  // A sheet moving in its own plane projects to a segment: no area. Seen
  // with the segment across the lattice's rows, a cell per lattice unit
  // would be a grid of 617 million cells; the grid stays within 2^20 and
  // the samples lie on the sheet's leading edge.
  MeshData upright;
  upright.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 0, 1), V3(0, 0, 1)};
  upright.indices = {0, 1, 2, 0, 2, 3};
  const V3 diagonal = V3(1, 1, 0) / std::sqrt(2.0f);
  struct Case {
    MeshData sheet;
    V3 d;
    std::size_t most;
  };
  const Case cases[] = {{upright, V3(1, 0, 0), 4096},
                        {square(true), V3(1, 0, 0), 1 << 20},
                        {square(true), diagonal, 1 << 20}};
  for (const Case& c : cases) {
    const std::vector<V3> edge = Access::sample(c.sheet, c.d);
    ASSERT_FALSE(edge.empty());
    EXPECT_LE(edge.size(), c.most);
    for (const V3& p : edge) EXPECT_NEAR(p.Dot(c.d), c.d.X() + c.d.Y(), 1e-4f);
  }
  // Two specks at opposite corners of a unit square cover a cell or two of
  // any grid over the square; refining towards the target would lay out a
  // grid of about a gigabyte. Sampled in a child process, whose peak memory
  // tells; it leaves by _Exit, as the worker pools forked with it are still
  // running and exit handlers (the leak checker's among them) would see them.
  MeshData specks;
  const float s = 1e-4f;
  specks.positions = {V3(0, 0, 0), V3(s, 0, 0),     V3(0, s, 0),
                      V3(1, 1, 0), V3(1 - s, 1, 0), V3(1, 1 - s, 0)};
  specks.indices = {0, 1, 2, 3, 5, 4};
  EXPECT_EXIT(
      {
        const bool sampled = !Access::sample(specks, V3(0, 0, 1)).empty();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::_Exit(sampled && usage.ru_maxrss < 200 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  // Vertices without a triangle: the coarsest grid covers nothing and no
  // finer one would either.
  MeshData cloud = square(true);
  cloud.indices.clear();
  EXPECT_TRUE(Access::sample(cloud, V3(0, 0, 1)).empty());
  // One point, and a segment along the motion: nothing to sample.
  EXPECT_TRUE(Access::sample(assemblytest::singleTriangle(V3(1, 2, 3), V3(1, 2, 3), V3(1, 2, 3)),
                             V3(0, 0, 1))
                  .empty());
  EXPECT_TRUE(Access::sample(assemblytest::singleTriangle(V3(0, 0, 0), V3(0, 0, 1), V3(0, 0, 2)),
                             V3(0, 0, 1))
                  .empty());
}

} // namespace
