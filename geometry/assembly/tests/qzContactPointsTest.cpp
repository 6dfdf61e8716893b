#include <qzInverseKinematicsLib/qzContactPoints.h>
#include <qzInverseKinematicsLib/qzMeshAndBVH.h>

#include "AssemblyTestMeshes.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

using assemblytest::MeshData;
using assemblytest::V3;

/// One output pair: the sample and its match.
struct Pair {
  V3 position, normal, faceNormal;
  float weight;
  V3 hitPosition, hitNormal, hitFaceNormal;
  float hitWeight;
};

std::vector<Pair> pairs(const qz::qzVertexBuffer* buffer) {
  std::vector<Pair> out;
  if (buffer == nullptr) return out;
  for (int i = 0; i + 1 < buffer->GetVertexQuantity(); i += 2)
    out.push_back({buffer->Position3(i), buffer->Normal3(i), buffer->TCoord3(0, i), buffer->PSize1(i),
                   buffer->Position3(i + 1), buffer->Normal3(i + 1), buffer->TCoord3(0, i + 1),
                   buffer->PSize1(i + 1)});
  return out;
}

/// Triangles in the plane z = 0 facing up (side A) under a roof facing down
/// (side B). The roof is the plane z = 0.01 + slope x over [-10, 30]^2, made
/// of two quads split at x = 1 (triangles 0, 1 for x <= 1, then 2, 3), so
/// that the hit distances differ unless the slope is 0; a height of 0 puts
/// it on the floor.
struct Contact {
  Contact(const MeshData& floor, float slope, float height = 0.01f) {
    MeshData roof;
    const float xs[3] = {-10.0f, 1.0f, 30.0f};
    for (const float x : xs)
      for (const float y : {-10.0f, 30.0f}) roof.positions.push_back(V3(x, y, height + slope * x));
    // Vertex 2 i + j at (xs[i], y j); wound to face down.
    roof.indices = {0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5};
    floorMesh = assemblytest::makeMesh(floor, {V3(0, 0, 1)});
    roofMesh = assemblytest::makeMesh(roof, {V3(0, 0, -1)});
    a = qzMeshAndBVH(floorMesh.get());
    b = qzMeshAndBVH(roofMesh.get());
  }

  void run(const std::vector<std::uint32_t>& facesA, const std::vector<std::uint32_t>& facesB) {
    qzContactPoints(a, b, 0.5f).getContactPoints(facesA, facesB, pointsA, pointsB);
  }
  std::vector<std::uint32_t> allFloor() const {
    std::vector<std::uint32_t> all;
    for (int t = 0; t < floorMesh->GetTriangleQuantity(); ++t) all.push_back(std::uint32_t(t));
    return all;
  }

  qz::qzPointer<qz::qzTriMesh> floorMesh, roofMesh;
  qzMeshAndBVH a, b;
  qz::qzPointer<qz::qzVertexBuffer> pointsA, pointsB;
};

MeshData triangles(const std::vector<std::vector<V3>>& list) {
  MeshData m;
  for (const auto& t : list)
    for (const V3& p : t) {
      m.positions.push_back(p);
      m.indices.push_back(std::int32_t(m.positions.size() - 1));
    }
  return m;
}

const std::vector<V3> kRightTriangle = {V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0)};

