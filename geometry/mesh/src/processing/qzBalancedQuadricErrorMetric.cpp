#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>

#include "processing/qzPackedVector.h"
#include "processing/qzPrefetch.h"
#include "simplification/src/CollapseErrorMetric.h"

#include <qzMeshLib/qzRadixSort.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>

using qz::collapse::tCollapseQuadric;
using Metric = qzMeshProcessing::qzBalancedQuadricErrorMetric<double>;

namespace {

using tVector3f = Wm4::Vector3<float>;

std::uint32_t representative(std::uint32_t x, const std::vector<std::uint32_t>& parents) {
  while (parents[x] != x) x = parents[x];
  return x;
}

/// The positions of a vertex buffer, read straight from its bytes (the
/// cost estimate reads several per triangle).
class tPositions {
public:
  explicit tPositions(const qz::qzVertexBuffer& vertices)
      : mBase(vertices.getDataByte() + vertices.GetAttributes().GetPositionOffsetByte()),
        mStride(std::size_t(vertices.GetVertexSizeByte())) {}
  tVector3f operator[](std::uint32_t v) const {
    float xyz[3];
    std::memcpy(xyz, mBase + std::size_t(v) * mStride, sizeof xyz);
    return tVector3f(xyz[0], xyz[1], xyz[2]);
  }

private:
  const std::byte* mBase;
  std::size_t mStride;
};

/// The optimum of a combined quadric (its centre), in float.
tVector3f optimum(const tCollapseQuadric& M) { return tVector3f(float(M.p[0]), float(M.p[1]), float(M.p[2])); }

/// a·u uᵀ of a float vector, in double.
void addOuter(qz::collapse::tErrorMatrix& A, double a, const tVector3f& u) {
  const double x = u[0], y = u[1], z = u[2];
  A.xx += a * x * x, A.xy += a * x * y, A.xz += a * x * z;
  A.yy += a * y * y, A.yz += a * y * z, A.zz += a * z * z;
}

} // namespace

// An estimate reads the quadrics of its two ends whole: 112 bytes on two
// lines, where packed ones would straddle three half of the time.
struct Metric::tStoredQuadric {
  alignas(64) tCollapseQuadric q;
};

Metric::qzBalancedQuadricErrorMetric() = default;
Metric::~qzBalancedQuadricErrorMetric() = default;
Metric::qzBalancedQuadricErrorMetric(const qzBalancedQuadricErrorMetric& other) = default;
Metric& Metric::operator=(const qzBalancedQuadricErrorMetric& other) = default;
std::size_t Metric::quadricCount() const { return mQuadrics.size(); }

void Metric::init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<std::uint32_t>& parents,
                  const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles, std::vector<double>& costs) {
  // Every corner pair of every triangle: a pair met once is a boundary.
  const qz::qzIndexBuffer& indexBuffer = *mesh.getIndexBuffer();
  const std::uint32_t* corners = reinterpret_cast<const std::uint32_t*>(indexBuffer.getData());
  const std::size_t T = std::size_t(indexBuffer.GetIndexQuantity() / 3);
  std::vector<std::uint64_t> pairs;
  pairs.reserve(3 * T);
  for (std::size_t t = 0; t < T; ++t)
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t a = corners[3 * t + std::size_t(k)], b = corners[3 * t + std::size_t(k + 1) % 3];
      if (a != b) pairs.push_back(std::uint64_t(std::min(a, b)) << 32 | std::max(a, b));
    }
  RadixSortKeys64(pairs.data(), pairs.size(), std::vector<std::uint64_t>(pairs.size()).data());
  std::vector<std::uint64_t> boundaries;
  for (std::size_t at = 0; at < pairs.size();) {
    std::size_t end = at + 1;
    while (end < pairs.size() && pairs[end] == pairs[at]) ++end;
    if (end == at + 1) boundaries.push_back(pairs[at]);
    at = end;
  }
  pairs = {};
  init(mesh, edges, parents, triangleSets, triangles, boundaries, costs);
}

