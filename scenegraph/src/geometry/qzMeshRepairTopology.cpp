// The mesh repairs that follow the topology: consistent winding per
// edge-connected part, folded overlaps, non-manifold edges and vertices,
// boundaries, T-junctions and the gap measures between boundaries.

#include <qzSceneGraph/qzMeshRepair.h>

#include "qzMeshRepairSupport.h"

#include <Wm4/IntrLine3Triangle3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <utility>

namespace qz {

using repair::MeshArrays;
using tVector = Wm4::Vector3<float>;

// A face of three distinct corners shares exactly two of them with another
// face only when that face holds both ends of one of its edges, so its
// candidates are the faces of its three edges, found in a sorted list of
// (edge, face) pairs: linear in the faces whatever the vertex valence (the
// faces of each corner would make a fan around one centre quadratic). A
// face with a repeated corner (x, x, y) shares two corners with every face
// holding x but not y, so its candidates are the faces of its corners.
std::vector<_FaceStruct> repair::faceRecords(const MeshArrays& m) {
  const int faces = m.faceCount();
  const auto degenerate = [](const std::int32_t* c) { return c[0] == c[1] || c[1] == c[2] || c[2] == c[0]; };
  // Orders the ends so that both directions of an edge give one key: (5, 2) and (2, 5) both put 2
  // in the upper half and 5 in the lower.
  const auto edgeKey = [](std::int32_t u, std::int32_t v) {
    if (u > v) std::swap(u, v);
    return (std::uint64_t(std::uint32_t(u)) << 32) | std::uint32_t(v);
  };
  std::vector<std::pair<std::uint64_t, int>> edgeFaces;
  edgeFaces.reserve(3 * std::size_t(faces));
  bool anyDegenerate = false;
  for (int f = 0; f < faces; ++f) {
    const std::int32_t* c = m.face(f);
    if (c[0] == c[1] && c[1] == c[2]) {
      anyDegenerate = true;
      continue;
    }
    if (degenerate(c)) {
      // (x, x, y) holds the one pair x-y.
      anyDegenerate = true;
      // Picks the corner that differs from c[0], wherever the repeat stands.
      edgeFaces.emplace_back(edgeKey(c[0], c[0] == c[1] ? c[2] : c[1]), f);
      continue;
    }
    for (int k = 0; k < 3; ++k) edgeFaces.emplace_back(edgeKey(c[k], c[(k + 1) % 3]), f);
  }
  std::sort(edgeFaces.begin(), edgeFaces.end());

  std::vector<int> start, cornerFaces;
  if (anyDegenerate) {
    // Lays out the faces of each vertex back to back: those of v sit from start[v] up to start[v +
    // 1]. One face (0, 1, 1) over two vertices counts to {0, 1, 2} and sums to {0, 1, 3}, so
    // vertex 1 owns slots 1 and 2.
    start.assign(std::size_t(m.vertexCount) + 1, 0);
    // Indices past the last whole face belong to no face.
    for (int i = 0; i < 3 * faces; ++i) ++start[std::size_t(m.index[i]) + 1];
    for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
    std::vector<int> fill(start.begin(), start.end() - 1);
    cornerFaces.resize(3 * std::size_t(faces));
    for (int i = 0; i < 3 * faces; ++i) cornerFaces[std::size_t(fill[std::size_t(m.index[i])]++)] = i / 3;
  }

  std::vector<_FaceStruct> records(static_cast<std::size_t>(faces));
  std::vector<int> candidates;
  for (int a = 0; a < faces; ++a) {
    const std::int32_t* ca = m.face(a);
    candidates.clear();
    if (!degenerate(ca)) {
      for (int k = 0; k < 3; ++k) {
        const std::uint64_t key = edgeKey(ca[k], ca[(k + 1) % 3]);
        auto it = std::lower_bound(edgeFaces.begin(), edgeFaces.end(), std::make_pair(key, 0));
        for (; it != edgeFaces.end() && it->first == key; ++it) candidates.push_back(it->second);
      }
    } else if (!(ca[0] == ca[1] && ca[1] == ca[2])) {
      // v is the repeated corner. A face (x, x, x) is skipped, since its shared count can only be
      // 3 or 0.
      const std::size_t v = std::size_t(ca[0] == ca[1] || ca[0] == ca[2] ? ca[0] : ca[1]);
      candidates.insert(candidates.end(), cornerFaces.begin() + start[v], cornerFaces.begin() + start[v + 1]);
    }
    // A face can be found through several edges, and a itself is found too. Sorting and removing
    // repeats leaves one test each and the increasing order the records promise.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    _FaceStruct& record = records[std::size_t(a)];
    record.mFaceIndex = a;
    for (const int i : candidates) {
      const std::int32_t* ci = m.face(i);
      int shared = 0;
      // Counts the corners of a that face i holds: (0, 1, 2) against (1, 2, 5) gives 2, against
      // itself 3, which drops it. With a repeated corner the relation can be one-sided: (x, x, y)
      // counts 2 on (x, z, w), which counts only 1 back.
      for (int k = 0; k < 3; ++k) shared += (ca[k] == ci[0] || ca[k] == ci[1] || ca[k] == ci[2]) ? 1 : 0;
      if (shared == 2) record.mNeighbours.push_back(i);
    }
  }
  return records;
}

namespace {

// Whether face e holds one of face c's directed edges.
bool sharesDirectedEdge(const std::int32_t* c, const std::int32_t* e) {
  // Neighbours wound alike run along their common edge in opposite directions, so a directed edge
  // found in both means their windings disagree. (0, 1, 2) and (1, 0, 3) agree, (0, 1, 2) and (0,
  // 1, 3) do not.
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l)
      if (c[k] == e[l] && c[(k + 1) % 3] == e[(l + 1) % 3]) return true;
  return false;
}

// The members of both sets in increasing order, found by looking the
// smaller set up in the larger, so that walking the ring of a vertex of
// high valence costs the valences of its neighbours rather than its own
// squared.
std::vector<int> ascendingCommon(const std::set<int>& a, const std::set<int>& b) {
  const std::set<int>& small = a.size() <= b.size() ? a : b;
  const std::set<int>& large = a.size() <= b.size() ? b : a;
  std::vector<int> common;
  for (const int r : small)
    if (large.count(r)) common.push_back(r);
  return common;
}

// The least member of both sets; -1 when none.
int lowestCommon(const std::set<int>& a, const std::set<int>& b) {
  const std::set<int>& small = a.size() <= b.size() ? a : b;
  const std::set<int>& large = a.size() <= b.size() ? b : a;
  for (const int r : small)
    if (large.count(r)) return r;
  return -1;
}

Wm4::Triangle3<float> triangleOf(const MeshArrays& m, const std::int32_t* c) {
  return Wm4::Triangle3<float>(m.position(c[0]), m.position(c[1]), m.position(c[2]));
}

} // namespace

