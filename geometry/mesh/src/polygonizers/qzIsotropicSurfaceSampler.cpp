// Isotropic sampling: random points per triangle fall into grid cells of
// diagonal r; the points of one triangle in one cell make a piece, pieces of
// a cell joined through mesh edges make a group, and each group receives at
// most one dart that lies at least r from the samples of the groups around
// it (the groups of its own and the 18 face and edge neighbour cells that
// its triangles reach).

#include <qzMeshLib/qzIsotropicSurfaceSampler.h>

#include <qzMeshLib/SafeNormalize.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "core/qzMeshTriangles.h"
#include "core/qzRandomDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;
using tEdgeProperty = qzMeshPropertyRecords::tEdgeProperty;
constexpr float kPi = 3.14159265358979f;

Wm4::Vector3<double> widened(const tVector3f& v) { return Wm4::Vector3<double>(v[0], v[1], v[2]); }

float unitDraw() { return float(qz::impl::randomDraw()) / float(qz::impl::kRandomDrawMax); }

struct tPiece {
  std::uint32_t cell;
  std::uint32_t triangle;
  std::uint32_t link;
  std::vector<tVector3f> kept;
};

struct tSample {
  tVector3f position;
  std::uint32_t triangle;
};

/// Grid of g cells per axis from origin o, cells of edge h.
struct tGrid {
  tVector3f origin;
  float h;
  std::uint32_t g;

  /// False for a point off the grid (or with a NaN coordinate).
  bool cellOf(const tVector3f& p, std::uint32_t& id) const {
    std::uint32_t c[3];
    for (int a = 0; a < 3; ++a) {
      const float x = (p[a] - origin[a]) / h;
      if (!(x >= 0.0f && x < float(g))) return false;
      c[a] = std::uint32_t(x);
      if (c[a] >= g) return false;
    }
    id = c[0] + g * (c[1] + g * c[2]);
    return true;
  }
  std::array<std::uint32_t, 3> coordinates(std::uint32_t id) const { return {id % g, (id / g) % g, id / (g * g)}; }
};

std::uint32_t chainEnd(const std::vector<tPiece>& pieces, std::uint32_t p) {
  while (pieces[p].link != p) p = pieces[p].link;
  return p;
}

/// Whether triangles a and b share an edge of a's in the edge table.
bool shareEdge(const tEdgeProperty& edges, std::uint32_t a, std::uint32_t b) {
  if (a >= edges.triangleEdges.size()) return false;
  for (const std::uint32_t e : edges.triangleEdges[a]) {
    const tEdgeProperty::tEdge& edge = edges.records[e];
    if (edge.triangle1 == tEdgeProperty::kNoTriangle) continue;
    if ((edge.triangle0 == a ? edge.triangle1 : edge.triangle0) == b) return true;
  }
  return false;
}

std::uint32_t absoluteDifference(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }

/// The mesh whose edge table joins the pieces: the mesh itself, or, for
/// 16-bit indices (which the edge table does not read), a new mesh over the
/// same vertices with the indices widened; the properties hold its only
/// reference.
const qz::qzTriMesh* edgeMeshOf(const qz::qzTriMesh* mesh) {
  const qz::qzIndexBuffer* indices = mesh ? mesh->getIndexBuffer().get() : nullptr;
  if (!indices || indices->GetIndexType() != qz::qzIndexBuffer::IBT_16 || !indices->GetShortData()) return mesh;
  qz::qzPointer<qz::qzIndexBuffer> wide = new qz::qzIndexBuffer(indices->GetIndexQuantity(), qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < indices->GetIndexQuantity(); ++i) (*wide)[i] = std::int32_t(indices->GetShortData()[i]);
  return new qz::qzTriMesh(mesh->getVertexBuffer().get(), wide.get());
}

} // namespace

qzIsotropicSurfaceSampler::qzIsotropicSurfaceSampler(const qz::qzTriMesh* mesh)
    : qzSurfaceSampler(mesh), mProperties(edgeMeshOf(mesh)) {}

