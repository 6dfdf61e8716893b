/*
 * Exercises the qzMeshUtils functions that cut polygons into triangles, weld the geometries of a
 * scene graph into one mesh, and fit cameras, boxes and visibility tests to lights. The
 * triangulation and welding tests compare the library with independent measures computed here:
 * areas, a known triangle order, a union-find over all pairs and a slow pairwise weld. Small
 * wrappers such as cut() and merge() turn the engine's buffers into plain vectors that the tests
 * can compare. The light tests are tables of settings with hand-computed results, viewed through
 * one common camera. Random inputs use fixed seeds, so a failure can be repeated.
 */
#include "GeometryTestSupport.h"
#include "IoTestSupport.h"
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

using namespace qztest;
using qz::qzMeshUtils;
using qz::qzPointer;

namespace {

// Twice the triangle's area, from the length of the cross product: it has no sign and also holds
// for triangles tilted in space.
double area2(const tVec& a, const tVec& b, const tVec& c) { return double((b - a).Cross(c - a).Length()); }

// The triangles of a polygon over `points` (entries 0 .. n-1 in order).
struct Cut {
  std::vector<int> triangles;
  bool simple = false;
};
// Runs TriangulatePolygon on the given corner order, or on all points in order when `polygon` is
// empty. At least three corners are needed, since the output has 3 * (n - 2) entries. They start
// as -1, so that an entry never written shows up in the index checks. `simple` folds every outcome
// other than Simple into false; a test that needs the exact outcome calls the library itself.
Cut cut(const std::vector<tVec>& points, std::vector<int> polygon = {}) {
  if (polygon.empty())
    for (int i = 0; i < int(points.size()); ++i) polygon.push_back(i);
  qzPointer<qz::qzVertexBuffer> vertices(vertexBuffer(points));
  Cut out;
  out.triangles.assign(3 * (polygon.size() - 2), -1);
  out.simple = qzMeshUtils::TriangulatePolygon(vertices.get(), polygon.data(), out.triangles.data(),
                                               std::uint32_t(polygon.size())) == qzMeshUtils::tPolygonCut::Simple;
  return out;
}

// Shoelace formula over x and y, so it is meant for polygons in the z = 0 plane; the absolute
// value makes the winding irrelevant.
double polygonArea(const std::vector<tVec>& p) {
  double twice = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const tVec& a = p[i];
    const tVec& b = p[(i + 1) % p.size()];
    twice += double(a[0]) * double(b[1]) - double(b[0]) * double(a[1]);
  }
  return std::fabs(twice) / 2;
}

// Areas are added without sign, so a triangle that overlaps another or lies outside the polygon
// raises the sum instead of cancelling out. Equality with polygonArea() therefore indicates a
// proper cover.
double coveredArea(const std::vector<tVec>& p, const std::vector<int>& t) {
  double sum = 0;
  for (std::size_t k = 0; k < t.size(); k += 3) sum += area2(p[std::size_t(t[k])], p[std::size_t(t[k + 1])], p[std::size_t(t[k + 2])]) / 2;
  return sum;
}

std::vector<tVec> regular(int n, float radius = 1.0f) {
  std::vector<tVec> p;
  for (int k = 0; k < n; ++k) {
    const float a = 6.2831853f * float(k) / float(n);
    p.emplace_back(radius * std::cos(a), radius * std::sin(a), 0.0f);
  }
  return p;
}

} // namespace

// ------------------------------------------------------------------ triangulation

