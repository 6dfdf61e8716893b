#include <qzInverseKinematicsLib/qzContactFaces.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "AssemblyTestMeshes.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzGenericBVH.h>

#include <Wm4/DistTriangle3Triangle3.h>

#include <Wm5DistTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;
using tPair = std::pair<std::uint32_t, std::uint32_t>;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Meshes and their list, kept together: the list borrows the meshes.
struct Assembly {
  explicit Assembly(const std::vector<MeshData>& parts) {
    for (const MeshData& part : parts) meshes.push_back(assemblytest::makeMesh(part));
    std::vector<qz::qzTriMesh*> raw;
    for (const auto& mesh : meshes) raw.push_back(mesh.get());
    qzContactFaces::InitializeBVHList(raw, list);
  }

  std::vector<tPair> collisions(float tolerance) const {
    std::vector<qzContactFaces::tCollisionData> found;
    qzContactFaces::DetectCollisions(list, found, tolerance);
    std::vector<tPair> pairs;
    for (const auto& c : found) pairs.emplace_back(c.mFirstId, c.mSecondId);
    return pairs;
  }

  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  std::vector<qzMeshAndBVH> list;
};

float minDistance(const qzMeshAndBVH& a, const qzMeshAndBVH& b, float tolerance, V3& pointA, V3& pointB) {
  qzContactFaces faces(nullptr, nullptr, tolerance);
  faces.mMeshA = &a;
  faces.mMeshB = &b;
  return faces.computeMinDistance(pointA, pointB);
}

struct tTriangleBox {
  Wm4::Triangle3<float> triangle;
  float low[3], high[3];
};

std::vector<tTriangleBox> triangleBoxes(const MeshData& m) {
  std::vector<tTriangleBox> boxes;
  for (std::size_t i = 0; i < m.triangleCount(); ++i) {
    tTriangleBox b{m.triangle(i), {}, {}};
    for (int k = 0; k < 3; ++k) {
      b.low[k] = std::min({b.triangle.V[0][k], b.triangle.V[1][k], b.triangle.V[2][k]});
      b.high[k] = std::max({b.triangle.V[0][k], b.triangle.V[1][k], b.triangle.V[2][k]});
    }
    boxes.push_back(b);
  }
  return boxes;
}

double squaredBoxGap(const tTriangleBox& t, const tTriangleBox& u) {
  double sum = 0.0;
  for (int k = 0; k < 3; ++k) {
    const double g = std::max({double(u.low[k]) - t.high[k], double(t.low[k]) - u.high[k], 0.0});
    sum += g * g;
  }
  return sum;
}

/// The smallest distance over all triangle pairs, seeded with the pair whose
/// boxes lie closest. A pair is measured unless its boxes lie clearly
/// farther apart than the best distance so far, which its distance cannot
/// beat then.
float bruteForceDistance(const MeshData& a, const MeshData& b) {
  const std::vector<tTriangleBox> boxesA = triangleBoxes(a), boxesB = triangleBoxes(b);
  const tTriangleBox *seedA = nullptr, *seedB = nullptr;
  double seedGap = kInfinity;
  for (const tTriangleBox& t : boxesA)
    for (const tTriangleBox& u : boxesB)
      if (const double gap = squaredBoxGap(t, u); gap < seedGap) {
        seedGap = gap;
        seedA = &t;
        seedB = &u;
      }
  const auto distance = [](const tTriangleBox& t, const tTriangleBox& u) {
    return Wm4::DistTriangle3Triangle3<float>(t.triangle, u.triangle).Get();
  };
  float best = distance(*seedA, *seedB);
  for (const tTriangleBox& t : boxesA)
    for (const tTriangleBox& u : boxesB) {
      if (best == 0.0f) return best;
      if (!(squaredBoxGap(t, u) > double(best) * best * 1.001)) best = std::min(best, distance(t, u));
    }
  return best;
}

Wm5::Vector3d toWm5(const V3& v) { return Wm5::Vector3d(v[0], v[1], v[2]); }

// --- minimum distance ------------------------------------------------------

