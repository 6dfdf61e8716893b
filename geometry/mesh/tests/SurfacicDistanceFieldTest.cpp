#include "MeshProcessingTestMeshes.h"
#include "ProgressLog.h"

#include "core/qzFloatFlagBit.h"
#include "distancefield/qzTruncatedEigenSolve.h"
#include "distancefield/tPotentialFromDF.h"
#include "distancefield/tSurfacicDistanceFieldAccess.h"

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using meshtest::makeMesh;
using tVector = Wm4::Vector3<float>;
using tBatch = qzDualOctree::qzPotentialFieldInterface::tSOAMultipleVector3f;
constexpr float kInf = std::numeric_limits<float>::infinity();

const tVector kA(0.0f, 0.0f, 0.0f), kB(1.0f, 0.0f, 0.0f), kC(0.0f, 1.0f, 0.0f);

qz::qzPointer<qz::qzTriMesh> unitTriangle() { return makeMesh({kA, kB, kC}, {{0, 1, 2}}); }

float squared(const tVector& v) { return v[0] * v[0] + v[1] * v[1] + v[2] * v[2]; }

void expectNear(const tVector& actual, const tVector& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

std::vector<int> indicesOf(const qz::qzTriMesh& mesh) {
  std::vector<int> out;
  const qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  for (int i = 0; i < indices.GetIndexQuantity(); ++i) out.push_back(indices[i]);
  return out;
}

} // namespace

