// Conservative simplification of a hull by edge collapses in the order of
// a quadric error (Garland and Heckbert, "Surface Simplification Using
// Quadric Error Metrics", 1997), with each quadric kept around a local
// centre and minimised through a truncated eigen-decomposition (Lindstrom,
// "Out-of-Core Simplification of Large Polygonal Models", 2000). The merged
// vertex is raised from the quadric's minimiser, along its ray from the
// centre, to the outer side of every triangle plane around the edge, so the
// result encloses the input; the collapse costs the quadric's error at that
// height, so that a vertex raised far off a flat wall to clear the planes of
// a neighbouring one waits behind the cheap collapses, and the tolerance
// stops it. A collapse is refused when, seen from the
// hull's centre, it would fold a triangle toward the centre, shrink the cone
// volume of the triangles around the edge (those along it included), leave
// the merged vertex with 16 triangles or more, or find no such height. The
// queue is an ordered multimap with the position of every edge's entry, so
// each collapse re-costs only the edges around the merged vertex in
// logarithmic time.

#include <qzSceneGraph/qzGenericHull.h>

#include "qzGeometryAccess.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Eigen.h>
#include <Wm4/Matrix3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <vector>

namespace qz {

namespace {

using tVector = Wm4::Vector3<float>;
using tVector3 = Wm4::Vector3<double>;

constexpr int kTargetTriangles = 1500;
constexpr double kTolerance = 0.001;
constexpr int kMostTrianglesPerVertex = 16;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Q(x) = d^T A d - 2 b^T d + c with d = x - p; A symmetric (a00, a01, a02,
// a11, a12, a22); w the number of vertices merged into it.
struct tHullQuadric {
  double a[6] = {0, 0, 0, 0, 0, 0};
  tVector3 b = tVector3(0, 0, 0);
  double c = 0.0;
  tVector3 p = tVector3(0, 0, 0);
  double w = 1.0;

  tVector3 times(const tVector3& v) const {
    return tVector3(a[0] * v[0] + a[1] * v[1] + a[2] * v[2], a[1] * v[0] + a[3] * v[1] + a[4] * v[2],
                    a[2] * v[0] + a[4] * v[1] + a[5] * v[2]);
  }
  // A += weight * (u u^T) for a unit u, or weight * (I - u u^T) when
  // complement is set.
  void addOuter(const tVector3& u, double weight, bool complement) {
    const double s = complement ? -weight : weight;
    const double diagonal = complement ? weight : 0.0;
    a[0] += diagonal + s * u[0] * u[0];
    a[1] += s * u[0] * u[1];
    a[2] += s * u[0] * u[2];
    a[3] += diagonal + s * u[1] * u[1];
    a[4] += s * u[1] * u[2];
    a[5] += diagonal + s * u[2] * u[2];
  }
  // The same function re-expressed around centre q.
  void moveTo(const tVector3& q) {
    const tVector3 delta = q - p;
    const tVector3 ad = times(delta);
    c += delta.Dot(ad) - 2.0 * b.Dot(delta);
    b -= ad;
    p = q;
  }
  double at(const tVector3& x) const {
    const tVector3 d = x - p;
    return d.Dot(times(d)) - 2.0 * b.Dot(d) + c;
  }
  // The point where Q is least: the pseudo-inverse of A (eigenvalues below
  // 1e-3 of the largest dropped) applied to b, from p.
  tVector3 minimiser() const {
    const double g = (a[0] + a[3] + a[5]) / 3.0;
    const double scale = g > 0 ? 1.0 / g : 1.0;
    const Wm4::Matrix3<double> m(a[0] * scale, a[1] * scale, a[2] * scale, a[1] * scale, a[3] * scale,
                                 a[4] * scale, a[2] * scale, a[4] * scale, a[5] * scale);
    Wm4::Eigen<double> eigen(m);
    eigen.EigenStuff3();
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) largest = std::max(largest, std::fabs(eigen.GetEigenvalue(k)));
    tVector3 d(0, 0, 0);
    for (int k = 0; k < 3; ++k) {
      const double lambda = eigen.GetEigenvalue(k);
      if (!(std::fabs(lambda) > 0.001 * largest)) continue;
      const tVector3& e = eigen.GetEigenvector3(k);
      d += e * (e.Dot(b) * scale / lambda);
    }
    return p + d;
  }
};

tHullQuadric merge(tHullQuadric q1, tHullQuadric q2) {
  tHullQuadric q;
  q.w = q1.w + q2.w;
  const tVector3 centre = (q1.p * q1.w + q2.p * q2.w) / q.w;
  q1.moveTo(centre);
  q2.moveTo(centre);
  for (int k = 0; k < 6; ++k) q.a[k] = q1.a[k] + q2.a[k];
  q.b = q1.b + q2.b;
  q.c = q1.c + q2.c;
  q.p = centre;
  q.moveTo(q.minimiser());
  return q;
}

// Inserts or erases a value of a small sorted set.
void insertSorted(std::vector<int>& set, int value) {
  const auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it == set.end() || *it != value) set.insert(it, value);
}
void eraseSorted(std::vector<int>& set, int value) {
  const auto it = std::lower_bound(set.begin(), set.end(), value);
  if (it != set.end() && *it == value) set.erase(it);
}

struct tHullSimplifier {
  tVector centre;
  float extent = 1.0f;
  std::vector<tHullQuadric> quadrics;

