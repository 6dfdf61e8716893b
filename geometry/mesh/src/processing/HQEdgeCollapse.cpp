// Midpoint edge collapse towards 20,000 triangles with area-weighted plane
// quadrics in world coordinates, a small valency term in the cost, the
// link condition and an orientation check against the input normals; then
// a clean-up that drops degenerate, repeated and singly-cornered triangles.
// Representatives are followed, never shortened.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzTriangleList.h"

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzIndexedHeap.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <limits>
#include <set>
#include <utility>

using tVector3f = Wm4::Vector3<float>;

namespace {

/// The error p^T A p + 2 b.p + c of a position p.
struct tQuadric {
  float a[9] = {};
  float b[3] = {};
  float c = 0.0f;

  tQuadric& operator+=(const tQuadric& other) {
    for (int i = 0; i < 9; ++i) a[i] += other.a[i];
    for (int i = 0; i < 3; ++i) b[i] += other.b[i];
    c += other.c;
    return *this;
  }
  // For a quadric summed over several planes this is the sum of each plane's weighted squared
  // distance to p, since every term is linear in a, b and c.
  float error(const tVector3f& p) const {
    float result = c;
    for (int r = 0; r < 3; ++r) {
      result += 2.0f * b[r] * p[r];
      for (int k = 0; k < 3; ++k) result += p[r] * a[3 * r + k] * p[k];
    }
    return result;
  }
};

using tPair = std::pair<std::uint32_t, std::uint32_t>;

// The working state of one run. The input corners are never rewritten: a triangle's current
// corners come from following parents, and a vertex is live while it is its own parent. Edge
// numbers stay fixed, while pairs[e], smaller vertex first, is rewritten as ends merge. quadrics,
// positions, triangles and vertexEdges are kept up to date for live vertices only.
struct tCollapse {
  const std::uint32_t* corners;
  std::vector<tQuadric> quadrics;
  std::vector<tVector3f> normals;
  std::vector<std::vector<std::uint32_t>> triangles;
  std::vector<std::vector<std::uint32_t>> vertexEdges;
  std::vector<tPair> pairs;
  std::set<tPair> pairSet;
  std::vector<tVector3f> positions;
  std::vector<std::uint32_t> parents;

  // A collapse points the larger vertex at the smaller, so the chain ends. After 5 went into 3 and
  // 3 into 1, root(5) walks 5, 3, 1.
  std::uint32_t root(std::uint32_t v) const {
    while (parents[v] != v) v = parents[v];
    return v;
  }
  /// The corners of t through the representatives; false when two coincide.
  bool distinctCorners(std::uint32_t t, std::uint32_t (&c)[3]) const {
    // All three corners are written even when the result is false.
    for (int k = 0; k < 3; ++k) c[k] = root(corners[3 * t + std::uint32_t(k)]);
    return c[0] != c[1] && c[1] != c[2] && c[2] != c[0];
  }
  static tVector3f midpoint(const tVector3f& a, const tVector3f& b) { return (a + b) * 0.5f; }
  float valencyTerm(float count) const { return 0.001f * count; }

