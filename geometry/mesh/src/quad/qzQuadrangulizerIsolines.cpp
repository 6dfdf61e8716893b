// Sampling the integer isolines of the parameterisation: where they cross
// the mesh edges (in both charts of a seam), where a u and a v line meet
// inside a triangle, and the order of the samples along each line.

#include "qzIsolineSamples.h"

#include <qzMeshLib/qzCrossField.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace {

using tVector = Wm4::Vector3<float>;
using tEdgeProperty = qzMeshProperties::tEdgeProperty;
constexpr std::uint32_t kNoTriangle = tEdgeProperty::kNoTriangle;
// Serves both as a tolerance in parameter units and as one on fractions along an edge or inside a
// triangle; kLastLambda is its counterpart at the far end of an edge.
constexpr float kEpsilon = 1e-4f;
constexpr float kLastLambda = 0.9999f;
/// Wider integer ranges, or more grid points in one triangle, come from a
/// failed or degenerate solve: the edge or triangle is not sampled.
constexpr double kMaxRange = double(1 << 24);

bool finite(const tVector& p) { return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z()); }

// Compares with the nearest whole number: 2.99995 counts as integral, 2.999 does not.
bool integral(float w) { return std::fabs(w - std::floor(w + 0.5f)) < kEpsilon; }
// Halves go upwards: 2.5 gives 3 and -2.5 gives -2.
std::int64_t nearestInteger(float w) { return std::int64_t(std::floor(w + 0.5f)); }

/// The integers from floor(min - eps) to ceil(max + eps), or nothing when the
/// range is not finite or too wide.
std::optional<std::pair<std::int64_t, std::int64_t>> span(float a, float b, bool inner) {
  // With `inner` the range holds just the integers inside, give or take the tolerance; without it,
  // the ends are rounded outwards. For 0.3 to 2.7 that is 1 to 2 against 0 to 3. An inner range
  // can be empty, as 0.3 to 0.7 gives 1 to 0, and loops over it do not run.
  const float low = std::min(a, b), high = std::max(a, b);
  if (!std::isfinite(low) || !std::isfinite(high)) return std::nullopt;
  const double first = inner ? std::ceil(double(low) - kEpsilon) : std::floor(double(low) - kEpsilon);
  const double last = inner ? std::floor(double(high) + kEpsilon) : std::ceil(double(high) + kEpsilon);
  if (last - first > kMaxRange) return std::nullopt;
  return std::make_pair(std::int64_t(first), std::int64_t(last));
}

/// An edge's crossings keyed by edge point: u-crossings hold (integer u, v),
/// v-crossings (u, integer v).
using tCrossings = std::map<std::uint32_t, std::pair<float, float>>;
// The first pair is in the chart of the edge's first triangle. The second pair is filled for seam
// edges alone, in the chart of the second triangle.
struct tEdgeCrossings {
  tCrossings firstU, firstV, secondU, secondV;
};

/// A sample on one integer line of a triangle: its key along the line and
/// its number.
using tLineEntry = std::pair<float, std::uint32_t>;
// On a line of constant u the key is v, and on a line of constant v it is u, so sorting by key
// gives the order along the line.
struct tLine {
  std::vector<tLineEntry> edgePoints;
  std::vector<tLineEntry> nodes;
};

} // namespace