TEST(SurfacicDistanceField, NearestTrianglePoints) {
  struct Case {
    const char* name;
    std::vector<tVector> corners;
    std::vector<int> storedIndices;
    bool obtuse, degenerate;
    tVector query, expected;
  };
  const std::vector<Case> cases = {
      {"above the interior",
       {kA, kB, kC},
       {0, 1, 2},
       false,
       false,
       {0.25f, 0.25f, 1.0f},
       {0.25f, 0.25f, 0.0f}},
      {"beyond the hypotenuse",
       {kA, kB, kC},
       {0, 1, 2},
       false,
       false,
       {2.0f, 2.0f, 0.0f},
       {0.5f, 0.5f, 0.0f}},
      {"behind A", {kA, kB, kC}, {0, 1, 2}, false, false, {-1.0f, -1.0f, 0.0f}, kA},
      {"beyond B", {kA, kB, kC}, {0, 1, 2}, false, false, {2.0f, -1.0f, 0.0f}, kB},
      {"obtuse at A, below AB",
       {kA, {2.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}},
       {0, 1, 2},
       true,
       false,
       {1.0f, -1.0f, 0.0f},
       {1.0f, 0.0f, 0.0f}},
      {"obtuse at A, behind both sides",
       {kA, {2.0f, 0.0f, 0.0f}, {-1.0f, 1.0f, 0.0f}},
       {0, 1, 2},
       true,
       false,
       {0.5f, -2.0f, 0.0f},
       kA},
      // The obtuse corner comes second: rotated to the front.
      {"rotated",
       {{1.0f, 0.0f, 0.0f}, kA, {-2.0f, 1.0f, 0.0f}},
       {1, 2, 0},
       true,
       false,
       {0.0f, -1.0f, 0.0f},
       kA},
      {"collinear, straight at B",
       {kA, kB, {2.0f, 0.0f, 0.0f}},
       {1, 2, 0},
       true,
       true,
       {0.0f, 1.0f, 0.0f},
       {kInf, kInf, kInf}},
      {"one point", {kB, kB, kB}, {0, 1, 2}, false, true, {0.0f, 1.0f, 0.0f}, {kInf, kInf, kInf}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto mesh = makeMesh(c.corners, {{0, 1, 2}});
    const qzSurfacicDistanceField field(mesh.get());
    EXPECT_EQ(indicesOf(*mesh), c.storedIndices);
    EXPECT_EQ(tSurfacicDistanceFieldAccess::record(field, 0).isObtuse(), c.obtuse);
    EXPECT_EQ(tSurfacicDistanceFieldAccess::record(field, 0).isDegenerate(), c.degenerate);
    const tVector p = field.computeNearestTrianglePoint(0, c.query);
    if (c.degenerate)
      EXPECT_EQ(p, c.expected);
    else
      expectNear(p, c.expected);
  }
}

// A corner that names no vertex (meshes come from files) makes the
// triangle degenerate everywhere, beside a sound triangle that stays usable.
TEST(SurfacicDistanceField, TriangleWithAnIndexOutOfRangeIsNeverReached) {
  const auto mesh = makeMesh({kA, kB, kC}, {{0, 1, 7}, {0, 1, 2}});
  qzSurfacicDistanceField field(mesh.get());
  EXPECT_TRUE(tSurfacicDistanceFieldAccess::record(field, 0).isDegenerate());
  EXPECT_FALSE(tSurfacicDistanceFieldAccess::record(field, 1).isDegenerate());
  EXPECT_EQ(field.computeNearestTrianglePoint(0, kA), tVector(kInf, kInf, kInf));

  const tVector down(0.0f, 0.0f, -1.0f);
  float t = 0.0f;
  EXPECT_FALSE(field.intersectTriangle(0, {0.25f, 0.25f, 1.0f}, down, t, false));
  float tEnter = kInf, tExit = -kInf;
  field.setSurfaceOffset(0.1f);
  field.intersectPaddedTriangle(0, {0.25f, 0.25f, -1.0f}, {0.0f, 0.0f, 1.0f}, tEnter, tExit);
  EXPECT_EQ(tEnter, kInf);
  EXPECT_EQ(tExit, -kInf);

  // Searches find the sound triangle only.
  field.setSurfaceOffset(1.0f);
  tVector direction;
  EXPECT_NEAR(field.computePotentialAndGradient({0.25f, 0.25f, 0.5f}, direction), -0.5f, 1e-6f);
  float tMin = 0.0f, tMax = 10.0f;
  std::uint32_t hit = 99;
  ASSERT_TRUE(field.intersectRay({0.25f, 0.25f, 1.0f}, down, tMin, tMax, hit, false));
  EXPECT_EQ(hit, 1u);

  tBatch positions(4), differences(4);
  positions.set(0, {0.25f, 0.25f, 1.0f});
  float distances[4] = {kInf, kInf, kInf, kInf};
  std::uint32_t nearest[4] = {5, 5, 5, 5};
  qzSurfacicDistanceField::tSamplesDataSOA batch{&positions, &differences, distances, nearest};
  float bound = kInf;
  field.computeTriangleDistanceToSamples(0, batch, 1, bound);
  EXPECT_EQ(distances[0], kInf);
  EXPECT_EQ(nearest[0], 5u);
}

// The four-wide search gives each sample the same floats as the
// single-point rule over all triangles, obtuse ones included.
TEST(SurfacicDistanceField, BatchSearchEqualsScalarReference) {
  std::mt19937 random(231);
  std::uniform_real_distribution<float> place(-1.0f, 1.0f), edge(-0.05f, 0.05f);
  std::vector<tVector> positions;
  meshtest::tTriangles triangles;
  for (std::uint32_t t = 0; t < 10000; ++t) {
    const tVector a(place(random), place(random), place(random));
    positions.push_back(a);
    positions.push_back(a + tVector(edge(random), edge(random), edge(random)));
    positions.push_back(a + tVector(edge(random), edge(random), edge(random)));
    triangles.push_back({3 * t, 3 * t + 1, 3 * t + 2});
  }
  const auto mesh = makeMesh(positions, triangles);
  const qzSurfacicDistanceField field(mesh.get());
  std::uint32_t obtuse = 0;
  for (std::uint32_t t = 0; t < field.getNoTriangles(); ++t)
    obtuse += tSurfacicDistanceFieldAccess::record(field, t).isObtuse();
  ASSERT_GT(obtuse, 1000u);

  // Clustered batches go by groups of four (300 samples: more groups than
  // one pass takes); a small one, and one spread far beyond its samples'
  // distances (each started from a triangle it lies next to), sample by
  // sample.
  enum class tKind { clustered, small, spread };
  const struct {
    std::uint32_t count;
    tKind kind;
  } cases[] = {{64, tKind::clustered},
               {61, tKind::clustered},
               {300, tKind::clustered},
               {18, tKind::small},
               {40, tKind::spread}};
  for (const auto& c : cases) {
    const std::uint32_t count = c.count;
    for (int cell = 0; cell < 4; ++cell) {
      SCOPED_TRACE(testing::Message() << count << " samples, cell " << cell);
      const tVector corner(place(random) * 0.9f, place(random) * 0.9f, place(random) * 0.9f);
      const float size = 0.05f + 0.1f * float(cell);
      qzBBox box = qzBBox::Make(corner, corner + tVector(size, size, size));
      tBatch samples(count), differences(count);
      std::vector<float> distances((count + 3) & ~3u, kInf);
      std::vector<std::uint32_t> nearest((count + 3) & ~3u, 0xFFFFFFFFu);
      std::uniform_real_distribution<float> inside(0.0f, size);
      float start = kInf;
      if (c.kind == tKind::spread) {
        box = qzBBox();
        start = 0.0f;
        std::uniform_int_distribution<std::uint32_t> pick(0, field.getNoTriangles() - 1);
        for (std::uint32_t k = 0; k < count; ++k) {
          const std::uint32_t t = pick(random);
          const tVector q =
              positions[3 * t] + tVector(edge(random), edge(random), edge(random)) * 0.1f;
          samples.set(k, q);
          box.selfExpand(q);
          const tVector p = field.computeNearestTrianglePoint(t, q);
          differences.set(k, p - q);
          distances[k] = squared(p - q);
          nearest[k] = t;
          start = std::max(start, distances[k]);
        }
      } else {
        for (std::uint32_t k = 0; k < count; ++k) {
          samples.set(k, corner + tVector(inside(random), inside(random), inside(random)));
          differences.set(k, tVector(0.0f, 0.0f, 0.0f));
        }
      }
      ASSERT_EQ(tSurfacicDistanceFieldAccess::searchesSampleBySample(box, count, start),
                c.kind != tKind::clustered);
      qzSurfacicDistanceField::tSamplesDataSOA batch{&samples, &differences, distances.data(),
                                                     nearest.data()};
      float bound = start;
      field.findNearestTrianglesToSamples(0, box, batch, count, bound);

      float largest = 0.0f;
      for (std::uint32_t k = 0; k < count; ++k) {
        const tVector q = samples.get(k);
        float best = kInf;
        for (std::uint32_t t = 0; t < field.getNoTriangles(); ++t)
          best = std::min(best, squared(field.computeNearestTrianglePoint(t, q) - q));
        ASSERT_EQ(distances[k], best) << "sample " << k;
        ASSERT_LT(nearest[k], field.getNoTriangles());
        const tVector p = field.computeNearestTrianglePoint(nearest[k], q);
        EXPECT_EQ(squared(p - q), best);
        EXPECT_EQ(differences.get(k), p - q);
        largest = std::max(largest, best);
      }
      EXPECT_EQ(bound, largest);
    }
  }
}

// A flat grid has many equally near triangles: a sample searched on its
// own (a small batch, or one spread far beyond its distances) ends with the
// very triangle and difference that the groups of four give it.
TEST(SurfacicDistanceField, BatchSearchKeepsTheGroupsTriangleAmongEquallyNearOnes) {
  const meshtest::tSoup soup = meshtest::cubeSphere(12, false);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  const qzSurfacicDistanceField field(mesh.get());
  // Just above the inner vertices of the face z = 1, across the whole face.
  std::vector<tVector> points;
  for (const tVector& v : soup.positions)
    if (v[2] == 1.0f && std::fabs(v[0]) < 0.9f && std::fabs(v[1]) < 0.9f)
      points.push_back(v + tVector(0.0f, 0.0f, 0.02f));
  constexpr std::uint32_t kCount = 40;
  ASSERT_GE(points.size(), std::size_t(kCount));
  qzBBox box;
  for (std::uint32_t k = 0; k < kCount; ++k) box.selfExpand(points[k]);

  struct tResult {
    std::vector<float> distances;
    std::vector<tVector> differences;
    std::vector<std::uint32_t> nearest;
  };
  // With seeded, each sample starts from the triangle nearest to a point
  // beside it; with bounded, the search is told the seeds' largest squared
  // distance (and so takes the batch as spread), otherwise +infinity.
  const auto search = [&](std::uint32_t count, bool seeded, bool bounded) {
    tBatch samples(count), differences(count);
    tResult r{std::vector<float>((count + 3) & ~3u, kInf),
              {},
              std::vector<std::uint32_t>((count + 3) & ~3u, 0xFFFFFFFFu)};
    float largest = 0.0f;
    for (std::uint32_t k = 0; k < count; ++k) {
      samples.set(k, points[k]);
      differences.set(k, tVector(0.0f, 0.0f, 0.0f));
      if (!seeded) continue;
      float unused = kInf;
      tVector away;
      field.findNearestTriangle(0, points[k] + tVector(0.25f, 0.25f, 0.0f), unused, away,
                                &r.nearest[k]);
      const tVector d = field.computeNearestTrianglePoint(r.nearest[k], points[k]) - points[k];
      differences.set(k, d);
      r.distances[k] = squared(d);
      largest = std::max(largest, r.distances[k]);
    }
    float bound = bounded ? largest : kInf;
    EXPECT_EQ(tSurfacicDistanceFieldAccess::searchesSampleBySample(box, count, bound),
              count < kCount || bounded);
    qzSurfacicDistanceField::tSamplesDataSOA batch{&samples, &differences, r.distances.data(),
                                                   r.nearest.data()};
    field.findNearestTrianglesToSamples(0, box, batch, count, bound);
    for (std::uint32_t k = 0; k < count; ++k) r.differences.push_back(differences.get(k));
    return r;
  };
  const auto expectSame = [](const tResult& groups, const tResult& alone, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
      SCOPED_TRACE(testing::Message() << "sample " << k);
      EXPECT_EQ(alone.distances[k], groups.distances[k]);
      EXPECT_EQ(alone.nearest[k], groups.nearest[k]);
      // Bit for bit: the signs of zero components too.
      for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::signbit(alone.differences[k][i]), std::signbit(groups.differences[k][i]));
      EXPECT_EQ(alone.differences[k], groups.differences[k]);
    }
  };
  {
    SCOPED_TRACE("small batch");
    expectSame(search(kCount, false, false), search(18, false, false), 18);
  }
  {
    SCOPED_TRACE("spread batch");
    expectSame(search(kCount, true, false), search(kCount, true, true), kCount);
  }
}