  std::vector<tVector> positions;
  std::vector<std::array<int, 3>> triangles;
  std::vector<std::vector<int>> vertexTriangles;
  std::vector<std::array<int, 2>> edges;
  std::vector<std::vector<int>> vertexEdges;
  std::vector<int> parent;
  std::multimap<double, int> queue;
  std::vector<std::optional<std::multimap<double, int>::iterator>> entries;
  // The planes around an edge's ends, kept between calls for their storage.
  std::vector<std::pair<tVector3, double>> planes;

  tVector3 normalised(int v) const { return normalised(positions[std::size_t(v)]); }

  int root(int v) {
    int r = v;
    while (parent[std::size_t(r)] != r) r = parent[std::size_t(r)];
    parent[std::size_t(v)] = r;
    return r;
  }

  void resolve(std::array<int, 3>& t) {
    for (int& corner : t) corner = root(corner);
  }

  // Adds the cone terms of the triangles of `from` that survive the
  // collapse with `other` to the new volume's sum and their old volume;
  // false when one would fold toward the centre. With `vanishing` the
  // triangles along the edge, which the collapse removes, add their old
  // volume too (once: on the first end's pass), so that the fan around the
  // merged vertex must enclose all the volume the edge's two fans did.
  bool around(int from, int other, const tVector3& x, const char* error, bool vanishing, tVector3& sum,
              double& volume, int& counted) {
    for (int t : vertexTriangles[std::size_t(from)]) {
      std::array<int, 3> corners = triangles[std::size_t(t)];
      resolve(corners);
      const int at = corners[0] == from ? 0 : corners[1] == from ? 1 : corners[2] == from ? 2 : -1;
      if (at < 0) std::cout << error << std::endl;
      const int start = at < 0 ? 0 : at;
      const tVector3 g = normalised(corners[std::size_t((start + 1) % 3)]);
      const tVector3 h = normalised(corners[std::size_t((start + 2) % 3)]);
      const tVector3 cross = g.Cross(h);
      if (corners[0] == other || corners[1] == other || corners[2] == other) {
        if (vanishing) volume += normalised(from).Dot(cross);
        continue;
      }
      ++counted;
      sum += cross;
      volume += normalised(from).Dot(cross);
      if (x.Dot(cross) < 0) return false;
    }
    return true;
  }

  tVector denormalised(const tVector3& x) const {
    return tVector(float(extent * x[0] + centre[0]), float(extent * x[1] + centre[1]),
                   float(extent * x[2] + centre[2]));
  }
  // The position as the vertex array will hold it. GCC's C++ keeps excess
  // precision "fast" and at -O2 was seen to fold double(float(v)) back to
  // v, so that a check passed on a value that is not the one stored: the
  // components go through memory it cannot see through.
  static tVector asStored(const tVector& position) {
    volatile float components[3] = {position[0], position[1], position[2]};
    return tVector(components[0], components[1], components[2]);
  }
  tVector3 normalised(const tVector& x) const {
    return tVector3((double(x[0]) - centre[0]) / extent, (double(x[1]) - centre[1]) / extent,
                    (double(x[2]) - centre[2]) / extent);
  }