// One triangle each: the exact distance of Wild Magic 5's query (in double,
// as the Wm4 layer runs it), the first point on the first triangle and the
// second on the second, made from the query's weights (its own closest
// points come exchanged for a vertex of the second triangle against the
// face of the first, the second case).
TEST(qzContactFacesTest, OneTriangleEachGivesTheTriangleDistanceAndPoints) {
  struct Case {
    Wm4::Triangle3<float> a, b;
  };
  using T3 = Wm4::Triangle3<float>;
  const Case cases[] = {
      {T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), T3(V3(0.2f, 0.2f, 2), V3(1, 0, 3), V3(0, 1, 2.5f))},
      {T3(V3(0, 0, 0), V3(4, 0, 0), V3(0, 4, 0)), T3(V3(1, 1, 0.5f), V3(1, 1, 3), V3(2, 1, 3))},
      {T3(V3(1, 1, 0.5f), V3(1, 1, 3), V3(2, 1, 3)), T3(V3(0, 0, 0), V3(4, 0, 0), V3(0, 4, 0))},
      {T3(V3(0, 0, 0), V3(1, 0, 0), V3(0, -1, 0)), T3(V3(0.5f, 1, 1), V3(0.5f, -1, 1), V3(0.5f, 0, 3))},
      {T3(V3(-3, 2, 7), V3(4, -1, 2), V3(0, 5, 5)), T3(V3(10, 10, 10), V3(12, 9, 11), V3(9, 13, 8))},
  };
  for (const Case& c : cases) {
    const Assembly assembly({assemblytest::singleTriangle(c.a.V[0], c.a.V[1], c.a.V[2]),
                             assemblytest::singleTriangle(c.b.V[0], c.b.V[1], c.b.V[2])});
    V3 pointA, pointB;
    const float d = minDistance(assembly.list[0], assembly.list[1], kInfinity, pointA, pointB);

    const Wm5::Triangle3d a5(toWm5(c.a.V[0]), toWm5(c.a.V[1]), toWm5(c.a.V[2]));
    const Wm5::Triangle3d b5(toWm5(c.b.V[0]), toWm5(c.b.V[1]), toWm5(c.b.V[2]));
    Wm5::DistTriangle3Triangle3d reference(a5, b5);
    EXPECT_EQ(d, float(reference.Get()));
    const auto weight0 = [&reference](int i) { return float(reference.GetTriangleBary0(i)); };
    const auto weight1 = [&reference](int i) { return float(reference.GetTriangleBary1(i)); };
    const V3 expectedA = c.a.V[0] * weight0(0) + c.a.V[1] * weight0(1) + c.a.V[2] * weight0(2);
    const V3 expectedB = c.b.V[0] * weight1(0) + c.b.V[1] * weight1(1) + c.b.V[2] * weight1(2);
    EXPECT_EQ(pointA, expectedA);
    EXPECT_EQ(pointB, expectedB);
    EXPECT_NEAR((pointB - pointA).Length(), d, 1e-5f * std::max(1.0f, d));
  }
}

// Tolerance 0: the root pair's children lie at least 0.5 apart, so the
// search stops before any triangle is measured and answers its starting
// bound, the diagonal of the union of the root boxes; the points are not
// written.
TEST(qzContactFacesTest, ToleranceZeroStopsAtTheStartingBound) {
  const Assembly assembly({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1.5f, 0, 0))});
  V3 pointA(-7, -7, -7), pointB(-8, -8, -8);
  EXPECT_EQ(minDistance(assembly.list[0], assembly.list[1], 0.0f, pointA, pointB), std::sqrt(8.25f));
  EXPECT_EQ(pointA, V3(-7, -7, -7));
  EXPECT_EQ(pointB, V3(-8, -8, -8));
  EXPECT_EQ(minDistance(assembly.list[0], assembly.list[1], kInfinity, pointA, pointB), 0.5f);
  EXPECT_NEAR(pointA[0], 1.0f, 1e-6f);
  EXPECT_NEAR(pointB[0], 1.5f, 1e-6f);
}

TEST(qzContactFacesTest, IntersectingMeshesAreZeroApart) {
  std::mt19937 random(3u);
  const Assembly cubes({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(0.5f, 0.3f, 0.2f))});
  const Assembly soups({assemblytest::triangleSoup(random, 300, V3(0, 0, 0), 1.0f, 0.1f),
                        assemblytest::triangleSoup(random, 300, V3(0.5f, 0.5f, 0.5f), 1.0f, 0.1f)});
  for (const Assembly* assembly : {&cubes, &soups})
    for (const float tolerance : {0.0f, kInfinity}) {
      V3 pointA, pointB;
      EXPECT_EQ(minDistance(assembly->list[0], assembly->list[1], tolerance, pointA, pointB), 0.0f);
      EXPECT_EQ(qzContactFaces(&assembly->list[1], &assembly->list[0], tolerance).computeMinDistance(), 0.0f);
    }
}