TEST(qzContactPoints, LoneTriangleTakesTheWholeBudgetAndMatchesTheFacingRoof) {
  Contact contact(triangles({kRightTriangle}), 0.001f);
  contact.run({0}, {0, 1, 2, 3});
  const std::vector<Pair> found = pairs(contact.pointsA.get());
  // Unfolded to (0, 0), (1, 0), (0, 1): weight area 1 shared by 10000
  // samples; only the far tail of the hit distances is cut.
  ASSERT_GT(found.size(), 9000u);
  ASSERT_LE(found.size(), 10000u);
  for (const Pair& p : found) {
    EXPECT_FLOAT_EQ(p.weight, 1e-4f);
    EXPECT_EQ(p.hitWeight, p.weight);
    EXPECT_GT(p.position[0], 0.0f);
    EXPECT_GT(p.position[1], 0.0f);
    EXPECT_LT(p.position[0] + p.position[1], 2.0f);
    EXPECT_EQ(p.position[2], 0.0f);
    EXPECT_EQ(p.normal, V3(0, 0, 1));
    EXPECT_EQ(p.faceNormal, V3(0, 0, 1));
    EXPECT_NEAR(p.hitPosition[0], p.position[0], 1e-5f);
    EXPECT_NEAR(p.hitPosition[1], p.position[1], 1e-5f);
    EXPECT_NEAR(p.hitPosition[2], 0.01f + 0.001f * p.position[0], 1e-5f);
    EXPECT_NEAR(p.hitNormal[2], -1.0f, 1e-6f);
    EXPECT_NEAR(p.hitFaceNormal[2], -1.0f, 1e-6f);
  }
  // The roof's own samples match the triangle where they lie over it.
  const std::vector<Pair> back = pairs(contact.pointsB.get());
  ASSERT_FALSE(back.empty());
  for (const Pair& p : back) EXPECT_NEAR(p.hitPosition[2], 0.0f, 1e-6f);
}

// A level roof, and faces lying on each other, match at one distance
// everywhere: with no spread of the distances every match stays (the cut
// takes only the far tail).
TEST(qzContactPoints, CoincidentFacesKeepEveryMatch) {
  for (const float height : {0.0f, 0.01f}) {
    Contact contact(triangles({kRightTriangle}), 0.0f, height);
    contact.run({0}, {0, 1, 2, 3});
    const std::vector<Pair> found = pairs(contact.pointsA.get());
    EXPECT_EQ(found.size(), 10000u) << height;
    for (const Pair& p : found) ASSERT_NEAR(p.hitPosition[2], height, 1e-6f);
    EXPECT_FALSE(pairs(contact.pointsB.get()).empty()) << height;
  }
}

// One patch of triangles of different sizes, so that the samples' weights
// differ: at one hit distance everywhere the weighted mean and variance
// round either way of that distance and its square, and no match may be
// cut for it.
TEST(qzContactPoints, OneDistanceOverUnequalWeightsKeepsEveryMatch) {
  MeshData fan;
  fan.positions = {V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), V3(-3, 1, 0), V3(-1, -5, 0), V3(3, -2, 0)};
  fan.indices = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 1};
  for (const float height : {0.0011f, 0.0022f, 0.0077f, 0.01f, 0.0308f, 0.3f}) {
    Contact contact(fan, 0.0f, height);
    contact.run(contact.allFloor(), {0, 1, 2, 3});
    const std::vector<Pair> found = pairs(contact.pointsA.get());
    EXPECT_GT(found.size(), 9000u) << height;
    for (const Pair& p : found) ASSERT_NEAR(p.hitPosition[2], height, 1e-6f);
  }
}

