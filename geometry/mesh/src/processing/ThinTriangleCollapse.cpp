// One pass of collapses of the shortest side of thin triangle pairs in a
// closed mesh, over two union-finds: vertices into their survivors, edges
// into the edge that replaces them.

#include <qzMeshLib/qzMeshProcessing.h>

#include "processing/qzMeshCompaction.h"
#include "processing/qzTriangleList.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <array>
#include <iostream>
#include <map>
#include <utility>

using tVector3f = Wm4::Vector3<float>;

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The root of `entry`; the entry it started from then points at the root.
std::uint32_t findRoot(std::vector<std::uint32_t>& parents, std::uint32_t entry) {
  std::uint32_t root = entry;
  while (parents[root] != root) root = parents[root];
  // Only the starting entry is shortened: with 5 pointing at 3 and 3 at 1, looking up 5 stores 1
  // for it and leaves 3 alone. A look-up therefore writes to the table.
  parents[entry] = root;
  return root;
}

struct tEdgeRecord {
  std::uint32_t vertex0, vertex1; // smaller, larger
  std::uint32_t triangle0, triangle1 = kNone;
};

// Whether (A, B, C) is thin with A-B its shortest side.
bool isThin(const tVector3f& a, const tVector3f& b, const tVector3f& c) {
  const float ab = (b - a).SquaredLength(), bc = (c - b).SquaredLength(), ca = (a - c).SquaredLength();
  const float area = 0.5f * (a - c).Cross(b - a).Length();
  const float longest = std::max({ab, bc, ca});
  // Area over squared length has no unit, so the test does not depend on scale. An equilateral
  // triangle gives about 0.43; sides 1, 2, 2 give 0.97 / 4 = 0.24, which is thin. Three corners at
  // one place give 0 / 0, and the comparison is false.
  return area / longest < 0.3f && ab < bc && ab < ca;
}

} // namespace

// P and L may share only the two vertices opposite their edge. With a third common neighbour n,
// the sides P-n and L-n would fall together with no collapsed triangle between them, leaving more
// than two triangles on one side. The sets may still name merged vertices, hence the roots.
bool qzMeshProcessing::LinkConditionHolds(std::uint32_t P, std::uint32_t L, std::uint32_t a0, std::uint32_t a1,
                                          const std::vector<std::set<std::uint32_t>>& neighbours,
                                          std::vector<std::uint32_t>& parents) {
  for (const std::uint32_t n : neighbours[P]) {
    const std::uint32_t r = findRoot(parents, n);
    if (r == a0 || r == a1) continue;
    for (const std::uint32_t m : neighbours[L])
      if (findRoot(parents, m) == r) return false;
  }
  return true;
}