void Metric::init(const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges, const std::vector<std::uint32_t>& parents,
                  const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles,
                  const std::vector<std::uint64_t>& boundaries, std::vector<double>& costs) {
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const int V = vertices.GetVertexQuantity();
  mQuadrics.clear();
  mQuadrics.resize(std::size_t(V));

  qzBBox box;
  for (int v = 0; v < V; ++v) box.selfExpand(vertices.Position3(v));
  mCenter = V > 0 ? (box.getMinPoint() + box.getMaxPoint()) * 0.5f : tVector3f(0.0f, 0.0f, 0.0f);
  mScale = 1.0f;
  for (int v = 0; v < V; ++v) {
    const tVector3f p = vertices.Position3(v) - mCenter;
    mQuadrics[std::size_t(v)].q.p = qz::collapse::tVector(p[0], p[1], p[2]);
    mQuadrics[std::size_t(v)].q.w = 1.0;
  }

  // Plane terms by area, degenerate triangles included (they add nothing).
  const qz::qzIndexBuffer& indexBuffer = *mesh.getIndexBuffer();
  const std::uint32_t* corners = reinterpret_cast<const std::uint32_t*>(indexBuffer.getData());
  const std::size_t T = std::size_t(indexBuffer.GetIndexQuantity() / 3);
  for (std::size_t t = 0; t < T; ++t) {
    const std::uint32_t i[3] = {corners[3 * t], corners[3 * t + 1], corners[3 * t + 2]};
    const tVector3f p0 = vertices.Position3(int(i[0])) - mCenter;
    const tVector3f p1 = vertices.Position3(int(i[1])) - mCenter;
    const tVector3f p2 = vertices.Position3(int(i[2])) - mCenter;
    const tVector3f n = (p0 - p2).Cross(p1 - p0);
    const float length = n.Length();
    if (!(length > 0.0f)) continue;
    const tVector3f u = n * (1.0f / length);
    const double area = 0.5f * length;
    for (const std::uint32_t c : i) addOuter(mQuadrics[c].q.A, area, u);
  }
  for (const std::uint64_t pair : boundaries) {
    const std::uint32_t a = std::uint32_t(pair >> 32), b = std::uint32_t(pair);
    const tVector3f e = (vertices.Position3(int(a)) - mCenter) - (vertices.Position3(int(b)) - mCenter);
    const float L = e.Length();
    const double w = 10.0 * double(L);
    // The direction scaled to length 0.1. Two distinct vertices at one
    // place make it 0 x infinity: their quadrics are then not numbers, and
    // every cost at them +infinity.
    const tVector3f d = e * (1.0f / float(w));
    const double dx = d[0], dy = d[1], dz = d[2];
    qz::collapse::tErrorMatrix term{(1.0 - dx * dx) * w, -dx * dy * w, -dx * dz * w,
                                    (1.0 - dy * dy) * w, -dy * dz * w, (1.0 - dz * dz) * w};
    mQuadrics[a].q.A += term;
    mQuadrics[b].q.A += term;
  }

  // Edges listed by their first end (as the collapse lists them) share that
  // end's reading of its triangles.
  double x, y, z;
  tPreparedVertex prepared;
  for (std::size_t e = 0; e < edges.size(); ++e) {
    const std::uint32_t first = representative(edges[e][0], parents);
    if (first != prepared.vertex) prepareVertex(first, mesh, parents, triangleSets, triangles, prepared);
    costs[e] = estimateEdgeCost(std::uint32_t(e), mesh, edges, parents, triangleSets, triangles, prepared, x, y, z);
  }
}