// The searches read the triangles from tables the field keeps beside its
// hierarchy: copies and moves carry them, in both directions of assignment.
TEST(SurfacicDistanceField, CopiesAndMovesSearchAsTheOriginal) {
  const meshtest::tSoup soup = meshtest::cubeSphere(11);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  const qzSurfacicDistanceField original(mesh.get());
  const tVector q(0.3f, -0.8f, 0.7f);
  float expected = kInf;
  tVector expectedDifference;
  original.findNearestTriangle(0, q, expected, expectedDifference);
  ASSERT_LT(expected, 1.0f);

  qzSurfacicDistanceField copied(original);
  qzSurfacicDistanceField moved(std::move(copied));
  qzSurfacicDistanceField copyAssigned(nullptr);
  copyAssigned = original;
  qzSurfacicDistanceField moveAssigned(nullptr);
  moveAssigned = qzSurfacicDistanceField(original);
  for (const qzSurfacicDistanceField* field : {&moved, &copyAssigned, &moveAssigned}) {
    float best = kInf;
    tVector difference;
    field->findNearestTriangle(0, q, best, difference);
    EXPECT_EQ(best, expected);
    EXPECT_EQ(difference, expectedDifference);
    // A clustered batch, searched by groups.
    constexpr std::uint32_t kCount = 64;
    tBatch samples(kCount), differences(kCount);
    std::vector<float> distances(kCount, kInf);
    for (std::uint32_t k = 0; k < kCount; ++k) {
      samples.set(k, q + tVector(float(k % 4), float(k / 4 % 4), float(k / 16)) * 0.001f);
      differences.set(k, tVector(0, 0, 0));
    }
    qzSurfacicDistanceField::tSamplesDataSOA batch{&samples, &differences, distances.data(),
                                                   nullptr};
    float bound = kInf;
    field->findNearestTrianglesToSamples(0, qzBBox::Make(q, q + tVector(0.003f, 0.003f, 0.003f)),
                                         batch, kCount, bound);
    EXPECT_EQ(distances[0], expected);
    EXPECT_EQ(differences.get(0), -expectedDifference);
  }
}

