// One pass of edge flips towards regular valences and away from slivers,
// and the filter that chains the repairs.

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzMeshProperties.h>

#include "processing/qzTriangleList.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <iostream>

using tVector3f = Wm4::Vector3<float>;

namespace {

using tEdgeProperty = qzMeshPropertyRecords::tEdgeProperty;

// The edge between a and b, searched in the shorter edge list, or none.
std::uint32_t findEdge(const tEdgeProperty& edges, std::uint32_t a, std::uint32_t b) {
  const auto& list = edges.vertexEdges[a].size() <= edges.vertexEdges[b].size() ? edges.vertexEdges[a]
                                                                                  : edges.vertexEdges[b];
  // An edge is listed at both of its ends, so either list would find it.
  for (const std::uint32_t e : list) {
    const auto& r = edges.records[e];
    if ((r.vertex0 == a && r.vertex1 == b) || (r.vertex0 == b && r.vertex1 == a)) return e;
  }
  return tEdgeProperty::kNoTriangle;
}

// The cube keeps the sign and lets one large deviation outweigh several small ones.
int cube(int x) { return x * x * x; }

} // namespace

// Visits each edge once and flips in place, so later edges are judged by the corners, valencies
// and records that earlier flips left. Positions do not change, and a flipped edge keeps its
// record and number, so the edge count stands.
void qzMeshProcessing::FlipEdges(qz::qzGeometry* mesh) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(*mesh, "FlipEdges", list) || list.triangles == 0) return;
  qzMeshProperties properties(mesh);
  properties.computeVertexValency();
  tEdgeProperty& edges = properties.edges();
  std::vector<std::uint32_t>& valencies = properties.vertexValency().values;
  qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  // Flips are written straight into the mesh's own index buffer, read here as 32-bit indices.
  auto* corners = reinterpret_cast<std::uint32_t*>(mesh->getIndexBuffer()->getData());
  const bool colours = vertices.GetAttributes().HasColor(0);
  // The corner of triangle t that is neither end, as its slot, or none.
  const auto oppositeSlot = [&](std::uint32_t t, std::uint32_t a, std::uint32_t b) {
    for (std::uint32_t k = 0; k < 3; ++k)
      if (corners[3 * t + k] != a && corners[3 * t + k] != b) return int(k);
    return -1;
  };
  const auto position = [&](std::uint32_t v) { return vertices.Position3(int(v)); };
  // Puts `to` in place of `from` among the triangles of the edge a-b.
  const auto moveTriangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t from, std::uint32_t to) {
    // Fails, changing nothing, if the edge is not listed or `from` is on neither side of it.
    const std::uint32_t e = findEdge(edges, a, b);
    if (e == tEdgeProperty::kNoTriangle) return false;
    auto& r = edges.records[e];
    if (r.triangle0 == from) r.triangle0 = to;
    else if (r.triangle1 == from) r.triangle1 = to;
    else return false;
    if (r.triangle0 == r.triangle1) std::cout << "Error: i == j == " << r.triangle0 << std::endl;
    return true;
  };

  const std::size_t count = edges.records.size();
  for (std::size_t e = 0; e < count; ++e) {
    auto& edge = edges.records[e];
    // A border edge has no second triangle to flip with.
    if (edge.triangle1 == tEdgeProperty::kNoTriangle) continue;
    const std::uint32_t t0 = edge.triangle0, t1 = edge.triangle1;
    const int s0 = oppositeSlot(t0, edge.vertex0, edge.vertex1), s1 = oppositeSlot(t1, edge.vertex0, edge.vertex1);
    // A triangle folded onto the edge has no corner to flip to.
    if (s0 < 0 || s1 < 0) continue;
    // Reading on from the opposite corner, modulo 3, keeps the winding: t0 is a0, x, y in cyclic
    // order. With s0 = 2, x and y come from slots 0 and 1.
    const std::uint32_t a0 = corners[3 * t0 + std::uint32_t(s0)], x = corners[3 * t0 + std::uint32_t(s0 + 1) % 3],
                        y = corners[3 * t0 + std::uint32_t(s0 + 2) % 3], a1 = corners[3 * t1 + std::uint32_t(s1)];
    // The flipped edge would double one that already joins a0 and a1.
    if (findEdge(edges, a0, a1) != tEdgeProperty::kNoTriangle) continue;

    const tVector3f px = position(x), py = position(y), pa0 = position(a0), pa1 = position(a1);
    const tVector3f side = py - px;
    // The cross product's length is the edge length times the triangle's height, so a sliver is a
    // triangle lower than a twentieth of the edge. For an edge of length 2 the limit is 0.2, a
    // height of 0.1.
    const float limit = 0.05f * side.SquaredLength();
    const bool sliver = (pa0 - px).Cross(side).Length() < limit || (pa1 - px).Cross(side).Length() < limit;
    // The ends x and y each lose an edge, a0 and a1 each gain one. Valencies 8, 7 against 5, 5
    // score 1 and flip; 6, 6 against 6, 6 score -4 and stay, unless a sliver forces the flip. The
    // casts to int let the differences go below zero.
    const int score = cube(int(valencies[x]) - 7) + cube(int(valencies[y]) - 7) - cube(int(valencies[a0]) - 5) -
                      cube(int(valencies[a1]) - 5);
    if (!sliver && score <= 0) continue;
    const tVector3f u = pa0 - pa1, r = py - pa1;
    const float w = side.Dot(side), S = u.Dot(u), R = u.Dot(side);
    // Where the edge's line comes closest to the line through a0 and a1, as a fraction running
    // from y (0) to x (1). An edge from (0, 0) to (1, 0) with a0 = (0.5, 1) and a1 = (0.5, -1)
    // gives 0.5.
    const float tau = (S * r.Dot(side) - R * r.Dot(u)) / (S * w - R * R);
    // Near or beyond an end, the new triangles would fold over or degenerate. The negated test
    // also rejects the NaN of parallel lines.
    if (!(tau > 0.01f && tau < 0.99f)) continue;

    --valencies[x];
    --valencies[y];
    ++valencies[a0];
    ++valencies[a1];
    std::uint32_t* c0 = corners + 3 * t0;
    std::uint32_t* c1 = corners + 3 * t1;
    // Both triangles keep their winding and run along the new edge in opposite directions.
    c0[0] = a0, c0[1] = x, c0[2] = a1;
    c1[0] = a0, c1[1] = a1, c1[2] = y;
    const Wm4::ColorRGB red(1.0f, 0.0f, 0.0f), green(0.0f, 1.0f, 0.0f), blue(0.0f, 0.0f, 1.0f);
    const auto paint = [&](const Wm4::ColorRGB& cx, const Wm4::ColorRGB& cy, const Wm4::ColorRGB& ca0,
                           const Wm4::ColorRGB& ca1) {
      if (!colours) return;
      vertices.Color3(0, int(x)) = cx;
      vertices.Color3(0, int(y)) = cy;
      vertices.Color3(0, int(a0)) = ca0;
      vertices.Color3(0, int(a1)) = ca1;
    };
    paint(red, red, green, green);
    // Edges a0-x and a1-y stay with their triangles; only x-a1 passes from t1 to t0, and y-a0 from
    // t0 to t1. A failed move is reported and painted, and the flip goes on.
    if (!moveTriangle(x, a1, t1, t0)) {
      std::cout << "error : face mismatch" << std::endl;
      paint(blue, green, green, blue);
    }
    if (!moveTriangle(y, a0, t0, t1)) {
      std::cout << "error : face mismatch" << std::endl;
      paint(green, red, red, green);
    }
    if (t0 == t1) std::cout << "Error: i == j == " << t0 << std::endl;
    // The record now describes the new edge, lower vertex first; its two triangles are still t0
    // and t1.
    edge.vertex0 = std::min(a0, a1);
    edge.vertex1 = std::max(a0, a1);
    bool listed = true;
    for (const std::uint32_t end : {x, y}) {
      auto& around = edges.vertexEdges[end];
      const auto at = std::find(around.begin(), around.end(), std::uint32_t(e));
      if (at == around.end()) {
        listed = false;
        continue;
      }
      *at = around.back();
      around.pop_back();
    }
    // The edge lists no longer match the records, so the pass ends here; flips already made
    // remain.
    if (!listed) {
      std::cout << "error while flipping edges" << std::endl;
      return;
    }
    edges.vertexEdges[a0].push_back(std::uint32_t(e));
    edges.vertexEdges[a1].push_back(std::uint32_t(e));
  }
}

// With zero passes only the component step runs. FlipEdges derives its edge records anew on each
// call, so the smoothing and collapse between calls leave it nothing stale.
void qzMeshProcessing::Filter(qz::qzGeometry& mesh, bool smooth, unsigned int passes) {
  KeepSingleConnectedComponent(mesh);
  for (unsigned int pass = 0; pass < passes; ++pass) {
    if (smooth) SafeLaplacianSmoothing(mesh, 5, 0.2f, nullptr);
    FlipEdges(&mesh);
    // The collapse runs once, after the first pass's flips; later passes only smooth, if asked,
    // and flip.
    if (pass == 0) HQEdgeCollapse(mesh, nullptr);
  }
}