TEST(qzContactPoints, BudgetIsSharedByUnfoldedArea) {
  struct Case {
    const char* name;
    std::vector<std::vector<V3>> floor;
    // The weight of the first triangle's samples and whether any sample may
    // lie at y <= 0.
    float weight;
  };
  const std::vector<Case> cases = {
      // Scaled to the unit square, both halves get 5000 samples.
      {"two sizes of one shape",
       {kRightTriangle, {V3(5, 0, 0), V3(5.5f, 0, 0), V3(5, 0.5f, 0)}},
       2e-4f},
      // Three collinear vertices have no area: no share and no sample.
      {"collinear neighbour", {kRightTriangle, {V3(-3, 0, 0), V3(-2, 0, 0), V3(-1, 0, 0)}}, 1e-4f},
      // Two equal corners: no unfolding, no share.
      {"point-like neighbour", {kRightTriangle, {V3(-3, 0, 0), V3(-3, 0, 0), V3(-2, 1, 0)}}, 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contact contact(triangles(c.floor), 0.001f);
    contact.run(contact.allFloor(), {0, 1, 2, 3});
    const std::vector<Pair> found = pairs(contact.pointsA.get());
    ASSERT_FALSE(found.empty());
    for (const Pair& p : found) {
      EXPECT_FLOAT_EQ(p.weight, c.weight);
      EXPECT_GT(p.position[1], 0.0f);
    }
  }
}

TEST(qzContactPoints, SliverAndCollinearTriangles) {
  // Height 0.5 % of the longest edge: still sampled in full, inside it.
  Contact sliver(triangles({{V3(0, 0, 0), V3(2, 0, 0), V3(1, 0.01f, 0)}}), 0.001f);
  sliver.run({0}, {0, 1, 2, 3});
  const std::vector<Pair> found = pairs(sliver.pointsA.get());
  ASSERT_GT(found.size(), 9000u);
  for (const Pair& p : found) {
    EXPECT_NEAR(p.weight, 0.005f / 10000.0f, 1e-10f);
    EXPECT_GT(p.position[1], 0.0f);
    EXPECT_LT(p.position[1], 0.01f * (1.0f - std::fabs(p.position[0] - 1.0f)) + 1e-6f);
  }
  // Sampled as the sliver of twice its height: the same samples, at half
  // their heights.
  Contact twice(triangles({{V3(0, 0, 0), V3(2, 0, 0), V3(1, 0.02f, 0)}}), 0.001f);
  twice.run({0}, {0, 1, 2, 3});
  const std::vector<Pair> reference = pairs(twice.pointsA.get());
  ASSERT_EQ(found.size(), reference.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSERT_NEAR(found[i].position[0], reference[i].position[0], 1e-5f) << i;
    ASSERT_NEAR(found[i].position[1], 0.5f * reference[i].position[1], 1e-7f) << i;
  }
  // Three collinear vertices alone: no sample, no output.
  Contact line(triangles({{V3(0, 0, 0), V3(1, 0, 0), V3(2, 0, 0)}}), 0.001f);
  line.run({0}, {0, 1, 2, 3});
  EXPECT_EQ(line.pointsA.get(), nullptr);
}

TEST(qzContactPoints, SixteenBitIndicesReadAsWide) {
  Contact contact(triangles({kRightTriangle, {V3(3, 0, 0), V3(4, 1, 0), V3(3, 1.5f, 0)}}), 0.001f);
  contact.run({0, 1}, {0, 1, 2, 3});
  const qz::qzIndexBuffer& wide = *contact.floorMesh->getIndexBuffer();
  qz::qzPointer<qz::qzIndexBuffer> narrow = new qz::qzIndexBuffer(wide.GetIndexQuantity(), qz::qzIndexBuffer::IBT_16);
  for (int i = 0; i < wide.GetIndexQuantity(); ++i) narrow->GetShortData()[i] = std::uint16_t(wide[i]);
  const qz::qzPointer<qz::qzTriMesh> mesh = new qz::qzTriMesh(contact.floorMesh->getVertexBuffer().get(), narrow.get());
  const qzMeshAndBVH floor(mesh.get());
  qz::qzPointer<qz::qzVertexBuffer> pointsA, pointsB;
  qzContactPoints(floor, contact.b, 0.5f).getContactPoints({0, 1}, {0, 1, 2, 3}, pointsA, pointsB);
  for (const auto& [one, two] : {std::pair(contact.pointsA, pointsA), std::pair(contact.pointsB, pointsB)}) {
    ASSERT_NE(one.get(), nullptr);
    ASSERT_NE(two.get(), nullptr);
    ASSERT_EQ(one->GetVertexQuantity(), two->GetVertexQuantity());
    EXPECT_EQ(std::memcmp(one->getDataByte(), two->getDataByte(),
                          std::size_t(one->GetVertexQuantity()) * std::size_t(one->GetVertexSizeByte())),
              0);
  }
}

TEST(qzContactPoints, BadTriangleLeavesThePatchItsBudget) {
  struct Case {
    const char* name;
    std::vector<V3> positions;
    std::vector<std::int32_t> indices;
  };
  const std::vector<Case> cases = {
      // Triangle 0 (0, 3, 1) has equal first corners (vertices 0 and 3 at
      // the origin) and shares the edge 0-1 with the right triangle (0, 1,
      // 2): it cannot start the unfolding.
      {"degenerate first", {V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), V3(0, 0, 0)}, {0, 3, 1, 0, 1, 2}},
      // Triangle 1 shares the edge 0-1 with the right triangle and its third
      // corner is not a number: it unfolds to no finite area, takes no share.
      {"non-finite corner", {V3(0, 0, 0), V3(2, 0, 0), V3(0, 2, 0), V3(1, std::nanf(""), 0)}, {0, 1, 2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshData floor;
    floor.positions = c.positions;
    floor.indices = c.indices;
    Contact contact(floor, 0.001f);
    contact.run({0, 1}, {0, 1, 2, 3});
    const std::vector<Pair> found = pairs(contact.pointsA.get());
    ASSERT_GT(found.size(), 9000u);
    for (const Pair& p : found) {
      ASSERT_TRUE(std::isfinite(p.position[0]) && std::isfinite(p.position[1]));
      EXPECT_FLOAT_EQ(p.weight, 1e-4f);
    }
  }
}

TEST(qzContactPoints, MatchingDropsUnlistedHits) {
  // Only the roof's part over x <= 1 is a contact face.
  Contact half(triangles({kRightTriangle}), 0.001f);
  half.run({0}, {0, 1});
  const std::vector<Pair> found = pairs(half.pointsA.get());
  ASSERT_FALSE(found.empty());
  for (const Pair& p : found) EXPECT_LE(p.position[0], 1.0f + 1e-6f);

  // An empty face list: null on its side, and the other side has no face to
  // match against.
  Contact empty(triangles({kRightTriangle}), 0.001f);
  empty.pointsA = new qz::qzVertexBuffer();
  empty.run({}, {0, 1, 2, 3});
  EXPECT_EQ(empty.pointsA.get(), nullptr);
  EXPECT_EQ(empty.pointsB.get(), nullptr);
}

TEST(qzContactPoints, SameInputGivesTheSameBuffers) {
  Contact contact(triangles({kRightTriangle, {V3(3, 0, 0), V3(4, 1, 0), V3(3, 1.5f, 0)}}), 0.001f);
  contact.run({0, 1}, {0, 1, 2, 3});
  const qz::qzPointer<qz::qzVertexBuffer> firstA = contact.pointsA, firstB = contact.pointsB;
  // Again, on threads sharing the meshes (they only read them); objects
  // made on several threads at once need the scene graph's object mutex.
  qz::qzObject::LockFunction lock;
  qz::qzObject::UnlockFunction unlock;
  qz::qzObject::getLockFunctions(lock, unlock);
  qz::qzObject::createObjectMutex();
  qz::qzObject::setMutexLockFunctions();
  std::vector<qz::qzPointer<qz::qzVertexBuffer>> outputs(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&contact, &outputs, t] {
      qzContactPoints(contact.a, contact.b, 0.5f).getContactPoints({0, 1}, {0, 1, 2, 3}, outputs[2 * t], outputs[2 * t + 1]);
    });
  for (std::thread& thread : threads) thread.join();
  qz::qzObject::setLockFunctions(lock, unlock);
  std::vector<std::pair<qz::qzPointer<qz::qzVertexBuffer>, qz::qzPointer<qz::qzVertexBuffer>>> runs;
  for (std::size_t t = 0; t < 4; ++t) {
    runs.emplace_back(firstA, outputs[2 * t]);
    runs.emplace_back(firstB, outputs[2 * t + 1]);
  }
  for (const auto& [one, two] : runs) {
    ASSERT_NE(one.get(), nullptr);
    ASSERT_NE(one.get(), two.get());
    ASSERT_EQ(one->GetVertexQuantity(), two->GetVertexQuantity());
    EXPECT_EQ(std::memcmp(one->getDataByte(), two->getDataByte(),
                          std::size_t(one->GetVertexQuantity()) * std::size_t(one->GetVertexSizeByte())),
              0);
  }
}

} // namespace