// The potential starts every search from the previous search's nearest
// triangle: a long-lived one must answer exactly as a fresh one does, for
// cells in a walk along the surface, jumps across it, and single points.
TEST(SurfacicDistanceField, FirstCandidatesChangeNoResult) {
  const meshtest::tSoup soup = meshtest::cubeSphere(31);
  const auto mesh = makeMesh(soup.positions, soup.triangles);
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.05f);
  constexpr std::uint32_t kCount = 61, kPadded = 64;
  std::uint32_t keptNearest[kPadded], freshNearest[kPadded];
  const tPotentialFromDF kept(&field, -0.05f, keptNearest);
  const tPotentialFromDF keptWithout(&field, -0.05f, nullptr);
  std::mt19937 random(17);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f), inside(0.0f, 1.0f);
  tVector walk(0.0f, 0.0f, 1.0f);
  for (int cell = 0; cell < 40; ++cell) {
    SCOPED_TRACE(testing::Message() << "cell " << cell);
    // Small steps along the sphere, every tenth cell anywhere in the cube.
    walk = cell % 10 == 9 ? tVector(unit(random), unit(random), unit(random))
                          : walk + tVector(unit(random), unit(random), unit(random)) * 0.03f;
    const float size = cell % 2 ? 0.02f : 0.2f;
    const qzBBox box = qzBBox::Make(walk, walk + tVector(size, size, size));
    tBatch samples(kCount), keptGradients(kCount), freshGradients(kCount);
    for (std::uint32_t k = 0; k < kCount; ++k)
      samples.set(k, walk + tVector(inside(random), inside(random), inside(random)) * size);
    float keptPotentials[kPadded], freshPotentials[kPadded];
    std::fill(std::begin(keptNearest), std::end(keptNearest), 0xFFFFFFFFu);
    std::fill(std::begin(freshNearest), std::end(freshNearest), 0xFFFFFFFFu);
    kept.multisamplePotentialAndGradient(samples, kCount, box, keptPotentials, keptGradients);
    const tPotentialFromDF fresh(&field, -0.05f, freshNearest);
    fresh.multisamplePotentialAndGradient(samples, kCount, box, freshPotentials, freshGradients);
    for (std::uint32_t k = 0; k < kCount; ++k) {
      // Among triangles at one float distance either may be taken: two
      // sharing the nearest point on their common side, their points rounded
      // their own ways, or (deep inside) far apart ones. Distances agree
      // exactly, and gradients near the surface to rounding.
      ASSERT_EQ(keptPotentials[k], freshPotentials[k]) << "sample " << k;
      if (freshPotentials[k] < 0.05f)
        expectNear(keptGradients.get(k), freshGradients.get(k), 1e-6f);
      const tVector q = samples.get(k);
      ASSERT_EQ(squared(field.computeNearestTrianglePoint(keptNearest[k], q) - q),
                squared(field.computeNearestTrianglePoint(freshNearest[k], q) - q))
          << "sample " << k;
    }
    keptWithout.multisamplePotentialAndGradient(samples, kCount, box, keptPotentials,
                                                keptGradients);
    for (std::uint32_t k = 0; k < kCount; ++k) {
      ASSERT_EQ(keptPotentials[k], freshPotentials[k]) << "sample " << k;
      if (freshPotentials[k] < 0.05f)
        expectNear(keptGradients.get(k), freshGradients.get(k), 1e-6f);
      tVector keptGradient, freshGradient;
      const tVector q = samples.get(k);
      const tPotentialFromDF freshSingle(&field, -0.05f, nullptr);
      ASSERT_EQ(kept.samplePotentialAndGradient(q, keptGradient),
                freshSingle.samplePotentialAndGradient(q, freshGradient));
      if (freshPotentials[k] < 0.05f) expectNear(keptGradient, freshGradient, 1e-6f);
    }
  }
}

// The field assigned a one-triangle mesh under a potential that last found
// triangles far past that count: those numbers are no candidates any more,
// single or batched, and the answers are a fresh potential's.
TEST(SurfacicDistanceField, FirstCandidatesPastTheTriangleCountArePassedOver) {
  const meshtest::tSoup soup = meshtest::cubeSphere(31);
  const auto sphere = makeMesh(soup.positions, soup.triangles);
  const auto triangle = unitTriangle();
  qzSurfacicDistanceField field(sphere.get());
  const tPotentialFromDF potential(&field, 0.0f, nullptr);
  const std::vector<tVector> points = {tVector(0.3f, 0.4f, 2.0f), tVector(-0.5f, 0.2f, -1.5f),
                                       tVector(0.9f, -0.9f, 0.1f), tVector(0.1f, 0.1f, -0.7f)};
  const qzBBox box = qzBBox::Make(tVector(-1.0f, -1.0f, -1.5f), tVector(1.0f, 1.0f, 2.0f));
  tBatch samples(4), gradients(4), freshGradients(4);
  for (std::uint32_t k = 0; k < 4; ++k) samples.set(k, points[k]);
  float potentials[4], freshPotentials[4];
  tVector gradient, freshGradient;
  potential.samplePotentialAndGradient(points[0], gradient);
  potential.multisamplePotentialAndGradient(samples, 4, box, potentials, gradients);

  field = qzSurfacicDistanceField(triangle.get());
  const tPotentialFromDF fresh(&field, 0.0f, nullptr);
  potential.multisamplePotentialAndGradient(samples, 4, box, potentials, gradients);
  fresh.multisamplePotentialAndGradient(samples, 4, box, freshPotentials, freshGradients);
  for (std::uint32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(testing::Message() << "point " << k);
    EXPECT_EQ(potential.samplePotentialAndGradient(points[k], gradient),
              fresh.samplePotentialAndGradient(points[k], freshGradient));
    EXPECT_EQ(gradient, freshGradient);
    EXPECT_EQ(potentials[k], freshPotentials[k]);
    EXPECT_EQ(gradients.get(k), freshGradients.get(k));
  }
}