  // Moves x (normalised) outward from the centre, as little as it takes, to
  // the outer side of the plane of every triangle around a and b, those
  // along the edge included: a vertex there makes the new fan enclose the
  // two old ones (Sander et al., "Silhouette Clipping", 2000, whose
  // progressive hulls take the same constraints), so no ray from the centre
  // leaves the result before the input. The quadric's own minimiser lies
  // below the ridge of a convex part, which the planes of the edge's own
  // triangles pull it toward. The margin keeps the float position outside
  // too. False, x unusable, when no point along that line is outside all.
  bool liftOutside(int a, int b, tVector3& x, tVector& position) {
    constexpr double kMargin = 1e-6;
    planes.clear();
    tVector3 normals(0, 0, 0);
    for (int end : {a, b})
      for (int t : vertexTriangles[std::size_t(end)]) {
        std::array<int, 3> corners = triangles[std::size_t(t)];
        resolve(corners);
        const tVector3 p0 = normalised(corners[0]);
        tVector3 n = (normalised(corners[1]) - p0).Cross(normalised(corners[2]) - p0);
        const double length = n.Length();
        if (!(length > 0)) continue;
        n /= length;
        normals += n;
        planes.push_back({n, n.Dot(p0)});
      }
    tVector3 direction = x.Length() > 1e-12 ? x : normals;
    if (!(direction.Length() > 0)) return false;
    direction.Normalize();
    double lowest = 0.0, highest = kInfinity;
    for (const auto& [n, offset] : planes) {
      const double below = offset + kMargin - n.Dot(x), rate = n.Dot(direction);
      if (rate > 0) lowest = std::max(lowest, below / rate);
      else if (rate < 0) highest = std::min(highest, below / rate);
      else if (below > 0) return false;
    }
    if (!(lowest <= highest)) return false;
    x += direction * lowest;
    position = denormalised(x);
    const tVector3 stored = normalised(asStored(position));
    for (const auto& [n, offset] : planes)
      if (n.Dot(stored) < offset) return false;
    x = stored;
    return true;
  }

  // The cost of collapsing edge e and the merged vertex's position.
  double cost(int e, tVector& position) {
    const int a = root(edges[std::size_t(e)][0]), b = root(edges[std::size_t(e)][1]);
    const tHullQuadric q = merge(quadrics[std::size_t(a)], quadrics[std::size_t(b)]);
    tVector3 x = q.p;
    if (!liftOutside(a, b, x, position)) return kInfinity;
    tVector3 sum(0, 0, 0);
    double volume = 0.0;
    int counted = 0;
    if (!around(a, b, x, "error0", true, sum, volume, counted)) return kInfinity;
    if (!around(b, a, x, "error1", false, sum, volume, counted)) return kInfinity;
    if (volume > x.Dot(sum) || counted >= kMostTrianglesPerVertex) return kInfinity;
    return q.at(x);
  }

  // A position that is not a number makes a cost that is not one, which
  // would break the queue's order: such an edge is never collapsed.
  double freshCost(int e) {
    tVector ignored;
    const double c = cost(e, ignored);
    return std::isnan(c) ? kInfinity : c;
  }
  void requeue(int e) {
    const double c = freshCost(e);
    if (entries[std::size_t(e)]) queue.erase(*entries[std::size_t(e)]);
    entries[std::size_t(e)] = queue.insert({c, e});
  }
  void dequeue(int e) {
    if (entries[std::size_t(e)]) queue.erase(*entries[std::size_t(e)]);
    entries[std::size_t(e)].reset();
  }

  int otherEnd(int e, int keep) const {
    const auto& edge = edges[std::size_t(e)];
    return edge[0] == keep ? edge[1] : edge[0];
  }

  // The edges of a vertex with their ends resolved, ordered by the other
  // end (stably, so equal ends keep their order).
  std::vector<int> sortedByOtherEnd(std::vector<int> list, int keep) {
    for (int e : list)
      for (int& end : edges[std::size_t(e)]) end = root(end);
    std::stable_sort(list.begin(), list.end(),
                     [&](int x, int y) { return otherEnd(x, keep) < otherEnd(y, keep); });
    return list;
  }

