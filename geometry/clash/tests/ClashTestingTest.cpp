/*
 * Exercises the geometric core on its own: the distance between boxes, the search for the closest
 * triangles of two placed meshes, and the reference counting that keeps placed geometry alive.
 * Meshes become GeometryRef objects through placeGeometry, and their views go straight to
 * TestInstances, with no loader, queue or worker involved. Results are checked against distances
 * worked out by hand or against a brute-force minimum over all triangle pairs. Each GeometryRef
 * stays in scope while its views are in use.
 */
#include "ClashTestWorld.h"

#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/GeometryRef.h>
#include <qzClashComputationLib/SharedBVH.h>
#include <qzClashComputationLib/qzClashComputationLibVersion.h>

#include <Wm4/DistTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>

namespace {

using clashtest::MeshData;
using clashtest::V3;

TEST(ClashTesting, BoxDistanceIsTheEuclideanGapBetweenBoxes) {
  struct Case {
    const char* name;
    qzBBox a, b;
    float expected;
  };
  // An axis on which the boxes overlap adds nothing. For the gap along x and y, each axis
  // contributes 2 - 1 = 1 and z contributes 0, giving sqrt(1 + 1). In the last row a starts at z =
  // 3 and b ends at z = 1, so the gap is 2 although b is on the lower side.
  const Case cases[] = {
      {"shared face", qzBBox::Make(0, 0, 0, 1, 1, 1), qzBBox::Make(1, 0, 0, 2, 1, 1), 0.0f},
      {"overlap", qzBBox::Make(0, 0, 0, 2, 2, 2), qzBBox::Make(1, 1, 1, 3, 3, 3), 0.0f},
      {"one unit along x", qzBBox::Make(0, 0, 0, 1, 1, 1), qzBBox::Make(2, 0, 0, 3, 1, 1), 1.0f},
      {"one unit along x and y", qzBBox::Make(0, 0, 0, 1, 1, 1), qzBBox::Make(2, 2, 0, 3, 3, 1), std::sqrt(2.0f)},
      {"b below a", qzBBox::Make(0, 0, 3, 1, 1, 4), qzBBox::Make(0, 0, 0, 1, 1, 1), 2.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(clash::ClashTesting::BBoxDistance(c.a, c.b), c.expected) << c.name;
    EXPECT_FLOAT_EQ(clash::ClashTesting::BBoxDistance(c.b, c.a), c.expected) << c.name;
  }
}

TEST(ClashTesting, DefaultParametersAndVersion) {
  const auto p = clash::ClashTesting::MakeDefaultClashParameters();
  EXPECT_EQ(p.clearance, 0.0f);
  EXPECT_EQ(p.noWorkers, 4u);
  EXPECT_EQ(p.maxNoTrianglesPerBatch, 6000000u);
  EXPECT_EQ(p.maxNoTrianglesInCache, 1000000u);

  using qzClashComputationLib::Version;
  // These are literal values, so a new library version fails here until they are changed too.
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevisionDate()), "1.0.0.30 2026-6");
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinorReleaseRevision(true)), "1.0.0.30");
  EXPECT_EQ(std::string(Version::GetDescStringMajorMinor(false)), "1.0");
  EXPECT_EQ(Version::GetRevision(), 30u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
}