// Works in two passes. The edges come first, so that both triangles beside an edge refer to the
// same edge point numbers; these shared numbers are what connects a line from one triangle to the
// next. The triangles then add their interior nodes and link the samples along each line.
void qzTriMeshQuadrangulizer::sampleIsolines(tIsolineSamples& samples) {
  samples = tIsolineSamples{};
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  const tEdgeProperty& edges = mMeshProperties.edges();
  const std::vector<tVector>& normals = mMeshProperties.triangleNormals().values;
  const std::vector<bool>& cut = mCrossField->getCutGraph();
  const float merge = 0.1f * mQuadSize;
  const auto position = [&](std::uint32_t v) { return vertices.Position3(int(v)); };
  // The triangle matters: a vertex on the cut has different coordinates depending on the side it
  // is seen from.
  const auto uv = [&](std::uint32_t t, std::uint32_t v) {
    const std::uint32_t i = instanceAt(t, v);
    return std::make_pair(mInstanceUV[2 * i], mInstanceUV[2 * i + 1]);
  };
  const auto newEdgePoint = [&](const tVector& p) {
    samples.edgePoints.push_back(p);
    return std::uint32_t(samples.edgePoints.size() - 1);
  };
  std::vector<std::optional<std::uint32_t>> vertexPoint(std::size_t(vertices.GetVertexQuantity()));
  // A mesh vertex becomes one edge point, made on first demand and shared by the edges that meet
  // there, so a line through a vertex is not broken up.
  const auto pointOf = [&](std::uint32_t v) {
    if (!vertexPoint[v]) vertexPoint[v] = newEdgePoint(position(v));
    return *vertexPoint[v];
  };

  std::vector<tEdgeCrossings> crossings(edges.records.size());
  for (std::uint32_t e = 0; e < edges.records.size(); ++e) {
    const tEdgeProperty::tEdge& edge = edges.records[e];
    tEdgeCrossings& x = crossings[e];
    const std::uint32_t p = edge.vertex0, q = edge.vertex1;
    const auto [uP, vP] = uv(edge.triangle0, p);
    const auto [uQ, vQ] = uv(edge.triangle0, q);
    const auto uRange = span(uP, uQ, false), vRange = span(vP, vQ, false);
    // A vertex that is not finite would spread into every sample near it.
    if (!uRange || !vRange || !finite(position(p)) || !finite(position(q))) continue;

    // Ends that lie on an integer line are entered here, as the loops below leave out both ends of
    // the edge.
    for (const auto& [end, u, v] : {std::make_tuple(p, uP, vP), std::make_tuple(q, uQ, vQ)}) {
      if (integral(u)) x.firstU[pointOf(end)] = {float(nearestInteger(u)), v};
      if (integral(v)) x.firstV[pointOf(end)] = {u, float(nearestInteger(v))};
    }
    if (std::fabs(uP - uQ) < kEpsilon && integral(uP)) {
      x.firstU[pointOf(p)] = {float(nearestInteger(uP)), vP};
      x.firstU[pointOf(q)] = {float(nearestInteger(uP)), vQ};
    }
    if (std::fabs(vP - vQ) < kEpsilon && integral(vP)) {
      x.firstV[pointOf(p)] = {uP, float(nearestInteger(vP))};
      x.firstV[pointOf(q)] = {uQ, float(nearestInteger(vP))};
    }
    // Solves for the fraction of the way from p to q at which u equals k. For u from 0.4 to 2.4
    // the candidates 0 to 3 give -0.2, 0.3, 0.8 and 1.3, and the middle two are kept.
    for (std::int64_t k = uRange->first; k <= uRange->second; ++k) {
      const float lambda = (float(k) - uP) / (uQ - uP);
      // Phrased as a negation so that the NaN or infinite fraction of an edge with equal end
      // values is rejected too.
      if (!(lambda > kEpsilon && lambda < kLastLambda)) continue;
      x.firstU[newEdgePoint((1.0f - lambda) * position(p) + lambda * position(q))] = {float(k),
                                                                                       vP + lambda * (vQ - vP)};
    }
    // The same for v. Where a u and a v line cross the edge at one place, two separate points
    // arise here.
    for (std::int64_t k = vRange->first; k <= vRange->second; ++k) {
      const float lambda = (float(k) - vP) / (vQ - vP);
      if (!(lambda > kEpsilon && lambda < kLastLambda)) continue;
      x.firstV[newEdgePoint((1.0f - lambda) * position(p) + lambda * position(q))] = {uP + lambda * (uQ - uP),
                                                                                       float(k)};
    }

    // Off the cut, both triangles share their instances, so the first lists serve either side. The
    // second lists are needed just for a seam with two distinct triangles.
    if (e >= cut.size() || !cut[e] || edge.triangle1 == kNoTriangle || edge.triangle1 == edge.triangle0) continue;
    // The seam seen from the second triangle: its crossings reuse the first
    // chart's points where they lie together.
    const auto [u2P, v2P] = uv(edge.triangle1, p);
    const auto [u2Q, v2Q] = uv(edge.triangle1, q);
    const auto u2Range = span(u2P, u2Q, false), v2Range = span(v2P, v2Q, false);
    if (!u2Range || !v2Range) continue;
    // Reuse is judged against a tenth of the edge's length, unlike `merge`, which is a tenth of
    // the quad size.
    const float near = 0.1f * (position(q) - position(p)).Length();
    // Searches the u and v crossings alike, because a quarter turn across the seam can make a u
    // line continue as a v line.
    const auto nearest = [&](const tVector& at) {
      std::optional<std::uint32_t> best;
      float bestDistance = std::numeric_limits<float>::infinity();
      for (const tCrossings* map : {&x.firstU, &x.firstV})
        for (const auto& entry : *map) {
          const float d = (samples.edgePoints[entry.first] - at).Length();
          if (!best || d < bestDistance) {
            best = entry.first;
            bestDistance = d;
          }
        }
      return std::make_pair(best, bestDistance);
    };
    // Component 0 samples the u lines, 1 the v lines.
    for (int c = 0; c < 2; ++c) {
      // a is the coordinate being sampled and b the one interpolated along the line; `entry` puts
      // them back in (u, v) order.
      const float aP = c == 0 ? u2P : v2P, aQ = c == 0 ? u2Q : v2Q, bP = c == 0 ? v2P : u2P, bQ = c == 0 ? v2Q : u2Q;
      tCrossings& second = c == 0 ? x.secondU : x.secondV;
      const auto entry = [c](float line, float along) {
        return c == 0 ? std::make_pair(line, along) : std::make_pair(along, line);
      };
      // When the edge lies on a line in this chart, its ends take over existing points nearby. No
      // new point is made for them here.
      if (std::fabs(aP - aQ) < kEpsilon && integral(aP)) {
        for (const auto& [end, along] : {std::make_pair(p, bP), std::make_pair(q, bQ)}) {
          const auto [candidate, distance] = nearest(position(end));
          if (candidate && distance < near) second[*candidate] = entry(float(nearestInteger(aP)), along);
        }
      }
      const auto& range = c == 0 ? *u2Range : *v2Range;
      for (std::int64_t k = range.first; k <= range.second; ++k) {
        const float lambda = (float(k) - aP) / (aQ - aP);
        if (!(lambda > kEpsilon && lambda < kLastLambda)) continue;
        tVector at = (1.0f - lambda) * position(p) + lambda * position(q);
        const float along = bP + lambda * (bQ - bP);
        const auto [candidate, distance] = nearest(at);
        // A point already used for this component is not reused, since the assignment would
        // overwrite the other line's entry.
        if (candidate && !second.contains(*candidate) && distance < near) {
          second[*candidate] = entry(float(k), along);
          continue;
        }
        // The new point keeps its own number but takes the neighbour's position, so buildGeometry
        // finds them at distance zero and can merge them.
        if (candidate && distance < merge) at = samples.edgePoints[*candidate];
        second[newEdgePoint(at)] = entry(float(k), along);
      }
    }
  }

  const auto triangles = std::uint32_t(indices.GetIndexQuantity() / 3);
  for (std::uint32_t t = 0; t < triangles; ++t) {
    std::array<tVector, 3> p;
    std::array<float, 3> u, v;
    for (std::uint32_t k = 0; k < 3; ++k) {
      p[k] = position(std::uint32_t(indices[int(3 * t + k)]));
      const std::uint32_t i = mCornerInstances[3 * t + k];
      u[k] = mInstanceUV[2 * i];
      v[k] = mInstanceUV[2 * i + 1];
    }
    const auto aRange = span(std::min({u[0], u[1], u[2]}), std::max({u[0], u[1], u[2]}), true);
    const auto bRange = span(std::min({v[0], v[1], v[2]}), std::max({v[0], v[1], v[2]}), true);
    // The counts are multiplied as doubles, which avoids integer overflow for two wide ranges. An
    // empty range gives a product of 0 and passes, leaving the grid loops with nothing to do.
    if (!aRange || !bRange || !finite(p[0]) || !finite(p[1]) || !finite(p[2]) ||
        double(aRange->second - aRange->first + 1) * double(bRange->second - bRange->first + 1) > kMaxRange)
      continue;
    std::map<std::int64_t, tLine> uLines, vLines;
    // The denominator of the barycentric weights, twice the signed area in the parameter plane. If
    // it is zero, the weights become infinite or NaN and no grid point passes the test below.
    const float d = (v[1] - v[2]) * (u[0] - u[2]) + (u[2] - u[1]) * (v[0] - v[2]);
    for (std::int64_t a = aRange->first; a <= aRange->second; ++a)
      for (std::int64_t b = bRange->first; b <= bRange->second; ++b) {
        // For corners (0,0), (2,0) and (0,2), d is 4 and the grid point (1,1) gets the weights 0,
        // 0.5 and 0.5: it lies on the far side and is accepted.
        const float l0 = ((v[1] - v[2]) * (float(a) - u[2]) + (u[2] - u[1]) * (float(b) - v[2])) / d;
        const float l1 = ((v[2] - v[0]) * (float(a) - u[2]) + (u[0] - u[2]) * (float(b) - v[2])) / d;
        const float l2 = 1.0f - l0 - l1;
        // The tolerance lets a grid point on a shared edge be found from both triangles rather
        // than from neither. The two nodes this can produce coincide and are merged by
        // buildGeometry.
        if (!(l0 > -kEpsilon && l1 > -kEpsilon && l2 > -kEpsilon)) continue;
        const auto node = std::uint32_t(samples.nodes.size());
        samples.nodes.push_back(l0 * p[0] + l1 * p[1] + l2 * p[2]);
        samples.nodeNormals.push_back(normals[t]);
        // A node is where a u line and a v line cross, so it is entered on both, keyed by the
        // other line's number.
        uLines[a].nodes.push_back({float(b), node});
        vLines[b].nodes.push_back({float(a), node});
      }

    for (const std::uint32_t e : edges.triangleEdges[t]) {
      const tEdgeProperty::tEdge& edge = edges.records[e];
      // Must match the condition under which the second lists were filled; the second triangle of
      // an edge off the cut reads the first lists.
      const bool secondChart = e < cut.size() && cut[e] && edge.triangle1 == t && edge.triangle0 != t;
      const tEdgeCrossings& x = crossings[e];
      for (const auto& [point, at] : secondChart ? x.secondU : x.firstU)
        uLines[nearestInteger(at.first)].edgePoints.push_back({at.second, point});
      for (const auto& [point, at] : secondChart ? x.secondV : x.firstV)
        vLines[nearestInteger(at.second)].edgePoints.push_back({at.first, point});
    }
    for (auto* lines : {&uLines, &vLines})
      for (auto& [k, line] : *lines) {
        // Without an edge point the line has nothing to start from and yields no links.
        if (line.edgePoints.empty()) continue;
        std::sort(line.edgePoints.begin(), line.edgePoints.end());
        std::sort(line.nodes.begin(), line.nodes.end());
        // The current sample: a node or an edge point.
        bool atNode = false;
        std::uint32_t current = line.edgePoints.front().second;
        std::size_t next = 0;
        // Walks the line from one edge point to the next, passing through the nodes between. With
        // edge points at 0.2 and 2.6 and nodes at 1 and 2, the links are point-node, node-node and
        // node-point.
        for (std::size_t i = 1; i < line.edgePoints.size(); ++i) {
          const auto [key, point] = line.edgePoints[i];
          // The comparison is strict, so a node whose key equals an edge point's comes after that
          // point.
          for (; next < line.nodes.size() && line.nodes[next].first < key; ++next) {
            const std::uint32_t node = line.nodes[next].second;
            (atNode ? samples.nodeLinks : samples.mixedLinks).insert({node, current});
            current = node;
            atNode = true;
          }
          (atNode ? samples.mixedLinks : samples.edgeLinks).insert({current, point});
          // The walk goes on from the edge point. Mixed links are inserted with the node first in
          // both places, the order buildGeometry unpacks.
          current = point;
          atNode = false;
        }
      }
  }
}