TEST(SurfacicDistanceField, PotentialAndGradientAboveOneTriangle) {
  const auto mesh = unitTriangle();
  const qzSurfacicDistanceField field(mesh.get());
  struct Case {
    float height, potential;
  };
  // The search sphere has radius 2 x offset, met only strictly inside.
  for (const Case c : {Case{0.5f, -0.5f}, Case{1.5f, 0.5f}, Case{2.0f, kInf}, Case{3.0f, kInf}}) {
    SCOPED_TRACE(c.height);
    tVector direction;
    const float potential = field.computePotentialAndGradient({0.25f, 0.25f, c.height}, direction);
    EXPECT_FLOAT_EQ(potential, c.potential);
    EXPECT_FLOAT_EQ(field.computePotential({0.25f, 0.25f, c.height}), c.potential);
    if (std::isinf(c.potential)) {
      EXPECT_EQ(direction, tVector(0.0f, 0.0f, 0.0f));
    }
  }
  tVector direction;
  field.computeGradient({0.25f, 0.25f, 0.5f}, direction);
  expectNear(direction, {0.0f, 0.0f, -1.0f});
  // On the mesh itself, and from a point that is not finite (reaching no
  // triangle), the direction is zero, not NaN.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const tVector q :
       {tVector(0.25f, 0.25f, 0.0f), tVector(nan, 0.0f, 0.0f), tVector(0.0f, kInf, 0.0f)}) {
    SCOPED_TRACE(testing::Message() << q[0] << " " << q[1]);
    field.computeGradient(q, direction);
    EXPECT_EQ(direction, tVector(0.0f, 0.0f, 0.0f));
  }
  EXPECT_EQ(field.computePotential({nan, 0.0f, 0.0f}), kInf);
}

TEST(SurfacicDistanceField, OffsetRelativeToTheMeshBox) {
  const auto mesh =
      makeMesh({{1.0f, 2.0f, 3.0f}, {11.0f, 2.0f, 3.0f}, {1.0f, 6.0f, 5.0f}}, {{0, 1, 2}});
  qzSurfacicDistanceField field(mesh.get());
  EXPECT_EQ(field.getSurfaceOffset(), 1.0f);
  field.setSurfaceOffsetWRTObjectScale(0.01f);
  EXPECT_FLOAT_EQ(field.getSurfaceOffset(), 0.1f);

  // No vertex, no extent: the offset is 0, not infinite.
  const auto empty = makeMesh({}, {});
  qzSurfacicDistanceField none(empty.get());
  none.setSurfaceOffsetWRTObjectScale(0.01f);
  EXPECT_EQ(none.getSurfaceOffset(), 0.0f);

  // A vertex that is not finite (read from a file) is left out of the box.
  for (const tVector bad : {tVector(kInf, 0.0f, 0.0f), tVector(0.0f, -kInf, 0.0f),
                            tVector(std::numeric_limits<float>::quiet_NaN(), 50.0f, 0.0f)}) {
    SCOPED_TRACE(testing::Message() << bad[0] << " " << bad[1]);
    const auto withBad = makeMesh(
        {{1.0f, 2.0f, 3.0f}, {11.0f, 2.0f, 3.0f}, {1.0f, 6.0f, 5.0f}, bad}, {{0, 1, 2}, {0, 1, 3}});
    qzSurfacicDistanceField scaled(withBad.get());
    scaled.setSurfaceOffsetWRTObjectScale(0.01f);
    EXPECT_FLOAT_EQ(scaled.getSurfaceOffset(), 0.1f);
  }
}

// Five samples: the last group touches entries 5 to 7, and the bound is
// the largest of the five distances, not of the padding.
TEST(SurfacicDistanceField, BatchOfFiveTouchesEightEntries) {
  const auto mesh = unitTriangle();
  const qzSurfacicDistanceField field(mesh.get());
  tBatch samples(5), differences(5);
  const float heights[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 9.0f, 9.0f, 9.0f};
  for (std::uint32_t k = 0; k < 8; ++k) {
    samples.x()[k] = 0.25f;
    samples.y()[k] = 0.25f;
    samples.z()[k] = heights[k];
  }
  float distances[9];
  std::uint32_t nearest[9];
  std::fill(std::begin(distances), std::end(distances), kInf);
  std::fill(std::begin(nearest), std::end(nearest), 7u);
  qzSurfacicDistanceField::tSamplesDataSOA batch{&samples, &differences, distances, nearest};
  float bound = 100.0f;
  field.computeTriangleDistanceToSamples(0, batch, 5, bound);
  for (int k = 0; k < 8; ++k) {
    EXPECT_FLOAT_EQ(distances[k], heights[k] * heights[k]) << k;
    EXPECT_EQ(nearest[k], 0u) << k;
  }
  EXPECT_EQ(distances[8], kInf);
  EXPECT_EQ(nearest[8], 7u);
  EXPECT_FLOAT_EQ(bound, 0.25f);
  float small = 0.01f;
  field.computeTriangleDistanceToSamples(0, batch, 5, small);
  EXPECT_EQ(small, 0.01f);
}