// The comparison with the clearance is strict, so cubes 0.5 apart are no conflict at clearance
// 0.5. Clearance 0 is the exception: it accepts a distance of exactly 0, which is how touching and
// interpenetrating parts are reported.
TEST(ClashTesting, TestInstancesMeasuresTheClosestTrianglesBelowTheClearance) {
  using assemblytest::cube;
  using assemblytest::singleTriangle;
  struct Case {
    const char* name;
    MeshData a, b;
    float clearance;
    bool expected;
    float distance;
    std::function<void(const V3&, const V3&)> checkPoints;
  };
  // Only x is fixed: the faces lie opposite each other, so many point pairs are equally close. The
  // length of 0.5 then forces y and z to agree.
  const auto onFacingFaces = [](const V3& pa, const V3& pb) {
    EXPECT_FLOAT_EQ(pa[0], 1.0f);
    EXPECT_FLOAT_EQ(pb[0], 1.5f);
    EXPECT_NEAR((pa - pb).Length(), 0.5f, 1e-6f);
  };
  const auto equal = [](const V3& pa, const V3& pb) { EXPECT_NEAR((pa - pb).Length(), 0.0f, 1e-6f); };
  // In the row with touching boxes, the boxes meet at (1, 1, 0), but the long edge of the first
  // triangle passes about 0.707 from that corner, so a box distance of 0 must not count as a
  // conflict. The rows without triangles use clearance 100, so that only the missing triangles can
  // make the answer false.
  const Case cases[] = {
      {"cubes 0.5 apart, clearance 1", cube(V3(0, 0, 0)), cube(V3(1.5f, 0, 0)), 1.0f, true, 0.5f, onFacingFaces},
      {"cubes 0.5 apart, clearance 0.5", cube(V3(0, 0, 0)), cube(V3(1.5f, 0, 0)), 0.5f, false, 0, {}},
      {"interpenetrating, clearance 0", cube(V3(0, 0, 0)), cube(V3(0.5f, 0.25f, 0.75f)), 0.0f, true, 0.0f, equal},
      {"touching boxes, triangles apart", singleTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)),
       singleTriangle(V3(1, 1, 0), V3(2, 1, 0), V3(1, 2, 0)), 0.0f, false, 0, {}},
      {"touching faces, clearance 0", cube(V3(0, 0, 0)), cube(V3(1, 0, 0)), 0.0f, true, 0.0f, equal},
      {"0.001 apart, clearance 0", cube(V3(0, 0, 0)), cube(V3(1.001f, 0, 0)), 0.0f, false, 0, {}},
      {"0.001 apart, clearance 0.01", cube(V3(0, 0, 0)), cube(V3(1.001f, 0, 0)), 0.01f, true, 0.001f, {}},
      {"no triangles in a", MeshData{{V3(0, 0, 0)}, {}}, cube(V3(0, 0, 0)), 100.0f, false, 0, {}},
      {"no triangles in b", cube(V3(0, 0, 0)), MeshData{}, 100.0f, false, 0, {}},
  };
  for (const Case& c : cases) {
    const clash::GeometryRef a = clashtest::placeGeometry(c.a, 0), b = clashtest::placeGeometry(c.b, 1);
    // A distance is never negative, so -7 still standing after the call shows that the output was
    // not written.
    const V3 untouched(-7, -7, -7);
    V3 pa = untouched, pb = untouched;
    float d = -7.0f;
    const bool result = clash::ClashTesting::TestInstances(a.getView(), b.getView(), pa, pb, d, c.clearance);
    EXPECT_EQ(result, c.expected) << c.name;
    if (!result) {
      EXPECT_EQ(d, -7.0f) << c.name << ": nothing is written";
      EXPECT_EQ(pa, untouched) << c.name;
      continue;
    }
    EXPECT_NEAR(d, c.distance, 1e-5f) << c.name;
    EXPECT_NEAR((pa - pb).Length(), d, 1e-5f) << c.name;
    if (c.checkPoints) c.checkPoints(pa, pb);
  }
}

TEST(ClashTesting, ViewsWithoutHierarchyOrBuffersHaveNoConflict) {
  const clash::GeometryRef a = clashtest::placeGeometry(assemblytest::cube(V3(0, 0, 0)), 0);
  clash::qzGeometryData noTree = a.getView();
  noTree.mTriangleBVH = nullptr;
  V3 pa, pb;
  float d;
  EXPECT_FALSE(clash::ClashTesting::TestInstances(noTree, a.getView(), pa, pb, d, 1.0f));
  EXPECT_FALSE(clash::ClashTesting::TestInstances(a.getView(), clash::qzGeometryData(), pa, pb, d, 1.0f));

  // A hierarchy over more triangles than the list holds: the missing ones
  // are not read.
  const clash::GeometryRef one =
      clashtest::placeGeometry(assemblytest::singleTriangle(V3(5, 5, 5), V3(6, 5, 5), V3(5, 6, 5)), 1);
  clash::qzGeometryData mismatched = one.getView();
  // Only the view's pointer changes; a still owns the hierarchy. The one triangle that can be read
  // starts at (5, 5, 5), about 6.9 from the cube's corner (1, 1, 1), so it cannot cause a conflict
  // at clearance 1 either.
  mismatched.mTriangleBVH = a.mTriangleBVH;
  EXPECT_FALSE(clash::ClashTesting::TestInstances(mismatched, a.getView(), pa, pb, d, 1.0f));
}

