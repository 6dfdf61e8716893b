// The graph stage of the quad extraction: samples that lie together are
// merged on a coarse spatial grid, the links become a graph on the grid
// nodes, and the graph's triangles and chordless quadrilaterals, oriented by
// the nodes' normals, become the output geometry.

#include "qzIsolineSamples.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGenericGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ColorRGB.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <iostream>
#include <map>
#include <optional>

namespace {

using tVector = Wm4::Vector3<float>;
using tLinks = std::set<std::pair<std::uint32_t, std::uint32_t>>;
using tAdjacency = std::vector<std::set<std::uint32_t>>;

/// Cells at least the merge distance wide, so that the 27 cells around a
/// point hold everything nearer than it.
class tCellGrid {
public:
  // The cell size is 5% of the longest side unless the merge distance is larger, which limits the
  // grid to about 20 cells per axis however small the merge distance gets.
  tCellGrid(const tVector& low, const tVector& high, float merge) : mLow(low) {
    mExtent = high - low;
    const float cell = std::max(0.05f * std::max({mExtent.X(), mExtent.Y(), mExtent.Z()}), merge);
    // An empty or unbounded box (no vertex, or one at infinity) is one cell.
    for (int a = 0; a < 3; ++a) {
      // The comparison is written so that NaN fails it: an infinite side makes the cell infinite
      // as well, and their quotient is NaN, which gives a count of 1.
      const float count = std::ceil(mExtent[a] / cell);
      mCount[a] = count >= 1.0f ? int(count) : 1;
    }
  }

  /// Cell numbers of the points, in ascending point order.
  std::vector<std::vector<std::uint32_t>> fill(const std::vector<tVector>& points) const {
    std::vector<std::vector<std::uint32_t>> cells(std::size_t(mCount[0]) * mCount[1] * mCount[2]);
    for (std::uint32_t i = 0; i < points.size(); ++i) {
      const std::array<int, 3> c = cellOf(points[i]);
      cells[number(c[0], c[1], c[2])].push_back(i);
    }
    return cells;
  }

  /// The cells around p that lie inside the grid, x outermost.
  std::vector<std::size_t> around(const tVector& p) const {
    // A point in the grid's interior yields 27 cells, one in a corner cell fewer, and a one-cell
    // grid yields just that cell.
    const std::array<int, 3> c = cellOf(p);
    std::vector<std::size_t> result;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k) {
          const int x = c[0] + i, y = c[1] + j, z = c[2] + k;
          if (x >= 0 && y >= 0 && z >= 0 && x < mCount[0] && y < mCount[1] && z < mCount[2])
            result.push_back(number(x, y, z));
        }
    return result;
  }

private:
  std::array<int, 3> cellOf(const tVector& p) const {
    std::array<int, 3> c{};
    for (int a = 0; a < 3; ++a) {
      // Scales the position to cell units and clamps it before the conversion to int, which is
      // undefined for values out of range. With 20 cells, a point on the high face gives 20 and
      // lands in cell 19. NaN fails the comparison and goes to cell 0.
      const float f = float(mCount[a]) * (p[a] - mLow[a]) / mExtent[a];
      c[a] = f >= 0.0f ? int(std::min(f, float(mCount[a] - 1))) : 0;
    }
    return c;
  }
  std::size_t number(int x, int y, int z) const {
    // x varies fastest. With counts 20, 10 and 5, cell (3, 2, 1) is 3 + 20 * (2 + 10 * 1) = 243.
    return std::size_t(x) + std::size_t(mCount[0]) * (std::size_t(y) + std::size_t(mCount[1]) * std::size_t(z));
  }

  tVector mLow;
  tVector mExtent;
  std::array<int, 3> mCount{};
};