namespace {

/// What the fold-over test reads of the triangles of one representative:
/// positions in the metric's frame, and the triangles' corners through the
/// parents.
class tFoldReader {
public:
  /// representativesOnly: the triangles' corners are representatives.
  tFoldReader(const qz::qzTriMesh& mesh, const tVector3f& center, float scale,
              const std::vector<std::uint32_t>& parents, const std::vector<Metric::tTriangle>& triangles,
              bool representativesOnly)
      : mPositions(*mesh.getVertexBuffer()), mCenter(center), mScale(scale),
        // (p - center) / scale, which multiplies by the reciprocal: taken once.
        mInverseScale(scale != 0.0f ? 1.0f / scale : 0.0f), mParents(parents), mTriangles(triangles),
        mRepresentativesOnly(representativesOnly) {}

  tVector3f framed(std::uint32_t v) const {
    const tVector3f relative = mPositions[v] - mCenter;
    return mScale != 0.0f ? relative * mInverseScale : relative / mScale;
  }
  /// The corners of triangle t through the parents (as they are when they
  /// are representatives).
  [[gnu::always_inline]] void readCorners(std::uint32_t t, Metric::tFoldTriangle& fold) const {
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t corner = mTriangles[t][std::size_t(k)];
      fold.corners[k] = mRepresentativesOnly ? corner : representative(corner, mParents);
    }
  }
  /// The rest of the fold's reading, its corners read, for the triangle in
  /// moved's set, P being moved's framed position.
  [[gnu::always_inline]] void readShape(std::uint32_t moved, const tVector3f& P, Metric::tFoldTriangle& fold) const {
    const std::uint32_t* const c = fold.corners;
    if (c[0] == moved)
      fold.D = c[1], fold.B = c[2];
    else if (c[1] == moved)
      fold.D = c[0], fold.B = c[2];
    else
      fold.D = c[1], fold.B = c[0];
    const __m128 atD = qz::meshlib::packed(framed(fold.D)), atB = qz::meshlib::packed(framed(fold.B));
    const __m128 at = qz::meshlib::packed(P);
    _mm_store_ps(fold.atD, atD);
    _mm_store_ps(fold.atB, atB);
    _mm_store_ps(fold.before, qz::meshlib::packedCross(_mm_sub_ps(atD, at), _mm_sub_ps(atB, at)));
  }

private:
  tPositions mPositions;
  tVector3f mCenter;
  float mScale, mInverseScale;
  const std::vector<std::uint32_t>& mParents;
  const std::vector<Metric::tTriangle>& mTriangles;
  bool mRepresentativesOnly;
};

/// Whether the fold test passes over the triangle: it does where the
/// triangle holds `other`. Message on standard output for one that does not
/// hold moved.
[[gnu::always_inline]] inline bool passesOver(const Metric::tFoldTriangle& fold, std::uint32_t moved,
                                              std::uint32_t other, const char* message) {
  const std::uint32_t* const c = fold.corners;
  if (c[0] != moved && c[1] != moved && c[2] != moved) std::cout << message << std::endl;
  return c[0] == other || c[1] == other || c[2] == other;
}

/// Whether moving `moved` to X turns over or flattens the triangle; message
/// on standard output for one that holds moved twice.
[[gnu::always_inline]] inline bool foldsOver(const Metric::tFoldTriangle& fold, std::uint32_t moved, __m128 X,
                                             const char* message) {
  if (fold.D == moved || fold.B == moved || fold.D == fold.B) std::cout << message << std::endl;
  const __m128 after =
      qz::meshlib::packedCross(_mm_sub_ps(_mm_load_ps(fold.atD), X), _mm_sub_ps(_mm_load_ps(fold.atB), X));
  return !(qz::meshlib::packedDot(_mm_load_ps(fold.before), after) > 0.0f);
}

} // namespace

