#include "TestMeshes.h"

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzQBVH.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>

namespace {

using bvhtest::MeshData;
using V3 = Wm4::Vector3<float>;
using V4 = Wm4::Vector4<float>;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr auto kBoth = qzQBVH::eTrianglesVertices | qzQBVH::eTrianglesEquations;
const auto kAll = qzQBVH::tQBVHDataFlags(kBoth);

/// n small triangles side by side along x, facing +z.
MeshData strip(int n) {
  MeshData m;
  for (int i = 0; i < n; ++i) {
    const float x = float(2 * i);
    m.positions.insert(m.positions.end(), {V3(x, 0, 0), V3(x + 1, 0, 0), V3(x, 1, 0)});
    m.indices.insert(m.indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
  }
  return m;
}

/// A binary hierarchy written by hand: leaves of the given sizes, in order,
/// at the leaves of a complete tree of the given depth (depth 0: the root is
/// the one leaf), each node's box the union of its triangles' boxes.
qzGenericBVH handMade(const MeshData& mesh, int depth, const std::vector<unsigned>& leafSizes) {
  qzGenericBVH bvh;
  unsigned total = 0;
  for (unsigned s : leafSizes) total += s;
  for (unsigned p = 0; p < total; ++p) bvh.editPrimitives().push_back(p);
  std::vector<qzGNode>& nodes = bvh.editNodes();
  nodes.resize((std::size_t(2) << depth) - 1);
  unsigned leaf = 0, start = 0;
  const auto box = [&](unsigned first, unsigned count) {
    qzBBox b;
    for (unsigned t = first; t < first + count; ++t)
      for (int k = 0; k < 3; ++k) b.selfExpand(mesh.positions[std::size_t(mesh.indices[3 * t + unsigned(k)])]);
    return b;
  };
  // Breadth-first numbering: the children of node k are 2k + 1 and 2k + 2.
  const auto fill = [&](auto&& self, unsigned node, int level) -> qzBBox {
    if (level == depth) {
      nodes[node].setLeaf(start, leafSizes[leaf]);
      nodes[node].setBBox(box(start, leafSizes[leaf]));
      start += leafSizes[leaf++];
      return nodes[node].getBBox();
    }
    nodes[node].setNode(qzBBox::eAxisX, 2 * node + 1, 2 * node + 2, 0.0f);
    qzBBox b = self(self, 2 * node + 1, level + 1);
    b.selfUnion(self(self, 2 * node + 2, level + 1));
    nodes[node].setBBox(b);
    return b;
  };
  fill(fill, 0, 0);
  return bvh;
}

std::vector<unsigned> indicesOf(const qzQBVH& q) {
  std::vector<unsigned> out;
  for (unsigned j = 0; j < q.getNoTriangleQuadruplets(); ++j)
    for (unsigned k = 0; k < 4; ++k) out.push_back(q.getTriangleIndices()[j].index[k]);
  return out;
}

TEST(QBVHCollapse, ShapesOfTheBinaryTree) {
  const MeshData mesh = strip(24);
  const auto m = bvhtest::makeMesh(mesh);
  struct Case {
    int depth;
    std::vector<unsigned> leaves;
    unsigned nodes, quadruplets;
  };
  const Case cases[] = {
      {0, {5}, 0, 2},
      {1, {3, 6}, 1, 3},
      {2, {1, 2, 3, 4}, 1, 4},
      {3, {1, 1, 1, 1, 2, 2, 2, 2}, 5, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    const qzGenericBVH bvh = handMade(mesh, c.depth, c.leaves);
    qzQBVH q;
    q.buildFromBVH(kAll, bvh, *m);
    EXPECT_EQ(q.getNoNodes(), c.nodes);
    EXPECT_EQ(q.getNoTriangleQuadruplets(), c.quadruplets);
    EXPECT_EQ(q.getFlags(), 3u);
    EXPECT_EQ(q.getRootBBox().getMinPoint(), bvh.getNode(0).getBBox().getMinPoint());
    EXPECT_EQ(q.getRootBBox().getMaxPoint(), bvh.getNode(0).getBBox().getMaxPoint());
    // Every triangle in exactly one lane, leaves in order; spare lanes last
    // in their leaf's run.
    std::vector<unsigned> lanes = indicesOf(q);
    std::multiset<unsigned> seen(lanes.begin(), lanes.end());
    unsigned total = 0;
    for (unsigned s : c.leaves) total += s;
    for (unsigned t = 0; t < total; ++t) EXPECT_EQ(seen.count(t), 1u) << t;
    EXPECT_EQ(seen.count(qzQBVH::sNoTriangle), 4 * c.quadruplets - total);
  }

  // The root leaf of 5: lanes 1 to 3 of the second quadruplet spare, and the
  // ray query tests both quadruplets directly.
  {
    qzQBVH q;
    q.buildFromBVH(kAll, handMade(mesh, 0, {5}), *m);
    EXPECT_EQ(indicesOf(q), (std::vector<unsigned>{0, 1, 2, 3, 4, ~0u, ~0u, ~0u}));
    float t = kInf;
    Wm4::Vector2<float> b;
    unsigned tri = 7;
    EXPECT_TRUE(q.intersectRay(V3(8.25f, 0.25f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
    EXPECT_EQ(tri, 4u);
    EXPECT_FLOAT_EQ(t, 1.0f);
    EXPECT_NEAR(b[0], 0.5f, 1e-6f);
    EXPECT_NEAR(b[1], 0.25f, 1e-6f);
  }
  // Leaves of 3 and 6: slot 0 the left leaf, slot 2 the right one.
  {
    qzQBVH q;
    q.buildFromBVH(kAll, handMade(mesh, 1, {3, 6}), *m);
    const qzQBVH::tQBVHNode& n = q.getNodes()[0];
    EXPECT_EQ(n.child[0], 0u);
    EXPECT_EQ(n.count[0], 1);
    EXPECT_EQ(n.child[2], 1u);
    EXPECT_EQ(n.count[2], 2);
    for (int k : {1, 3}) {
      EXPECT_EQ(n.child[k], qzQBVH::sEmptySlot);
      EXPECT_EQ(n.count[k], 0);
      EXPECT_EQ(n.minX[k], kInf);
      EXPECT_EQ(n.maxZ[k], -kInf);
    }
    EXPECT_EQ(n.minX[2], 6.0f);
    EXPECT_EQ(n.maxX[2], 17.0f);
  }
  // Eight leaves at depth 3: the root's slots are the four inner nodes of
  // depth 2, each a node of its own with its leaves in slots 0 and 2.
  {
    qzQBVH q;
    q.buildFromBVH(kAll, handMade(mesh, 3, {1, 1, 1, 1, 2, 2, 2, 2}), *m);
    const qzQBVH::tQBVHNode& root = q.getNodes()[0];
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(root.count[k], -1);
      EXPECT_EQ(root.child[k], unsigned(k + 1));
      const qzQBVH::tQBVHNode& n = q.getNodes()[k + 1];
      EXPECT_GE(n.count[0], 1);
      EXPECT_GE(n.count[2], 1);
      EXPECT_EQ(n.child[1], qzQBVH::sEmptySlot);
      EXPECT_EQ(n.child[3], qzQBVH::sEmptySlot);
    }
  }
}

TEST(QBVHCollapse, CopiesOwnTheirArraysAndBuildsReplace) {
  const auto m = bvhtest::makeMesh(strip(40));
  auto original = std::make_unique<qzQBVH>();
  original->buildFromMesh(kAll, *m, 4);
  qzQBVH copy(*original);
  qzQBVH assigned;
  assigned = *original;
  assigned = assigned;
  EXPECT_NE(copy.getNodes(), original->getNodes());
  original.reset();
  for (const qzQBVH* q : {&copy, &assigned}) {
    float t = kInf;
    Wm4::Vector2<float> b;
    unsigned tri = 0;
    EXPECT_TRUE(q->intersectRay(V3(20.25f, 0.25f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
    EXPECT_EQ(tri, 10u);
  }
  // A second build replaces everything, forms included.
  copy.buildFromMesh(qzQBVH::eTrianglesVertices, *m, 12);
  EXPECT_EQ(copy.getTriangleEquations(), nullptr);
  EXPECT_EQ(copy.getFlags(), 1u);
  std::vector<unsigned> lanes = indicesOf(copy);
  lanes.erase(std::remove(lanes.begin(), lanes.end(), qzQBVH::sNoTriangle), lanes.end());
  std::sort(lanes.begin(), lanes.end());
  ASSERT_EQ(lanes.size(), 40u);
  for (unsigned t = 0; t < 40; ++t) EXPECT_EQ(lanes[t], t);
}

/// Rays from random points around the mesh towards random points inside it:
/// the same nearest distance and triangle as Embree's. The two may differ
/// only where the hit lies within the edge tolerance (1e-4 in weight) of an
/// edge, or where two triangles lie at the same distance.
TEST(QBVHRays, NearestHitAgreesWithEmbree) {
  const MeshData meshes[] = {bvhtest::bumpySphere(100, 150, 10.0f, 0.1f), bvhtest::triangleSoup(6000, 20.0f, 7)};
  int compared = 0;
  for (const MeshData& data : meshes) {
    const auto m = bvhtest::makeMesh(data);
    qzQBVH q;
    q.buildFromMesh(qzQBVH::eTrianglesEquations, *m, 12);
    const bvhtest::EmbreeOracle embree(data);
    const qzBBox box = q.getRootBBox();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto inside = [&](float grow) {
      V3 p;
      for (int a = 0; a < 3; ++a) {
        const float lo = box.getMinPoint()[a], extent = box.getMaxPoint()[a] - lo;
        p[a] = lo - grow * extent + unit(random) * extent * (1 + 2 * grow);
      }
      return p;
    };
    const auto nearEdge = [](float w0, float w1, float w2) { return std::min({w0, w1, w2}) < 3e-4f; };
    const float scale = (box.getMaxPoint() - box.getMinPoint()).Length();
    int mismatches = 0, grazing = 0;
    for (int i = 0; i < 50000; ++i) {
      // Origins outside the mesh's box, where the distance is not lost in
      // the rounding of coordinates (both forms then agree to 1e-5).
      V3 o;
      do {
        o = V3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      } while (o.Length() > 0.5f || o.Length() < 0.01f);
      o = box.getCenter() + o * (box.getExtent(qzBBox::eAxisX) + box.getExtent(qzBBox::eAxisY) +
                                 box.getExtent(qzBBox::eAxisZ)) / o.Length();
      const V3 d = inside(0.0f) - o;
      float t = kInf;
      Wm4::Vector2<float> b;
      unsigned tri = 0;
      const bool hit = q.intersectRay(o, d, 0.0f, t, b, tri, qzQBVH::eBothFaces);
      const bvhtest::EmbreeOracle::Hit e = embree.intersect(o, d, 0.0f, kInf);
      ++compared;
      if (!hit && !e.hit) continue;
      if (hit && e.hit && tri == e.triangle) {
        const V3& a = data.positions[std::size_t(data.indices[3 * tri])];
        const V3 n = (data.positions[std::size_t(data.indices[3 * tri + 1])] - a)
                         .Cross(data.positions[std::size_t(data.indices[3 * tri + 2])] - a);
        // A grazing ray's distance is ill-conditioned in single precision
        // in either form: 1e-5 holds where the ray meets the plane at more
        // than a tenth of a degree.
        const float cosine = std::fabs(n.Dot(d)) / (n.Length() * d.Length());
        if (cosine < 2e-3f) {
          ++grazing;
          continue;
        }
        EXPECT_NEAR(t, e.t, 1e-5f * e.t) << i;
        // The weights name the same point (on a sliver, equal points may
        // have quite different weights).
        const V3& p1 = data.positions[std::size_t(data.indices[3 * tri + 1])];
        const V3& p2 = data.positions[std::size_t(data.indices[3 * tri + 2])];
        const V3 ours = a * b[0] + p1 * b[1] + p2 * (1 - b[0] - b[1]);
        const V3 theirs = a * (1 - e.u - e.v) + p1 * e.u + p2 * e.v;
        EXPECT_LT((ours - theirs).Length(), 1e-4f * scale) << i;
        continue;
      }
      const bool tie = hit && e.hit && std::fabs(t - e.t) <= 1e-5f * e.t;
      const bool oursAtEdge = hit && nearEdge(b[0], b[1], 1 - b[0] - b[1]);
      const bool theirsAtEdge = e.hit && nearEdge(1 - e.u - e.v, e.u, e.v);
      if (!(tie || oursAtEdge || theirsAtEdge)) {
        ADD_FAILURE() << "ray " << i << ": ours " << hit << " " << tri << " at " << t << ", Embree " << e.hit << " "
                      << e.triangle << " at " << e.t;
      }
      ++mismatches;
    }
    EXPECT_LT(mismatches, 50);
    EXPECT_LT(grazing, 50);
  }
  EXPECT_EQ(compared, 100000);
}

/// One triangle facing +z, seen from above (front) and from below (back).
TEST(QBVHRays, FacePoliciesDegenerateTrianglesAndEdges) {
  MeshData data;
  data.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0), V3(2, 2, 0), V3(3, 3, 0), V3(4, 4, 0)};
  data.indices = {0, 1, 2, 3, 4, 5};
  const auto m = bvhtest::makeMesh(data);
  qzQBVH q;
  q.buildFromMesh(qzQBVH::eTrianglesEquations, *m, 1);
  struct Case {
    float z, dz;
    qzQBVH::tIntersectionPolicy policy;
    bool hit;
  };
  const Case cases[] = {
      {2, -1, qzQBVH::eBothFaces, true},  {2, -1, qzQBVH::eFrontFaces, true},   {2, -1, qzQBVH::eBackFaces, false},
      {-2, 1, qzQBVH::eBothFaces, true},  {-2, 1, qzQBVH::eFrontFaces, false},  {-2, 1, qzQBVH::eBackFaces, true},
      {-2, 1, qzQBVH::tIntersectionPolicy(7), true},
  };
  for (const Case& c : cases) {
    float t = 10;
    Wm4::Vector2<float> b;
    unsigned tri = 5;
    EXPECT_EQ(q.intersectRay(V3(0.25f, 0.25f, c.z), V3(0, 0, c.dz), 0, t, b, tri, c.policy), c.hit)
        << c.z << " " << c.policy;
    EXPECT_EQ(tri, c.hit ? 0u : qzQBVH::sNoTriangle);
    EXPECT_FLOAT_EQ(t, c.hit ? 2.0f : 10.0f);
  }
  // The symmetric query never reports a face its direction sees from the
  // back, ahead of the origin or behind it.
  for (float z : {-2.0f, 2.0f}) {
    float t = 10;
    Wm4::Vector2<float> b;
    unsigned tri = 0;
    EXPECT_FALSE(q.intersectRaySymmetric(V3(0.25f, 0.25f, z), V3(0, 0, 1), t, b, tri));
    EXPECT_TRUE(q.intersectRaySymmetric(V3(0.25f, 0.25f, z), V3(0, 0, -1), t, b, tri));
    EXPECT_FLOAT_EQ(t, 2.0f);
  }
  // The collinear triangle 3, 4, 5 is never hit, whatever the limits.
  for (const V3& o : {V3(3, 3, 1), V3(3.0f, 3.0f, 0.0f)}) {
    float t = kInf;
    Wm4::Vector2<float> b;
    unsigned tri = 0;
    EXPECT_FALSE(q.intersectRay(o, V3(0, 0, -1), -kInf, t, b, tri, qzQBVH::eBothFaces));
    t = kInf;
    EXPECT_FALSE(q.intersectRaySymmetric(o, V3(0, 0, -1), t, b, tri));
  }
  // tMin bounds the distance inclusively; a hit replaces t only when
  // strictly nearer.
  float t = 2.0001f;
  Wm4::Vector2<float> b;
  unsigned tri = 0;
  EXPECT_TRUE(q.intersectRay(V3(0.25f, 0.25f, 2), V3(0, 0, -1), 2, t, b, tri, qzQBVH::eBothFaces));
  t = 3;
  EXPECT_FALSE(q.intersectRay(V3(0.25f, 0.25f, 2), V3(0, 0, -1), 2.0001f, t, b, tri, qzQBVH::eBothFaces));
  t = 2;
  EXPECT_FALSE(q.intersectRay(V3(0.25f, 0.25f, 2), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));

  // A ray through the shared edge of two triangles (and along an axis, with
  // zero direction components) hits one of them.
  MeshData square;
  square.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(1, 1, 0), V3(0, 1, 0)};
  square.indices = {0, 1, 2, 0, 2, 3};
  const auto sm = bvhtest::makeMesh(square);
  qzQBVH sq;
  sq.buildFromMesh(qzQBVH::eTrianglesEquations, *sm, 4);
  for (const V3& o : {V3(0.5f, 0.5f, 3), V3(0.3f, 0.3f, 3), V3(0, 0, 3), V3(1, 1, 3)}) {
    t = kInf;
    EXPECT_TRUE(sq.intersectRay(o, V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces)) << o[0];
    EXPECT_FLOAT_EQ(t, 3.0f);
  }
  // Two triangles at the same distance: the first found (lane 0) stays.
  MeshData twice;
  twice.positions = {V3(0, 0, 0), V3(1, 0, 0), V3(0, 1, 0)};
  twice.indices = {0, 1, 2, 0, 1, 2};
  const auto tm = bvhtest::makeMesh(twice);
  qzQBVH tw;
  tw.buildFromMesh(qzQBVH::eTrianglesEquations, *tm, 4);
  t = kInf;
  EXPECT_TRUE(tw.intersectRay(V3(0.2f, 0.2f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
  EXPECT_EQ(tri, 0u);
}

TEST(QBVHRays, SymmetricQueryLooksBothWays) {
  // A front face 3 units behind the origin (its normal +z, the direction -z).
  MeshData data;
  data.positions = {V3(-1, -1, 3), V3(2, -1, 3), V3(-1, 2, 3), V3(-1, -1, -4), V3(2, -1, -4), V3(-1, 2, -4)};
  data.indices = {0, 1, 2};
  {
    const auto m = bvhtest::makeMesh(data);
    qzQBVH q;
    q.buildFromMesh(qzQBVH::eTrianglesEquations, *m, 4);
    float t = 5;
    Wm4::Vector2<float> b;
    unsigned tri = 9;
    EXPECT_TRUE(q.intersectRaySymmetric(V3(0, 0, 0), V3(0, 0, -1), t, b, tri));
    EXPECT_FLOAT_EQ(t, 3.0f);
    EXPECT_EQ(tri, 0u);
    t = 2.5f;
    EXPECT_FALSE(q.intersectRaySymmetric(V3(0, 0, 0), V3(0, 0, -1), t, b, tri));
    EXPECT_EQ(t, 2.5f);
  }
  // With a second front face 4 units ahead, the nearer one behind wins.
  data.indices = {3, 5, 4, 0, 1, 2};
  const auto m = bvhtest::makeMesh(data);
  qzQBVH q;
  q.buildFromMesh(qzQBVH::eTrianglesEquations, *m, 1);
  float t = 10;
  Wm4::Vector2<float> b;
  unsigned tri = 9;
  EXPECT_TRUE(q.intersectRaySymmetric(V3(0, 0, 0), V3(0, 0, -1), t, b, tri));
  EXPECT_FLOAT_EQ(t, 3.0f);
  EXPECT_EQ(tri, 1u);
}

TEST(QBVHQueries, WrongDataFormLeavesOutputsUntouched) {
  const auto m = bvhtest::makeMesh(strip(3));
  qzQBVH vertices, equations;
  vertices.buildFromMesh(qzQBVH::eTrianglesVertices, *m, 4);
  equations.buildFromMesh(qzQBVH::eTrianglesEquations, *m, 4);
  float t = 4;
  Wm4::Vector2<float> b(7, 8);
  unsigned tri = 42;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vertices.intersectRay(V3(0.25f, 0.25f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error: QBVH is not built with the right data type (should be qzQBVH::eTrianglesEquations)\n");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vertices.intersectRaySymmetric(V3(0.25f, 0.25f, 1), V3(0, 0, -1), t, b, tri));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(t, 4.0f);
  EXPECT_EQ(b, Wm4::Vector2<float>(7, 8));
  EXPECT_EQ(tri, 42u);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(equations.intersectConvexHull(nullptr, 0));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "error: QBVH is not built with the right data type (should be qzQBVH::eTrianglesVertices)\n");

  // A mesh without triangles: no node, no quadruplet, nothing hit.
  qzQBVH empty;
  empty.buildFromMesh(kAll, *bvhtest::makeMesh(MeshData{}), 4);
  EXPECT_EQ(empty.getNoNodes() + empty.getNoTriangleQuadruplets(), 0u);
  EXPECT_FALSE(empty.intersectRay(V3(0, 0, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
  EXPECT_EQ(tri, qzQBVH::sNoTriangle);
  EXPECT_FALSE(empty.intersectConvexHull(nullptr, 0));
  EXPECT_TRUE(empty.getRootBBox().isEmpty());
}

/// The six planes of the axis box lo .. hi, inside positive.
std::vector<V4> boxPlanes(const V3& lo, const V3& hi) {
  return {V4(1, 0, 0, -lo[0]), V4(-1, 0, 0, hi[0]), V4(0, 1, 0, -lo[1]),
          V4(0, -1, 0, hi[1]), V4(0, 0, 1, -lo[2]), V4(0, 0, -1, hi[2])};
}

struct PlaneSet {
  explicit PlaneSet(const std::vector<V4>& planes)
      : set(qzQBVH::CreateSOAPlaneEquationSet(planes.data(), unsigned(planes.size()))), n(unsigned(planes.size())) {}
  ~PlaneSet() { qzQBVH::DeleteSOAPlaneEquationSet(set); }
  PlaneSet(const PlaneSet&) = delete;
  PlaneSet& operator=(const PlaneSet&) = delete;
  qzQBVH::tSOASinglePlaneEqn* set;
  unsigned n;
};

TEST(QBVHConvexRegion, ClippedTrianglesAndBoxes) {
  const PlaneSet broadcast({V4(1, 2, 3, 4)});
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(broadcast.set[0].a[k], 1.0f);
    EXPECT_EQ(broadcast.set[0].d[k], 4.0f);
  }
  // Triangles on a ring around the origin, 9 of them in one leaf of 12: the
  // leaf's box contains the origin and its last quadruplet is partly spare.
  MeshData ring;
  for (int i = 0; i < 9; ++i) {
    const float a = 2.0f * 3.14159265f * float(i) / 9.0f;
    const V3 c(5 * std::cos(a), 5 * std::sin(a), 0);
    ring.positions.insert(ring.positions.end(), {c, c + V3(0.5f, 0, 0), c + V3(0, 0.5f, 0.5f)});
    ring.indices.insert(ring.indices.end(), {3 * i, 3 * i + 1, 3 * i + 2});
  }
  const auto m = bvhtest::makeMesh(ring);
  for (unsigned leaf : {12u, 2u}) {
    SCOPED_TRACE(leaf);
    qzQBVH q;
    q.buildFromMesh(qzQBVH::eTrianglesVertices, *m, leaf);
    EXPECT_TRUE(q.intersectConvexHull(nullptr, 0));
    const PlaneSet around(boxPlanes(V3(-2, -2, -2), V3(2, 2, 2)));
    EXPECT_FALSE(q.intersectConvexHull(around.set, around.n));
    // A region reaching the first triangle (at x 5 to 5.5) and one holding
    // every box entirely.
    const PlaneSet reach(boxPlanes(V3(-2, -2, -2), V3(5.1f, 2, 2)));
    EXPECT_TRUE(q.intersectConvexHull(reach.set, reach.n));
    const PlaneSet all(boxPlanes(V3(-9, -9, -9), V3(9, 9, 9)));
    EXPECT_TRUE(q.intersectConvexHull(all.set, all.n));
  }

  // One triangle touching the plane x = 0 from outside is clipped away; one
  // crossing it leaves a polygon inside.
  struct Case {
    float shift;
    bool inside;
  };
  for (const Case c : {Case{0.0f, false}, Case{-0.5f, false}, Case{0.25f, true}}) {
    MeshData one;
    one.positions = {V3(-1 + c.shift, 0, 0), V3(c.shift, 0, 0), V3(-1 + c.shift, 1, 0)};
    one.indices = {0, 1, 2};
    qzQBVH q;
    q.buildFromMesh(qzQBVH::eTrianglesVertices, *bvhtest::makeMesh(one), 4);
    const PlaneSet half({V4(1, 0, 0, 0), V4(0, 0, 1, 1)});
    EXPECT_EQ(q.intersectConvexHull(half.set, half.n), c.inside) << c.shift;
  }
}

/// Indices from a file that name no vertex: those triangles become spare
/// lanes in every form, never hit and never inside a region (a triangle at
/// the origin made of zeros would be in every region around it).
TEST(QBVHQueries, TrianglesWithBadIndicesAreLeftOut) {
  MeshData data = strip(6);
  data.indices[4] = 18;  // triangle 1 names vertex 18 of 18
  data.indices[9] = -1;  // triangle 3
  data.indices.push_back(0);  // a trailing partial triangle
  const auto m = bvhtest::makeMesh(data);
  for (unsigned leaf : {1u, 12u}) {
    qzQBVH q;
    q.buildFromMesh(kAll, *m, leaf);
    std::vector<unsigned> lanes = indicesOf(q);
    EXPECT_EQ(std::count(lanes.begin(), lanes.end(), 1u), 0);
    EXPECT_EQ(std::count(lanes.begin(), lanes.end(), 3u), 0);
    EXPECT_EQ(std::count(lanes.begin(), lanes.end(), 2u), 1);
    float t = kInf;
    Wm4::Vector2<float> b;
    unsigned tri = 0;
    EXPECT_FALSE(q.intersectRay(V3(2.25f, 0.25f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
    EXPECT_TRUE(q.intersectRay(V3(4.25f, 0.25f, 1), V3(0, 0, -1), 0, t, b, tri, qzQBVH::eBothFaces));
    EXPECT_EQ(tri, 2u);
    const PlaneSet origin(boxPlanes(V3(-0.1f, -0.1f, -0.1f), V3(0.1f, 0.1f, 0.1f)));
    const PlaneSet far(boxPlanes(V3(100, 100, 100), V3(101, 101, 101)));
    EXPECT_TRUE(q.intersectConvexHull(origin.set, origin.n));  // triangle 0 starts at the origin
    EXPECT_FALSE(q.intersectConvexHull(far.set, far.n));
  }
  // Every triangle bad: nothing but spare lanes, and no region around the
  // origin is reached.
  MeshData bad = strip(5);
  for (std::int32_t& i : bad.indices) i += 100;
  qzQBVH q;
  q.buildFromMesh(kAll, *bvhtest::makeMesh(bad), 12);
  for (unsigned index : indicesOf(q)) EXPECT_EQ(index, qzQBVH::sNoTriangle);
  const PlaneSet origin(boxPlanes(V3(-0.1f, -0.1f, -0.1f), V3(0.1f, 0.1f, 0.1f)));
  EXPECT_FALSE(q.intersectConvexHull(origin.set, origin.n));
  float t = kInf;
  Wm4::Vector2<float> b;
  unsigned tri = 0;
  EXPECT_FALSE(q.intersectRay(V3(0, 0, 1), V3(0, 0, -1), -kInf, t, b, tri, qzQBVH::eBothFaces));
}

} // namespace
