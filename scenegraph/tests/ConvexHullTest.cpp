#include "HullTestSupport.h"

#include <qzSceneGraph/qzConvexHull.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <random>
#include <unistd.h>

using namespace qz;
using qztest::tVecD;
using qztest::tVecF;

namespace {

using tPlane = qzConvexHull::tPlane;

// Every vertex inside (or on) every plane grown by offset, and inside the
// cube of half size b.
void expectInside(const qzTriMesh& mesh, const std::list<tPlane>& planes, double offset, double b) {
  for (const tVecF& p : qztest::positionsOf(mesh)) {
    for (int k = 0; k < 3; ++k) EXPECT_LE(std::fabs(p[k]), b + 1e-5);
    for (const tPlane& q : planes) EXPECT_GE(q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3] + offset, -1e-5);
  }
}

TEST(ConvexHullMeshTest, CubeHalfSpacesAndEmptyRegions) {
  struct Case {
    const char* name;
    std::vector<tPlane> planes;
    double offset, halfSize;
    int vertices, triangles;
  };
  const Case cases[] = {
      {"no planes: the cube", {}, 0.0, 2.0, 8, 12},
      {"x > 0", {tPlane(1, 0, 0, 0)}, 0.0, 1.0, 8, 12},
      {"x > -0.5 by the offset", {tPlane(1, 0, 0, 0)}, 0.5, 1.0, 8, 12},
      {"a corner cut off", {tPlane(-1, -1, -1, 2)}, 0.0, 1.0, 10, 16},
      {"beyond the cube", {tPlane(1, 0, 0, -3)}, 0.0, 1.0, 0, 0},
      {"two opposite half-spaces", {tPlane(1, 0, 0, -0.2), tPlane(-1, 0, 0, -0.2)}, 0.0, 1.0, 0, 0},
      {"a plane through a cube face keeps it", {tPlane(1, 0, 0, 1)}, 0.0, 1.0, 8, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qzConvexHull hull;
    std::list<tPlane> planes(c.planes.begin(), c.planes.end());
    hull.splicePlaneList(planes);
    const qzPointer<qzTriMesh> mesh = hull.computeMesh(c.offset, c.halfSize);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), c.vertices);
    EXPECT_EQ(mesh->GetTriangleQuantity(), c.triangles);
    EXPECT_EQ(qztest::closedProblem(*mesh), "");
    expectInside(*mesh, hull.getPlanes(), c.offset, c.halfSize);
    if (c.vertices == 0) continue;
    // The region's centroid is inside: every triangle faces away from it.
    tVecF centroid(0, 0, 0);
    for (const tVecF& p : qztest::positionsOf(*mesh)) centroid += p;
    centroid /= float(c.vertices);
    EXPECT_EQ(qztest::trianglesFacing(*mesh, centroid), 0);
  }

  // The half x > 0: four corners of the unit cube moved onto x = 0.
  qzConvexHull half;
  half.pushPlane(tVecD(1, 0, 0), 0.0);
  int onPlane = 0;
  for (const tVecF& p : qztest::positionsOf(*half.computeMesh(0.0, 1.0))) onPlane += p[0] == 0.0f;
  EXPECT_EQ(onPlane, 4);
}