// With an infinite tolerance the search is exact: random meshes, apart,
// overlapping or interleaved, against the minimum over all triangle pairs.
// A finite tolerance T keeps its contract: for a true distance D <= T the
// result lies between D and T, for D > T it exceeds T.
TEST(qzContactFacesTest, InfiniteToleranceGivesTheExactMinimum) {
  std::mt19937 random(2024u);
  std::uniform_real_distribution<float> shift(-1.6f, 1.6f);
  for (int n = 0; n < 1000; ++n) {
    const MeshData a = assemblytest::triangleSoup(random, 200, V3(0, 0, 0), 1.0f, 0.08f);
    const MeshData b =
        assemblytest::triangleSoup(random, 200, V3(shift(random), shift(random), shift(random)), 1.0f, 0.08f);
    const Assembly assembly({a, b});
    V3 pointA, pointB;
    const float d = minDistance(assembly.list[0], assembly.list[1], kInfinity, pointA, pointB);
    ASSERT_EQ(d, bruteForceDistance(a, b)) << "pair " << n;
    if (d > 0.0f) {
      EXPECT_NEAR((pointB - pointA).Length(), d, 1e-5f) << "pair " << n;
    }

    if (n % 10 != 0 || d == 0.0f) continue;
    const qzContactFaces below(&assembly.list[0], &assembly.list[1], 0.5f * d);
    EXPECT_GT(below.computeMinDistance(), 0.5f * d) << "pair " << n;
    const float within = qzContactFaces(&assembly.list[0], &assembly.list[1], 2.0f * d).computeMinDistance();
    EXPECT_GE(within, d) << "pair " << n;
    EXPECT_LE(within, 2.0f * d) << "pair " << n;
  }
}

// Two wavy sheets, the second moved above the first, where every triangle
// has close neighbours on the other sheet and many triangle pairs give the
// same distance through a shared vertex: the search must find the exact
// minimum and report the first of the equally close pairs in its own order
// (the points below): a search that measured in another order would report
// another.
TEST(qzContactFacesTest, ParallelSheetsKeepTheirClosestPair) {
  struct Case {
    V3 offset;
    V3 pointA, pointB;
  };
  const Case cases[] = {
      {V3(0, 0, 1), V3(0x1.77p+7f, 0x1.f7340ap+1f, 0x1.f6dabcp-3f), V3(0x1.77782p+7f, 0x1.f74d92p+1f, 0x1.2fe408p+0f)},
      {V3(0.3f, -0.2f, 0.8f), V3(0x1.f5e154p+6f, 0x0p+0f, -0x1.9088f4p-5f),
       V3(0x1.f53334p+6f, -0x1.8b34p-12f, 0x1.44b7b2p-1f)},
  };
  const MeshData sheet = assemblytest::wavySheet(48, 48, 0.0f);
  for (const Case& c : cases) {
    MeshData moved = sheet;
    for (V3& p : moved.positions) p += c.offset;
    const Assembly assembly({sheet, moved});
    V3 pointA, pointB;
    const float d = minDistance(assembly.list[0], assembly.list[1], kInfinity, pointA, pointB);
    EXPECT_EQ(d, bruteForceDistance(sheet, moved));
    EXPECT_EQ(pointA, c.pointA);
    EXPECT_EQ(pointB, c.pointB);
  }
}

// A mesh collapsed to a point (a placement of scale 0) has all its
// triangles identical, in one leaf. Two of them, apart, must not measure
// every pair of their triangles: 30,000 each would take hours.
TEST(qzContactFacesTest, CollapsedMeshesAreMeasuredOnce) {
  const auto collapsed = [](const V3& at) {
    MeshData m;
    m.positions.assign(3, at);
    for (int i = 0; i < 30000; ++i) m.indices.insert(m.indices.end(), {0, 1, 2});
    return m;
  };
  const Assembly assembly({collapsed(V3(0, 0, 0)), collapsed(V3(0, 0, 2))});
  ASSERT_EQ(assembly.list[0].getBVH()->getNode(0).getNoPrimitives(), 30000u);
  for (const float tolerance : {kInfinity, 1.0f})
    EXPECT_EQ(qzContactFaces(&assembly.list[0], &assembly.list[1], tolerance).computeMinDistance(), 2.0f);
  EXPECT_TRUE(assembly.collisions(1.0f).empty());
}