  float initialCost(std::uint32_t e) const {
    const auto [a, b] = pairs[e];
    // A triangle that touches both ends is in both quadrics and so counts twice.
    tQuadric q = quadrics[a];
    q += quadrics[b];
    // Merging two inner vertices loses the shared edge from both lists and joins two pairs of
    // edges, hence the 4: with six edges each, 6 + 6 - 4 = 8 remain and the term is 0.008.
    return q.error(midpoint(positions[a], positions[b])) +
           valencyTerm(float(vertexEdges[a].size()) + float(vertexEdges[b].size()) - 4.0f);
  }
  /// Whether collapsing c into a at their midpoint turns a triangle of
  /// either against its input normal.
  bool flips(std::uint32_t a, std::uint32_t c) {
    const tVector3f kept = positions[a];
    const std::uint32_t parent = parents[c];
    // The collapse is tried out in place: with a moved and c pointing at a, distinctCorners and
    // positions show the mesh as it would become. Both entries must be restored before returning,
    // because later costs read them.
    positions[a] = midpoint(positions[a], positions[c]);
    parents[c] = a;
    bool flipped = false;
    for (const std::uint32_t v : {a, c})
      for (const std::uint32_t t : triangles[v]) {
        std::uint32_t k[3];
        // Triangles holding both a and c fold up in this collapse, so they have no orientation
        // left to compare.
        if (!distinctCorners(t, k)) continue;
        const tVector3f n = (positions[k[1]] - positions[k[0]]).Cross(positions[k[2]] - positions[k[0]]);
        // The comparison is with the input normal, not the current one, so small turns cannot add
        // up over many collapses to more than a right angle.
        if (n.Dot(normals[t]) < 0.0f) flipped = true;
      }
    positions[a] = kept;
    parents[c] = parent;
    return flipped;
  }
  /// The cost of the edge a-c after a collapse into a; d is the two edge
  /// lists' joint length before it.
  float cost(std::uint32_t a, std::uint32_t c, float d) {
    // The edge is priced out but stays in the heap. A later collapse that touches it works out its
    // cost again and may make it finite.
    if (flips(a, c)) return std::numeric_limits<float>::infinity();
    tQuadric q = quadrics[c];
    q += quadrics[a];
    // The merged vertex is expected to have d - 4 edges, and joining it to c loses 4 more, hence
    // the 8. With six edges at each of the three vertices this is 12 + 6 - 8 = 10, a term of
    // 0.010.
    return q.error(midpoint(positions[a], positions[c])) + valencyTerm(d + float(vertexEdges[c].size()) - 8.0f);
  }
  // v must be an end of e; for any other vertex the first end is returned.
  std::uint32_t otherEnd(std::uint32_t e, std::uint32_t v) const {
    return pairs[e].first == v ? pairs[e].second : pairs[e].first;
  }
  // Reports an edge whose far end c has already been merged away. It only prints, and the collapse
  // goes on.
  void lostProxy(const char* which, unsigned int i, std::uint32_t a, std::uint32_t b, std::uint32_t c) const {
    std::cout << "error lV2 " << which << " " << std::endl
              << "iteration " << i << std::endl
              << "v0 " << a << std::endl
              << "v1 " << b << std::endl
              << "v2 " << c << std::endl
              << "proxy v2 " << parents[c] << std::endl;
  }
  /// Link condition: the triangles around a and b share no neighbour of
  /// both but the vertices opposite the edge.
  bool linked(std::uint32_t a, std::uint32_t b) const;
  void collapse(std::uint32_t a, std::uint32_t b, unsigned int i, qzIndexedHeap<float>& heap);
};

// First gathers the vertices opposite the edge and all neighbours of a, then looks for a neighbour
// of b that is among the latter but not the former. With triangles 0 1 2 and 1 0 3 on edge 0-1,
// vertices 2 and 3 are allowed. A vertex 4 joined to 0 and to 1 by other triangles is not: the
// collapse would lay edges 0-4 and 1-4 on top of each other.
bool tCollapse::linked(std::uint32_t a, std::uint32_t b) const {
  std::vector<std::uint32_t> opposite, aSides;
  for (const std::uint32_t t : triangles[a]) {
    std::uint32_t c[3];
    if (!distinctCorners(t, c)) continue;
    const bool hasA = c[0] == a || c[1] == a || c[2] == a, hasB = c[0] == b || c[1] == b || c[2] == b;
    if (hasA && hasB)
      for (const std::uint32_t v : c)
        if (v != a && v != b) opposite.push_back(v);
    for (int k = 0; k < 3; ++k)
      if (c[k] == a) {
        aSides.push_back(c[(k + 1) % 3]);
        aSides.push_back(c[(k + 2) % 3]);
      }
  }
  const auto contains = [](const std::vector<std::uint32_t>& list, std::uint32_t v) {
    return std::find(list.begin(), list.end(), v) != list.end();
  };
  for (const std::uint32_t t : triangles[b]) {
    std::uint32_t c[3];
    // Folded triangles are not skipped here, as they still name a neighbour: after 7 went into 5,
    // triangle 5 7 8 reads 5 5 8 and gives vertex 8 the side 5.
    for (int k = 0; k < 3; ++k) c[k] = root(corners[3 * t + std::uint32_t(k)]);
    for (int k = 0; k < 3; ++k)
      if (c[k] == b) {
        for (const std::uint32_t side : {c[(k + 1) % 3], c[(k + 2) % 3]})
          if (contains(aSides, side) && !contains(opposite, side)) return false;
        break;
      }
  }
  return true;
}

// Merges b into a; both must be live and distinct. Quadric, position, triangle list and parent are
// settled first, because the edge costs worked out afterwards read all four.
void tCollapse::collapse(std::uint32_t a, std::uint32_t b, unsigned int i, qzIndexedHeap<float>& heap) {
  const tVector3f m = midpoint(positions[a], positions[b]);
  quadrics[a] += quadrics[b];
  positions[a] = m;
  // Taken before either list changes, as cost expects the lengths from before the collapse.
  const float d = float(vertexEdges[a].size()) + float(vertexEdges[b].size());

  std::vector<std::uint32_t>& around = triangles[a];
  for (std::size_t k = 0; k < around.size();) {
    std::uint32_t c[3];
    if (!distinctCorners(around[k], c) || c[0] == b || c[1] == b || c[2] == b) {
      // The last entry fills the gap, so k stays put to test the entry just moved in.
      around[k] = around.back();
      around.pop_back();
    } else {
      ++k;
    }
  }
  // This needs b to be its own parent still. Once b resolved to a, every triangle of b would show
  // a corner a and none would be handed over.
  for (const std::uint32_t t : triangles[b]) {
    std::uint32_t c[3];
    if (distinctCorners(t, c) && c[0] != a && c[1] != a && c[2] != a) around.push_back(t);
  }
  parents[b] = a;

  std::vector<std::uint32_t>& aEdges = vertexEdges[a];
  std::vector<bool> marked(aEdges.size(), false);
  bool anyMarked = false;
  for (std::size_t k = 0; k < aEdges.size(); ++k) {
    const std::uint32_t f = aEdges[k], c = otherEnd(f, a);
    if (c == b) {
      marked[k] = anyMarked = true;
      heap.remove(f);
      continue;
    }
    if (parents[c] != c) lostProxy("v0", i, a, b, c);
    // The position, quadric and edge count of a have all changed, so each edge it keeps needs a
    // new cost.
    heap.update(f, cost(a, c, d));
  }
  if (!anyMarked) std::cout << "error Eids" << std::endl;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < aEdges.size(); ++k)
    if (!marked[k]) aEdges[kept++] = aEdges[k];
  aEdges.resize(kept);