/// Every point greater than i within `merge` of it takes i's representative.
void mergeNear(const tCellGrid& grid, const std::vector<tVector>& points,
               const std::vector<std::vector<std::uint32_t>>& cells, float merge,
               std::vector<std::uint32_t>& representative, const std::vector<bool>& mergeable) {
  // Ascending order matters: representative[i] is final when i is reached, because only lower
  // points write to it. Merging therefore chains: at 0, 0.08 and 0.16 with a merge distance of
  // 0.1, point 2 takes point 1's representative, which is 0. If several lower points are near j,
  // the last one decides.
  for (std::uint32_t i = 0; i < points.size(); ++i) {
    if (!mergeable[i]) continue;
    for (const std::size_t cell : grid.around(points[i]))
      for (const std::uint32_t j : cells[cell])
        if (j > i && mergeable[j] && (points[j] - points[i]).Length() < merge) representative[j] = representative[i];
  }
}

void link(tAdjacency& graph, std::uint32_t a, std::uint32_t b) {
  // Merging can bring both ends of a link to one node; such a loop would upset the link counts and
  // the cycle search. Storing both directions is what lets the pruning and findFaces walk from
  // either end.
  if (a == b) return;
  graph[a].insert(b);
  graph[b].insert(a);
}

using tFaces = std::map<std::vector<std::uint32_t>, std::vector<std::uint32_t>>;

// The same face is found from several corners and in both directions. The sorted key identifies it
// by its nodes, and the first sequence found is kept because it preserves the cycle order that
// sorting destroys.
void enter(tFaces& faces, std::vector<std::uint32_t> sequence) {
  std::vector<std::uint32_t> key = sequence;
  std::sort(key.begin(), key.end());
  faces.try_emplace(std::move(key), std::move(sequence));
}

/// The graph's triangles, and its 4-cycles without a diagonal.
tFaces findFaces(const tAdjacency& graph) {
  // Walks the two-step paths i-j-k. If i and k are linked, the three form a triangle; if not, j is
  // noted as a middle between them. Two unlinked middles of the same pair then close a
  // quadrilateral. In the square 0-1-2-3, the pair (0, 2) has middles 1 and 3 and yields 0, 1, 2,
  // 3.
  tFaces faces;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::set<std::uint32_t>> middles;
  for (std::uint32_t i = 0; i < graph.size(); ++i)
    for (const std::uint32_t j : graph[i])
      for (const std::uint32_t k : graph[j]) {
        if (k == i) continue;
        if (graph[i].contains(k))
          enter(faces, {i, j, k});
        else
          middles[{i, k}].insert(j);
      }
  for (const auto& [ends, between] : middles) {
    const auto [i, k] = ends;
    for (const std::uint32_t j : between)
      for (const std::uint32_t l : graph[k])
        if (l != j && !graph[j].contains(l) && graph[i].contains(l)) enter(faces, {i, j, k, l});
  }
  return faces;
}

// Writes the faces one after another, so each must hold exactly `size` indices.
qz::qzIndexBuffer* indexBuffer(const std::vector<std::vector<std::uint32_t>>& faces, int size) {
  auto* buffer = new qz::qzIndexBuffer(int(faces.size()) * size, qz::qzIndexBuffer::IBT_32);
  int k = 0;
  for (const auto& face : faces)
    for (const std::uint32_t index : face) (*buffer)[k++] = std::int32_t(index);
  return buffer;
}

} // namespace