void qzMeshRepair::BuildFaceStructs(qzTriMesh* mesh, std::vector<_FaceStruct>& faces) {
  MeshArrays m;
  faces = repair::access(mesh, m) ? repair::faceRecords(m) : std::vector<_FaceStruct>();
}

// Floods breadth-first from face 0 and then from the lowest face not yet visited, adding one part
// per flood. With 0-1 and 2-3-4 linked, the parts are {0, 1} and {2, 3, 4}. Parts are appended to
// what the caller passed in, and a face whose mVisited is set is not taken as a neighbour or as a
// later start.
void qzMeshRepair::DetectConnexPart(const std::vector<_FaceStruct>& faces,
                                    std::vector<std::vector<_FaceStruct>>& parts, bool verbose) {
  const std::size_t count = faces.size();
  std::vector<bool> visited(count);
  for (std::size_t i = 0; i < count; ++i) visited[i] = faces[i].mVisited;
  std::size_t found = 0;
  std::size_t scan = 0;
  std::deque<int> queue;
  // Marking on entry to the queue, not on leaving it, keeps a face from being queued twice.
  const auto visit = [&](int f, std::vector<_FaceStruct>& part) {
    visited[std::size_t(f)] = true;
    queue.push_back(f);
    part.push_back(faces[std::size_t(f)]);
  };
  if (count > 0) {
    std::vector<_FaceStruct> part;
    visit(0, part);
    for (;;) {
      while (!queue.empty()) {
        const int f = queue.front();
        queue.pop_front();
        for (const int n : faces[std::size_t(f)].mNeighbours)
          if (n >= 0 && std::size_t(n) < count && !visited[std::size_t(n)]) visit(n, part);
      }
      while (scan < count && visited[scan]) ++scan;
      parts.push_back(std::move(part));
      ++found;
      if (scan == count) break;
      part = {};
      visit(int(scan), part);
    }
  }
  if (verbose) std::cout << "Number of unconnex part :" << found << std::endl;
}