TEST(TriangulatePolygonTest, SmallPolygonTable) {
  const std::vector<tVec> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  struct Case {
    const char* name;
    std::vector<tVec> points;
    std::vector<int> polygon;
    bool simple;
    std::vector<int> triangles;
  };
  // Results are vertex numbers taken from the polygon, not positions in it, as the clockwise row
  // shows. The last triangle is written as (n-2, n-1, 0), which for a lone triangle gives {1, 2,
  // 0}. In the bow-tie the sides 0-1 and 2-3 cross at (0.5, 0.5): it is reported as not simple,
  // yet both triangles are still written.
  const Case cases[] = {
      {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, true, {1, 2, 0}},
      {"convex quad", square, {}, true, {0, 1, 2, 2, 3, 0}},
      {"clockwise quad", square, {0, 3, 2, 1}, true, {0, 3, 2, 2, 1, 0}},
      {"bow-tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, {}, false, {0, 1, 2, 2, 3, 0}},
      {"tilted quad", {{0, 0, 0}, {1, 0, 1}, {1, 1, 1}, {0, 1, 0}}, {}, true, {0, 1, 2, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    const Cut result = cut(c.points, c.polygon);
    EXPECT_EQ(result.simple, c.simple) << c.name;
    EXPECT_EQ(result.triangles, c.triangles) << c.name;
  }
}

TEST(TriangulatePolygonTest, ReflexAndCollinearVerticesAreNeverEarTips) {
  // An L-shaped hexagon (reflex vertex 3) and a square with a vertex in the
  // middle of its first side.
  for (const std::vector<tVec>& p : {std::vector<tVec>{{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}},
                                     std::vector<tVec>{{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}}) {
    const Cut result = cut(p);
    EXPECT_TRUE(result.simple);
    EXPECT_NEAR(coveredArea(p, result.triangles), polygonArea(p), 1e-6);
    // The area sum alone cannot catch a bad ear: cutting (0, 1, 2) from the second shape, whose
    // corners lie on one line, adds zero and leaves the total right. Hence each triangle must have
    // an area of its own.
    for (std::size_t k = 0; k < result.triangles.size(); k += 3)
      EXPECT_GT(area2(p[std::size_t(result.triangles[k])], p[std::size_t(result.triangles[k + 1])],
                      p[std::size_t(result.triangles[k + 2])]),
                1e-6)
          << "triangle " << k / 3;
  }
}

TEST(TriangulatePolygonTest, ConvexPolygonsOfEverySizeGiveTheSameFan) {
  // The rule of the one-word sets holds past 64 vertices too: (0, k, k+1)
  // for k = 1 .. n-3, then (n-2, n-1, 0).
  for (int n : {5, 63, 64, 65, 128, 129, 300}) {
    // The sizes lie on both sides of 64 and 128, where a set of corners kept in 64-bit words needs
    // another word. For n = 5 the expected list is (0,1,2), (0,2,3), (3,4,0).
    const Cut result = cut(regular(n));
    std::vector<int> expected;
    for (int k = 1; k <= n - 3; ++k) expected.insert(expected.end(), {0, k, k + 1});
    expected.insert(expected.end(), {n - 2, n - 1, 0});
    EXPECT_TRUE(result.simple) << n;
    EXPECT_EQ(result.triangles, expected) << n;
  }
}

TEST(TriangulatePolygonTest, RandomSimplePolygonsAreCoveredExactly) {
  // Star-shaped polygons: random radii at increasing angles.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> radius(0.3f, 1.0f);
  // Corners at increasing angles around the origin cannot produce crossing sides, whatever the
  // radii, so each polygon is simple but has many reflex corners. The area tolerance is relative,
  // because rounding adds up over as many as 998 triangles.
  for (int n : {3, 7, 40, 64, 65, 100, 257, 1000}) {
    for (int round = 0; round < 3; ++round) {
      std::vector<tVec> p;
      for (int k = 0; k < n; ++k) {
        const float a = 6.2831853f * float(k) / float(n), r = radius(random);
        p.emplace_back(r * std::cos(a), r * std::sin(a), 0.0f);
      }
      const Cut result = cut(p);
      ASSERT_EQ(result.triangles.size(), std::size_t(3 * (n - 2)));
      for (int v : result.triangles) ASSERT_TRUE(v >= 0 && v < n);
      EXPECT_NEAR(coveredArea(p, result.triangles), polygonArea(p), 1e-4 * polygonArea(p)) << n;
    }
  }
}

TEST(TriangulatePolygonTest, DegenerateInputStillGivesEveryTriangle) {
  // Four points on one line have no proper ear, so only the number of triangles and the range of
  // their indices are fixed, not which ones come out.
  const Cut line = cut({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  EXPECT_EQ(line.triangles.size(), 6u);
  for (int v : line.triangles) EXPECT_TRUE(v >= 0 && v < 4);
  std::vector<int> polygon = {0, 1, 99};
  const Cut outside = cut({{0, 0, 0}, {1, 0, 0}}, polygon);
  // Index 99 names no vertex of the buffer, yet it is passed through to the output. Whoever uses
  // the triangles must still check them against the vertex count.
  EXPECT_EQ(outside.triangles, (std::vector<int>{1, 99, 0}));
  int two[2] = {0, 1};
  int untouched[3] = {-1, -1, -1};
  // Fewer than three corners give None before anything is written, even with a null vertex buffer.
  EXPECT_EQ(qzMeshUtils::TriangulatePolygon(nullptr, two, untouched, 2), qzMeshUtils::tPolygonCut::None);
  EXPECT_EQ(untouched[0], -1);
}

TEST(TriangulatePolygonTest, HostilePolygonsStayBoundedAndKeepTheirFan) {
  // Each finishes in bounded time with every triangle written: without the
  // bounds the coincident million recurses half a million deep (each level
  // copying the rest) and the star searches all pairs of edges per cut.
  using tCut = qzMeshUtils::tPolygonCut;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Pulling every second corner in to half the radius makes it reflex, while the polygon stays
  // simple.
  const auto zigzag = [](int n) {
    std::vector<tVec> p = regular(n);
    for (int k = 1; k < n; k += 2) p[std::size_t(k)] *= 0.5f;
    return p;
  };
  // The plain fallback fan, (0, k-1, k). Its last triangle is (0, n-2, n-1), where ear cutting
  // writes (n-2, n-1, 0), so comparing lists tells the two paths apart even for convex input.
  const auto fan = [](int n) {
    std::vector<int> t;
    for (int k = 2; k < n; ++k) t.insert(t.end(), {0, k - 1, k});
    return t;
  };
  std::vector<tVec> withNan = regular(8), withHuge = regular(8);
  withNan[3][1] = nan;
  // 1e30 is itself a finite float, but its square, 1e60, is far beyond the float maximum of about
  // 3.4e38.
  withHuge[5][0] = 1e30f;
  // A self-crossing star polygon (k -> k + 7 around a circle) past the
  // splitting limit.
  std::vector<tVec> star;
  const int starCorners = int(qzMeshUtils::kPolygonSplitLimit) * 4 + 1;
  const std::vector<tVec> circle = regular(starCorners);
  // Stepping by 7 visits each corner of the circle once as long as the corner count is not a
  // multiple of 7; otherwise corners would repeat.
  for (int k = 0; k < starCorners; ++k) star.push_back(circle[std::size_t(k * 7 % starCorners)]);
  struct Case {
    const char* name;
    std::vector<tVec> points;
    tCut cut;
    bool isFan;
  };
  // Input above kPolygonClipLimit gets the fan at once, while input exactly at the limit is still
  // cut properly. Non-finite input gets the fan whatever its size. Crossing means that cutting was
  // tried and the polygon was found not to be simple.
  const Case cases[] = {
      {"a million corners", zigzag(1000000), tCut::FanTooLarge, true},
      {"a million coincident corners", std::vector<tVec>(1000000, tVec(1, 1, 1)), tCut::FanTooLarge, true},
      {"coincident corners at the limit", std::vector<tVec>(qzMeshUtils::kPolygonClipLimit, tVec(1, 1, 1)),
       tCut::Crossing, false},
      {"a zigzag at the limit", zigzag(int(qzMeshUtils::kPolygonClipLimit)), tCut::Simple, false},
      {"a star past the splitting limit", star, tCut::Crossing, false},
      {"a NaN coordinate", withNan, tCut::FanNotFinite, true},
      {"a coordinate whose square overflows", withHuge, tCut::FanNotFinite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = int(c.points.size());
    std::vector<int> polygon(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) polygon[std::size_t(k)] = k;
    qzPointer<qz::qzVertexBuffer> vertices(vertexBuffer(c.points));
    std::vector<int> triangles(3 * std::size_t(n - 2), -1);
    EXPECT_EQ(qzMeshUtils::TriangulatePolygon(vertices.get(), polygon.data(), triangles.data(), std::uint32_t(n)),
              c.cut);
    // Fallback results are known exactly. For the others only completeness is checked: an entry
    // left at -1 fails the range test.
    if (c.isFan) {
      EXPECT_EQ(triangles, fan(n));
    } else {
      for (int v : triangles) ASSERT_TRUE(v >= 0 && v < n);
    }
  }
}

// ------------------------------------------------------------------ merging

namespace {

// With no indices the geometry has vertices but no triangles; the merge still welds and returns
// those vertices, which the distance table below relies on.
qz::qzGeometry* pointGeometry(const std::vector<tVec>& points, const std::vector<int>& indices = {}) {
  return new qz::qzGeometry(vertexBuffer(points), indexBuffer(indices));
}

struct Merged {
  std::vector<tVec> vertices;
  std::vector<int> indices;
};
// Merges everything under `root` and copies the result out before the merged geometry is released.
// `tolerance` is a fraction of the diagonal of the box around all input vertices, not a length.
// The temporary qzPointer holds `root` during the call, so a caller that wants to use the tree
// again keeps its own pointer to it. Each merge also checks that the output has three normal
// channels.
Merged merge(qz::qzSpatial* root, float tolerance) {
  qzPointer<qz::qzGeometry> out(qzMeshUtils::MergeNodeGeometries(qzPointer<qz::qzSpatial>(root), tolerance));
  Merged m;
  const qz::qzVertexBuffer& v = *out->getVertexBuffer();
  for (int i = 0; i < v.GetVertexQuantity(); ++i) m.vertices.push_back(v.Position3(i));
  const qz::qzIndexBuffer& list = *out->getIndexBuffer();
  m.indices.assign(list.getData(), list.getData() + list.GetIndexQuantity());
  EXPECT_EQ(v.GetAttributes().GetNormalChannels(), 3);
  return m;
}

} // namespace

TEST(MergeNodeGeometriesTest, CubeOfSeparateFacesWeldsToItsCorners) {
  // Six faces of four vertices each; every copy of a corner is moved by its
  // own small offset, so that the output must be their mean.
  const std::vector<tVec> corners = cubeCorners();
  const std::vector<int> quads = cubeQuads();
  qzPointer<qz::qzNode> root(new qz::qzNode());
  std::vector<tVec> sum(8, tVec(0, 0, 0));
  for (int face = 0; face < 6; ++face) {
    std::vector<tVec> points;
    for (int k = 0; k < 4; ++k) {
      const int corner = quads[std::size_t(4 * face + k)];
      // Copies of one corner differ by at most 5e-4 on x and 3e-4 on y, about 5.8e-4 in all, so
      // they are meant to weld while different corners stay apart.
      const tVec p = corners[std::size_t(corner)] + tVec(1e-4f * float(face), -1e-4f * float(k), 0);
      points.push_back(p);
      sum[std::size_t(corner)] += p;
    }
    root->attachChild(pointGeometry(points, {0, 1, 2, 0, 2, 3}));
  }
  const Merged m = merge(root.get(), 0.001f);
  ASSERT_EQ(m.vertices.size(), 8u);
  ASSERT_EQ(m.indices.size(), 36u);
  // Each output corner is the mean of the three copies that named it.
  for (int face = 0; face < 6; ++face)
    for (int k = 0; k < 4; ++k) {
      const int corner = quads[std::size_t(4 * face + k)];
      // The face's index list is {0, 1, 2, 0, 2, 3}, so its corners 0, 1, 2 and 3 first appear at
      // places 0, 1, 2 and 5.
      const int slot = face * 6 + (k == 0 ? 0 : k == 1 ? 1 : k == 2 ? 2 : 5);
      expectNear(m.vertices[std::size_t(m.indices[std::size_t(slot)])], sum[std::size_t(corner)] * (1.0f / 3), 1e-6f);
    }

  // Tolerance 0: every vertex in input order.
  const Merged apart = merge(root.get(), 0.0f);
  ASSERT_EQ(apart.vertices.size(), 24u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(apart.indices[std::size_t(6 * (i / 4))], 4 * (i / 4));
  // Vertex 5 is corner k = 1 of face 1, so with welding off it must still carry exactly that
  // copy's offset.
  expectNear(apart.vertices[5], corners[std::size_t(quads[5])] + tVec(1e-4f, -1e-4f, 0));
}

TEST(MergeNodeGeometriesTest, WeldingDistanceTable) {
  struct Case {
    const char* name;
    std::vector<tVec> points;
    float tolerance;
    std::size_t vertices;
  };
  // Points weld only when strictly closer than tolerance times diagonal, so in the first row a
  // distance of 1 against a limit of 1 keeps both. In the chain the diagonal is 1.2 and the limit
  // about 1: the ends are 1.2 apart but join through the middle point. A single point has a zero
  // diagonal and must still give finite output. In the last row the squared diagonal, 4e60, does
  // not fit a float, and even the two equal points are expected to stay separate.
  const Case cases[] = {
      {"exactly the distance apart", {{0, 0, 0}, {1, 0, 0}}, 1.0f, 2},
      {"slightly closer", {{0, 0, 0}, {1, 0, 0}}, 1.001f, 1},
      {"a chain longer than the distance", {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}}, 1.0f / 1.2f, 1},
      {"one point", {{3, 4, 5}}, 0.5f, 1},
      {"a huge box and a tiny tolerance", {{-1e30f, 0, 0}, {1e30f, 0, 0}, {1e30f, 0, 0}}, 1e-38f, 3},
  };
  for (const Case& c : cases) {
    qzPointer<qz::qzGeometry> geometry(pointGeometry(c.points));
    const Merged m = merge(geometry.get(), c.tolerance);
    EXPECT_EQ(m.vertices.size(), c.vertices) << c.name;
    for (const tVec& v : m.vertices)
      for (int a = 0; a < 3; ++a) EXPECT_TRUE(std::isfinite(v[a])) << c.name;
  }
  // An empty tree still yields a geometry with empty buffers; merge() dereferences the result
  // without a null check.
  const Merged nothing = merge(new qz::qzNode(), 0.1f);
  EXPECT_TRUE(nothing.vertices.empty() && nothing.indices.empty());
}

TEST(MergeNodeGeometriesTest, GroupsAreTheComponentsOfCloserThanTheDistance) {
  // Lattice points, many repeated exactly and interleaved with near ones, so
  // that runs of equal positions and close pairs share cells.
  std::mt19937 random(11);
  std::vector<tVec> points;
  for (int i = 0; i < 600; ++i) {
    if (!points.empty() && random() % 2) {
      points.push_back(points[random() % points.size()]);
      continue;
    }
    // The jitter stays below 0.2, so points of different lattice sites are at least 0.8 apart. The
    // diagonal is at most about 4.5 and the welding distance about 0.22, so groups form only
    // within a site.
    const float jitter = float(random() % 100) * 0.002f;
    points.emplace_back(float(random() % 4), float(random() % 4) + jitter, float(random() % 2));
  }
  while (points.size() % 3) points.push_back(points.front());
  std::vector<int> identity(points.size());
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = int(i);
  tVec low = points[0], high = points[0];
  for (const tVec& p : points)
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], p[a]), high[a] = std::max(high[a], p[a]);
  const float tolerance = 0.05f;
  const float distance = (high - low).Length() * tolerance;
  std::vector<int> component(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) component[i] = int(i);
  // Finds a group's representative by following parents until a point is its own parent. The loop
  // below links representatives only, which keeps the chains free of cycles.
  const auto root = [&](int i) {
    while (component[std::size_t(i)] != i) i = component[std::size_t(i)];
    return i;
  };
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      if ((points[i] - points[j]).Length() < distance) component[std::size_t(root(int(j)))] = root(int(i));

  qzPointer<qz::qzGeometry> geometry(pointGeometry(points, identity));
  const Merged m = merge(geometry.get(), tolerance);
  ASSERT_EQ(m.indices.size(), points.size());
  std::size_t components = 0;
  for (std::size_t i = 0; i < points.size(); ++i) components += root(int(i)) == int(i) ? 1 : 0;
  EXPECT_EQ(m.vertices.size(), components);
  // Two points must share an output vertex exactly when they share a component. Only the grouping
  // is compared, not the numbering of the output.
  for (std::size_t i = 0; i < points.size(); ++i)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      ASSERT_EQ(m.indices[i] == m.indices[j], root(int(i)) == root(int(j))) << i << " " << j;
}

// The weld as specified, pair by pair within every run of equal keys: the
// reference that the long runs of the library (answered by a tree) must
// match group for group and name for name. Answers the output vertex of
// every input vertex.
std::vector<int> referenceWeld(const std::vector<tVec>& p, float tolerance) {
  const std::size_t n = p.size();
  tVec low = p[0], high = p[0];
  for (const tVec& q : p)
    for (int a = 0; a < 3; ++a) low[a] = std::min(low[a], q[a]), high[a] = std::max(high[a], q[a]);
  // `v` is the welding distance and `f` scales positions to cells 2 * v wide. `p` must not be
  // empty, and its points must not all coincide, or `v` would be 0.
  const float v = (high - low).Length() * tolerance, f = 0.5f / v;
  std::vector<std::uint32_t> group(n), name(n);
  std::vector<std::vector<std::uint32_t>> members(n);
  for (std::uint32_t i = 0; i < n; ++i) group[i] = name[i] = i, members[i] = {i};
  // Scrambles one cell coordinate with wrapping 32-bit arithmetic. Different cells may end up with
  // the same key; that only adds pairs to test, since the distance check below still decides.
  const auto mix = [](std::uint32_t c) {
    const std::uint32_t t = c ^ (c >> 4), u = (t ^ 0xDEADBEEFu) + (t << 5);
    return u ^ (u >> 11);
  };
  // Each bit of `pass` shifts one axis by `v`, half a cell. Two points closer than `v` are less
  // than half a cell apart on each axis, so at least one of the eight grids puts them in the same
  // cell. With v = 0.1, x = 0.19 and 0.21 fall into cells 0 and 1, but shifted to 0.29 and 0.31
  // both fall into cell 1.
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<std::uint32_t> key(n), order(n);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t c[3];
      for (int a = 0; a < 3; ++a)
        c[a] = std::uint32_t(std::uint64_t(std::int64_t(double((p[i][a] - low[a] + ((pass >> a) & 1 ? v : 0.0f)) * f))));
      key[i] = std::rotl(mix(c[2]), 16) ^ std::rotl(mix(c[1]), 8) ^ mix(c[0]);
      order[i] = i;
    }
    // The sort must be stable: points with equal keys stay in input order, which fixes the order
    // of the pairs and thus which group absorbs which.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) { return key[x] < key[y]; });
    for (std::size_t begin = 0, end; begin < n; begin = end) {
      for (end = begin + 1; end < n && key[order[end]] == key[order[begin]];) ++end;
      for (std::size_t c = begin; c + 1 < end; ++c)
        for (std::size_t d = c + 1; d < end; ++d) {
          // Groups are looked up again for each pair, because an earlier join in the same run may
          // have changed them.
          const std::uint32_t into = group[order[c]], from = group[order[d]];
          // Skipping equal groups also protects the next loop, which appends to members[into]
          // while it walks members[from]. The negated comparison skips a NaN distance as well.
          if (into == from || !((p[order[c]] - p[order[d]]).Length() < v)) continue;
          for (std::uint32_t m : members[from]) group[m] = into, members[into].push_back(m);
          members[from].clear();
        }
    }
  }
  // Surviving groups are marked with 0, then numbered in ascending order; -1 remains for groups
  // that were absorbed.
  std::vector<int> numberOfName(n, -1);
  for (std::uint32_t g = 0; g < n; ++g)
    if (!members[g].empty()) numberOfName[name[g]] = 0;
  int outputs = 0;
  for (int& number : numberOfName)
    if (number == 0) number = outputs++;
  std::vector<int> out(n);
  for (std::uint32_t i = 0; i < n; ++i) out[i] = numberOfName[name[group[i]]];
  return out;
}

// One triangle per three points, each point its own corner.
Merged mergeEach(const std::vector<tVec>& points, float tolerance) {
  // The number of points must be a multiple of three, so callers pad their lists. Triangles that
  // collapse in the weld are kept, so indices[i] of the result is the output vertex of point i.
  std::vector<int> identity(points.size());
  for (std::size_t i = 0; i < identity.size(); ++i) identity[i] = int(i);
  qzPointer<qz::qzGeometry> geometry(pointGeometry(points, identity));
  return merge(geometry.get(), tolerance);
}

TEST(MergeNodeGeometriesTest, DenseCellsWeldAsThePairsWithinThemSay) {
  // Clusters of jittered points, each packed into about one cell: long runs
  // with chains, near misses and separate groups inside one cell. Two far
  // points set the diagonal, so the welding distance is 0.1.
  struct Case {
    const char* what;
    int points;
    float spread;
  };
  const Case cases[] = {{"a cell's width", 3000, 0.2f}, {"chains across cells", 4000, 0.6f}, {"tight", 2000, 0.02f}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::uniform_real_distribution<float> jitter(0.0f, c.spread);
    std::vector<tVec> points{tVec(0, 0, 0), tVec(100, 0, 0)};
    for (int i = 0; i < c.points; ++i) points.emplace_back(50 + jitter(random), 20 + jitter(random), jitter(random));
    // Repeated positions, also not next to each other.
    for (int i = 0; i < c.points / 10; ++i) points.push_back(points[2 + std::size_t(random() % std::uint32_t(c.points))]);
    while (points.size() % 3) points.push_back(points.back());
    // Compares the complete index list, so the numbering of the output vertices must agree with
    // the reference as well as the grouping.
    EXPECT_EQ(mergeEach(points, 0.001f).indices, referenceWeld(points, 0.001f));
  }
  // 240,000 distinct points in one cell (24,000 took 4.2 s).
  std::uniform_real_distribution<float> inCell(0.0f, 0.05f);
  std::vector<tVec> dense{tVec(0, 0, 0), tVec(100, 0, 0), tVec(100, 0, 0)};
  for (int i = 0; i < 240000; ++i) dense.emplace_back(50 + inCell(random), 20 + inCell(random), inCell(random));
  // The cluster's longest diagonal is 0.05 * 1.73 = 0.087, below the welding distance, so it
  // becomes one vertex. With the origin and the doubled far point that makes three. The pairwise
  // reference would need about 29 billion comparisons here, so only the count is checked.
  EXPECT_EQ(mergeEach(dense, 0.001f).vertices.size(), 3u);
}

TEST(MergeNodeGeometriesTest, IgnoredSubtreesAndTransformations) {
  qzPointer<qz::qzNode> root(new qz::qzNode());
  qz::qzGeometry* moved = pointGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  moved->editLocalTransform(true).SetTranslate(tVec(50, 0, 0));
  root->attachChild(moved);
  qz::qzGeometry* culled = pointGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 2, 1});
  culled->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  root->attachChild(culled);
  auto* hidden = new qz::qzNode();
  hidden->attachChild(pointGeometry({{7, 7, 7}, {8, 7, 7}, {7, 8, 7}}, {0, 1, 2}));
  hidden->forceIgnore(true, false, true);
  root->attachChild(hidden);
  // A triangle naming a vertex its geometry lacks is left out.
  root->attachChild(pointGeometry({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {0, 1, 5}));
  root->UpdateGS(true);
  const Merged m = merge(root.get(), 0.01f);
  // The merge works in model space and includes the geometry set to CULL_ALWAYS: without the
  // translation by 50 the first two triangles coincide and share three vertices. The hidden
  // subtree adds nothing. The last geometry loses its triangle, but its vertex (1, 1, 0) still
  // counts as the fourth. Had the translation been applied, there would be seven.
  EXPECT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.indices, (std::vector<int>{0, 1, 2, 0, 2, 1}));
}

TEST(MergeNodeGeometriesTest, BuffersTheLoaderControlsAreReadFromPrivateCopies) {
  SceneRegistry registry;
  ScopedIo io;
  TempFolder folder;
  qzPointer<qz::qzTriMesh> saved(new qz::qzTriMesh(vertexBuffer({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), indexBuffer({0, 1, 2})));
  const qzPointer<qz::qzTriMesh> loaded = loadUnderLoaderControl(io, saved.get(), folder.file("triangle.qeb"));
  // Must come before the buffers are taken from `loaded`, which also keeps them alive for the rest
  // of the test.
  ASSERT_NE(loaded.get(), nullptr);
  qz::qzVertexBuffer* vertices = loaded->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = loaded->getIndexBuffer().get();

  // A geometry on the loaded buffers, beside one in memory.
  qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(new qz::qzGeometry(vertices, indices));
  root->attachChild(pointGeometry({{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0, 1, 2}));
  const Merged m = merge(root.get(), 0.0f);
  EXPECT_EQ(m.vertices.size(), 6u);
  EXPECT_EQ(m.indices, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  // The controlled buffers themselves were neither loaded nor freed.
  EXPECT_FALSE(vertices->isCPUResident());
  EXPECT_FALSE(indices->isCPUResident());
  // Load policies are static state of the class and would otherwise carry over into later tests.
  qz::qzDynamicLoadingResource::ClearLoadPolicies();
}

// ------------------------------------------------------------------ lights

namespace {

qz::qzLight* light(qz::qzLight::LightType type, const tVec& position, const tVec& direction) {
  auto* made = new qz::qzLight(type);
  made->setPosition(position);
  made->setDirection(direction);
  return made;
}

// A camera at the origin looking down -z with y up, near distance 1 and far distance 100. The
// expected values of the light tests depend on these numbers.
qz::qzCamera* viewCamera() {
  auto* camera = new qz::qzCamera();
  camera->SetFrame(tVec(0, 0, 0), tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
  camera->SetFrustum(60.0f, 1.0f, 1.0f, 100.0f);
  camera->updateMatrices();
  return camera;
}

} // namespace

TEST(LightCameraTest, ShadowCamerasPerLightKind) {
  qzPointer<qz::qzCamera> view(viewCamera());
  struct Case {
    const char* name;
    qz::qzLight::LightType type;
    float farOn, farEnd, forcedNear;
    float dMin, dMax;
    bool perspective;
  };
  // With far attenuation on, the far distance is the attenuation end times the last argument, 2:
  // 30 gives 60. With it off, the view camera's 100 is used. In the second row the forced near is
  // 2 while the far would be 0.5 * 2 = 1, so the far is raised to 2. Spot lights ignore the forced
  // near distance.
  const Case cases[] = {
      {"directional, far off", qz::qzLight::LT_DIRECTIONAL, 0, 50, 0, 1, 100, false},
      {"directional, far before near", qz::qzLight::LT_DIRECTIONAL, 1, 0.5f, 2, 2, 2, false},
      {"spot, forced near ignored", qz::qzLight::LT_SPOT, 1, 30, 5, 1, 60, true},
      {"point, forced near", qz::qzLight::LT_POINT, 1, 30, 5, 5, 60, true},
      {"point, far off", qz::qzLight::LT_POINT, 0, 30, 0, 1, 100, true},
  };
  for (const Case& c : cases) {
    qzPointer<qz::qzLight> lamp(light(c.type, tVec(1, 2, 3), tVec(0, -1, 0)));
    lamp->setFarOn(c.farOn);
    lamp->setFarAttenuationEnd(c.farEnd);
    lamp->setForcedShadowNear(c.forcedNear);
    lamp->setFalloff(40.0f);
    qzPointer<qz::qzCamera> camera(new qz::qzCamera());
    qzMeshUtils::setToLightCamera(lamp.get(), camera.get(), view.get(), 1.5f, 2.0f);
    EXPECT_FLOAT_EQ(camera->GetDMin(), c.dMin) << c.name;
    EXPECT_FLOAT_EQ(camera->GetDMax(), c.dMax) << c.name;
    EXPECT_EQ(camera->isPerspective(), c.perspective) << c.name;
    expectNear(camera->GetLocation(), tVec(1, 2, 3));
    if (c.type == qz::qzLight::LT_DIRECTIONAL) {
      // For directional lights the falloff of 40 is the half width and half height of the
      // orthographic volume, and the aspect of 1.5 does not widen it.
      EXPECT_FLOAT_EQ(camera->GetRMax(), 40.0f) << c.name;
      EXPECT_FLOAT_EQ(camera->GetUMin(), -40.0f) << c.name;
    } else if (c.type == qz::qzLight::LT_POINT) {
      // 90 degrees: the near face is as high as it is near.
      EXPECT_NEAR(camera->GetUMax(), c.dMin, 1e-5f) << c.name;
      EXPECT_NEAR(camera->GetRMax(), 1.5f * c.dMin, 1e-5f) << c.name;
    } else {
      // For spot lights the same falloff is the full cone angle in degrees, so the half height at
      // near distance 1 is tan(20 degrees).
      EXPECT_NEAR(camera->GetUMax(), std::tan(20.0f * 3.14159265f / 180.0f), 1e-5f) << c.name;
      expectNear(camera->GetDVector(), tVec(0, -1, 0));
    }
  }
  // Without a light the target camera is left as it was; the view camera serves as target here to
  // show that its far distance survives.
  qzMeshUtils::setToLightCamera(nullptr, view.get(), view.get(), 1, 1);
  EXPECT_FLOAT_EQ(view->GetDMax(), 100.0f);
}

TEST(LightCameraTest, LightVolumesAgainstTheView) {
  qzPointer<qz::qzCamera> view(viewCamera());
  const Wm4::Frustum3<float> frustum = view->GetFrustumEx();
  struct Case {
    const char* name;
    qz::qzLight::LightType type;
    tVec position, direction;
    float farOn, farEnd, angle;
    bool expected;
  };
  // Lights without a bounded reach count as visible from anywhere. The point light behind the
  // viewer reaches from z = 10 only to z = 5, short of the near plane at z = -1. The last spot
  // starts behind the viewer at z = 0.5 but reaches z = -2.5, inside the view, so testing its
  // position alone would miss it.
  const Case cases[] = {
      {"ambient", qz::qzLight::LT_AMBIENT, {0, 0, 50}, {0, 0, 1}, 1, 1, 0.3f, true},
      {"directional", qz::qzLight::LT_DIRECTIONAL, {0, 0, 50}, {0, 0, 1}, 1, 1, 0.3f, true},
      {"point, far off", qz::qzLight::LT_POINT, {0, 0, 50}, {0, 0, 1}, 0, 1, 0.3f, true},
      {"point in front", qz::qzLight::LT_POINT, {0, 0, -20}, {0, 0, 1}, 1, 2, 0.3f, true},
      {"point behind the viewer", qz::qzLight::LT_POINT, {0, 0, 10}, {0, 0, 1}, 1, 5, 0.3f, false},
      {"spot aimed away, viewer outside", qz::qzLight::LT_SPOT, {0, 0, 10}, {0, 0, 1}, 1, 20, 0.3f, false},
      {"spot inside the view pyramid", qz::qzLight::LT_SPOT, {0, 0, -20}, {0, 0, -1}, 1, 0.5f, 0.1f, true},
      {"spot aimed through the view", qz::qzLight::LT_SPOT, {-30, 0, -20}, {1, 0, 0}, 1, 60, 0.2f, true},
      {"spot behind the viewer, aimed past it", qz::qzLight::LT_SPOT, {0, 0, 0.5f}, {0, 0, -1}, 1, 3, 0.5f, true},
  };
  for (const Case& c : cases) {
    qzPointer<qz::qzLight> lamp(light(c.type, c.position, c.direction));
    lamp->setFarOn(c.farOn);
    lamp->setFarAttenuationEnd(c.farEnd);
    // This angle is in radians and measures half the cone, as the box test below shows with
    // tan(0.5), unlike the falloff in degrees used above.
    lamp->setAngle(c.angle);
    EXPECT_EQ(qzMeshUtils::intersectionLightCamera(lamp.get(), frustum, view.get(), 1.0f, false), c.expected)
        << c.name;
  }
  EXPECT_FALSE(qzMeshUtils::intersectionLightCamera(nullptr, frustum, view.get(), 1.0f, false));
}

TEST(LightCameraTest, LightBoxesAndCameraCopies) {
  Wm4::Box3<float> box;
  // A marker value: when no box can be given, the function returns false and must leave the
  // caller's box unchanged. A point light has no bounded volume until its far attenuation is
  // switched on.
  box.Center = tVec(9, 9, 9);
  qzPointer<qz::qzLight> point(light(qz::qzLight::LT_POINT, tVec(1, 2, 3), tVec(0, 0, -1)));
  point->setFarAttenuationEnd(4);
  EXPECT_FALSE(qzMeshUtils::computeqzLightOBB(point.get(), box));
  expectNear(box.Center, tVec(9, 9, 9));
  point->setFarOn(1);
  ASSERT_TRUE(qzMeshUtils::computeqzLightOBB(point.get(), box));
  expectNear(box.Center, tVec(1, 2, 3));
  EXPECT_FLOAT_EQ(box.Extent[1], 4.0f);

  qzPointer<qz::qzLight> spot(light(qz::qzLight::LT_SPOT, tVec(0, 0, 0), tVec(1, 0, 0)));
  spot->setFarOn(1);
  spot->setFarAttenuationEnd(10);
  spot->setAngle(0.5f);
  ASSERT_TRUE(qzMeshUtils::computeqzLightOBB(spot.get(), box));
  // The box runs from the spot's position to its range of 10, so its centre lies at 5 with half
  // extent 5 along Axis[0], the light's direction. The side extents equal the cone's radius at the
  // far end, tan(0.5) * 10 = 5.46.
  expectNear(box.Center, tVec(5, 0, 0));
  expectNear(box.Axis[0], tVec(1, 0, 0));
  EXPECT_FLOAT_EQ(box.Extent[0], 5.0f);
  EXPECT_NEAR(box.Extent[2], std::tan(0.5f) * 10.0f, 1e-5f);
  qzPointer<qz::qzLight> sun(light(qz::qzLight::LT_DIRECTIONAL, tVec(0, 0, 0), tVec(1, 0, 0)));
  sun->setFarOn(1);
  // A directional light has no box even with far attenuation on.
  EXPECT_FALSE(qzMeshUtils::computeqzLightOBB(sun.get(), box));

  qzPointer<qz::qzCamera> source(viewCamera());
  qzPointer<qz::qzCamera> target(new qz::qzCamera());
  // After the copy the target must still be orthographic, while its frustum limits and viewing
  // direction come from the source.
  target->setPerspective(false);
  qzMeshUtils::CopyCamera(target.get(), source.get());
  EXPECT_FALSE(target->isPerspective());
  EXPECT_FLOAT_EQ(target->GetDMax(), 100.0f);
  EXPECT_FLOAT_EQ(target->GetUMax(), source->GetUMax());
  expectNear(target->GetDVector(), tVec(0, 0, -1));
  // No expectation follows: a null target just has to be tolerated.
  qzMeshUtils::CopyCamera(nullptr, source.get());
}
