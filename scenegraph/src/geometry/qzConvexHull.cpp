// Convex regions: clipping a cube by half-spaces (each plane cuts the edge
// graph of the polytope, and the new vertices of every face it crosses are
// joined into an edge of the face and one of the plane), and the planes of
// a point cloud's hull by the incremental algorithm with outside sets
// (Barber, Dobkin and Huhdanpaa, "The Quickhull Algorithm for Convex Hulls",
// 1996), started from a doubled triangle. Its faces are taken breadth first,
// generation by generation, and each generation along a Morton curve, so
// that consecutive steps work on nearby memory once the hull outgrows the
// caches.

#include <qzSceneGraph/qzConvexHull.h>

#include "qzDepthCube.h"
#include "qzHullRandom.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMortonCode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <utility>

namespace qz {

namespace {

using tPlane = qzConvexHull::tPlane;
using tPoint = qzConvexHull::tPoint;
using tHomogeneous = Wm4::Vector4<double>;

constexpr double kPi = 3.141592653589793;
// Any fixed value: the jitter is the same on every run.
constexpr std::uint64_t kJitterSeed = 0x5eed0c0117e7ULL;

tPoint xyz(const tHomogeneous& v) { return tPoint(v[0], v[1], v[2]); }
tPoint normalOf(const tPlane& plane) { return tPoint(plane[0], plane[1], plane[2]); }
double valueAt(const tPlane& plane, const tHomogeneous& v) {
  return plane[0] * v[0] + plane[1] * v[1] + plane[2] * v[2] + plane[3] * v[3];
}

// Union-find over vertex numbers; a look-up points the vertex looked up
// straight at its representative.
int findRoot(std::vector<int>& parent, int v) {
  int root = v;
  while (parent[std::size_t(root)] != root) root = parent[std::size_t(root)];
  parent[std::size_t(v)] = root;
  return root;
}

struct Edge {
  int faceA, faceB;
  int vertexA, vertexB;
};

// The loop of one face: two neighbours per vertex, in the order recorded.
struct FaceLoop {
  std::map<int, std::array<int, 2>> neighbours;
  void link(int vertex, int neighbour) {
    auto [it, inserted] = neighbours.try_emplace(vertex, std::array<int, 2>{neighbour, -1});
    if (!inserted && it->second[1] < 0) it->second[1] = neighbour;
  }
  // The closed loops of the face, each from its smallest vertex toward that
  // vertex's first neighbour. A face is one loop; planes that nearly
  // coincide with an earlier one can cut it into several (slivers on the
  // same plane), and each is kept so that the mesh stays closed. A walk
  // that does not come back (a vertex with one neighbour) gives no loop.
  std::vector<std::vector<int>> walk() const {
    std::vector<std::vector<int>> loops;
    std::set<int> visited;
    for (const auto& [start, first] : neighbours) {
      if (visited.count(start)) continue;
      std::vector<int> loop{start};
      visited.insert(start);
      int previous = start, current = first[0];
      bool closed = first[1] >= 0;
      while (closed && current != start) {
        const auto it = neighbours.find(current);
        if (it == neighbours.end() || it->second[1] < 0 || !visited.insert(current).second) {
          closed = false;
          break;
        }
        loop.push_back(current);
        const int next = it->second[0] == previous ? it->second[1] : it->second[0];
        previous = current;
        current = next;
      }
      if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
  }
};

} // namespace

qzConvexHull::qzConvexHull() : mPlanes(std::make_unique<std::list<tPlane>>()) {}
qzConvexHull::~qzConvexHull() = default;

void qzConvexHull::pushPlane(const Wm4::Vector3<double>& normal, double d) {
  mPlanes->push_back(tPlane(normal[0], normal[1], normal[2], d));
}

void qzConvexHull::splicePlaneList(std::list<tPlane>& planes) {
  if (&planes == mPlanes.get()) return;
  mPlanes->splice(mPlanes->end(), planes);
}

qzPointer<qzTriMesh> qzConvexHull::computeMesh(double offset, double halfSize) const {
  // Plane merging: a later plane goes when it is nearly parallel to an
  // earlier one and its constant is within the distance tolerance.
  std::list<tPlane> hull = *mPlanes;
  const double cosine = std::cos(mAngleTolerance * kPi / 180.0);
  for (auto h = hull.begin(); h != hull.end(); ++h)
    for (auto q = std::next(h); q != hull.end();) {
      if (normalOf(*q).Dot(normalOf(*h)) > cosine && std::fabs((*h)[3] - (*q)[3]) < mDistanceTolerance)
        q = hull.erase(q);
      else
        ++q;
    }

  const double b = halfSize;
  std::vector<tPlane> planes = {tPlane(-1, 0, 0, b), tPlane(1, 0, 0, b), tPlane(0, -1, 0, b),
                                tPlane(0, 1, 0, b),  tPlane(0, 0, -1, b), tPlane(0, 0, 1, b)};
  planes.insert(planes.end(), hull.begin(), hull.end());
  for (tPlane& plane : planes) plane[3] += offset;

  // The cube: vertex i has +b on the axes whose bit is set. Plane 2k keeps
  // coordinate k below +b (it holds the face at +b), plane 2k + 1 the face
  // at -b; an edge along axis a lies on the faces of the two other axes.
  std::vector<tHomogeneous> vertices;
  for (int i = 0; i < 8; ++i)
    vertices.emplace_back(i & 1 ? b : -b, i & 2 ? b : -b, i & 4 ? b : -b, 1.0);
  std::vector<Edge> edges;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 8; ++i) {
      if (i & (1 << axis)) continue;
      int faces[2], n = 0;
      for (int k = 0; k < 3; ++k)
        if (k != axis) faces[n++] = i & (1 << k) ? 2 * k : 2 * k + 1;
      edges.push_back({faces[0], faces[1], i, i | (1 << axis)});
    }