qz::qzVertexBuffer* qzIsotropicSurfaceSampler::sample(const qz::qzAttributes& attributes) {
  if (!mMesh || !(mDensity > 0.0f) || !std::isfinite(mDensity)) return new qz::qzVertexBuffer(attributes, 0);
  const qz::meshlib::tMeshTriangles triangles(*mMesh);
  const std::uint32_t T = triangles.count();
  if (T == 0) return new qz::qzVertexBuffer(attributes, 0);

  // 1. The grid over the slightly grown box of the vertices.
  qzBBox box = computeMeshBBox();
  qzBBox::tAxis axis;
  box.selfGrow(0.0001f * box.getMaxExtent(axis));
  const float E = box.getMaxExtent(axis);
  const float r = 1.0f / std::sqrt(kPi * mDensity);
  const float h = r / std::sqrt(3.0f);
  const double cells = std::ceil(double(E) / double(h));
  // Cell ids are 32-bit: g^3 must not exceed 2^32 (g at most 1625).
  if (!(cells >= 0.0 && cells * cells * cells <= 4294967296.0)) return new qz::qzVertexBuffer(attributes, 0);
  const tGrid grid{box.getMinPoint(), h, std::uint32_t(cells)};
  resetProgressValue();

  // 2. Pieces: random points per triangle, sorted into cells.
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  const double lambda = 500.0 / (double(h) * double(h));
  std::vector<tPiece> pieces;
  std::map<std::uint32_t, std::set<std::uint32_t>> cellTable;
  std::vector<std::uint32_t> firstPiece(T + 1, 0);
  for (std::uint32_t t = 0; t < T; ++t) {
    setProgressValue(float(t + 1) / float(T));
    firstPiece[t] = std::uint32_t(pieces.size());
    if (!triangles.valid[t]) continue;
    const tVector3f U = vertices.Position3(int(triangles.corners[t][0]));
    const tVector3f V = vertices.Position3(int(triangles.corners[t][1]));
    const tVector3f W = vertices.Position3(int(triangles.corners[t][2]));
    // In double: the squares of far-apart corners overflow a float.
    const Wm4::Vector3<double> u = widened(V - U), w = widened(W - U);
    const double A = u.Cross(w).Length() * 0.5;
    const double L = std::max({u.Length(), (w - u).Length(), w.Length()});
    // NaN and out-of-range counts become 0 before the conversion.
    const auto count = [](double x) {
      return x >= 1.0 ? std::uint32_t(std::min(x, 4294967295.0)) : std::uint32_t(0);
    };
    const std::uint32_t v = count(std::floor(A * lambda));
    const std::uint32_t keep = v / 5;
    const std::uint32_t n = std::max({count(std::floor(L * std::sqrt(lambda))), v, 1u});
    std::map<std::uint32_t, std::vector<tVector3f>> cellsOfTriangle;
    for (std::uint32_t i = 0; i < n; ++i) {
      const float s = std::sqrt(unitDraw());
      const float u = unitDraw();
      const float alpha = 1.0f - s, beta = u * s, gamma = 1.0f - alpha - beta;
      const tVector3f P = U * alpha + V * beta + W * gamma;
      std::uint32_t id;
      if (!grid.cellOf(P, id)) continue;
      const auto [at, first] = cellsOfTriangle.try_emplace(id);
      if (!first && i < keep) at->second.push_back(P);
    }
    for (auto& [id, kept] : cellsOfTriangle) {
      const std::uint32_t number = std::uint32_t(pieces.size());
      pieces.push_back(tPiece{id, t, number, std::move(kept)});
      cellTable[id].insert(number);
    }
  }
  firstPiece[T] = std::uint32_t(pieces.size());

  // 3. Groups: pieces of one cell joined across shared mesh edges.
  const tEdgeProperty& edges = mProperties.edges();
  std::map<std::uint32_t, std::set<std::uint32_t>> groups;
  std::uint32_t visited = 0;
  for (const auto& [id, members] : cellTable) {
    setProgressValue(float(++visited) / float(cellTable.size()));
    for (auto c = members.begin(); c != members.end(); ++c) {
      const std::uint32_t R = chainEnd(pieces, *c);
      for (auto e = std::next(c); e != members.end(); ++e) {
        if (!shareEdge(edges, pieces[*c].triangle, pieces[*e].triangle)) continue;
        const std::uint32_t q = pieces[*e].link;
        const std::uint32_t m = std::min(R, q);
        pieces[*e].link = pieces[R].link = pieces[q].link = m;
      }
    }
    for (const std::uint32_t c : members) {
      pieces[c].link = chainEnd(pieces, c);
      groups[pieces[c].link].insert(c);
    }
  }

  // 4. Neighbour sets: the groups a triangle's pieces reach in the 27 cells
  // around each of them. Unsigned ids wrap at the grid's edges; only cells
  // of the same triangle are looked up.
  std::map<std::uint32_t, std::set<std::uint32_t>> neighbours;
  const std::uint32_t g = grid.g;
  for (std::uint32_t t = 0; t < T; ++t) {
    const std::uint32_t begin = firstPiece[t], end = firstPiece[t + 1];
    if (begin == end) continue;
    setProgressValue(float(begin + 1) / float(pieces.size()));
    std::map<std::uint32_t, std::uint32_t> pieceOfCell;
    for (std::uint32_t p = begin; p < end; ++p) pieceOfCell[pieces[p].cell] = p;
    for (std::uint32_t c = begin; c < end; ++c)
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const std::uint32_t id = pieces[c].cell + std::uint32_t(dz) * g * g + std::uint32_t(dy) * g + std::uint32_t(dx);
            const auto d = pieceOfCell.find(id);
            if (d != pieceOfCell.end()) neighbours[pieces[c].link].insert(pieces[d->second].link);
          }
  }

  // 5. Group graph: the neighbours, and their neighbours in the cell itself
  // and the 18 cells sharing a face or an edge with it.
  std::map<std::uint32_t, std::set<std::uint32_t>> graph;
  std::uint32_t k = 0;
  for (const auto& [G, members] : groups) {
    setProgressValue(float(++k) / float(groups.size()));
    const auto xyz = grid.coordinates(pieces[G].cell);
    std::set<std::uint32_t>& entry = graph[G];
    for (const std::uint32_t H : neighbours[G]) {
      entry.insert(H);
      for (const std::uint32_t K : neighbours[H]) {
        const auto other = grid.coordinates(pieces[K].cell);
        std::uint32_t largest = 0;
        bool shared = false;
        for (int a = 0; a < 3; ++a) {
          const std::uint32_t d = absoluteDifference(other[std::size_t(a)], xyz[std::size_t(a)]);
          largest = std::max(largest, d);
          shared = shared || d == 0;
        }
        if (largest < 2 && shared) entry.insert(K);
      }
    }
  }

  // 6. Darts, group by group.
  std::map<std::uint32_t, tSample> samples;
  const float r2 = r * r;
  for (const auto& [G, entry] : graph) {
    std::vector<std::uint32_t> listed, totals;
    std::uint32_t f = 0;
    for (const std::uint32_t m : groups[G]) {
      if (pieces[m].kept.empty()) continue;
      f += std::uint32_t(pieces[m].kept.size());
      listed.push_back(m);
      totals.push_back(f);
    }
    if (f == 0) continue;
    const std::uint32_t attempts = std::max(f / 2, 100u);
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
      const std::uint32_t l = std::uint32_t(unitDraw() * 0.99999994f * float(f));
      const std::size_t at = std::size_t(std::upper_bound(totals.begin(), totals.end(), l) - totals.begin());
      if (at == totals.size()) continue;
      const tPiece& piece = pieces[listed[at]];
      const tVector3f& P = piece.kept[l - (at ? totals[at - 1] : 0u)];
      bool accepted = true;
      for (const std::uint32_t H : entry) {
        const auto s = samples.find(H);
        if (s != samples.end() && (s->second.position - P).SquaredLength() < r2) {
          accepted = false;
          break;
        }
      }
      if (accepted) {
        samples.emplace(G, tSample{P, piece.triangle});
        break;
      }
    }
  }

  // 8. The buffer, samples in group order.
  auto* result = new qz::qzVertexBuffer(attributes, int(samples.size()));
  if (result->GetVertexQuantity() != int(samples.size()) || attributes.GetPositionChannels() < 3) return result;
  const bool normals = attributes.GetNormalChannels() >= 3;
  int i = 0;
  for (const auto& [G, s] : samples) {
    result->Position3(i) = s.position;
    if (normals) {
      const auto& c = triangles.corners[s.triangle];
      const tVector3f U = vertices.Position3(int(c[0]));
      tVector3f n = (vertices.Position3(int(c[1])) - U).Cross(vertices.Position3(int(c[2])) - U);
      SafeNormalize(n);
      result->Normal3(i) = n;
    }
    ++i;
  }
  return result;
}