// Works on one edge-connected part at a time: a line from a common viewpoint picks a seed face,
// which is turned towards the viewpoint, and its winding then spreads from neighbour to neighbour.
// Indices are edited in place.
void qzMeshRepair::RemoveFlipFace(qzTriMesh* mesh, bool verbose) {
  if (verbose) std::cout << " Remove Flip face algorithm :" << std::endl;
  MeshArrays m;
  if (!repair::access(mesh, m) || m.faceCount() == 0) return;
  const std::vector<_FaceStruct> records = repair::faceRecords(m);
  std::vector<std::vector<_FaceStruct>> parts;
  DetectConnexPart(records, parts, verbose);

  const tVector n = repair::faceNormal(m, m.face(0));
  const tVector center = mesh->getModelBound().getCenter();
  const float radius = mesh->getModelBound().getRadius();
  // Two radii from the centre along the normal of face 0 puts the viewpoint outside the bounding
  // sphere, unless face 0 is degenerate, whose zero normal leaves it at the centre.
  const tVector viewpoint = center + n * (2.0f * radius);
  std::vector<bool> visited(records.size());
  long long total = 0;
  std::deque<int> queue;
  for (const std::vector<_FaceStruct>& part : parts) {
    const std::int32_t* head = m.face(part.front().mFaceIndex);
    const tVector aim = (m.position(head[0]) + m.position(head[1]) + m.position(head[2])) * 0.33333334f;
    const Wm4::Line3<float> line(viewpoint, aim - viewpoint);
    int hit = -1;
    float best = FLT_MAX;
    for (const _FaceStruct& face : part) {
      const Wm4::Triangle3<float> triangle = triangleOf(m, m.face(face.mFaceIndex));
      Wm4::IntrLine3Triangle3<float> query(line, triangle);
      if (query.Find() && query.GetLineT() < best) {
        best = query.GetLineT();
        hit = face.mFaceIndex;
      }
    }
    // Without a hit there is no seed, and the part keeps its winding.
    if (hit < 0) continue;
    std::int32_t* w = m.face(hit);
    // The line's direction leads away from the viewpoint, so a normal with a positive dot product
    // faces away from it and the seed is turned.
    if (repair::faceNormal(m, w).Dot(line.Direction) > 0.0f) std::swap(w[1], w[2]);
    long long flipped = 0;
    visited[std::size_t(hit)] = true;
    queue.assign(1, hit);
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop_front();
      for (const int e : records[std::size_t(c)].mNeighbours) {
        if (visited[std::size_t(e)]) continue;
        std::int32_t* ce = m.face(e);
        // c is already settled when it leaves the queue, so a shared directed edge means e is the
        // one to turn.
        if (sharesDirectedEdge(m.face(c), ce)) {
          std::swap(ce[0], ce[1]);
          ++flipped;
        }
        visited[std::size_t(e)] = true;
        queue.push_back(e);
      }
    }
    // When more than half the part was turned, the whole part is reversed: with 7 of 10 faces
    // turned, those 7 get their first winding back.
    if (double(flipped) > double(part.size()) / 2.0)
      for (const _FaceStruct& face : part) std::swap(m.face(face.mFaceIndex)[0], m.face(face.mFaceIndex)[1]);
    total += flipped;
  }
  if (verbose) std::cout << " Number of face changed : " << total << std::endl;
}