  // A face's boundary is cut by a plane in two points, where the new edge
  // of that face runs. Planes that nearly coincide with earlier ones leave
  // faces whose boundary rounding has bent, and a plane may cut such a face
  // four times or more; its cuts are then paired along the line where the
  // face's plane meets the new one, which is where inside and outside
  // alternate, and not in the order the edges happen to come in.
  struct Cut {
    int face;
    double along;
    int vertex;
  };
  std::vector<int> cutCount(planes.size(), 0);
  // The work lists of one plane, kept from plane to plane with their
  // storage: the edges that stay, the cuts, the cuts in pairing order and
  // the new edges with the cut that completed them.
  std::vector<Edge> kept;
  std::vector<Cut> cuts;
  std::vector<std::size_t> order;
  std::vector<std::pair<std::size_t, Edge>> found;
  for (std::size_t j = 6; j < planes.size(); ++j) {
    const tPlane& plane = planes[j];
    kept.clear();
    kept.reserve(edges.size());
    cuts.clear();
    for (Edge edge : edges) {
      const tHomogeneous va = vertices[std::size_t(edge.vertexA)], vb = vertices[std::size_t(edge.vertexB)];
      const double sa = valueAt(plane, va), sb = valueAt(plane, vb);
      if (sa > 0 && sb > 0) {
        kept.push_back(edge);
        continue;
      }
      if (sa <= 0 && sb <= 0) continue;
      const int made = int(vertices.size());
      vertices.push_back((va * sb - vb * sa) / (sb - sa));
      (sa <= 0 ? edge.vertexA : edge.vertexB) = made;
      kept.push_back(edge);
      const tPoint at = xyz(vertices.back());
      for (int face : {edge.faceA, edge.faceB}) {
        const tPoint line = normalOf(planes[std::size_t(face)]).Cross(normalOf(plane));
        cuts.push_back({face, line.Dot(at), made});
        ++cutCount[std::size_t(face)];
      }
    }
    // A face cut twice keeps its cuts in the order found; the new edges come
    // in the order their second cut was found.
    order.resize(cuts.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      const Cut &p = cuts[x], &q = cuts[y];
      if (p.face != q.face) return p.face < q.face;
      return cutCount[std::size_t(p.face)] > 2 && p.along < q.along;
    });
    found.clear();
    for (std::size_t k = 0; k < order.size();) {
      const int face = cuts[order[k]].face;
      std::size_t end = k;
      while (end < order.size() && cuts[order[end]].face == face) ++end;
      for (; k + 1 < end; k += 2)
        found.push_back({std::max(order[k], order[k + 1]),
                         Edge{face, int(j), cuts[order[k]].vertex, cuts[order[k + 1]].vertex}});
      cutCount[std::size_t(face)] = 0;
      k = end;
    }
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [_, edge] : found) kept.push_back(edge);
    edges.swap(kept);
  }

  // The vertices that an edge still uses, renumbered in their old order.
  std::vector<int> renumber(vertices.size(), -1);
  for (const Edge& edge : edges) renumber[std::size_t(edge.vertexA)] = renumber[std::size_t(edge.vertexB)] = 0;
  std::vector<tPoint> positions;
  for (std::size_t v = 0; v < vertices.size(); ++v)
    if (renumber[v] == 0) {
      renumber[v] = int(positions.size());
      positions.push_back(xyz(vertices[v]));
    }

  std::vector<FaceLoop> loops(planes.size());
  for (const Edge& edge : edges) {
    const int a = renumber[std::size_t(edge.vertexA)], b2 = renumber[std::size_t(edge.vertexB)];
    for (int face : {edge.faceA, edge.faceB}) {
      loops[std::size_t(face)].link(a, b2);
      loops[std::size_t(face)].link(b2, a);
    }
  }

  // Fans from each face's smallest vertex, wound against the face's inward
  // normal. A loop of (nearly) no area, cut by planes that nearly coincide,
  // has no reliable normal: it takes the winding opposite to that of a
  // neighbour along an edge they share, so that the mesh stays closed.
  struct Loop {
    std::size_t face;
    std::vector<int> vertices;
    int forward; // 1, 0 (backward) or -1 (not known yet)
  };
  std::vector<Loop> faceLoops;
  double magnitude = 0.0;
  for (const tPoint& p : positions) magnitude = std::max({magnitude, std::fabs(p[0]), std::fabs(p[1]), std::fabs(p[2])});
  std::set<std::pair<int, int>> directed;
  const auto record = [&](const Loop& loop) {
    const std::size_t k = loop.vertices.size();
    for (std::size_t i = 0; i < k; ++i) {
      const int a = loop.vertices[i], b2 = loop.vertices[(i + 1) % k];
      directed.insert(loop.forward ? std::pair(a, b2) : std::pair(b2, a));
    }
  };
  for (std::size_t f = 0; f < planes.size(); ++f)
    for (std::vector<int>& loop : loops[f].walk()) {
      const tPoint& n0 = positions[std::size_t(loop[0])];
      tPoint area(0, 0, 0);
      double perimeter = 0.0;
      for (std::size_t k = 0; k < loop.size(); ++k)
        perimeter += (positions[std::size_t(loop[(k + 1) % loop.size()])] - positions[std::size_t(loop[k])]).Length();
      for (std::size_t k = 1; k + 1 < loop.size(); ++k)
        area += (positions[std::size_t(loop[k + 1])] - n0).Cross(positions[std::size_t(loop[k])] - n0);
      const double g = area.Dot(normalOf(planes[f]));
      // Rounding errs on the area by about the perimeter times the size of
      // the coordinates.
      const bool reliable =
          std::fabs(g) > 1e-9 * perimeter * std::max(perimeter, magnitude) * normalOf(planes[f]).Length();
      faceLoops.push_back({f, std::move(loop), reliable ? int(g >= 0) : -1});
      if (reliable) record(faceLoops.back());
    }
  for (bool progress = true; progress;) {
    progress = false;
    for (Loop& loop : faceLoops) {
      if (loop.forward >= 0) continue;
      const std::size_t k = loop.vertices.size();
      for (std::size_t i = 0; i < k && loop.forward < 0; ++i) {
        const int a = loop.vertices[i], b2 = loop.vertices[(i + 1) % k];
        if (directed.count({a, b2})) loop.forward = 0;
        else if (directed.count({b2, a})) loop.forward = 1;
      }
      if (loop.forward >= 0) {
        record(loop);
        progress = true;
      }
    }
  }
  std::vector<std::array<int, 3>> triangles;
  for (const Loop& loop : faceLoops) {
    const std::vector<int>& v = loop.vertices;
    for (std::size_t k = 1; k + 1 < v.size(); ++k)
      triangles.push_back(loop.forward != 0 ? std::array<int, 3>{v[0], v[k], v[k + 1]}
                                            : std::array<int, 3>{v[0], v[k + 1], v[k]});
  }

  // Vertex merging: a triangle with a side shorter than the tolerance merges
  // its two ends (into the smaller number) and goes.
  std::vector<int> parent(positions.size());
  for (std::size_t v = 0; v < parent.size(); ++v) parent[v] = int(v);
  std::vector<std::array<int, 3>> remaining;
  for (const std::array<int, 3>& t : triangles) {
    const int r[3] = {findRoot(parent, t[0]), findRoot(parent, t[1]), findRoot(parent, t[2])};
    if (r[0] == r[1] || r[1] == r[2] || r[2] == r[0]) continue;
    bool merged = false;
    for (int k = 0; k < 3; ++k) {
      const int u = findRoot(parent, r[k]), w = findRoot(parent, r[(k + 1) % 3]);
      if (u == w) continue;
      if ((positions[std::size_t(u)] - positions[std::size_t(w)]).Length() < mDistanceTolerance) {
        parent[std::size_t(std::max(u, w))] = std::min(u, w);
        merged = true;
      }
    }
    if (!merged) remaining.push_back(t);
  }

  qzAttributes layout;
  layout.SetPositionChannels(3);
  auto* vertexBuffer = new qzVertexBuffer(layout, int(positions.size()));
  for (std::size_t v = 0; v < positions.size(); ++v)
    vertexBuffer->Position3(int(v)) =
        Wm4::Vector3<float>(float(positions[v][0]), float(positions[v][1]), float(positions[v][2]));
  // Corners go to their representative: a vertex merged after its triangle
  // was kept must not stay referenced through a chain, and a triangle that
  // such a merge flattened goes too.
  std::vector<std::array<int, 3>> written;
  for (const std::array<int, 3>& t : remaining) {
    const std::array<int, 3> r = {findRoot(parent, t[0]), findRoot(parent, t[1]), findRoot(parent, t[2])};
    if (r[0] != r[1] && r[1] != r[2] && r[2] != r[0]) written.push_back(r);
  }
  auto* indexBuffer = new qzIndexBuffer(int(written.size() * 3), qzIndexBuffer::IBT_32);
  for (std::size_t t = 0; t < written.size(); ++t)
    for (int k = 0; k < 3; ++k) (*indexBuffer)[int(3 * t) + k] = written[t][std::size_t(k)];
  return qzPointer<qzTriMesh>(new qzTriMesh(vertexBuffer, indexBuffer));
}