TEST(ConvexHullMeshTest, RandomPlaneSetsGiveClosedOutwardMeshes) {
  struct Case {
    unsigned seed;
    int planes;
    double radius;
    bool twins = false; // each plane again, tilted by about 1e-9
  };
  const Case cases[] = {{1, 4, 0.5}, {2, 12, 0.7}, {3, 60, 0.8}, {4, 300, 0.9}, {5, 40, 1.5},
                        {6, 30, 0.8, true},  {7, 200, 0.9, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", " << c.planes << " planes");
    std::mt19937 random(c.seed);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform(0.5, 1.0);
    qzConvexHull hull;
    for (int i = 0; i < c.planes; ++i) {
      tVecD u(normal(random), normal(random), normal(random));
      u.Normalize();
      // Keeps u . x < r: a tangent plane of a sphere around the origin.
      const double d = c.radius * uniform(random);
      hull.pushPlane(-u, d);
      if (c.twins) hull.pushPlane(-u + tVecD(normal(random), normal(random), normal(random)) * 1e-9, d);
    }
    const qzPointer<qzTriMesh> mesh = hull.computeMesh(0.0, 1.0);
    ASSERT_GT(mesh->GetTriangleQuantity(), 0);
    EXPECT_EQ(qztest::closedProblem(*mesh), "");
    EXPECT_EQ(qztest::trianglesFacing(*mesh, tVecF(0, 0, 0)), 0);
    expectInside(*mesh, hull.getPlanes(), 0.0, 1.0);
    // A closed polytope of genus 0: V - E + F = 2 with E = 3F / 2.
    const int v = mesh->getVertexBuffer()->GetVertexQuantity(), f = mesh->GetTriangleQuantity();
    EXPECT_EQ(v - 3 * f / 2 + f, 2);
  }
}

TEST(ConvexHullMeshTest, ATwinPlaneCuttingAFaceFourTimesLeavesTheClosedHalfCube) {
  // A plane through the cube's centre, then its twin with one coefficient
  // one unit in the last place away. The twin's values at the corners of the
  // first plane's hexagon are rounding noise, in and out by turns, so it
  // cuts that face four times; paired in the order its edges come in, the
  // cuts gave crossing edges and an edge used twice. Both planes halve the
  // cube: 10 corners and 16 triangles, and 4 corners and 8 triangles more
  // for the sliver between them, which the default tolerances keep. The
  // noise is that of the toolchain's unfused arithmetic (-ffp-contract=off):
  // with multiply-adds fused, two of these planes no longer cut four times
  // and leave a sliver of 2 corners and 4 triangles less.
  struct Case {
    tPlane plane;
    int coefficient;
    double toward;
  };
  const Case cases[] = {
      {tPlane(0.2, 0.5, 0.5, 0.0), 2, 1.0},
      {tPlane(0.4, 1.0, 0.9, 0.0), 1, -1.0},
      {tPlane(0.6, 0.7, 0.8, 0.0), 2, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "plane " << c.plane[0] << " " << c.plane[1] << " " << c.plane[2]
                                    << ", coefficient " << c.coefficient);
    tPlane twin = c.plane;
    twin[c.coefficient] = std::nextafter(twin[c.coefficient], c.toward);
    qzConvexHull hull;
    std::list<tPlane> planes = {c.plane, twin};
    hull.splicePlaneList(planes);
    const qzPointer<qzTriMesh> mesh = hull.computeMesh(0.0, 1.0);
    EXPECT_EQ(qztest::closedProblem(*mesh), "");
    EXPECT_EQ(mesh->getVertexBuffer()->GetVertexQuantity(), 14);
    EXPECT_EQ(mesh->GetTriangleQuantity(), 24);
    // Half of the cube of side 2, less a wedge of no measurable width.
    EXPECT_NEAR(qztest::volumeFrom(qztest::positionsOf(*mesh), qztest::indicesOf(*mesh), tVecD(0, 0, 0)), 4.0,
                1e-6);
    expectInside(*mesh, hull.getPlanes(), 0.0, 1.0);
    // Every triangle faces away from a point half way along the normal.
    tVecD inside(c.plane[0], c.plane[1], c.plane[2]);
    inside *= 0.5 / inside.Length();
    EXPECT_EQ(qztest::trianglesFacing(*mesh, tVecF(float(inside[0]), float(inside[1]), float(inside[2]))), 0);
  }
}