TEST(qzContactFacesTest, MeshWithoutTrianglesIsInfinitelyFar) {
  MeshData nothing;
  nothing.positions = {V3(0, 0, 0)};
  const Assembly assembly({assemblytest::cube(V3(0, 0, 0)), nothing});
  V3 pointA(1, 2, 3), pointB(4, 5, 6);
  for (const auto& [a, b] : {tPair{0, 1}, tPair{1, 0}, tPair{1, 1}})
    EXPECT_EQ(minDistance(assembly.list[a], assembly.list[b], kInfinity, pointA, pointB), kInfinity);
  EXPECT_EQ(pointA, V3(1, 2, 3));
  EXPECT_EQ(pointB, V3(4, 5, 6));
  std::vector<std::uint32_t> facesA{1}, facesB{2};
  qzContactFaces(&assembly.list[0], &assembly.list[1], 0.1f).getContactFacesList(facesA, facesB);
  EXPECT_TRUE(facesA.empty());
  EXPECT_TRUE(facesB.empty());
}

// Coordinates that are not finite (broken files) give answers, not hangs
// or faults, on every path.
TEST(qzContactFacesTest, CoordinatesThatAreNotFiniteAreSurvived) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  MeshData broken = assemblytest::cube(V3(0, 0, 0));
  broken.positions[3] = V3(nan, 0.5f, nan);
  broken.positions[5] = V3(kInfinity, -kInfinity, 0);
  const Assembly assembly({broken, assemblytest::cube(V3(1.5f, 0, 0)), broken});
  V3 pointA, pointB;
  for (const float tolerance : {0.0f, 0.6f, kInfinity}) {
    minDistance(assembly.list[0], assembly.list[1], tolerance, pointA, pointB);
    minDistance(assembly.list[0], assembly.list[2], tolerance, pointA, pointB);
    assembly.collisions(tolerance);
  }
  std::vector<qzContactFaces::tContactFacesData> contacts;
  qzContactFaces::ProcessParts(assembly.list, contacts);
  std::vector<std::uint32_t> facesA, facesB;
  qzContactFaces(&assembly.list[0], &assembly.list[2], 0.1f).getContactFacesList(facesA, facesB);
}

// A corner that is not finite takes its triangles out of the searches and
// out of the hierarchy's boxes, so that the rest of the mesh still counts:
// an infinite corner must not make every box, the starting bound and the
// contact tolerance infinite.
TEST(qzContactFacesTest, TrianglesWithCornersThatAreNotFiniteAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const V3 bad : {V3(kInfinity, 1, 1), V3(0, -kInfinity, 1), V3(nan, 1, 1), V3(0, 1, nan)}) {
    // Corner 6, (0, 1, 1), lies away from the +x side.
    MeshData broken = assemblytest::cube(V3(0, 0, 0));
    broken.positions[6] = bad;
    const Assembly apart({broken, assemblytest::cube(V3(1.5f, 0, 0))});
    EXPECT_EQ(apart.list[0].getBVH()->getNode(0).getBBox().getMaxPoint(), V3(1, 1, 1));
    EXPECT_EQ(apart.collisions(0.6f), (std::vector<tPair>{{0, 1}}));
    const float within = qzContactFaces(&apart.list[0], &apart.list[1], 0.6f).computeMinDistance();
    EXPECT_GE(within, 0.5f);
    EXPECT_LE(within, 0.6f);
    EXPECT_EQ(qzContactFaces(&apart.list[0], &apart.list[1], kInfinity).computeMinDistance(), 0.5f);

    const Assembly touching({broken, assemblytest::cube(V3(1, 0, 0))});
    std::vector<qzContactFaces::tContactFacesData> contacts;
    EXPECT_EQ(qzContactFaces::ProcessParts(touching.list, contacts), 0.001f);
    ASSERT_EQ(contacts.size(), 1u);
    auto first = contacts[0].mFirstFaces, second = contacts[0].mSecondFaces;
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, (std::vector<std::uint32_t>{10, 11}));
    EXPECT_EQ(second, (std::vector<std::uint32_t>{8, 9}));
  }
}