  void collapse(int f, int& removed) {
    tVector x;
    cost(f, x);
    const int a = root(edges[std::size_t(f)][0]), b = root(edges[std::size_t(f)][1]);
    edges[std::size_t(f)] = {a, b};
    const tHullQuadric q = merge(quadrics[std::size_t(a)], quadrics[std::size_t(b)]);
    quadrics[std::size_t(a)] = quadrics[std::size_t(b)] = q;
    positions[std::size_t(a)] = positions[std::size_t(b)] = x;
    const int keep = std::min(a, b), gone = std::max(a, b);
    parent[std::size_t(gone)] = keep;

    std::vector<int> removal;
    for (int t : vertexTriangles[std::size_t(keep)]) {
      std::array<int, 3>& corners = triangles[std::size_t(t)];
      resolve(corners);
      if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) {
        removal.push_back(t);
        ++removed;
      }
    }
    for (int t : vertexTriangles[std::size_t(gone)]) {
      std::array<int, 3>& corners = triangles[std::size_t(t)];
      resolve(corners);
      if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0])
        removal.push_back(t);
      else
        insertSorted(vertexTriangles[std::size_t(keep)], t);
    }
    vertexTriangles[std::size_t(gone)].clear();
    for (int t : removal) {
      const std::array<int, 3>& corners = triangles[std::size_t(t)];
      for (int k = 0; k < 3; ++k) {
        const int v = corners[std::size_t(k)];
        if (k > 0 && v == corners[0]) continue;
        if (k > 1 && v == corners[1]) continue;
        eraseSorted(vertexTriangles[std::size_t(v)], t);
      }
    }

    // Gone's edges move to keep; one that joins a vertex keep already
    // reaches is a duplicate and goes.
    eraseSorted(vertexEdges[std::size_t(keep)], f);
    eraseSorted(vertexEdges[std::size_t(gone)], f);
    const std::vector<int> keptEdges = sortedByOtherEnd(vertexEdges[std::size_t(keep)], keep);
    const std::vector<int> goneEdges = sortedByOtherEnd(vertexEdges[std::size_t(gone)], keep);
    std::vector<int> moving;
    std::size_t i = 0, j = 0;
    while (i < keptEdges.size() && j < goneEdges.size()) {
      const int ki = otherEnd(keptEdges[i], keep), gj = otherEnd(goneEdges[j], keep);
      if (ki == gj) {
        eraseSorted(vertexEdges[std::size_t(gj)], goneEdges[j]);
        dequeue(goneEdges[j]);
        requeue(keptEdges[i]);
        ++i;
        ++j;
      } else if (ki < gj) {
        requeue(keptEdges[i++]);
      } else {
        requeue(goneEdges[j]);
        moving.push_back(goneEdges[j++]);
      }
    }
    for (; i < keptEdges.size(); ++i) requeue(keptEdges[i]);
    for (; j < goneEdges.size(); ++j) {
      requeue(goneEdges[j]);
      moving.push_back(goneEdges[j]);
    }
    for (int e : moving) insertSorted(vertexEdges[std::size_t(keep)], e);
    vertexEdges[std::size_t(gone)].clear();
  }
};

bool distinct(const std::array<int, 3>& t) { return t[0] != t[1] && t[1] != t[2] && t[2] != t[0]; }

} // namespace