void qzMeshRepair::RemoveOverlap(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  // Corners are compared by position, so faces that meet along a seam of repeated vertices still
  // count as sharing the edge.
  const std::vector<int> representative = repair::lowestAtPosition(m);
  std::map<std::pair<int, int>, std::vector<int>> edges;
  for (int f = 0; f < m.faceCount(); ++f) {
    const std::int32_t* c = m.face(f);
    for (int k = 0; k < 3; ++k) {
      const int p = representative[std::size_t(c[k])], q = representative[std::size_t(c[(k + 1) % 3])];
      // Files the corner opposite each side under the side's two ends, smaller first. Two entries
      // therefore mean two faces on the edge.
      edges[std::minmax(p, q)].push_back(representative[std::size_t(c[(k + 2) % 3])]);
    }
  }
  m.vertices->release();
  int count = 0;
  for (const auto& [edge, opposite] : edges) {
    if (opposite.size() != 2) continue;
    const tVector p0 = m.position(edge.first), p1 = m.position(edge.second);
    const tVector q0 = m.position(opposite[0]), q1 = m.position(opposite[1]);
    const int face[3] = {edge.first, edge.second, opposite[0]};
    const tVector n = repair::faceNormal(m, face);
    const tVector u = q0 - p0, v = p1 - p0, w = q1 - p0;
    const float uu = u.Dot(u), uv = u.Dot(v), uw = u.Dot(w), vv = v.Dot(v), vw = v.Dot(w);
    // Solves w = t * u + s * v, the place of q1 within the triangle p0, p1, q0. With p0 = (0, 0,
    // 0), p1 = (4, 0, 0), q0 = (0, 4, 0) and q1 = (1, 1, 0), uu = vv = 16, uv = 0 and uw = vw = 4,
    // so s = t = 64 / 256 = 0.25. A zero denominator gives infinite or NaN weights, which fail the
    // test below.
    const float k = 1.0f / (uu * vv - uv * uv);
    const float s = (uu * vw - uv * uw) * k;
    const float t = (vv * uw - uv * vw) * k;
    // True when q1 projects strictly inside the triangle and lies within 0.001 of its plane, an
    // absolute distance that does not scale with the mesh.
    if (s > 0.0f && t > 0.0f && s + t < 1.0f && std::fabs(double(w.Dot(n))) < 0.001) {
      tVector x;
      ProjectPointOnLine(p0, p1, q1, x);
      // Mirrors q1 across the edge: (1, 1, 0) has its foot at (1, 0, 0) and goes to (1, -1, 0).
      // Edges visited later read the moved position.
      m.position(opposite[1]) = q1 + (x - q1) * 2.0f;
      ++count;
    }
  }
  if (verbose) std::cout << "Number of overlap found : " << count << std::endl;
}

// When an edge is counted for a third face, that face is detached onto fresh copies of both ends.
// Each face counts both directions of its sides, so faces of opposite winding meet under the same
// keys.
void qzMeshRepair::RemoveNonManifoldEdges(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  const int base = m.vertexCount;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> uses;
  std::vector<tVector> positions, normals;
  int detached = 0;
  for (int f = 0; f < m.faceCount(); ++f) {
    std::int32_t* c = m.face(f);
    static constexpr int kSides[6][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {2, 0}, {0, 2}};
    for (const auto& side : kSides) {
      const int d = c[side[0]], e = c[side[1]];
      const auto key = std::make_pair(std::uint32_t(d), std::uint32_t(e));
      auto [at, inserted] = uses.try_emplace(key, 1u);
      if (inserted || ++at->second < 3) continue;
      // A third face on the edge: it gets copies of both ends.
      const auto readPosition = [&](int i) { return i < base ? m.position(i) : positions[std::size_t(i - base)]; };
      // An earlier side of this face may already have been detached, so a corner can name a copy
      // that so far exists only in the pending lists.
      const auto readNormal = [&](int i) { return i < base ? m.normal(i) : normals[std::size_t(i - base)]; };
      positions.push_back(readPosition(d));
      normals.push_back(readNormal(d));
      positions.push_back(readPosition(e));
      normals.push_back(readNormal(e));
      // The detached face no longer uses the old edge, so its count is taken back.
      --at->second;
      const auto reverse = uses.find(std::make_pair(std::uint32_t(e), std::uint32_t(d)));
      if (reverse != uses.end()) --reverse->second;
      // With base 10 the first detachment gives d and e the numbers 10 and 11, the second 12 and
      // 13, matching the order of the pushes above. Later sides of this face read the new numbers.
      for (int k = 0; k < 3; ++k) {
        if (c[k] == d)
          c[k] = base + 2 * detached;
        else if (c[k] == e)
          c[k] = base + 2 * detached + 1;
      }
      ++detached;
    }
  }
  const int added = 2 * detached;
  qzVertexBuffer* grown = repair::newVertices(*m.vertices, base + added);
  const std::size_t stride = std::size_t(m.vertices->GetVertexSizeByte());
  if (base > 0) std::copy_n(m.vertices->getDataByte(), stride * std::size_t(base), grown->getDataByte());
  for (int i = 0; i < added; ++i) {
    grown->Position3(base + i) = positions[std::size_t(i)];
    if (m.normals) grown->Normal3(base + i) = normals[std::size_t(i)];
  }
  mesh->setVertexBuffer(grown);
  if (verbose) std::cout << "Number of nonManifold edge detected : " << detached;
}