  // Each edge of b is either renamed to end at a or dropped when a already has an edge to the same
  // vertex.
  for (const std::uint32_t f : vertexEdges[b]) {
    const std::uint32_t c = otherEnd(f, b);
    if (c == a) {
      heap.remove(f);
      continue;
    }
    if (parents[c] != c) lostProxy("v1", i, a, b, c);
    heap.remove(f);
    const tPair pair(std::min(a, c), std::max(a, c));
    // With a = 1, b = 4 and c = 6, edge 4-6 would become 1-6. If 1-6 exists, f is a duplicate and
    // leaves the list of c, so that the valency of c counts the edge once.
    if (pairSet.count(pair)) {
      std::vector<std::uint32_t>& cEdges = vertexEdges[c];
      const auto at = std::find(cEdges.begin(), cEdges.end(), f);
      if (at != cEdges.end()) {
        *at = cEdges.back();
        cEdges.pop_back();
      }
      continue;
    }
    // f keeps its number, so the list of c, which already holds it, needs no change.
    pairs[f] = pair;
    pairSet.insert(pair);
    heap.update(f, cost(a, c, d));
    vertexEdges[a].push_back(f);
  }
}

} // namespace

// Builds the adjacency, edges and quadrics, collapses the edge on top of the heap repeatedly, then
// writes fresh buffers and hands them to the mesh. If the triangle list cannot be read, the mesh
// is left as it was.
void qzMeshProcessing::HQEdgeCollapse(qz::qzTriMesh& mesh, qz::qzProgressNotifierInterface* notifier) {
  const qz::qzPointer<qz::qzVertexBuffer> vertexBuffer = mesh.getVertexBuffer();
  const qz::qzPointer<qz::qzIndexBuffer> indexBuffer = mesh.getIndexBuffer();
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "HQEdgeCollapse", list)) return;
  const qz::qzVertexBuffer& vertices = *vertexBuffer;
  const std::uint32_t vertexCount = list.vertices, triangleCount = list.triangles;

  tCollapse work;
  work.corners = list.corners;
  work.quadrics.resize(vertexCount);
  work.normals.resize(triangleCount);
  work.triangles.resize(vertexCount);
  work.vertexEdges.resize(vertexCount);
  for (std::uint32_t t = 0; t < triangleCount; ++t) {
    const std::uint32_t* c = list.corners + 3 * t;
    for (int k = 0; k < 3; ++k) work.triangles[c[k]].push_back(t);
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t start = c[k], end = c[(k + 1) % 3];
      // Neighbouring triangles with the same winding run their shared side in opposite directions,
      // so this registers it once: of 0 1 2 and 2 1 3, only the first runs 1 to 2.
      if (start >= end) continue;
      const auto e = std::uint32_t(work.pairs.size());
      work.pairs.emplace_back(start, end);
      work.pairSet.emplace(start, end);
      work.vertexEdges[start].push_back(e);
      work.vertexEdges[end].push_back(e);
    }
    const tVector3f p0 = vertices.Position3(int(c[0]));
    tVector3f n = (vertices.Position3(int(c[1])) - p0).Cross(vertices.Position3(int(c[2])) - p0);
    // A triangle without area has no normal: it adds nothing and never
    // vetoes a collapse.
    const float area = 0.5f * SafeNormalize(n);
    work.normals[t] = n;
    const float d = -n.Dot(p0);
    // Expands area * (n.p + d)^2. For corners (0,0,2), (2,0,2), (0,2,2) the area is 2, n is
    // (0,0,1) and d is -2, so a[8] = 2, b[2] = -4 and c = 8. At height 5 the error is 8 - 40 + 50
    // = 18, twice the squared distance 3.
    tQuadric q;
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) q.a[3 * r + k] = area * n[r] * n[k];
      q.b[r] = area * d * n[r];
    }
    q.c = area * d * d;
    for (int k = 0; k < 3; ++k) work.quadrics[c[k]] += q;
  }
  const auto edgeCount = std::uint32_t(work.pairs.size());
  // Collapses rename edges but never add any, so this capacity is enough for the whole run.
  qzIndexedHeap<float> heap(edgeCount);
  work.positions.resize(vertexCount);
  for (std::uint32_t v = 0; v < vertexCount; ++v) work.positions[v] = vertices.Position3(int(v));
  work.parents.resize(vertexCount);
  for (std::uint32_t v = 0; v < vertexCount; ++v) work.parents[v] = v;
  const qz::qzAttributes attributes = vertices.GetAttributes();
  for (std::uint32_t e = 0; e < edgeCount; ++e) heap.insert(e, work.initialCost(e));

  std::cout << "no vertices: " << vertexCount << std::endl;
  std::cout << "no triangles: " << triangleCount << std::endl;
  std::cout << "no edges :" << edgeCount << std::endl;
  // A collapse inside a closed surface removes two triangles: 50,000 triangles give 15,000
  // iterations. Below 20,000 the value is negative and must be raised to 0 before the unsigned
  // conversion.
  const auto iterations = unsigned(std::max(0.0f, 0.5f * float(triangleCount) - 10000.0f));
  if (notifier) notifier->resetNotifier();

  for (unsigned int i = 0; i < iterations && heap.size() > 0; ++i) {
    // Runs from 0 to 1; the test avoids dividing by zero when there is one iteration.
    if (notifier) notifier->setCurrentStepProgress(iterations > 1 ? double(i) / double(iterations - 1) : 0.0);
    const std::uint32_t e = heap.top().first;
    heap.remove(e);
    // The smaller vertex comes first in a pair, so the lower index survives.
    const auto [a, b] = work.pairs[e];
    if (work.parents[a] != a) std::cout << "error v0" << std::endl;
    if (work.parents[b] != b) std::cout << "error v1" << std::endl;
    // A refused edge has left the heap and still uses up an iteration, so the result can stay
    // above the target.
    if (!work.linked(a, b)) continue;
    work.collapse(a, b, i, heap);
  }

  // Clean-up: each set of three vertices once, then no corner of one use.
  std::vector<std::array<std::uint32_t, 3>> output;
  std::set<std::array<std::uint32_t, 3>> taken;
  std::vector<std::uint32_t> uses(vertexCount, 0);
  for (std::uint32_t t = 0; t < triangleCount; ++t) {
    std::uint32_t c[3];
    if (!work.distinctCorners(t, c)) continue;
    std::array<std::uint32_t, 3> sorted = {c[0], c[1], c[2]};
    std::sort(sorted.begin(), sorted.end());
    // Sorting makes 4 7 9 and 9 7 4 the same key. The first one met is kept, with its own winding.
    if (!taken.insert(sorted).second) continue;
    for (const std::uint32_t v : c) ++uses[v];
    output.push_back({c[0], c[1], c[2]});
  }
  for (std::size_t k = 0; k < output.size();) {
    const auto& c = output[k];
    // The counts are not lowered as triangles go, so one removal does not lead to another.
    if (uses[c[0]] == 1 || uses[c[1]] == 1 || uses[c[2]] == 1) {
      output[k] = output.back();
      output.pop_back();
    } else {
      ++k;
    }
  }
  std::cout << "no triangles:" << output.size() << std::endl;

  // The vertex count is unchanged, so the output indices need no renumbering. Merged vertices keep
  // an entry that no triangle uses.
  qz::qzPointer<qz::qzVertexBuffer> newVertices = new qz::qzVertexBuffer(attributes, int(vertexCount));
  const bool colours = attributes.HasColor(0);
  for (std::uint32_t v = 0; v < vertexCount; ++v) {
    newVertices->Position3(int(v)) = work.positions[v];
    if (colours) newVertices->Color3(0, int(v)) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
  }
  qz::qzPointer<qz::qzIndexBuffer> newIndices =
      new qz::qzIndexBuffer(int(3 * output.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t k = 0; k < output.size(); ++k)
    for (int j = 0; j < 3; ++j) (*newIndices)[int(3 * k) + j] = std::int32_t(output[k][std::size_t(j)]);
  mesh.setVertexBuffer(newVertices.get());
  mesh.setIndexBuffer(newIndices.get());

  if (attributes.HasNormal()) {
    // The properties hold a reference on the mesh they read: they read the
    // new buffers through a mesh of ours, whatever the caller's mesh's count.
    const qz::qzPointer<qz::qzTriMesh> result = new qz::qzTriMesh(newVertices.get(), newIndices.get());
    qzMeshProperties properties(result.get());
    const std::vector<tVector3f>& normals = properties.vertexNormals().values;
    for (std::uint32_t v = 0; v < vertexCount && v < normals.size(); ++v) newVertices->Normal3(int(v)) = normals[v];
  }
  std::cout << "done" << std::endl;
}