// The searches only read the meshes: threads may measure shared meshes at
// once and get what one thread gets.
TEST(qzContactFacesTest, ThreadsMeasureSharedMeshesAlike) {
  std::mt19937 random(5u);
  std::vector<MeshData> parts;
  for (int i = 0; i < 6; ++i)
    parts.push_back(assemblytest::triangleSoup(random, 300, V3(float(i) * 0.7f, 0, 0), 1.0f, 0.1f));
  const Assembly assembly(parts);
  const auto all = [&assembly] {
    std::vector<float> d;
    for (std::size_t i = 0; i < assembly.list.size(); ++i)
      for (std::size_t j = 0; j < assembly.list.size(); ++j) {
        V3 pointA, pointB;
        d.push_back(minDistance(assembly.list[i], assembly.list[j], kInfinity, pointA, pointB));
        d.push_back(qzContactFaces(&assembly.list[i], &assembly.list[j], 0.3f).computeMinDistance());
      }
    return d;
  };
  const std::vector<float> expected = all();
  std::vector<std::vector<float>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&result, &all] { result = all(); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

// --- collisions ------------------------------------------------------------

TEST(qzContactFacesTest, CollisionsWithinTheTolerance) {
  MeshData nothing;
  struct Case {
    std::vector<MeshData> parts;
    float tolerance;
    std::vector<tPair> expected;
  };
  const Case cases[] = {
      {{assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1.5f, 0, 0))}, 0.6f, {{0, 1}}},
      {{assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1.5f, 0, 0))}, 0.4f, {}},
      {{assemblytest::cube(V3(0, 0, 0))}, 10.0f, {}},
      {{}, 10.0f, {}},
      // Entries without triangles take no part.
      {{assemblytest::cube(V3(0, 0, 0)), nothing, assemblytest::cube(V3(1.2f, 0, 0))}, 0.25f, {{0, 2}}},
      // Boxes within the tolerance, surfaces not: a triangle whose box
      // reaches the cube's corner and whose nearest edge lies 1.48 away.
      {{assemblytest::cube(V3(0, 0, 0)), assemblytest::singleTriangle(V3(1.1f, 3, 0), V3(3, 1.1f, 0), V3(3, 3, 0))},
       0.2f,
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Assembly(c.parts).collisions(c.tolerance), c.expected);
}

// A row of touching cubes listed out of order: every touching pair once, as
// (smaller index, larger index), ascending, though the traversal meets each
// pair from both of its entries.
TEST(qzContactFacesTest, EveryPairOnceInIndexOrder) {
  const int place[] = {3, 0, 4, 1, 2};
  std::vector<MeshData> parts;
  for (const int x : place) parts.push_back(assemblytest::cube(V3(float(x), 0, 0)));
  const Assembly assembly(parts);
  const std::vector<tPair> touching = {{0, 2}, {0, 4}, {1, 3}, {3, 4}};
  EXPECT_EQ(assembly.collisions(0.1f), touching);
  std::vector<qzContactFaces::tContactFacesData> contacts;
  qzContactFaces::ProcessParts(assembly.list, contacts);
  std::vector<tPair> found;
  for (const auto& c : contacts) found.emplace_back(c.mFirstId, c.mSecondId);
  EXPECT_EQ(found, touching);
}

// --- contact faces ---------------------------------------------------------