TEST(ConvexHullMeshTest, PlaneListsMergeAndSplice) {
  qzConvexHull hull;
  std::list<tPlane> planes = {tPlane(1, 0, 0, 0.5), tPlane(0, 1, 0, 0.5)};
  hull.splicePlaneList(planes);
  EXPECT_TRUE(planes.empty());
  hull.pushPlane(tVecD(0, 0, 1), 0.5);
  ASSERT_EQ(hull.getPlanes().size(), 3u);
  EXPECT_EQ(hull.getPlanes().back(), tPlane(0, 0, 1, 0.5));
  hull.splicePlaneList(const_cast<std::list<tPlane>&>(hull.getPlanes()));
  EXPECT_EQ(hull.getPlanes().size(), 3u);

  // A near twin of the first plane cuts a sliver off the region unless the
  // tolerances merge it away; the object's planes are never changed.
  hull.pushPlane(tVecD(1, 0, 1e-7), 0.5 - 1e-4);
  const int unmerged = hull.computeMesh(0.0, 1.0)->getVertexBuffer()->GetVertexQuantity();
  hull.mDistanceTolerance = 1e-3;
  const qzPointer<qzTriMesh> merged = hull.computeMesh(0.0, 1.0);
  EXPECT_EQ(hull.getPlanes().size(), 4u);
  EXPECT_EQ(qztest::closedProblem(*merged), "");
  for (const tVecF& p : qztest::positionsOf(*merged)) EXPECT_GE(p[0], -0.5f - 1e-6f);
  EXPECT_LE(merged->getVertexBuffer()->GetVertexQuantity(), unmerged);
}

TEST(ConvexHullPointsTest, JitteredCubeCornersGiveTwelveInwardPlanes) {
  std::list<tVecD> corners;
  for (int i = 0; i < 8; ++i) corners.emplace_back(i & 1 ? 3.0 : 1.0, i & 2 ? 3.0 : 1.0, i & 4 ? 3.0 : 1.0);
  std::list<tPlane> planes;
  const double diagonal = qzConvexHull::ComputePointSetConvexHull(corners, planes, 1e-6);
  EXPECT_NEAR(diagonal, 2.0 * std::sqrt(3.0), 1e-12);
  ASSERT_EQ(planes.size(), 12u);
  int perAxis[3] = {0, 0, 0};
  for (const tPlane& p : planes) {
    const tVecD n(p[0], p[1], p[2]);
    EXPECT_NEAR(n.Length(), 1.0, 1e-12);
    EXPECT_NEAR(n.Dot(tVecD(2, 2, 2)) + p[3], 1.0, 1e-4); // half the edge, at the centre
    for (int k = 0; k < 3; ++k) perAxis[k] += std::fabs(n[k]) > 0.999;
  }
  EXPECT_EQ(perAxis[0], 4);
  EXPECT_EQ(perAxis[1], 4);
  EXPECT_EQ(perAxis[2], 4);

  // The planes rebuild the cube, and a second call appends the same planes.
  qzConvexHull hull;
  std::list<tPlane> copy = planes;
  hull.splicePlaneList(copy);
  const qzPointer<qzTriMesh> cube = hull.computeMesh(0.0, 10.0);
  EXPECT_EQ(qztest::closedProblem(*cube), "");
  for (const tVecF& p : qztest::positionsOf(*cube))
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(std::fabs(p[k] - 1.0f) < 1e-4f || std::fabs(p[k] - 3.0f) < 1e-4f);
  std::list<tPlane> again;
  qzConvexHull::ComputePointSetConvexHull(corners, again, 1e-6);
  EXPECT_EQ(again, planes);

  // Three points or fewer: no plane, but still the diagonal.
  std::list<tVecD> three = {tVecD(0, 0, 0), tVecD(1, 0, 0), tVecD(0, 2, 0)};
  std::list<tPlane> none;
  EXPECT_NEAR(qzConvexHull::ComputePointSetConvexHull(three, none, 1e-6), std::sqrt(5.0), 1e-12);
  EXPECT_TRUE(none.empty());
  // All points in one place: nothing is finite enough to be a plane.
  std::list<tVecD> same(10, tVecD(1, 1, 1));
  EXPECT_EQ(qzConvexHull::ComputePointSetConvexHull(same, none, 0.0), 0.0);
  EXPECT_TRUE(none.empty());
}