namespace {

struct HullFace {
  tPlane plane;
  // Corners, as numbers of hull vertices.
  int a, b, c;
  // The faces across the sides a-b, b-c and c-a.
  std::array<int, 3> across = {-1, -1, -1};
  // 2 r when the search for visible faces of round r reached the face,
  // 2 r + 1 when it found it visible. It sits beside the plane that the
  // search reads, on the same cache line.
  std::uint32_t mark = 0;
  // Tells the faces that took the same place in the array apart: 0 once
  // the face is removed, its number among the faces made while it lives.
  std::uint32_t serial = 0;

  int corner(int k) const { return k == 0 ? a : (k == 1 ? b : c); }
  /// The side that runs from `from` to `to`, or -1.
  int sideOf(int from, int to) const {
    for (int k = 0; k < 3; ++k)
      if (corner(k) == from && corner((k + 1) % 3) == to) return k;
    return -1;
  }
};

// A point of an outside set carries its position, so that scanning a set
// reads memory in order instead of jumping through the point array.
struct Candidate {
  tPoint at;
  int index;
};

// Outside sets keep their storage when their face is finished or removed,
// and a new face takes a kept one. Only a bounded number of small ones are
// kept, enough for the faces one point makes, so that neither the large
// sets of the first faces nor the sets of every finished face stay
// allocated.
class OutsideSets {
public:
  std::vector<Candidate>& of(int f) { return mSets[std::size_t(f)]; }
  /// Gives face f an empty set, with kept storage when there is some.
  void take(int f) {
    if (std::size_t(f) >= mSets.size()) mSets.resize(std::size_t(f) + 1);
    if (mSpare.empty() || mSets[std::size_t(f)].capacity() > 0) return;
    mSets[std::size_t(f)] = std::move(mSpare.back());
    mSpare.pop_back();
  }
  void release(int f) {
    std::vector<Candidate>& set = mSets[std::size_t(f)];
    if (set.capacity() == 0) return;
    if (set.capacity() <= kKeptCapacity && mSpare.size() < kKeptSets) {
      set.clear();
      mSpare.push_back(std::move(set));
    }
    set = {};
  }

private:
  static constexpr std::size_t kKeptCapacity = 256, kKeptSets = 1024;
  std::vector<std::vector<Candidate>> mSets, mSpare;
};

// Cells of a point's place in a box, 21 bits per axis, interleaved into a
// 63-bit Morton code: codes that are close mostly belong to points that are
// close.
class MortonCode {
public:
  MortonCode(const tPoint& low, const tPoint& high) : mLow(low) {
    for (int k = 0; k < 3; ++k) mScale[k] = high[k] > low[k] ? double(kLastCell) / (high[k] - low[k]) : 0.0;
  }
  std::uint64_t operator()(const tPoint& q) const {
    std::uint64_t code = 0;
    // Jittered points may lie a little outside the box, and a box thinner
    // than the cells can resolve makes the scale infinite and a point on its
    // low side NaN (0 times infinity): the cell goes to the nearer end, and
    // NaN to cell 0.
    for (int k = 0; k < 3; ++k)
      code |= impl::spreadBitsBy3(std::uint64_t(impl::gridCell((q[k] - mLow[k]) * mScale[k], kLastCell))) << k;
    return code;
  }

private:
  static constexpr std::uint32_t kLastCell = (1u << 21) - 1;
  tPoint mLow;
  double mScale[3];
};

// A face waiting for its turn, with the Morton code of the point that made
// it; `serial` finds out whether the face has been removed since.
struct OpenFace {
  std::uint64_t code;
  std::uint32_t serial;
  int face;
  bool operator<(const OpenFace& other) const {
    return code != other.code ? code < other.code : serial < other.serial;
  }
};

HullFace makeFace(const std::vector<tPoint>& vertices, int a, int b, int c) {
  const tPoint& pa = vertices[std::size_t(a)];
  tPoint normal = (vertices[std::size_t(b)] - pa).Cross(vertices[std::size_t(c)] - pa);
  normal.Normalize();
  return {tPlane(normal[0], normal[1], normal[2], -normal.Dot(pa)), a, b, c, {-1, -1, -1}, 0, 0};
}

// A side of the horizon: the visible face's side from `from` to `to` and the
// hidden face across it.
struct HorizonSide {
  int from, to, hidden;
  bool operator<(const HorizonSide& other) const {
    return from != other.from ? from < other.from : to < other.to;
  }
};

double height(const HullFace& face, const tPoint& p) {
  return face.plane[0] * p[0] + face.plane[1] * p[1] + face.plane[2] * p[2] + face.plane[3];
}

} // namespace