TEST(SurfacicDistanceField, RaysAgainstTheTriangle) {
  const auto mesh = unitTriangle();
  const qzSurfacicDistanceField field(mesh.get());
  const tVector up(0.0f, 0.0f, 1.0f), down(0.0f, 0.0f, -1.0f);
  struct Case {
    const char* name;
    tVector origin, direction;
    float tMin, tMax;
    bool backOnly, hit;
    float tAfter;
  };
  const std::vector<Case> cases = {
      {"from behind, back only", {0.25f, 0.25f, -1.0f}, up, 0.0f, 10.0f, true, true, 1.0f},
      {"from the front, back only", {0.25f, 0.25f, 1.0f}, down, 0.0f, 10.0f, true, false, 10.0f},
      {"from the front", {0.25f, 0.25f, 1.0f}, down, 0.0f, 10.0f, false, true, 1.0f},
      {"hit beyond the interval", {0.25f, 0.25f, -1.0f}, up, 0.0f, 0.5f, true, false, 0.5f},
      // Within the 0.01 x offset tolerance of the edge y = 0.
      {"0.005 outside an edge", {0.5f, -0.005f, 1.0f}, down, 0.0f, 10.0f, false, true, 1.0f},
      {"0.02 outside an edge", {0.5f, -0.02f, 1.0f}, down, 0.0f, 10.0f, false, false, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float tMin = c.tMin, tMax = c.tMax;
    std::uint32_t triangle = 42;
    EXPECT_EQ(field.intersectRay(c.origin, c.direction, tMin, tMax, triangle, c.backOnly), c.hit);
    EXPECT_FLOAT_EQ(tMax, c.tAfter);
    EXPECT_EQ(tMin, c.tMin);
    EXPECT_EQ(triangle, c.hit ? 0u : 42u);
  }
}

TEST(SurfacicDistanceField, RayFindsTheNearestOfManyTriangles) {
  // A stack of 40 squares at z = 0 .. 39, two triangles each.
  std::vector<tVector> positions;
  meshtest::tTriangles triangles;
  for (std::uint32_t level = 0; level < 40; ++level) {
    const float z = float(level);
    const std::uint32_t v = std::uint32_t(positions.size());
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}})
      positions.emplace_back(x, y, z);
    triangles.push_back({v, v + 1, v + 2});
    triangles.push_back({v, v + 2, v + 3});
  }
  const auto mesh = makeMesh(positions, triangles);
  const qzSurfacicDistanceField field(mesh.get());
  const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
  for (const float z0 : {-0.5f, 12.5f, 39.5f}) {
    for (const float dz : {1.0f, -1.0f}) {
      SCOPED_TRACE(testing::Message() << "from " << z0 << " towards " << dz);
      float tMin = 0.0f, tMax = 100.0f;
      std::uint32_t triangle = 0xFFFFFFFFu;
      const bool hit =
          field.intersectRay({0.3f, 0.6f, z0}, {0.0f, 0.0f, dz}, tMin, tMax, triangle, false);
      const float expectedZ = dz > 0 ? std::ceil(z0) : std::floor(z0);
      const bool expectHit = expectedZ >= 0.0f && expectedZ <= 39.0f;
      ASSERT_EQ(hit, expectHit);
      if (!hit) continue;
      EXPECT_FLOAT_EQ(tMax, std::fabs(expectedZ - z0));
      EXPECT_EQ(mesh->getVertexBuffer()->Position3(indices[int(3 * triangle)])[2], expectedZ);
    }
  }
}

TEST(SurfacicDistanceField, PaddedTriangleCrossings) {
  const auto mesh = unitTriangle();
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.1f);
  struct Case {
    const char* name;
    tVector origin;
    float tEnter, tExit;
  };
  const std::vector<Case> cases = {
      {"the two face planes", {0.25f, 0.25f, -1.0f}, 0.9f, 1.1f},
      {"the cylinder of edge AB", {0.5f, -0.05f, -1.0f}, 0.9133975f, 1.0866025f},
      {"the sphere of corner A", {-0.05f, -0.05f, -1.0f}, 0.9292893f, 1.0707107f},
      {"a line farther than the offset", {0.5f, -0.2f, -1.0f}, kInf, -kInf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    float tEnter = kInf, tExit = -kInf;
    field.intersectPaddedTriangle(0, c.origin, {0.0f, 0.0f, 1.0f}, tEnter, tExit);
    if (std::isinf(c.tEnter)) {
      EXPECT_EQ(tEnter, c.tEnter);
      EXPECT_EQ(tExit, c.tExit);
    } else {
      EXPECT_NEAR(tEnter, c.tEnter, 2e-5f);
      EXPECT_NEAR(tExit, c.tExit, 2e-5f);
    }
  }
}

TEST(SurfacicDistanceField, InnerTrianglesHaveAVertexCloseInFront) {
  // The other mesh: a triangle under the field's vertices and one far away,
  // both facing +z.
  struct Case {
    const char* name;
    float height;
    std::vector<bool> inner;
  };
  for (const Case& c :
       {Case{"in front", 0.1f, {true, false}}, Case{"behind", -0.1f, {false, false}}}) {
    SCOPED_TRACE(c.name);
    const auto own = makeMesh(
        {{0.2f, 0.2f, c.height}, {0.3f, 0.2f, c.height}, {0.2f, 0.3f, c.height}}, {{0, 1, 2}});
    const qzSurfacicDistanceField field(own.get());
    const auto other =
        makeMesh({kA, kB, kC, {10.0f, 0.0f, 0.0f}, {11.0f, 0.0f, 0.0f}, {10.0f, 1.0f, 0.0f}},
                 {{0, 1, 2}, {3, 4, 5}});
    std::vector<bool> inner;
    tSurfacicDistanceFieldAccess::detectInnerTriangles(field, *other, inner);
    EXPECT_EQ(inner, c.inner);
  }
}