// The triangles of qhull's triangulated hull (option Qt) of the points, as
// point indices.
std::vector<std::array<int, 3>> qhullFacets(const std::vector<tVecD>& points) {
  std::vector<std::array<int, 3>> facets;
  char path[] = "/tmp/qzhullXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return facets;
  close(fd);
  {
    std::ofstream out(path);
    out.precision(17);
    out << "3\n" << points.size() << "\n";
    for (const tVecD& p : points) out << p[0] << " " << p[1] << " " << p[2] << "\n";
  }
  const std::string command = std::string("qhull Qt i TI ") + path;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    int count = 0;
    if (std::fscanf(pipe, "%d", &count) == 1)
      for (int i = 0; i < count; ++i) {
        std::array<int, 3> f;
        if (std::fscanf(pipe, "%d %d %d", &f[0], &f[1], &f[2]) != 3) break;
        facets.push_back(f);
      }
    pclose(pipe);
  }
  std::remove(path);
  return facets;
}

TEST(ConvexHullPointsTest, RandomCloudsMatchQhull) {
  ASSERT_EQ(std::system("command -v qhull >/dev/null"), 0) << "qhull (qhull-bin) is not installed";
  enum Shape { Cube, Ball, Sphere };
  struct Case {
    Shape shape;
    unsigned seed;
  };
  const Case cases[] = {{Cube, 11}, {Cube, 12}, {Ball, 13}, {Ball, 14}, {Sphere, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "shape " << c.shape << ", seed " << c.seed);
    std::mt19937 random(c.seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<tVecD> cloud;
    while (cloud.size() < 1000) {
      tVecD p(uniform(random), uniform(random), uniform(random));
      if (c.shape != Cube && p.SquaredLength() > 1.0) continue;
      if (c.shape == Sphere) p.Normalize();
      cloud.push_back(p * 5.0 + tVecD(10, -3, 2));
    }
    std::list<tPlane> planes;
    qzConvexHull::ComputePointSetConvexHull(std::list<tVecD>(cloud.begin(), cloud.end()), planes, 1e-9);
    // One plane per facet of qhull's hull but the slivers (height below 1 %
    // of the longest side), which give no plane.
    const std::vector<std::array<int, 3>> facets = qhullFacets(cloud);
    ASSERT_GT(facets.size(), 100u);
    std::size_t expected = 0;
    for (const auto& f : facets) {
      const tVecD &a = cloud[std::size_t(f[0])], &b = cloud[std::size_t(f[1])], &d = cloud[std::size_t(f[2])];
      const tVecD m = (b - a).Cross(d - a);
      const double longest = std::max({(b - a).SquaredLength(), (d - b).SquaredLength(), (a - d).SquaredLength()});
      expected += m.Length() / longest >= 0.01;
    }
    EXPECT_EQ(planes.size(), expected);
    // Each plane supports the cloud: no point outside, three or more on it.
    for (const tPlane& q : planes) {
      int touching = 0;
      for (const tVecD& p : cloud) {
        const double value = q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3];
        ASSERT_GE(value, -1e-6);
        touching += value < 1e-6;
      }
      EXPECT_GE(touching, 3);
    }
  }
}

} // namespace