double qzConvexHull::ComputePointSetConvexHull(const std::list<tPoint>& points, std::list<tPlane>& planes,
                                               double jitter) {
  // A point with a coordinate that is not finite has no place on a hull,
  // and kept it would turn the box, and through the jitter every point,
  // into NaN.
  std::vector<tPoint> p;
  for (const tPoint& q : points)
    if (std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2])) p.push_back(q);
  if (p.empty()) return 0.0;
  tPoint mn = p[0], mx = p[0];
  for (const tPoint& q : p)
    for (int k = 0; k < 3; ++k) {
      mn[k] = std::min(mn[k], q[k]);
      mx[k] = std::max(mx[k], q[k]);
    }
  const double diagonal = (mx - mn).Length();

  geometry::HullRandom random(kJitterSeed);
  const double amplitude = diagonal * jitter;
  for (tPoint& q : p) {
    const int r1 = random.next(), r2 = random.next(), r3 = random.next();
    q[2] += amplitude * (double(r1) / geometry::HullRandom::kMax - 0.5);
    q[1] += amplitude * (double(r2) / geometry::HullRandom::kMax - 0.5);
    q[0] += amplitude * (double(r3) / geometry::HullRandom::kMax - 0.5);
  }
  if (p.size() <= 3) return diagonal;

  const int count = int(p.size());
  int t = 1;
  double best = (p[1] - p[0]).SquaredLength();
  for (int k = 2; k < count; ++k)
    if (const double d = (p[std::size_t(k)] - p[0]).SquaredLength(); d > best) {
      best = d;
      t = k;
    }
  int v = 1;
  best = -1.0;
  for (int k = 1; k < count; ++k) {
    const double d = std::min((p[std::size_t(k)] - p[0]).SquaredLength(),
                              (p[std::size_t(k)] - p[std::size_t(t)]).SquaredLength());
    if (d > best) {
      best = d;
      v = k;
    }
  }

  // Hull vertices are numbered in the order they are taken, with their
  // positions in an array of their own: the corners of the faces near a
  // step are then near in memory too, where the points' own order is that
  // of the caller.
  std::vector<tPoint> vertices = {p[0], p[std::size_t(t)], p[std::size_t(v)]};
  std::vector<int> pointOf = {0, t, v};

  // Faces live in one array, and every face names the faces across its
  // sides, so that the faces a point sees are found by walking from the
  // face it was taken from instead of testing every face. The places of
  // removed faces are taken again, which keeps the array near the size of
  // the hull; a new face takes the place of one removed at an earlier step,
  // as the faces it replaces keep theirs until their points have moved.
  std::vector<HullFace> faces;
  std::vector<int> freeFaces;
  OutsideSets outside;
  std::uint32_t serials = 0;
  const auto addFace = [&](int a, int b, int c) {
    int f;
    if (freeFaces.empty()) {
      f = int(faces.size());
      faces.push_back(makeFace(vertices, a, b, c));
    } else {
      f = freeFaces.back();
      freeFaces.pop_back();
      faces[std::size_t(f)] = makeFace(vertices, a, b, c);
    }
    // Serials skip 0, which marks a removed face.
    if (++serials == 0) ++serials;
    faces[std::size_t(f)].serial = serials;
    outside.take(f);
    return f;
  };

  // Faces with points outside are taken in generations, as from a queue:
  // the faces made while one generation is worked through form the next.
  // Within a generation they go in the Morton order of the points that made
  // them, so that one step finds the faces, outside sets and points of the
  // step before still in the cache, where the order in which the faces were
  // made would jump across the hull at every step.
  const MortonCode morton(mn, mx);
  std::vector<OpenFace> generation, nextGeneration;
  // A face without points outside is finished and gives its set's storage
  // back at once, for the next faces to fill.
  const auto enqueue = [&](int f) {
    const HullFace& face = faces[std::size_t(f)];
    if (outside.of(f).empty())
      outside.release(f);
    else
      nextGeneration.push_back({morton(vertices[std::size_t(face.c)]), face.serial, f});
  };

  addFace(0, 1, 2);
  addFace(0, 2, 1);
  // The two sides of the doubled triangle: 0-1, 1-2, 2-0 against 2-1, 1-0, 0-2.
  faces[0].across = {1, 1, 1};
  faces[1].across = {0, 0, 0};
  for (int k = 1; k < count; ++k) {
    if (k == t || k == v) continue;
    const tPoint& q = p[std::size_t(k)];
    outside.of(height(faces[0], q) >= 0 ? 0 : 1).push_back({q, k});
  }
  enqueue(0);
  enqueue(1);

  std::vector<int> visible, walk, made;
  std::vector<int> leavingTaken; // per horizon side: the faces linked so far on sides leaving its `from`
  std::vector<HorizonSide> horizon;
  std::uint32_t round = 0;
  while (!nextGeneration.empty()) {
    generation.swap(nextGeneration);
    nextGeneration.clear();
    std::sort(generation.begin(), generation.end());
    for (const OpenFace& open : generation) {
      const int first = open.face;
      const HullFace& face = faces[std::size_t(first)];
      if (face.serial != open.serial) continue;
      std::vector<Candidate>& candidates = outside.of(first);
      double top = 0.0;
      auto apexAt = candidates.end();
      for (auto it = candidates.begin(); it != candidates.end(); ++it)
        if (const double h = height(face, it->at); apexAt == candidates.end() || h > top) {
          top = h;
          apexAt = it;
        }
      if (apexAt == candidates.end() || !(top > 0)) {
        outside.release(first);
        continue;
      }
      const int apex = int(vertices.size());
      vertices.push_back(apexAt->at);
      pointOf.push_back(apexAt->index);
      candidates.erase(apexAt);
      const tPoint& j = vertices.back();

      // The faces that see j, reached from the first one across their edges.
      ++round;
      const std::uint32_t reached = 2 * round, isVisible = reached + 1;
      visible.clear();
      walk.assign(1, first);
      faces[std::size_t(first)].mark = reached;
      while (!walk.empty()) {
        const int f = walk.back();
        walk.pop_back();
        visible.push_back(f);
        faces[std::size_t(f)].mark = isVisible;
        for (const int n : faces[std::size_t(f)].across) {
          HullFace& neighbour = faces[std::size_t(n)];
          if (neighbour.mark >= reached) continue;
          neighbour.mark = reached;
          if (height(neighbour, j) >= 0) walk.push_back(n);
        }
      }
      // The horizon: the sides of visible faces whose far face is hidden.
      // New faces are made in the order of their sides (from, then to).
      horizon.clear();
      for (const int f : visible) {
        const HullFace& g = faces[std::size_t(f)];
        for (int k = 0; k < 3; ++k)
          if (const int n = g.across[std::size_t(k)]; faces[std::size_t(n)].mark != isVisible)
            horizon.push_back({g.corner(k), g.corner((k + 1) % 3), n});
      }
      std::sort(horizon.begin(), horizon.end());
      made.clear();
      for (const HorizonSide& side : horizon) {
        const int m = addFace(side.from, side.to, apex);
        made.push_back(m);
        HullFace& hidden = faces[std::size_t(side.hidden)];
        if (const int k = hidden.sideOf(side.to, side.from); k >= 0) hidden.across[std::size_t(k)] = m;
        faces[std::size_t(m)].across[0] = side.hidden;
      }
      // Each point outside a visible face goes to the first new face, in
      // horizon order, that it lies above, keeping the order of the visible
      // faces and of their sets; a point above none is inside the hull and
      // goes. The points move straight from set to set, so the visible faces
      // keep their places until they are emptied.
      for (const int f : visible) {
        for (const Candidate& q : outside.of(f))
          for (const int m : made)
            if (height(faces[std::size_t(m)], q.at) > 0) {
              outside.of(m).push_back(q);
              break;
            }
        outside.release(f);
        faces[std::size_t(f)].serial = 0;
      }
      // Nothing refers to the visible faces any more: the horizon names only
      // hidden ones, and every side toward a visible face is relinked below.
      freeFaces.insert(freeFaces.end(), visible.rbegin(), visible.rend());
      // Around the apex: side to-apex of each new face against side apex-to
      // of a new face whose horizon side leaves `to`. The horizon leaves
      // every vertex as often as it enters it, but coplanar points with
      // little or no jitter can make it pass a vertex more than once: the
      // sides leaving it (next to each other in the sorted horizon) are then
      // shared out in order, so that every side keeps exactly one face
      // across.
      leavingTaken.assign(horizon.size(), 0);
      for (std::size_t i = 0; i < horizon.size(); ++i) {
        const int to = horizon[i].to;
        const auto leaving = std::lower_bound(horizon.begin(), horizon.end(), to,
                                              [](const HorizonSide& side, int from) { return side.from < from; });
        const int from = made[i];
        const std::size_t firstLeaving = std::size_t(leaving - horizon.begin());
        const int next = made[firstLeaving + std::size_t(leavingTaken[firstLeaving]++)];
        faces[std::size_t(from)].across[1] = next;
        faces[std::size_t(next)].across[2] = from;
      }
      for (const int m : made) enqueue(m);
    }
  }

  // The faces of the hull in their places in the array, read twice below.
  std::vector<std::array<int, 3>> hull;
  for (const HullFace& face : faces)
    if (face.serial != 0) hull.push_back({face.a, face.b, face.c});
  faces = {};

  // Nearly coincident hull vertices (closer than 1e-4 of the diagonal along
  // a face side) are merged, each into the one that came first among the
  // points, before the planes are written.
  std::vector<int> parent(vertices.size());
  for (std::size_t k = 0; k < parent.size(); ++k) parent[k] = int(k);
  const double shortest = diagonal * 0.0001;
  for (const std::array<int, 3>& corner : hull) {
    const int r[3] = {findRoot(parent, corner[0]), findRoot(parent, corner[1]), findRoot(parent, corner[2])};
    if (r[0] == r[1] || r[1] == r[2] || r[2] == r[0]) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      const int u = corner[k], w = corner[(k + 1) % 3];
      if ((vertices[std::size_t(u)] - vertices[std::size_t(w)]).Length() >= shortest) continue;
      const int ru = findRoot(parent, u), rw = findRoot(parent, w);
      if (ru == rw) continue;
      const bool uFirst = pointOf[std::size_t(ru)] < pointOf[std::size_t(rw)];
      parent[std::size_t(uFirst ? rw : ru)] = uFirst ? ru : rw;
    }
  }
  for (const std::array<int, 3>& corner : hull) {
    const int a = findRoot(parent, corner[0]), b = findRoot(parent, corner[1]), c = findRoot(parent, corner[2]);
    if (a == b || b == c || c == a) continue;
    const tPoint &pa = vertices[std::size_t(a)], &pb = vertices[std::size_t(b)], &pc = vertices[std::size_t(c)];
    const double longest =
        std::max({(pb - pa).SquaredLength(), (pc - pb).SquaredLength(), (pa - pc).SquaredLength()});
    const tPoint m = (pb - pa).Cross(pc - pa);
    const double area = m.Length();
    // Slivers go; so do faces that collapsed to a point or a segment, whose
    // normal would not be finite.
    if (!(longest > 0) || !(area > 0) || area / longest < 0.01) continue;
    const tPoint n = m * (-1.0 / area);
    planes.push_back(tPlane(n[0], n[1], n[2], -n.Dot(pa)));
  }
  return diagonal;
}