// Triangle indices of the cube fixture: +x side 10 and 11, -x side 8 and 9.
TEST(qzContactFacesTest, TouchingCubesHaveTheTouchingSidesAsContactFaces) {
  const Assembly assembly({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1, 0, 0))});
  std::vector<qzContactFaces::tContactFacesData> contacts(3);
  EXPECT_EQ(qzContactFaces::ProcessParts(assembly.list, contacts), 0.001f);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].mFirstId, 0u);
  EXPECT_EQ(contacts[0].mSecondId, 1u);
  auto first = contacts[0].mFirstFaces, second = contacts[0].mSecondFaces;
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, (std::vector<std::uint32_t>{10, 11}));
  EXPECT_EQ(second, (std::vector<std::uint32_t>{8, 9}));

  // The tolerance scales with the largest part.
  const Assembly large({assemblytest::cube(V3(0, 0, 0), 20.0f), assemblytest::cube(V3(20, 0, 0), 5.0f)});
  EXPECT_FLOAT_EQ(qzContactFaces::ProcessParts(large.list, contacts), 0.02f);
  ASSERT_EQ(contacts.size(), 1u);

  // Tiny parts: the other sides are a side's length apart, not 0.
  const Assembly tiny({assemblytest::cube(V3(0, 0, 0), 1e-6f), assemblytest::cube(V3(1e-6f, 0, 0), 1e-6f)});
  qzContactFaces::ProcessParts(tiny.list, contacts);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].mFirstFaces.size(), 2u);
  EXPECT_EQ(contacts[0].mSecondFaces.size(), 2u);
}

// A pair object repointed at other meshes (as callers do between minimum
// distances) does not index its lists beyond their size.
TEST(qzContactFacesTest, RepointedObjectSizesItsListsForThePair) {
  const Assembly assembly({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1, 0, 0)),
                           assemblytest::bumpySphere(6, 8, V3(2.5f, 0.5f, 0.5f), 0.5f, 0.0f)});
  qzContactFaces faces(&assembly.list[0], &assembly.list[1], 0.01f);
  faces.mMeshA = &assembly.list[1];
  faces.mMeshB = &assembly.list[2];
  std::vector<std::uint32_t> facesA, facesB;
  faces.getContactFacesList(facesA, facesB);
  EXPECT_EQ(faces.mFaceDistancesB.size(), assembly.meshes[2]->GetTriangleQuantity());
  EXPECT_FALSE(facesA.empty());
  EXPECT_FALSE(facesB.empty());
}

// A cube turned inside out has the normals of the side it turns to its
// neighbour pointing the same way as the neighbour's: the facing test
// rejects the touching sides. A smaller cube centred on the side has no
// contact face at all; an equal one meets the neighbour's coplanar sides
// edge to edge with opposite normals, and those count as facing.
TEST(qzContactFacesTest, InsideOutNeighbourHasNoContactFaces) {
  std::vector<qzContactFaces::tContactFacesData> contacts(1);
  const Assembly smaller({assemblytest::cube(V3(0, 0, 0)),
                          assemblytest::box(V3(1, 0.25f, 0.25f), V3(0.5f, 0.5f, 0.5f), true)});
  qzContactFaces::ProcessParts(smaller.list, contacts);
  EXPECT_TRUE(contacts.empty());

  const Assembly outward({assemblytest::cube(V3(0, 0, 0)), assemblytest::box(V3(1, 0.25f, 0.25f), V3(0.5f, 0.5f, 0.5f))});
  qzContactFaces::ProcessParts(outward.list, contacts);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].mSecondFaces, (std::vector<std::uint32_t>{8, 9}));

  const Assembly equal({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1, 0, 0), 1.0f, true)});
  qzContactFaces::ProcessParts(equal.list, contacts);
  for (const auto& c : contacts) {
    for (const std::uint32_t t : c.mFirstFaces) EXPECT_LT(t, 8u);
    for (const std::uint32_t t : c.mSecondFaces) EXPECT_LT(t, 8u);
  }
}

