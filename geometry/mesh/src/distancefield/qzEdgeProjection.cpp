// Edge projection: inward depth rays sampled along each edge of a remeshed
// mesh; where the depth profile bends sharply the edge crosses a crease of
// the field's mesh, and it is split there with the new vertex moved onto
// the crease.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzMeshLib/SafeNormalize.h>
#include <qzMeshLib/qzMeshProperties.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/ColorRGB.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;
using tEdgeProperty = qzMeshPropertyRecords::tEdgeProperty;
constexpr float kNoDepth = 1000000.0f;

tVector3f lerp(const tVector3f& a, const tVector3f& b, float t) { return a * (1.0f - t) + b * t; }

tVector3f inward(const tVector3f& n0, const tVector3f& n1, float t) {
  tVector3f n = lerp(n0, n1, t);
  SafeNormalize(n);
  return -n;
}

} // namespace

void qzSurfacicDistanceField::sampleEdgeDepths(const tVector3f& p0, const tVector3f& p1, const tVector3f& n0,
                                               const tVector3f& n1, float density, std::vector<float>& depths) const {
  const double wanted = std::floor(double((p1 - p0).Length() * density + 2.01f));
  // A count that is not finite, or beyond what any edge needs, samples the
  // two ends only.
  const std::uint32_t s = wanted >= 2.0 && wanted <= double(1u << 20) ? std::uint32_t(wanted) : 2u;
  depths.assign(s, kNoDepth);
  for (std::uint32_t i = 0; i < s; ++i) {
    const float t = float(i) / float(s - 1);
    float tMin = 0.0f, tMax = kNoDepth;
    std::uint32_t triangle = 0xFFFFFFFFu;
    intersectRay(lerp(p0, p1, t), inward(n0, n1, t), tMin, tMax, triangle, false);
    depths[i] = tMax;
  }
}

void qzSurfacicDistanceField::projectOnEdges(qz::qzTriMesh& mesh) const {
  const float G = 100.0f / mSurfaceOffset;
  qzMeshProperties properties(&mesh);
  const tEdgeProperty& edges = properties.edges();
  const std::vector<tVector3f>& normals = properties.vertexNormals().values;
  const qz::qzVertexBuffer& oldVertices = *mesh.getVertexBuffer();
  const std::uint32_t V = std::uint32_t(std::max(oldVertices.GetVertexQuantity(), 0));
  const qz::qzIndexBuffer& oldIndices = *mesh.getIndexBuffer();
  // The edge table is empty for a mesh it does not describe (an index of
  // no vertex, 16-bit indices): such a mesh stays as it is.
  const std::uint32_t T = std::uint32_t(edges.triangleEdges.size());
  if (!edges.computed || std::int64_t(T) * 3 > oldIndices.GetIndexQuantity() || T == 0) return;

  std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> splitVertex;
  std::vector<tVector3f> added;
  std::vector<float> depths;
  for (const tEdgeProperty::tEdge& edge : edges.records) {
    // An edge of one triangle (an open mesh) is not split.
    if (edge.triangle1 == tEdgeProperty::kNoTriangle || normals.size() < V) continue;
    const tVector3f P0 = oldVertices.Position3(int(edge.vertex0)), P1 = oldVertices.Position3(int(edge.vertex1));
    const tVector3f &N0 = normals[edge.vertex0], &N1 = normals[edge.vertex1];
    sampleEdgeDepths(P0, P1, N0, N1, G, depths);
    const std::uint32_t s = std::uint32_t(depths.size());
    if (s < 3) continue;
    const float L = (P1 - P0).Length() / float(s - 1);
    float sharpest = 0.1f;
    std::uint32_t at = 0;
    for (std::uint32_t i = 1; i + 1 < s; ++i) {
      const float kappa = std::fabs(depths[i - 1] + depths[i + 1] - 2.0f * depths[i]) / L;
      if (kappa > sharpest) {
        sharpest = kappa;
        at = i;
      }
    }
    if (at == 0) continue;
    const float t = float(at) / float(s - 1);
    tVector3f p = lerp(P0, P1, t);
    if (depths[at] < kNoDepth) p += inward(N0, N1, t) * depths[at];
    splitVertex.emplace(std::make_pair(edge.vertex0, edge.vertex1), V + std::uint32_t(added.size()));
    added.push_back(p);
  }

  // A triangle is cut by its split sides (1, 2 or 3 of them).
  const auto splitOf = [&](std::uint32_t a, std::uint32_t b) {
    const auto found = splitVertex.find(std::make_pair(std::min(a, b), std::max(a, b)));
    return found == splitVertex.end() ? 0xFFFFFFFFu : found->second;
  };
  std::vector<std::uint32_t> corners;
  corners.reserve(3 * (T + 2 * added.size()));
  const auto emit = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) { corners.insert(corners.end(), {a, b, c}); };
  for (std::uint32_t t = 0; t < T; ++t) {
    std::array<std::uint32_t, 3> v{std::uint32_t(oldIndices[int(3 * t)]), std::uint32_t(oldIndices[int(3 * t + 1)]),
                                   std::uint32_t(oldIndices[int(3 * t + 2)])};
    std::array<std::uint32_t, 3> k{splitOf(v[0], v[1]), splitOf(v[1], v[2]), splitOf(v[2], v[0])};
    const int splits = int(k[0] != 0xFFFFFFFFu) + int(k[1] != 0xFFFFFFFFu) + int(k[2] != 0xFFFFFFFFu);
    // Turn (cyclic order kept) so that side (a, b) is the split one when
    // one is split, the unsplit one when two are.
    const auto turn = [&]() {
      std::rotate(v.begin(), v.begin() + 1, v.end());
      std::rotate(k.begin(), k.begin() + 1, k.end());
    };
    if (splits == 1)
      while (k[0] == 0xFFFFFFFFu) turn();
    if (splits == 2)
      while (k[0] != 0xFFFFFFFFu) turn();
    const auto [a, b, c] = v;
    switch (splits) {
    case 0: emit(a, b, c); break;
    case 1: emit(a, k[0], c), emit(k[0], b, c); break;
    case 2: emit(a, b, k[1]), emit(a, k[1], k[2]), emit(k[1], c, k[2]); break;
    default: emit(a, k[0], k[2]), emit(k[0], b, k[1]), emit(k[1], c, k[2]), emit(k[0], k[1], k[2]); break;
    }
  }

  const qz::qzAttributes& layout = oldVertices.GetAttributes();
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, int(V + added.size()));
  if (vertices->GetVertexQuantity() != int(V + added.size())) return;
  const bool colour = layout.GetColorChannels(0) >= 3;
  for (std::uint32_t i = 0; i < V + added.size(); ++i) {
    vertices->Position3(int(i)) = i < V ? oldVertices.Position3(int(i)) : added[i - V];
    if (colour) vertices->Color3(0, int(i)) = i < V ? Wm4::ColorRGB(1.0f, 0.2f, 0.0f) : Wm4::ColorRGB(0.0f, 1.0f, 1.0f);
  }
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(corners.size()), qz::qzIndexBuffer::IBT_32);
  for (std::size_t i = 0; i < corners.size(); ++i) (*indices)[int(i)] = std::int32_t(corners[i]);
  mesh.setIndexBuffer(indices.get());
  mesh.setVertexBuffer(vertices.get());
}