TEST(SurfacicDistanceFieldProjection, TruncatedEigenSolveDropsSmallEigenvalues) {
  struct Case {
    Wm4::Matrix3<float> m;
    tVector b, x;
  };
  const std::vector<Case> cases = {
      {Wm4::Matrix3<float>(1.0f, 1.0f, 0.05f), {1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 0.0f}},
      {Wm4::Matrix3<float>(2.0f, 4.0f, 0.5f), {1.0f, 2.0f, 3.0f}, {0.5f, 0.5f, 6.0f}},
      {Wm4::Matrix3<float>(true), {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}},
      // A crease along z: two planes, the third direction free.
      {Wm4::Matrix3<float>(1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.5f, 0.5f),
       {1.0f, 1.0f, 1.0f},
       {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) expectNear(qz::meshlib::solveTruncatedEigenSystem(c.m, c.b), c.x);
}

TEST(SurfacicDistanceFieldProjection, WithoutRefinementVerticesGoToTheirCentroidMeans) {
  const meshtest::tSoup cube = meshtest::cubeSphere(1, false);
  const auto fieldMesh = makeMesh(cube.positions, cube.triangles);
  const qzSurfacicDistanceField field(fieldMesh.get());
  // The copy with the field's rotated corners, so that its triangles are
  // the field's own.
  meshtest::tTriangles rotated;
  const std::vector<int> indices = indicesOf(*fieldMesh);
  for (std::size_t t = 0; t < indices.size() / 3; ++t)
    rotated.push_back({std::uint32_t(indices[3 * t]), std::uint32_t(indices[3 * t + 1]),
                       std::uint32_t(indices[3 * t + 2])});
  const auto copy = makeMesh(cube.positions, rotated);
  tSurfacicDistanceFieldAccess::projectToSurface(field, *copy, false);

  std::vector<tVector> sums(cube.positions.size(), tVector(0.0f, 0.0f, 0.0f));
  std::vector<int> counts(cube.positions.size(), 0);
  for (const auto& t : rotated) {
    const tVector c = (cube.positions[t[0]] + cube.positions[t[1]] + cube.positions[t[2]]) / 3.0f;
    for (const std::uint32_t v : t) {
      sums[v] += c;
      ++counts[v];
    }
  }
  for (std::size_t v = 0; v < cube.positions.size(); ++v)
    expectNear(copy->getVertexBuffer()->Position3(int(v)), sums[v] / float(counts[v]));
}

TEST(SurfacicDistanceFieldProjection, AlongLineSamples) {
  const auto mesh = unitTriangle();
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.1f);
  const tPotentialFromDF potential(&field, -0.1f, nullptr);
  const tVector origin(0.25f, 0.25f, -1.0f), up(0.0f, 0.0f, 1.0f);

  // Every entry potential at or below 0 (or NaN): nothing is sampled.
  {
    float t[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    float potentials[4] = {0.0f, -1.0f, -0.5f, std::numeric_limits<float>::quiet_NaN()};
    tBatch gradients(4);
    for (int i = 0; i < 4; ++i) gradients.set(std::uint32_t(i), tVector(5.0f, 5.0f, 5.0f));
    potential.multiSamplePotentialAndGradientAlongLine(origin, up, 4, t, potentials, gradients);
    for (std::uint32_t i = 0; i < 4; ++i) {
      EXPECT_EQ(potentials[i], kInf);
      EXPECT_EQ(gradients.get(i), tVector(0.0f, 0.0f, 0.0f));
      EXPECT_TRUE(qz::meshlib::hasFlagBit(t[i]));
    }
  }
  // Positive entries: the distance along the line to the nearer crossing
  // (0.9 and 1.1), the gradient pointing away from it.
  {
    float t[4] = {0.0f, 0.95f, 1.5f, 3.0f};
    float potentials[4] = {1.0f, 1.0f, 1.0f, -1.0f};
    tBatch gradients(4);
    potential.multiSamplePotentialAndGradientAlongLine(origin, up, 4, t, potentials, gradients);
    const float expected[3] = {0.9f, 0.05f, 0.4f};
    const tVector direction[3] = {-up, up, up};
    for (std::uint32_t i = 0; i < 3; ++i) {
      EXPECT_FALSE(qz::meshlib::hasFlagBit(t[i]));
      EXPECT_NEAR(potentials[i], expected[i], 1e-5f) << i;
      EXPECT_EQ(gradients.get(i), direction[i]) << i;
    }
    EXPECT_TRUE(qz::meshlib::hasFlagBit(t[3]));
    EXPECT_EQ(potentials[3], kInf);
  }
}

TEST(SurfacicDistanceFieldProjection, PotentialSamplesAgreeWithTheField) {
  const auto mesh = unitTriangle();
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.2f);
  std::uint32_t nearest[8];
  const tPotentialFromDF potential(&field, -0.2f, nearest);
  EXPECT_EQ(potential.getTargetPotentialValue(), -0.2f);
  const std::vector<tVector> points = {{0.25f, 0.25f, 0.3f},
                                       {0.25f, 0.25f, -0.1f},
                                       {2.0f, 2.0f, 0.0f},
                                       {-3.0f, 0.5f, 4.0f},
                                       {0.1f, 0.1f, 0.0f}};
  tBatch samples(5), gradients(5);
  for (std::uint32_t i = 0; i < 5; ++i) samples.set(i, points[i]);
  float potentials[8];
  potential.multisamplePotentialAndGradient(samples, 5, qzBBox::Make(-3, 0.1f, -0.1f, 2, 2, 4),
                                            potentials, gradients);
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    tVector gradient;
    const float single = potential.samplePotentialAndGradient(points[i], gradient);
    EXPECT_FLOAT_EQ(potentials[i], single);
    expectNear(gradients.get(i), gradient);
    EXPECT_EQ(nearest[i], 0u);
  }
  expectNear(gradients.get(0), {0.0f, 0.0f, 1.0f});
  expectNear(gradients.get(1), {0.0f, 0.0f, -1.0f});
  EXPECT_FLOAT_EQ(potentials[0], 0.1f);

  EXPECT_TRUE(potential.isosurfaceInsideBBox(qzBBox::Make(0.2f, 0.2f, 0.15f, 0.3f, 0.3f, 0.5f)));
  EXPECT_FALSE(potential.isosurfaceInsideBBox(qzBBox::Make(0.2f, 0.2f, 0.25f, 0.3f, 0.3f, 0.5f)));
}