void Metric::prepareVertex(std::uint32_t v, const qz::qzTriMesh& mesh, const std::vector<std::uint32_t>& parents,
                           const tVertexSets& triangleSets, const std::vector<tTriangle>& triangles,
                           tPreparedVertex& prepared) const {
  const tFoldReader reader(mesh, mCenter, mScale, parents, triangles, prepared.representativesOnly);
  const tVector3f P = reader.framed(v);
  prepared.vertex = v;
  prepared.triangles.clear();
  for (const std::uint32_t t : triangleSets.triangles(v)) {
    tFoldTriangle& fold = prepared.triangles.emplace_back();
    reader.readCorners(t, fold);
    reader.readShape(v, P, fold);
  }
}

double Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                                const std::vector<std::uint32_t>& parents, const tVertexSets& triangleSets,
                                const std::vector<tTriangle>& triangles, double& x, double& y, double& z) const {
  return estimateEdgeCost(edge, mesh, edges, parents, triangleSets, triangles, tPreparedVertex{}, x, y, z);
}

double Metric::estimateEdgeCost(std::uint32_t edge, const qz::qzTriMesh& mesh, const std::vector<tEdge>& edges,
                                const std::vector<std::uint32_t>& parents, const tVertexSets& triangleSets,
                                const std::vector<tTriangle>& triangles, const tPreparedVertex& prepared, double& x,
                                double& y, double& z) const {
  const bool direct = prepared.representativesOnly;
  const std::uint32_t r0 = direct ? edges[edge][0] : representative(edges[edge][0], parents);
  const std::uint32_t r1 = direct ? edges[edge][1] : representative(edges[edge][1], parents);
  const tCollapseQuadric M = qz::collapse::combineQuadrics(mQuadrics[r0].q, mQuadrics[r1].q);
  double cost = std::isnan(M.c) ? std::numeric_limits<double>::infinity() : M.c;
  const tVector3f X = optimum(M);

  const tFoldReader reader(mesh, mCenter, mScale, parents, triangles, prepared.representativesOnly);
  const __m128 to = qz::meshlib::packed(X);
  // Whether moving `moved` to X turns over or flattens one of its triangles
  // that does not also hold `other`.
  const auto flips = [&](std::uint32_t moved, std::uint32_t other, const char* message) {
    if (moved == prepared.vertex) {
      for (const tFoldTriangle& fold : prepared.triangles)
        if (!passesOver(fold, moved, other, message) && foldsOver(fold, moved, to, message)) return true;
      return false;
    }
    const tVector3f P = reader.framed(moved);
    for (const std::uint32_t t : triangleSets.triangles(moved)) {
      tFoldTriangle fold;
      reader.readCorners(t, fold);
      if (passesOver(fold, moved, other, message)) continue;
      reader.readShape(moved, P, fold);
      if (foldsOver(fold, moved, to, message)) return true;
    }
    return false;
  };
  if (flips(r0, r1, "error0") || flips(r1, r0, "error1")) cost = std::numeric_limits<double>::infinity();

  const tVector3f out = X * mScale + mCenter;
  x = out[0], y = out[1], z = out[2];
  return cost;
}

void Metric::prefetchVertex(std::uint32_t v, const qz::qzTriMesh& mesh) const {
  const char* quadric = reinterpret_cast<const char*>(&mQuadrics[v]);
  __builtin_prefetch(quadric);
  __builtin_prefetch(quadric + 64);
  const qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  qz::meshlib::prefetchSpan(vertices.getDataByte() + vertices.GetAttributes().GetPositionOffsetByte() +
                                std::size_t(v) * std::size_t(vertices.GetVertexSizeByte()),
                            3 * sizeof(float));
}

void Metric::collapseEdge(std::uint32_t u, std::uint32_t v) {
  const tCollapseQuadric S = qz::collapse::combineQuadrics(mQuadrics[u].q, mQuadrics[v].q);
  mQuadrics[u].q = S;
  mQuadrics[v].q = S;
}

tVector3f Metric::placement(std::uint32_t v) const { return optimum(mQuadrics[v].q) * mScale + mCenter; }