// Turns the samples into faces. Edge points on nodes are replaced first, then near samples are
// merged, chains of edge points are collapsed into node links, dead ends are pruned, and cycles
// are collected and oriented. The result is null when no face is found.
qz::qzGenericGeometry* qzTriMeshQuadrangulizer::buildGeometry(const tIsolineSamples& samples) const {
  const float merge = 0.1f * mQuadSize;
  const std::vector<tVector>& nodes = samples.nodes;
  const std::vector<tVector>& points = samples.edgePoints;

  std::cout << "begin Grid" << std::endl;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  qzBBox box;
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) box.selfExpand(vertices.Position3(v));
  // The margin also gives a flat mesh some thickness; with a zero extent on one axis, cellOf would
  // divide by zero.
  const tVector grow(merge, merge, merge);
  const tCellGrid grid(box.getMinPoint() - grow, box.getMaxPoint() + grow, merge);
  std::cout << "begin vec" << std::endl;
  const auto nodeCells = grid.fill(nodes);
  std::cout << "begin nodes" << std::endl;
  const auto pointCells = grid.fill(points);

  // Edge points that lie on a node become that node.
  std::vector<std::optional<std::uint32_t>> attached(points.size());
  // Within one cell the lowest-numbered near node is taken, and a match in a later cell of the
  // walk replaces it.
  for (std::uint32_t e = 0; e < points.size(); ++e)
    for (const std::size_t cell : grid.around(points[e]))
      for (const std::uint32_t n : nodeCells[cell])
        if ((nodes[n] - points[e]).Length() < merge) {
          attached[e] = n;
          break;
        }
  tLinks edgeLinks, mixedLinks, nodeLinks = samples.nodeLinks;
  // Links are sorted again by what their ends have become: two attached ends make a node link, one
  // makes a mixed link with the node first. If both ends sit on one node, the pair is dropped
  // later by link().
  for (const auto& [a, b] : samples.edgeLinks) {
    if (attached[a] && attached[b])
      nodeLinks.insert({*attached[a], *attached[b]});
    else if (attached[a])
      mixedLinks.insert({*attached[a], b});
    else if (attached[b])
      mixedLinks.insert({*attached[b], a});
    else
      edgeLinks.insert({a, b});
  }
  for (const auto& [n, e] : samples.mixedLinks) {
    if (attached[e])
      nodeLinks.insert({n, *attached[e]});
    else
      mixedLinks.insert({n, e});
  }

  std::vector<std::uint32_t> nodeRep(nodes.size()), pointRep(points.size());
  for (std::uint32_t i = 0; i < nodeRep.size(); ++i) nodeRep[i] = i;
  for (std::uint32_t i = 0; i < pointRep.size(); ++i) pointRep[i] = i;
  mergeNear(grid, nodes, nodeCells, merge, nodeRep, std::vector<bool>(nodes.size(), true));
  std::vector<bool> free(points.size());
  // Attached points take no part in the merge. No remaining link names them, and letting them pass
  // on a representative could lead links to a point that is now a node.
  for (std::size_t e = 0; e < points.size(); ++e) free[e] = !attached[e];
  mergeNear(grid, points, pointCells, merge, pointRep, free);

  // The graphs keep the original numbering, so entries of merged-away samples simply stay empty.
  tAdjacency pointGraph(points.size()), nodeSets(points.size()), graph(nodes.size());
  for (const auto& [a, b] : edgeLinks) link(pointGraph, pointRep[a], pointRep[b]);
  for (const auto& [n, e] : mixedLinks) nodeSets[pointRep[e]].insert(nodeRep[n]);
  for (const auto& [a, b] : nodeLinks) link(graph, nodeRep[a], nodeRep[b]);

  // Every chain of edge points between nodes becomes a link of the nodes at
  // its ends: each point carries the nearest node it touches outwards.
  std::cout << "collapsing connexity graph" << std::endl;
  std::vector<std::optional<std::uint32_t>> carried(points.size());
  std::deque<std::uint32_t> queue;
  // Starts the search from the points that touch a node. A point touching several nodes carries
  // the nearest and links the others to it, so the chain A-e-B gives the link A-B at once.
  for (std::uint32_t e = 0; e < points.size(); ++e) {
    if (nodeSets[e].empty()) continue;
    std::uint32_t nearest = *nodeSets[e].begin();
    for (const std::uint32_t n : nodeSets[e])
      if ((nodes[n] - points[e]).Length() < (nodes[nearest] - points[e]).Length()) nearest = n;
    for (const std::uint32_t n : nodeSets[e]) link(graph, n, nearest);
    carried[e] = nearest;
    queue.push_back(e);
  }
  std::cout << "init OK" << std::endl;
  // A breadth-first spread from all starting points together. In the chain A-e1-e2-e3-B, e2 takes
  // A from e1; when e3, carrying B, meets e2, A and B are linked. A point is queued once, when it
  // first receives a node, so the loop ends; chains that touch no node contribute nothing.
  while (!queue.empty()) {
    const std::uint32_t e = queue.front();
    queue.pop_front();
    for (const std::uint32_t f : pointGraph[e]) {
      if (carried[f]) {
        link(graph, *carried[f], *carried[e]);
      } else {
        carried[f] = carried[e];
        queue.push_back(f);
      }
    }
  }
  std::cout << "collapsing done" << std::endl;
  // A node with a single link lies on no cycle. Removing it can leave its neighbour with a single
  // link, and that neighbour may have a lower number already passed, so the walk follows the chain
  // until it reaches a node with another count.
  for (std::uint32_t n = 0; n < graph.size(); ++n)
    for (std::uint32_t at = n; graph[at].size() == 1;) {
      // Copied out of the set, because the erase that follows destroys the element.
      const std::uint32_t m = *graph[at].begin();
      graph[at].erase(m);
      graph[m].erase(at);
      at = m;
    }

  std::cout << "computing cycles" << std::endl;
  const tFaces faces = findFaces(graph);
  std::cout << "done" << std::endl;

  std::vector<std::vector<std::uint32_t>> triangles, quads;
  for (const auto& [key, sequence] : faces) (sequence.size() == 3 ? triangles : quads).push_back(sequence);
  if (triangles.empty() && quads.empty()) return nullptr;
  const std::vector<tVector>& normals = samples.nodeNormals;
  // The winding is made to agree with the summed normals of the corners; swapping two corners
  // reverses it.
  for (auto& f : triangles)
    if ((nodes[f[1]] - nodes[f[0]]).Cross(nodes[f[2]] - nodes[f[0]]).Dot(normals[f[0]] + normals[f[1]] + normals[f[2]]) <
        0.0f)
      std::swap(f[1], f[2]);
  for (auto& f : quads) {
    const tVector along = nodes[f[1]] + nodes[f[2]] - nodes[f[0]] - nodes[f[3]];
    const tVector across = nodes[f[2]] + nodes[f[3]] - nodes[f[0]] - nodes[f[1]];
    // The two vectors join midpoints of opposite sides (times two), so they give a usable normal
    // even for a quadrilateral that is not planar. For the unit square they are (2, 0) and (0, 2).
    // Swapping corners 1 and 3 reverses the cycle and keeps its sides; swapping 1 and 2 would turn
    // diagonals into sides.
    if (along.Cross(across).Dot(normals[f[0]] + normals[f[1]] + normals[f[2]] + normals[f[3]]) < 0.0f)
      std::swap(f[1], f[3]);
  }
  if (!quads.empty()) std::cout << "No. Quads:" << quads.size() << std::endl;
  if (!triangles.empty()) std::cout << "No. Triangles:" << triangles.size() << std::endl;

  // Vertices are written up to the highest node in use, including unused ones below it, so the
  // face indices remain valid without renumbering.
  std::uint32_t largest = 0;
  for (const auto* list : {&triangles, &quads})
    for (const auto& f : *list) largest = std::max(largest, *std::max_element(f.begin(), f.end()));
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetColorChannels(0, 3);
  layout.SetNormalChannels(3);
  auto* output = new qz::qzVertexBuffer(layout, int(largest) + 1);
  for (std::uint32_t i = 0; i <= largest; ++i) {
    output->Position3(int(i)) = nodes[i];
    output->Color3(0, int(i)) = Wm4::ColorRGB(1.0f, 1.0f, 1.0f);
    output->Normal3(int(i)) = normals[i];
  }
  qz::qzGenericGeometry* geometry =
      quads.empty()       ? qz::qzGenericGeometry::NewTriangles(output, indexBuffer(triangles, 3))
      : triangles.empty() ? qz::qzGenericGeometry::NewQuads(output, indexBuffer(quads, 4))
                          : qz::qzGenericGeometry::NewTrianglesAndQuads(output, indexBuffer(triangles, 3),
                                                                        indexBuffer(quads, 4));
  geometry->UpdateMS(true, -2);
  return geometry;
}

// Needs the solved coordinates in mInstanceUV and the corner instances, both of which the sampling
// reads. Passes on buildGeometry's null when there are no faces.
qz::qzGenericGeometry* qzTriMeshQuadrangulizer::extractQuads() {
  tIsolineSamples samples;
  sampleIsolines(samples);
  return buildGeometry(samples);
}