// Walks the ring of each vertex: starting at its lowest neighbour it moves between neighbours that
// adjoin each other and erases what it reaches. Neighbours left over belong to another fan, whose
// faces are moved to a copy of the vertex. For faces (0, 1, 2) and (0, 3, 4), vertex 0 has the
// ring {1, 2, 3, 4}; the walk reaches 1 and 2 and stops, and the second face becomes (5, 3, 4).
void qzMeshRepair::RemoveNonManifoldVertices(qzTriMesh* mesh, bool verbose) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  m.vertices->release();
  const std::vector<std::set<int>> neighbours = repair::neighbourSets(m);
  std::vector<std::vector<int>> facesOf(std::size_t(m.vertexCount));
  for (int f = 0; f < m.faceCount(); ++f) {
    const std::int32_t* c = m.face(f);
    for (int k = 0; k < 3; ++k)
      if ((k < 1 || c[k] != c[0]) && (k < 2 || c[k] != c[1])) facesOf[std::size_t(c[k])].push_back(f);
  }
  std::vector<int> copies; // the old vertex of each new one
  const int base = m.vertexCount;
  for (int v = 0; v < base; ++v) {
    std::set<int> ring = neighbours[std::size_t(v)];
    if (ring.empty()) continue;
    int cur = *ring.begin();
    ring.erase(ring.begin());
    bool stuck = false;
    while (!ring.empty()) {
      const std::vector<int> common = ascendingCommon(ring, neighbours[std::size_t(cur)]);
      if (common.empty()) {
        stuck = true;
        break;
      }
      if (common.size() == 2) {
        // Inside a fan: follow the larger side to its end, then the other.
        int o = common[1];
        // In a closed fan with ring 1 to 6, starting at 1 gives 2 and 6; going down from 6 clears
        // 5, 4, 3 and 2, and the ring is empty.
        ring.erase(o);
        for (int r = lowestCommon(ring, neighbours[std::size_t(o)]); r >= 0 && !ring.empty();
             r = lowestCommon(ring, neighbours[std::size_t(o)])) {
          o = r;
          ring.erase(r);
        }
        if (ring.empty()) break;
        // The larger side ended before the ring was used up, so the walk resumes from the smaller
        // one.
        cur = common[0];
        ring.erase(cur);
        continue;
      }
      cur = common[0];
      ring.erase(cur);
    }
    if (!stuck) continue;
    if (verbose) std::cout << "Vertex non manifold found : " << v << std::endl;
    // The faces of the fans the walk did not reach take a copy of v.
    const int copy = base + int(copies.size());
    bool used = false;
    for (const int f : facesOf[std::size_t(v)]) {
      std::int32_t* c = m.face(f);
      int others = 0, reached = 0;
      for (int k = 0; k < 3; ++k)
        if (c[k] != v) {
          ++others;
          reached += ring.count(c[k]) ? 0 : 1;
        }
      if (others != 2 || reached != 0) continue;
      for (int k = 0; k < 3; ++k)
        if (c[k] == v) c[k] = copy;
      used = true;
    }
    // The number of the copy is taken only if a face uses it; otherwise the next vertex gets the
    // same one.
    if (used) copies.push_back(v);
  }
  if (copies.empty()) return;
  qzVertexBuffer* grown = repair::newVertices(*m.vertices, base + int(copies.size()));
  for (int i = 0; i < base; ++i) grown->copyVertex(m.vertices, i, i);
  // Copy i has to land at base + i, the number the faces were already given.
  for (std::size_t i = 0; i < copies.size(); ++i) grown->copyVertex(m.vertices, copies[i], base + int(i));
  mesh->setVertexBuffer(grown);
}

qzMeshRepair::tEdgeSet qzMeshRepair::FindBoundary(qzTriMesh* mesh) {
  tEdgeSet boundary;
  MeshArrays m;
  if (!repair::access(mesh, m)) return boundary;
  std::set<std::pair<int, int>> odd;
  // Keeps a pair only while it has been seen an odd number of times. Both directions are toggled
  // for each side, so an edge with two faces cancels out whatever their winding, and one with a
  // single face stays.
  const auto toggle = [&](int p, int q) {
    const auto pair = std::make_pair(p, q);
    if (!odd.erase(pair)) odd.insert(pair);
  };
  for (int f = 0; f < m.faceCount(); ++f) {
    const std::int32_t* c = m.face(f);
    for (int k = 0; k < 3; ++k) {
      toggle(c[k], c[(k + 1) % 3]);
      toggle(c[(k + 1) % 3], c[k]);
    }
  }
  // odd holds both directions of an edge; the ascending order brings (2, 5) before (5, 2), and
  // only the first is kept.
  for (const auto& [p, q] : odd)
    if (!boundary.count(std::make_pair(q, p))) boundary.emplace(p, q);
  return boundary;
}