// Two triangles 0.001 apart: they face each other when their normals are at
// least 135 degrees apart.
TEST(qzContactFacesTest, FacingTestNeedsNormalsAtLeast135DegreesApart) {
  const float c = std::cos(3.14159265f * 0.25f);
  struct Case {
    MeshData other;
    bool contact;
  };
  const Case cases[] = {
      // Opposite normal, just above.
      {assemblytest::singleTriangle(V3(0, 0, 0.001f), V3(0, 1, 0.001f), V3(1, 0, 0.001f)), true},
      // The same normal.
      {assemblytest::singleTriangle(V3(0, 0, 0.001f), V3(1, 0, 0.001f), V3(0, 1, 0.001f)), false},
      // At a right angle, standing on the first one.
      {assemblytest::singleTriangle(V3(0.2f, 0.2f, 0.001f), V3(0.2f, 0.6f, 0.001f), V3(0.2f, 0.2f, 1)), false},
      // Tilted 30 degrees away from opposite: 150 degrees apart.
      {assemblytest::singleTriangle(V3(0, 0, 0.001f), V3(0, 1, 0.001f), V3(0.866f, 0, 0.501f)), true},
      // Tilted 60 degrees away: 120 degrees apart.
      {assemblytest::singleTriangle(V3(0, 0, 0.001f), V3(0, 1, 0.001f), V3(0.5f, 0, 0.867f)), false},
  };
  EXPECT_EQ(std::bit_cast<std::uint32_t>(qzContactFaces(nullptr, nullptr, 1.0f).mFacingCosine), 0xBF3504F3u);
  EXPECT_NEAR(qzContactFaces(nullptr, nullptr, 1.0f).mFacingCosine, -c, 1e-7f);
  for (const Case& k : cases) {
    const Assembly assembly({assemblytest::singleTriangle(V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)), k.other});
    qzContactFaces faces(&assembly.list[0], &assembly.list[1], 0.01f);
    std::vector<std::uint32_t> facesA, facesB;
    faces.getContactFacesList(facesA, facesB);
    EXPECT_EQ(facesA.size(), k.contact ? 1u : 0u);
    EXPECT_EQ(facesB.size(), k.contact ? 1u : 0u);
    if (k.contact) {
      EXPECT_NEAR(faces.mFaceDistancesA[0], 0.001f, 1e-6f);
    }
  }
}

/// A square plate of side 1 from (x0, 0, z), n x n cells of two triangles,
/// facing up (+z) or down; column i holds triangles 2 n i to 2 n i + 2 n - 1.
MeshData plate(float x0, float z, int n, bool up) {
  MeshData m;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) m.positions.push_back(V3(x0 + float(i) / float(n), float(j) / float(n), z));
  const auto at = [n](int i, int j) { return std::int32_t(i * (n + 1) + j); };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (up) {
        m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
        m.indices.insert(m.indices.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      } else {
        m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j)});
        m.indices.insert(m.indices.end(), {at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
      }
    }
  return m;
}

// Plates made of many triangles facing each other across a gap: every
// triangle of the overlap is a contact face, none outside it; a repeated
// search on the lowered distances gives the same faces.
TEST(qzContactFacesTest, FacingPlatesListTheirOverlap) {
  // The upper plate overlaps the right half of the lower one.
  const Assembly assembly({plate(0, 0, 20, true), plate(0.5f, 0.002f, 20, false)});
  qzContactFaces faces(&assembly.list[0], &assembly.list[1], 0.005f);
  std::vector<std::uint32_t> facesA, facesB;
  faces.getContactFacesList(facesA, facesB);
  // Column i of a plate holds its triangles 40 i to 40 i + 39. Lower plate:
  // the columns 10 to 19 under the upper one and column 9, whose corners
  // reach x = 0.5; upper plate: the columns 0 to 9 and column 10 likewise.
  for (const std::uint32_t t : facesA) EXPECT_GE(t / 40, 9u) << t;
  EXPECT_EQ(facesA.size(), 440u);
  for (const std::uint32_t t : facesB) EXPECT_LE(t / 40, 10u) << t;
  EXPECT_EQ(facesB.size(), 440u);
  std::vector<std::uint32_t> againA, againB;
  faces.getContactFacesList(againA, againB);
  EXPECT_EQ(againA, facesA);
  EXPECT_EQ(againB, facesB);
}