TEST(ClashTesting, TheSearchOverDeepHierarchiesFindsTheBruteForceMinimum) {
  // Soups of a few hundred small triangles give hierarchies several levels
  // deep, so the search's pruning (node keys against the best distance,
  // triangle boxes against it, the stop at 0) decides what is measured.
  std::mt19937 random(126);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Each triangle has three vertices of its own, within 0.15 of its centre on each axis. The fixed
  // seed gives the same soups on every run of a build.
  const auto soup = [&](const V3& low, int triangles) {
    MeshData m;
    for (int t = 0; t < triangles; ++t) {
      const V3 centre = low + V3(unit(random), unit(random), unit(random)) * 3.0f;
      for (int k = 0; k < 3; ++k)
        m.positions.push_back(centre + V3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) * 0.3f);
      m.indices.insert(m.indices.end(), {3 * t, 3 * t + 1, 3 * t + 2});
    }
    return m;
  };
  for (int trial = 0; trial < 12; ++trial) {
    // Every third pair interpenetrates; the others lie 0.1 to 2 apart.
    const float shift = trial % 3 == 0 ? 2.0f : 3.1f + 1.9f * unit(random);
    const MeshData ma = soup(V3(0, 0, 0), 200), mb = soup(V3(shift, 0.3f, 0.2f), 200);
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < ma.triangleCount(); ++i)
      for (std::size_t j = 0; j < mb.triangleCount(); ++j)
        best = std::min(best, Wm4::DistTriangle3Triangle3<float>(ma.triangle(i), mb.triangle(j)).Get());
    const clash::GeometryRef a = clashtest::placeGeometry(ma, 0), b = clashtest::placeGeometry(mb, 1);
    // The minimum itself must be refused unless it is 0, a value just above it must be accepted,
    // and a wide one must not change the distance found. A minimum of 0.4 gives 0.4, 0.400401 and
    // 1.3. The added 1e-6 keeps the second above the minimum when that is 0.
    for (const float clearance : {best, best * 1.001f + 1e-6f, 2.0f * best + 0.5f}) {
      V3 pa, pb;
      float d = -1.0f;
      const bool found = clash::ClashTesting::TestInstances(a.getView(), b.getView(), pa, pb, d, clearance);
      // A clearance of 0 accepts exactly the distance 0.
      ASSERT_EQ(found, best < clearance || (clearance == 0.0f && best == 0.0f))
          << "trial " << trial << ", clearance " << clearance << ", minimum " << best;
      if (!found) continue;
      // Exact equality is asked for: the search has to return the distance of a real closest pair,
      // not a bound taken from boxes.
      EXPECT_EQ(d, best) << "trial " << trial << ", clearance " << clearance;
      EXPECT_NEAR((pa - pb).Length(), d, 1e-5f) << "trial " << trial;
    }
  }
}

TEST(GeometryRef, CopiesHoldTheirOwnReferencesAndTheLastFreesTheHierarchy) {
  clash::GeometryRef first = clashtest::placeGeometry(assemblytest::cube(V3(0, 0, 0)), 5);
  // Raw pointers let the counts be read without adding to them; they are not used once first is
  // cleared.
  qz::qzVertexBuffer* vertices = first.mVertexBuffer;
  clash::SharedBVH* bvh = first.mTriangleBVH;
  EXPECT_EQ(vertices->GetReferences(), 1);
  EXPECT_EQ(bvh->mRefCount, 1u);
  {
    clash::GeometryRef second = first;
    clash::GeometryRef third;
    third = second;
    // Self-assignment must leave the count at 3 and the id at 5; clearing the target before
    // copying would lose both.
    third = third;
    EXPECT_EQ(vertices->GetReferences(), 3);
    EXPECT_EQ(first.mIndexBuffer->GetReferences(), 3);
    EXPECT_EQ(bvh->mRefCount, 3u);
    EXPECT_EQ(third.getView().mId, 5u);
    // The move hands over the reference second held, so the count stays at 3 and second ends up
    // empty.
    clash::GeometryRef moved = std::move(second);
    EXPECT_TRUE(second.isEmpty());
    EXPECT_EQ(bvh->mRefCount, 3u);
  }
  // Leaving the block destroyed third and moved, which takes the count from 3 back to 1.
  EXPECT_EQ(vertices->GetReferences(), 1);
  first.clear();
  EXPECT_TRUE(first.isEmpty());
  EXPECT_EQ(first.mId, 0xFFFFFFFFu);
}

} // namespace