void qzGenericHull::SimplifyHull(qzTriMesh* mesh, const Wm4::Vector3<float>& centre) {
  if (!mesh || !mesh->getVertexBuffer() || !mesh->getIndexBuffer()) return;
  qzVertexBuffer* source = mesh->getVertexBuffer().get();
  const geometry::VertexView vertices(source);
  const geometry::IndexView indices(mesh->getIndexBuffer().get());
  const int vertexCount = vertices.count();
  if (vertexCount == 0) return;

  tHullSimplifier h;
  h.centre = centre;
  h.positions.resize(std::size_t(vertexCount));
  for (int v = 0; v < vertexCount; ++v) h.positions[std::size_t(v)] = vertices.position(v);

  // Triangles with a corner that is not a vertex take no part: they are
  // written as (-1, -1, -1) and dropped by the rebuild.
  const int triangleCount = indices.count() / 3;
  h.triangles.resize(std::size_t(triangleCount));
  h.vertexTriangles.resize(std::size_t(vertexCount));
  std::vector<std::array<int, 2>> sides;
  for (int t = 0; t < triangleCount; ++t) {
    std::array<int, 3>& corners = h.triangles[std::size_t(t)];
    if (!indices.read(3 * t, 3, vertices, corners.data())) {
      corners = {-1, -1, -1};
      continue;
    }
    if (distinct(corners))
      for (int v : corners) h.vertexTriangles[std::size_t(v)].push_back(t);
    for (int k = 0; k < 3; ++k) {
      const int u = corners[std::size_t(k)], w = corners[std::size_t((k + 1) % 3)];
      if (u != w) sides.push_back({std::min(u, w), std::max(u, w)});
    }
  }
  std::sort(sides.begin(), sides.end());
  std::vector<int> uses;
  for (const auto& side : sides) {
    if (h.edges.empty() || h.edges.back() != side) {
      h.edges.push_back(side);
      uses.push_back(0);
    }
    ++uses.back();
  }
  h.vertexEdges.resize(std::size_t(vertexCount));
  for (int e = 0; e < int(h.edges.size()); ++e)
    for (int v : h.edges[std::size_t(e)]) h.vertexEdges[std::size_t(v)].push_back(e);
  h.parent.resize(std::size_t(vertexCount));
  for (int v = 0; v < vertexCount; ++v) h.parent[std::size_t(v)] = v;

  tVector lo = h.positions[0], hi = h.positions[0];
  for (const tVector& p : h.positions)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  const float extent = 0.5f * std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  std::cout << "cam : " << centre[0] << " " << centre[1] << " " << centre[2] << std::endl;
  std::cout << lo[0] << " " << lo[1] << " " << lo[2] << "   " << hi[0] << " " << hi[1] << " " << hi[2] << std::endl;
  std::cout << "extent: " << extent << std::endl;
  // A hull of one point has no size to measure costs by.
  h.extent = extent > 0 && std::isfinite(extent) ? extent : 1.0f;

  h.quadrics.resize(std::size_t(vertexCount));
  for (int v = 0; v < vertexCount; ++v) h.quadrics[std::size_t(v)].p = h.normalised(v);
  for (const std::array<int, 3>& t : h.triangles) {
    if (t[0] < 0) continue;
    const tVector3 p0 = h.normalised(t[0]), p1 = h.normalised(t[1]), p2 = h.normalised(t[2]);
    tVector3 n = (p1 - p0).Cross(p2 - p0);
    const double length = n.Length();
    if (!(length > 0)) continue;
    n /= length;
    for (int v : t) h.quadrics[std::size_t(v)].addOuter(n, 0.5 * length, false);
  }
  // Border edges hold their line; one whose ends coincide has no direction
  // and holds nothing.
  for (std::size_t e = 0; e < h.edges.size(); ++e) {
    if (uses[e] != 1) continue;
    const auto [u, v] = h.edges[e];
    tVector3 direction = h.normalised(u) - h.normalised(v);
    const double length = direction.Length();
    if (!(length > 0)) continue;
    direction /= length;
    h.quadrics[std::size_t(u)].addOuter(direction, length, true);
    h.quadrics[std::size_t(v)].addOuter(direction, length, true);
  }

  std::cout << "begin init" << std::endl;
  h.entries.resize(h.edges.size());
  for (int e = 0; e < int(h.edges.size()); ++e) h.requeue(e);
  std::cout << "end init" << std::endl;

  if (triangleCount > kTargetTriangles) {
    const int wanted = triangleCount - kTargetTriangles;
    int removed = 0;
    for (;;) {
      if (h.queue.empty()) {
        std::cout << "edge tree emptied" << std::endl;
        break;
      }
      const auto first = h.queue.begin();
      if (kTolerance * kTolerance <= first->first) break;
      const int f = first->second;
      // A collapse next to an edge moves the corners of its triangles
      // without re-costing it: a cost that no longer holds goes back into
      // the queue, so that no fold or loss of volume slips through.
      if (h.freshCost(f) != first->first) {
        h.requeue(f);
        continue;
      }
      h.dequeue(f);
      h.collapse(f, removed);
      if (removed >= wanted) break;
    }
  }

  // The surviving triangles over the used vertices, renumbered in order.
  std::vector<std::array<int, 3>> kept;
  std::vector<int> number(std::size_t(vertexCount), -1);
  for (std::array<int, 3> t : h.triangles) {
    if (t[0] < 0) continue;
    h.resolve(t);
    if (!distinct(t)) continue;
    for (int v : t) number[std::size_t(v)] = 0;
    kept.push_back(t);
  }
  int used = 0;
  for (int& n : number)
    if (n == 0) n = used++;
  auto* newVertices = new qzVertexBuffer(source->GetAttributes(), used);
  const geometry::VertexView written(newVertices);
  for (int v = 0; v < vertexCount; ++v) {
    const int n = number[std::size_t(v)];
    if (n < 0) continue;
    qzMeshUtils::CopyVertexData(source, newVertices, v, n);
    written.setPosition(n, h.positions[std::size_t(v)]);
  }
  auto* newIndices = new qzIndexBuffer(int(kept.size() * 3), qzIndexBuffer::IBT_32);
  for (std::size_t t = 0; t < kept.size(); ++t)
    for (int k = 0; k < 3; ++k) (*newIndices)[int(3 * t) + k] = number[std::size_t(kept[t][std::size_t(k)])];
  mesh->setVertexBuffer(newVertices);
  mesh->setIndexBuffer(newIndices);
}

} // namespace qz