// A list searches each pair as from a fresh object, though its entries keep
// their lists from pair to pair: a plate under cubes that touch it and one
// another, listed in an order that puts the plate first for some pairs and
// second for others, against one fresh object per pair.
TEST(qzContactFacesTest, ListSearchesEveryPairAfresh) {
  MeshData ground = plate(0, 0, 20, true);
  for (V3& p : ground.positions) p = V3(p[0] * 20.0f, p[1] * 20.0f, 0.0f);
  std::vector<MeshData> parts;
  const V3 places[] = {V3(1, 1, 0), V3(2, 1, 0), V3(2, 2, 0), V3(7.5f, 3, 0), V3(12, 12, 0),
                       V3(19.5f, 5, 0), V3(13, 12, 0), V3(4, 4, 0.5f), V3(5, 4, 0.5f)};
  for (std::size_t k = 0; k < std::size(places); ++k) {
    if (k == 4) parts.push_back(ground);
    parts.push_back(assemblytest::cube(places[k]));
  }
  const Assembly assembly(parts);
  std::vector<qzContactFaces::tContactFacesData> contacts;
  const float tolerance = qzContactFaces::ProcessParts(assembly.list, contacts);
  EXPECT_FLOAT_EQ(tolerance, 0.02f);

  std::vector<qzContactFaces::tContactFacesData> expected;
  for (std::uint32_t i = 0; i < assembly.list.size(); ++i)
    for (std::uint32_t j = i + 1; j < assembly.list.size(); ++j) {
      const qzBBox& a = assembly.list[i].getBVH()->getNode(0).getBBox();
      const qzBBox& b = assembly.list[j].getBVH()->getNode(0).getBBox();
      float gap = 0.0f;
      for (int k = 0; k < 3; ++k) {
        const float g = std::max({b.getMinPoint()[k] - a.getMaxPoint()[k], a.getMinPoint()[k] - b.getMaxPoint()[k], 0.0f});
        gap += g * g;
      }
      if (!(std::sqrt(gap) < tolerance)) continue;
      qzContactFaces fresh(&assembly.list[i], &assembly.list[j], tolerance);
      std::vector<std::uint32_t> facesA, facesB;
      fresh.getContactFacesList(facesA, facesB);
      if (!facesA.empty()) expected.push_back({i, j, facesA, facesB});
    }
  ASSERT_EQ(contacts.size(), expected.size());
  // Seven cubes on the ground, four pairs side by side and one diagonal
  // pair, whose sides meet along an edge with opposite normals.
  EXPECT_EQ(expected.size(), 12u);
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(contacts[k].mFirstId, expected[k].mFirstId);
    EXPECT_EQ(contacts[k].mSecondId, expected[k].mSecondId);
    EXPECT_EQ(contacts[k].mFirstFaces, expected[k].mFirstFaces) << k;
    EXPECT_EQ(contacts[k].mSecondFaces, expected[k].mSecondFaces) << k;
  }
}

TEST(qzContactFacesTest, ListWithoutCloseEntriesHasNoContact) {
  std::vector<qzContactFaces::tContactFacesData> contacts(2);
  const Assembly single({assemblytest::cube(V3(0, 0, 0))});
  EXPECT_EQ(qzContactFaces::ProcessParts(single.list, contacts), 0.001f);
  EXPECT_TRUE(contacts.empty());
  const Assembly apart({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(1.01f, 0, 0))});
  qzContactFaces::ProcessParts(apart.list, contacts);
  EXPECT_TRUE(contacts.empty());
  const Assembly none({});
  EXPECT_EQ(qzContactFaces::ProcessParts(none.list, contacts), 0.0f);
}

TEST(qzContactFacesTest, ListReplacesItsEntries) {
  const auto first = assemblytest::makeMesh(assemblytest::cube(V3(0, 0, 0)));
  const auto second = assemblytest::makeMesh(assemblytest::cube(V3(3, 0, 0)));
  std::vector<qzMeshAndBVH> list;
  std::vector<qz::qzTriMesh*> meshes{first.get(), second.get(), first.get()};
  qzContactFaces::InitializeBVHList(meshes, list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].getMesh(), second.get());
  EXPECT_EQ(list[1].getBVH()->getNode(0).getBBox().getMinPoint(), V3(3, 0, 0));
  meshes = {second.get()};
  qzContactFaces::InitializeBVHList(meshes, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].getMesh(), second.get());
}

// The plug-in writes the first two members of one object for each pair.
TEST(qzContactFacesTest, MeshPointersComeFirstInTheRecord) {
  const Assembly assembly({assemblytest::cube(V3(0, 0, 0)), assemblytest::cube(V3(2, 0, 0))});
  qzContactFaces faces(nullptr, nullptr, kInfinity);
  const qzMeshAndBVH* pointers[2] = {&assembly.list[0], &assembly.list[1]};
  std::memcpy(static_cast<void*>(&faces), pointers, sizeof(pointers));
  EXPECT_EQ(faces.computeMinDistance(), 1.0f);
  EXPECT_TRUE(faces.mNodeBoundsA.empty() && faces.mFaceDistancesB.empty());
}

} // namespace