void qzConvexHull::ComputePointSetFromDepthMap(const std::vector<double>& depths, const qzCamera& camera,
                                               std::uint32_t blockSize, std::list<tPoint>& points) {
  static const char* const operation = "qzConvexHull::ComputePointSetFromDepthMap";
  const std::size_t d = geometry::integerSquareRoot(depths.size());
  if (d == 0) return;
  if (blockSize == 0) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr()) << operation << " : the block size is 0, no point is made";
    return;
  }
  geometry::DepthProjection projection;
  if (!projection.build(camera)) {
    qzLogObject(WARNING, "geometry", qzLog::editPtr())
        << operation << " : the camera's view-projection cannot be inverted, no point is made";
    return;
  }
  const tPoint location = geometry::toDouble(camera.GetLocation());
  const std::size_t block = blockSize;
  for (std::size_t c0 = 0; c0 < d; c0 += block)
    for (std::size_t r0 = 0; r0 < d; r0 += block) {
      double keptQ = -2.0, keptDepth = -2.0;
      tPoint kept;
      for (std::size_t c = c0; c < std::min(d, c0 + block); ++c)
        for (std::size_t r = r0; r < std::min(d, r0 + block); ++r) {
          const double depth = depths[c + r * d];
          const tPoint x = projection.samplePoint(c, r, d, depth);
          const double q = (x - location).SquaredLength();
          if (q > keptQ) {
            keptQ = q;
            keptDepth = depth;
            kept = x;
          }
        }
      if (keptDepth > 0) points.push_back(kept);
    }
}

} // namespace qz