namespace {

TEST(ConvexHullPointsTest, CoplanarAndRepeatedLatticePointsGiveAValidHull) {
  for (unsigned seed : {2u, 3u, 4u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    // Points of a 7 x 7 x 7 lattice: many share a plane or repeat. The
    // jitter, however small, is what keeps such input in general position
    // (without it exact ties can still give planes that cut points off).
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> coordinate(-3, 3);
    std::list<tVecD> cloud;
    for (int i = 0; i < 50; ++i) cloud.emplace_back(coordinate(random), coordinate(random), coordinate(random));
    std::list<qzConvexHull::tPlane> planes;
    qzConvexHull::ComputePointSetConvexHull(cloud, planes, 1e-10);
    ASSERT_GE(planes.size(), 4u);
    for (const auto& q : planes) {
      int touching = 0;
      for (const tVecD& p : cloud) {
        const double value = q[0] * p[0] + q[1] * p[1] + q[2] * p[2] + q[3];
        EXPECT_GE(value, -1e-6);
        touching += std::fabs(value) < 1e-6;
      }
      EXPECT_GE(touching, 3);
    }
  }
}

TEST(ConvexHullPointsTest, PointsWithoutFiniteCoordinatesAreLeftOut) {
  std::mt19937 random(21);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::list<tVecD> clean;
  while (clean.size() < 300) {
    tVecD p(uniform(random), uniform(random), uniform(random));
    if (p.SquaredLength() <= 1.0) clean.push_back(p * 3.0 + tVecD(1, 2, 3));
  }
  std::list<tPlane> expected;
  const double diagonal = qzConvexHull::ComputePointSetConvexHull(clean, expected, 1e-9);
  ASSERT_GE(expected.size(), 4u);
  // One such point anywhere once turned the box and every jittered point
  // into NaN (no plane at all), or its place in the list decided.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
  for (const double value : bad)
    for (const bool front : {true, false}) {
      SCOPED_TRACE(testing::Message() << value << (front ? " first" : " last"));
      std::list<tVecD> cloud = clean;
      const tVecD odd(0.5, value, 0.5);
      if (front)
        cloud.push_front(odd);
      else
        cloud.push_back(odd);
      cloud.insert(std::next(cloud.begin(), 100), tVecD(value, value, value));
      std::list<tPlane> planes;
      EXPECT_EQ(qzConvexHull::ComputePointSetConvexHull(cloud, planes, 1e-9), diagonal);
      EXPECT_EQ(planes, expected);
    }
  std::list<tVecD> none(5, tVecD(std::numeric_limits<double>::quiet_NaN(), 0, 0));
  std::list<tPlane> planes;
  EXPECT_EQ(qzConvexHull::ComputePointSetConvexHull(none, planes, 1e-9), 0.0);
  EXPECT_TRUE(planes.empty());
}

TEST(ConvexHullPointsTest, CoplanarPointsWithoutJitterStillGiveFinitePlanes) {
  // Lattice points with repeats and no jitter: the faces a new point sees
  // can meet at a single corner, so that the rim around them passes that
  // corner twice. Each case once read past the face array.
  const std::vector<std::vector<int>> cases = {
      {3, 1, 1, 3, 2, 2, 2, 0, 2, 3, 2, 2, 2, 1, 0, 3, 0, 0, 3, 1, 0, 2, 1, 3, 3, 2, 2},
      {1, 3, 2, 2, 1, 1, 2, 0, 2, 1, 3, 3, 3, 1, 1, 0, 3, 0, 0, 0, 2, 3, 0, 1, 0, 1, 1, 0, 3, 2, 3, 1, 0, 0, 3, 0},
  };
  for (const std::vector<int>& lattice : cases) {
    SCOPED_TRACE(testing::Message() << lattice.size() / 3 << " points");
    std::list<tVecD> cloud;
    for (std::size_t i = 0; i < lattice.size(); i += 3)
      cloud.emplace_back(lattice[i] * 0.1, lattice[i + 1] * 0.1, lattice[i + 2] * 0.7);
    std::list<qzConvexHull::tPlane> planes, again;
    qzConvexHull::ComputePointSetConvexHull(cloud, planes, 0.0);
    qzConvexHull::ComputePointSetConvexHull(cloud, again, 0.0);
    EXPECT_GE(planes.size(), 4u);
    EXPECT_EQ(again, planes);
    for (const qzConvexHull::tPlane& q : planes) {
      EXPECT_NEAR(tVecD(q[0], q[1], q[2]).Length(), 1.0, 1e-9);
      EXPECT_TRUE(std::isfinite(q[3]));
    }
  }
}

} // namespace