// Moves the corner with an obtuse angle to the middle of the triple and returns the cosine there;
// near -1 the corner lies almost on the line between the other two. If neither corner 1 nor corner
// 0 is obtuse, corner 2 is taken whatever its angle, so an equilateral triangle returns 0.5.
float qzMeshRepair::FindTVertex(int* triangle, qzTriMesh* mesh) {
  MeshArrays m;
  if (!triangle || !repair::access(mesh, m, true)) return 0.0f;
  for (int k = 0; k < 3; ++k)
    if (triangle[k] < 0 || triangle[k] >= m.vertexCount) return 0.0f;
  const auto cosine = [&](int at) {
    const tVector p = m.position(triangle[at]);
    const tVector a = m.position(triangle[(at + 1) % 3]) - p, b = m.position(triangle[(at + 2) % 3]) - p;
    return a.Dot(b) / (std::sqrt(a.Dot(a)) * std::sqrt(b.Dot(b)));
  };
  const float c1 = cosine(1);
  if (c1 < 0.0f) return c1;
  const float c0 = cosine(0);
  if (c0 < 0.0f) {
    std::swap(triangle[0], triangle[1]);
    return c0;
  }
  const float c2 = cosine(2);
  std::swap(triangle[1], triangle[2]);
  return c2;
}

void qzMeshRepair::FixTJunction(int a, int b, int c, int opposite, int /*unused*/, qzTriMesh* mesh, bool move) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  for (const int v : {a, b, c, opposite})
    if (v < 0 || v >= m.vertexCount) return;
  // The face (b, c, opposite) is split at a: the diagonal b-c of this quad gives way to
  // a-opposite.
  int quad[4] = {b, a, c, opposite};
  InvertEdgeOnFace(quad, mesh);
  if (move) {
    tVector x;
    // The split replaced only the index buffer, so the positions in m are still current. If b and
    // c coincide, x was not written and a stays put.
    if (ProjectPointOnLine(m.position(b), m.position(c), m.position(a), x) != FLT_MAX) MoveVertex(a, x, mesh);
  }
}

// Looks for cracks, closed loops of three boundary edges. A loop with a nearly flat corner is
// closed by splitting the face on its long side, a wider one by filling it with a new face.
void qzMeshRepair::RemoveTJunction(qzTriMesh* mesh, bool verbose, bool move) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  const tEdgeSet boundary = FindBoundary(mesh);
  std::vector<std::vector<int>> adjacent(std::size_t(m.vertexCount));
  for (const auto& [p, q] : boundary) {
    if (p >= m.vertexCount || q >= m.vertexCount) {
      std::cout << " ===> Index in boundaryIter is upper the size of vertex buffer" << std::endl;
      return;
    }
    adjacent[std::size_t(p)].push_back(q);
    adjacent[std::size_t(q)].push_back(p);
  }
  const auto drop = [&](int from, int x, int y) {
    std::vector<int>& list = adjacent[std::size_t(from)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](int e) { return e == x || e == y; }), list.end());
  };
  int count = 0;
  for (int i = 0; i < m.vertexCount; ++i) {
    // Indices and a fresh size() on each turn, because drop shortens these lists during the walk.
    for (std::size_t ib = 0; ib < adjacent[std::size_t(i)].size(); ++ib) {
      const int b = adjacent[std::size_t(i)][ib];
      for (std::size_t ix = 0; ix < adjacent[std::size_t(b)].size(); ++ix) {
        const int x = adjacent[std::size_t(b)][ix];
        for (std::size_t iy = 0; iy < adjacent[std::size_t(x)].size(); ++iy) {
          const int y = adjacent[std::size_t(x)][iy];
          if (y != i || y == x || y == b || x == b) continue;
          if (verbose) std::cout << " T-Junction : " << i << " -> " << x << " -> " << b << std::endl;
          drop(i, b, x);
          drop(x, b, i);
          drop(b, x, i);
          int t[3] = {b, x, i};
          // After this t[1] is the corner to be treated as the T vertex, with t[0] and t[2] the
          // ends of the side it faces.
          const float k = FindTVertex(t, mesh);
          const int p = t[0], tv = t[1], q = t[2];
          const int e = FindOppositFaceVertex(tv, q, mesh);
          const int f = FindOppositFaceVertex(p, q, mesh);
          // 0.85 is the cosine of about 32 degrees, so this branch takes corners between about 32
          // and 148 degrees.
          if (std::fabs(double(k)) < 0.85) {
            // A real hole: filled with a face wound like its neighbours.
            int r[3] = {p, f, q};
            if (!(f >= 0 && GetRightOrder(r, mesh->getIndexBuffer().get())) && e >= 0) {
              r[0] = tv, r[1] = q, r[2] = e;
              GetRightOrder(r, mesh->getIndexBuffer().get());
            }
            // Without any face on the crack's sides there is no winding to follow.
            if (f >= 0 || e >= 0) {
              tVector nr = ComputeNormal(r, mesh);
              int crack[3] = {p, tv, q};
              const tVector nm = ComputeNormal(crack, mesh);
              // A reference almost perpendicular to the crack gives an unreliable sign, so the
              // face at e is tried instead.
              if (std::fabs(double(nr.Dot(nm))) < 0.1 && e >= 0) {
                int fallback[3] = {tv, q, e};
                nr = ComputeNormal(fallback, mesh);
              }
              if (nr.Dot(nm) < 0.0f) std::swap(crack[0], crack[2]);
              AddFace(crack, mesh);
            }
          } else if (f >= 0) {
            FixTJunction(tv, p, q, f, e, mesh, move);
          }
          ++count;
        }
      }
    }
  }
  if (verbose) std::cout << "Number of T-Junction found : " << count << std::endl;
}