namespace {

struct Remeshed {
  qz::qzPointer<qz::qzTriMesh> mesh;
  std::string console;
};

Remeshed remesh(const qzSurfacicDistanceField& field, std::uint32_t passes, std::uint32_t level) {
  testing::internal::CaptureStdout();
  Remeshed out{field.remeshV2(passes, 0.0001f, level, 5), ""};
  out.console = testing::internal::GetCapturedStdout();
  return out;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

} // namespace

TEST(SurfacicDistanceFieldRemesh, ConsoleLines) {
  const meshtest::tSoup cube = meshtest::cubeSphere(1, false);
  const auto mesh = makeMesh(cube.positions, cube.triangles);
  qzSurfacicDistanceField field(mesh.get());
  field.setSurfaceOffset(0.2f);
  meshtest::ProgressLog progress;
  field.setProgressNotifier(&progress);
  for (const std::uint32_t passes : {0u, 3u}) {
    SCOPED_TRACE(passes);
    progress.values.clear();
    const Remeshed out = remesh(field, passes, 4);
    const std::size_t init = out.console.find("init octree\n");
    const std::size_t evals = out.console.find("no evals: 0 in ");
    const std::size_t done = out.console.rfind("done\n");
    ASSERT_NE(init, std::string::npos);
    ASSERT_NE(evals, std::string::npos);
    ASSERT_NE(done, std::string::npos);
    EXPECT_LT(init, evals);
    EXPECT_LT(evals, done);
    EXPECT_EQ(done + 5, out.console.size());
    EXPECT_EQ(occurrences(out.console, "\rprojection\n"), passes ? 1u : 0u);
    ASSERT_GT(out.mesh->GetTriangleQuantity(), 0);
    // Each projection pass restarts its progress at 0 and rises to 1.
    const auto restarts = std::count(progress.values.begin(), progress.values.end(), 0.0);
    EXPECT_GE(std::size_t(restarts), passes);
    if (passes) {
      EXPECT_EQ(progress.values.back(), 1.0);
    }
  }
}

// The 12-triangle cube at offset 0.05, level 7, one projection pass: a
// closed mesh, facing out, whose vertices lie on the offset surface's
// projection back onto the cube.
TEST(SurfacicDistanceFieldRemesh, CubeComesBackClosedAndOnTheSurface) {
  const meshtest::tSoup cube = meshtest::cubeSphere(1, false);
  const auto mesh = makeMesh(cube.positions, cube.triangles);
  qzSurfacicDistanceField field(mesh.get());
  const float offset = 0.05f;
  field.setSurfaceOffset(offset);
  const Remeshed out = remesh(field, 1, 7);
  const qz::qzVertexBuffer& vertices = *out.mesh->getVertexBuffer();
  const std::vector<int> indices = indicesOf(*out.mesh);
  ASSERT_GT(indices.size(), 36u);

  std::map<std::pair<int, int>, int> directed;
  double volume = 0.0;
  for (std::size_t t = 0; t < indices.size(); t += 3) {
    const tVector p[3] = {vertices.Position3(indices[t]), vertices.Position3(indices[t + 1]),
                          vertices.Position3(indices[t + 2])};
    for (int k = 0; k < 3; ++k)
      ++directed[{indices[t + std::size_t(k)], indices[t + std::size_t(k + 1) % 3]}];
    volume += double(p[0].Dot(p[1].Cross(p[2]))) / 6.0;
  }
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << edge.first << " " << edge.second;
    EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << edge.first << " " << edge.second;
  }
  EXPECT_GT(volume, 0.0);

  float worst = 0.0f;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
    const tVector p = vertices.Position3(v);
    const tVector clamped(std::clamp(p[0], -1.0f, 1.0f), std::clamp(p[1], -1.0f, 1.0f),
                          std::clamp(p[2], -1.0f, 1.0f));
    const float outside = (p - clamped).Length();
    const float inside = 1.0f - std::max({std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
    worst = std::max(worst, outside > 0.0f ? outside : inside);
  }
  EXPECT_LE(worst, 0.2f * offset);
}

// An infinite vertex, used by a triangle or by none, leaves the octree's
// cube around the finite ones: the sound triangle is still wrapped.
TEST(SurfacicDistanceFieldRemesh, InfiniteVertexLeavesTheCubeFinite) {
  for (const bool used : {false, true}) {
    SCOPED_TRACE(used);
    const auto mesh = makeMesh({kA, kB, kC, {0.0f, 0.0f, -kInf}},
                               used ? meshtest::tTriangles{{0, 1, 2}, {0, 1, 3}}
                                    : meshtest::tTriangles{{0, 1, 2}});
    qzSurfacicDistanceField field(mesh.get());
    field.setSurfaceOffset(0.1f);
    const Remeshed out = remesh(field, 1, 5);
    ASSERT_GT(out.mesh->GetTriangleQuantity(), 0);
    const qz::qzVertexBuffer& vertices = *out.mesh->getVertexBuffer();
    for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
      const tVector p = vertices.Position3(v);
      ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << v;
      EXPECT_LE(std::fabs(field.computePotential(p) + 0.1f), 0.02f) << v;
    }
  }
}

TEST(SurfacicDistanceFieldRemesh, FieldWithoutTrianglesGivesAnEmptyMesh) {
  const auto mesh = makeMesh({kA, kB, kC}, {});
  const qzSurfacicDistanceField field(mesh.get());
  const Remeshed out = remesh(field, 2, 5);
  EXPECT_EQ(out.mesh->GetTriangleQuantity(), 0);
  EXPECT_EQ(occurrences(out.console, "\rprojection"), 0u);
}