// Edges are visited once, in the order the triangles first list them, and each collapse changes
// the positions, counts and neighbours that later edges are judged by. Corners keep their old
// numbers until the loop ends and are read through vertexParents.
void qzMeshProcessing::CollapseThinTriangles(qz::qzTriMesh& mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "CollapseThinTriangles", list)) return;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t* corners = list.corners;

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> numbers;
  std::vector<tEdgeRecord> edges;
  std::vector<std::array<std::uint32_t, 3>> triangleEdges(list.triangles);
  std::vector<std::uint32_t> triangleCounts(list.vertices, 0);
  std::vector<std::set<std::uint32_t>> neighbours(list.vertices);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t* c = corners + 3 * t;
    if (c[0] == c[1] || c[1] == c[2] || c[2] == c[0]) std::cout << "error starting mesh" << std::endl;
    for (std::uint32_t k = 0; k < 3; ++k) {
      const std::uint32_t a = c[k], b = c[(k + 1) % 3];
      const auto key = std::minmax(a, b);
      const auto [at, added] = numbers.emplace(std::pair(key.first, key.second), std::uint32_t(edges.size()));
      // The test of triangle0 keeps a triangle with a repeated corner from becoming its own
      // partner: (5, 5, 7) lists the side 5-7 twice.
      if (added) edges.push_back({key.first, key.second, t});
      else if (edges[at->second].triangle0 != t) edges[at->second].triangle1 = t;
      triangleEdges[t][k] = at->second;
      ++triangleCounts[a];
      // Only one direction is stored here; the triangle across the side runs it from b to a and
      // adds the other. This relies on a closed mesh of consistent orientation.
      neighbours[b].insert(a);
    }
  }

  const bool colours = vertices.GetAttributes().HasColor(0);
  const auto colour = [&](std::uint32_t v, float r, float g, float b) {
    if (colours) vertices.Color3(0, int(v)) = Wm4::ColorRGB(r, g, b);
  };
  // Red is the starting colour, green marks the ends of an edge whose records do not fit, and blue
  // a vertex that has taken in another.
  for (std::uint32_t v = 0; v < list.vertices; ++v) colour(v, 1.0f, 0.2f, 0.2f);
  std::vector<std::uint32_t> vertexParents(list.vertices), edgeParents(edges.size());
  for (std::uint32_t v = 0; v < list.vertices; ++v) vertexParents[v] = v;
  for (std::uint32_t e = 0; e < edges.size(); ++e) edgeParents[e] = e;

  for (std::uint32_t e = 0; e < edges.size(); ++e) {
    if (edgeParents[e] != e) continue;
    const std::uint32_t P = findRoot(vertexParents, edges[e].vertex0), L = findRoot(vertexParents, edges[e].vertex1);
    if (P == L) continue;
    const auto mark = [&] {
      colour(P, 0.2f, 1.0f, 0.2f);
      colour(L, 0.2f, 1.0f, 0.2f);
    };
    // A side of one triangle has no pair to collapse with.
    if (edges[e].triangle1 == kNone) continue;
    const std::uint32_t pair[2] = {edges[e].triangle0, edges[e].triangle1};
    std::uint32_t opposite[2] = {kNone, kNone};
    for (int s = 0; s < 2; ++s)
      for (std::uint32_t k = 0; k < 3 && opposite[s] == kNone; ++k) {
        const std::uint32_t r = findRoot(vertexParents, corners[3 * pair[s] + k]);
        if (r != P && r != L) opposite[s] = r;
      }
    if (opposite[0] == kNone || opposite[1] == kNone) {
      // A triangle folded onto the edge: nothing to collapse across.
      if (opposite[0] == kNone) std::cout << "error ki" << std::endl;
      if (opposite[1] == kNone) std::cout << "error kj" << std::endl;
      mark();
      continue;
    }
    const std::uint32_t a0 = opposite[0], a1 = opposite[1];
    // The collapse takes one triangle from each opposite vertex; one with 3 would be left with 2
    // lying back to back.
    if (triangleCounts[a0] <= 3 || triangleCounts[a1] <= 3) continue;
    const tVector3f &pP = vertices.Position3(int(P)), &pL = vertices.Position3(int(L));
    if (!isThin(pP, pL, vertices.Position3(int(a0))) && !isThin(pP, pL, vertices.Position3(int(a1)))) continue;
    if (!LinkConditionHolds(P, L, a0, a1, neighbours, vertexParents)) continue;

    // Each triangle of the pair vanishes, and its sides to L and to P become one. This must come
    // before the vertices are merged: afterwards both ends have the same root and touchesL could
    // not tell the sides apart.
    for (const std::uint32_t t : pair) {
      std::uint32_t r[3];
      for (int k = 0; k < 3; ++k) r[k] = findRoot(edgeParents, triangleEdges[t][std::size_t(k)]);
      if (r[0] == r[1]) {
        std::cout << "error fused edge" << std::flush;
        mark();
        continue;
      }
      std::uint32_t kept[2];
      if (r[0] == e) kept[0] = r[2], kept[1] = r[1];
      else if (r[1] == e) kept[0] = r[0], kept[1] = r[2];
      else if (r[2] == e) kept[0] = r[0], kept[1] = r[1];
      else {
        std::cout << "error indexed edge" << std::flush;
        mark();
        continue;
      }
      const auto touchesL = [&](std::uint32_t edge) {
        return findRoot(vertexParents, edges[edge].vertex0) == L || findRoot(vertexParents, edges[edge].vertex1) == L;
      };
      const std::uint32_t h = touchesL(kept[0]) ? kept[0] : kept[1], l = h == kept[0] ? kept[1] : kept[0];
      const auto lists = [t](const tEdgeRecord& edge) { return edge.triangle0 == t || edge.triangle1 == t; };
      if (!lists(edges[h]) || !lists(edges[l])) {
        std::cout << "error edge face" << std::endl;
        mark();
        continue;
      }
      // The triangle across h takes the place of t in l. With t = 4, h listing 4 and 9 and l
      // listing 2 and 4, l ends up with 2 and 9.
      const std::uint32_t other = edges[h].triangle0 == t ? edges[h].triangle1 : edges[h].triangle0;
      (edges[l].triangle0 == t ? edges[l].triangle0 : edges[l].triangle1) = other;
      edgeParents[h] = l;
    }

    --triangleCounts[a0];
    --triangleCounts[a1];
    // The roots are taken while P and L are still apart, so that each can be left out of the
    // other's set; after the merge the survivor would turn up among its own neighbours.
    std::set<std::uint32_t> joined;
    for (const std::uint32_t n : neighbours[P])
      if (const std::uint32_t root = findRoot(vertexParents, n); root != L) joined.insert(root);
    for (const std::uint32_t n : neighbours[L])
      if (const std::uint32_t root = findRoot(vertexParents, n); root != P) joined.insert(root);
    const std::uint32_t survivor = std::min(P, L), gone = std::max(P, L);
    vertexParents[gone] = survivor;
    // Both triangles of the pair were counted at P and again at L: counts of 6 and 5 give 7.
    triangleCounts[survivor] = triangleCounts[P] + triangleCounts[L] - 4;
    // pP and pL refer into the buffer and one of them is the vertex written here, so the old
    // positions cannot both be read after this line.
    vertices.Position3(int(survivor)) = (pP + pL) * 0.5f;
    colour(survivor, 0.2f, 0.2f, 1.0f);
    neighbours[survivor] = std::move(joined);
    neighbours[gone].clear();
  }

  std::vector<std::uint32_t> roots(list.vertices);
  for (std::uint32_t v = 0; v < list.vertices; ++v) roots[v] = findRoot(vertexParents, v);
  std::vector<bool> keep(list.triangles);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const std::uint32_t a = roots[corners[3 * t]], b = roots[corners[3 * t + 1]], c = roots[corners[3 * t + 2]];
    // With 7 merged into 2, the triangle (2, 7, 9) reads (2, 2, 9) and is dropped.
    keep[t] = a != b && b != c && c != a;
  }
  const auto compaction = qz::meshlib::compact(list, keep, &roots);
  qz::qzAttributes layout = vertices.GetAttributes();
  layout.SetNormalChannels(0);
  const qz::qzPointer<qz::qzVertexBuffer> rebuilt = new qz::qzVertexBuffer(layout, int(compaction.used.size()));
  for (std::size_t n = 0; n < compaction.used.size(); ++n) {
    rebuilt->Position3(int(n)) = vertices.Position3(int(compaction.used[n]));
    if (colours) rebuilt->Color3(0, int(n)) = vertices.Color3(0, int(compaction.used[n]));
  }
  const qz::qzPointer<qz::qzIndexBuffer> indices = qz::meshlib::makeIndexBuffer(compaction.corners);
  mesh.setIndexBuffer(indices.get());
  // vertices refers to the buffer the mesh has held so far, so the new one is set only after the
  // last read.
  mesh.setVertexBuffer(rebuilt.get());
}