// Ties a vertex into an edge by splitting the first face found on it, in either direction.
void qzMeshRepair::MergeVertexEdge(int vertex, std::pair<int, int> edge, qzTriMesh* mesh, bool move) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  const auto [p, q] = edge;
  const auto inRange = [&](int v) { return v >= 0 && v < m.vertexCount; };
  int o = -1;
  if (inRange(vertex) && inRange(p) && inRange(q))
    for (int f = 0; f < m.faceCount() && o < 0; ++f) {
      const std::int32_t* c = m.face(f);
      for (int k = 0; k < 3; ++k) {
        const int other = c[(k + 2) % 3];
        if (((c[k] == p && c[(k + 1) % 3] == q) || (c[k] == q && c[(k + 1) % 3] == p)) && other != p && other != q)
          o = other;
      }
    }
  // Without a face on the edge nothing changes, the vertex's position
  // included.
  if (o < 0) {
    std::cerr << "\r MergeVertexEdge '" << mesh->GetName() << "' : bad vertex index @" << vertex << ", skipping ";
    return;
  }
  if (move) {
    tVector x;
    // The vertex goes halfway to the edge: from (1, 2, 0), with the edge running from (0, 0, 0) to
    // (4, 0, 0), it goes to (1, 1, 0).
    if (ProjectPointOnLine(m.position(p), m.position(q), m.position(vertex), x) != FLT_MAX)
      m.position(vertex) = (m.position(vertex) + x) * 0.5f;
  }
  // When (p, vertex, q) is not itself a face, (p, q, o) becomes (vertex, q, o) and the other half
  // (p, o, vertex) is appended.
  int quad[4] = {p, vertex, q, o};
  InvertEdgeOnFace(quad, mesh);
}

void qzMeshRepair::InitializeBoundaryDistance(qzTriMesh* mesh, std::vector<MeasureData>& measures,
                                              tEdgeSet& boundary, bool vertexMode,
                                              const std::vector<std::set<int>>& neighbours) {
  measures.clear();
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  std::set<int> ends;
  for (const auto& [p, q] : boundary)
    if (p >= 0 && q >= 0 && p < m.vertexCount && q < m.vertexCount) {
      ends.insert(p);
      ends.insert(q);
    }
  for (auto u = ends.begin(); u != ends.end(); ++u) {
    const tVector pu = m.position(*u);
    MeasureData measure;
    measure.mVertex = *u;
    float best = FLT_MAX;
    if (vertexMode) {
      const std::set<int>* own = std::size_t(*u) < neighbours.size() ? &neighbours[std::size_t(*u)] : nullptr;
      // Starting after u measures each pair once, from its lower vertex; the highest end therefore
      // gets no measure in this mode.
      for (auto w = std::next(u); w != ends.end(); ++w) {
        if (own && own->count(*w)) continue;
        const tVector d = pu - m.position(*w);
        if (d.Dot(d) < best) {
          best = d.Dot(d);
          measure.mNearestVertex = *w;
        }
      }
    } else {
      for (const auto& [p, q] : boundary) {
        if (*u == p || *u == q || p < 0 || q < 0 || p >= m.vertexCount || q >= m.vertexCount) continue;
        tVector x;
        const float t = ProjectPointOnLine(m.position(p), m.position(q), pu, x);
        const tVector d = x - pu;
        // Accepts a foot strictly inside the edge: on an edge of length 4 a foot 0.02 from p has t
        // = 0.005 and is passed over. The FLT_MAX of a zero-length edge fails here as well, before
        // d counts.
        if (double(t) > 0.01 && double(t) < 0.99 && d.Dot(d) < best) {
          best = d.Dot(d);
          measure.mEdgeStart = p;
          measure.mEdgeEnd = q;
        }
      }
    }
    if (best < FLT_MAX) {
      measure.mSquaredDistance = best;
      measures.push_back(measure);
    }
  }
  std::stable_sort(measures.begin(), measures.end(), [](const MeasureData& a, const MeasureData& b) {
    return a.mSquaredDistance < b.mSquaredDistance;
  });
}

// Brings neighbours and measures up to date after vertex i was joined to vertex j, or in edge mode
// to the edge p-q. The measures are changed in place and not sorted again.
void qzMeshRepair::UpdateBoundaryDistance(std::vector<MeasureData>& measures, qzTriMesh* mesh, bool vertexMode,
                                          std::vector<std::set<int>>& neighbours, int i, int j,
                                          std::pair<int, int> edge) {
  MeshArrays m;
  if (!repair::access(mesh, m)) return;
  const auto valid = [&](int v) {
    return v >= 0 && v < m.vertexCount && std::size_t(v) < neighbours.size();
  };
  const auto [p, q] = edge;
  if (!valid(i) || (vertexMode ? !valid(j) : (!valid(p) || !valid(q)))) return;
  // Copied before the sets grow, so that the other side receives only the neighbours i had before.
  const std::set<int> ni = neighbours[std::size_t(i)];
  if (vertexMode) {
    const std::set<int> nj = neighbours[std::size_t(j)];
    neighbours[std::size_t(i)].insert(nj.begin(), nj.end());
    neighbours[std::size_t(i)].insert(j);
    neighbours[std::size_t(j)].insert(ni.begin(), ni.end());
    neighbours[std::size_t(j)].insert(i);
  } else {
    const std::set<int> np = neighbours[std::size_t(p)], nq = neighbours[std::size_t(q)];
    std::set<int>& own = neighbours[std::size_t(i)];
    own.insert(np.begin(), np.end());
    own.insert(nq.begin(), nq.end());
    own.insert(p);
    own.insert(q);
    for (const int end : {p, q}) {
      neighbours[std::size_t(end)].insert(ni.begin(), ni.end());
      neighbours[std::size_t(end)].insert(i);
    }
  }
  measures.erase(std::remove_if(measures.begin(), measures.end(),
                                [&](const MeasureData& d) {
                                  return (d.mVertex == i && d.mNearestVertex == j) ||
                                         (d.mVertex == j && d.mNearestVertex == i);
                                }),
                 measures.end());
  const auto distanceTo = [&](int v, int a, int b, float& distance) {
    tVector x;
    const float t = ProjectPointOnLine(m.position(a), m.position(b), m.position(v), x);
    // The negated form refuses a NaN too. On false, distance keeps its old value.
    if (!(double(t) > 0.01 && double(t) < 0.99)) return false;
    const tVector d = x - m.position(v);
    distance = d.Dot(d);
    return true;
  };
  for (MeasureData& d : measures) {
    if (d.mVertex < 0 || d.mVertex >= m.vertexCount) continue;
    if (vertexMode) {
      if ((d.mNearestVertex == i || d.mNearestVertex == j) && d.mNearestVertex < m.vertexCount) {
        const tVector v = m.position(d.mVertex) - m.position(d.mNearestVertex);
        d.mSquaredDistance = v.Dot(v);
      }
      continue;
    }
    if (d.mEdgeStart < 0 || d.mEdgeEnd < 0 || d.mEdgeStart >= m.vertexCount || d.mEdgeEnd >= m.vertexCount)
      continue;
    if (d.mEdgeStart == i || d.mEdgeEnd == i) {
      distanceTo(d.mVertex, d.mEdgeStart, d.mEdgeEnd, d.mSquaredDistance);
    } else if (d.mEdgeStart == p && d.mEdgeEnd == q) {
      // The edge i split: the measure follows the half the vertex faces.
      d.mSquaredDistance = FLT_MAX;
      // p-i is tried first, then q-i. If the foot lies inside neither half, the measure keeps the
      // edge p-q at FLT_MAX.
      if (distanceTo(d.mVertex, p, i, d.mSquaredDistance))
        d.mEdgeEnd = i;
      else if (distanceTo(d.mVertex, q, i, d.mSquaredDistance))
        d.mEdgeStart = q, d.mEdgeEnd = i;
    }
  }
}

} // namespace qz
