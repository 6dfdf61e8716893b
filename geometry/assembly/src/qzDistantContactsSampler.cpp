#include <qzInverseKinematicsLib/qzDistantContacts.h>

#include "qzDistantContactsMeshData.h"
#include "qzMeshTriangles.h"

#include <qzCommonAddOns/qzQBVH.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Triangle3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

// A cell grid larger than this is never laid out: a mesh whose projection
// has no area (a sheet moving in its own plane) would otherwise start at a
// cell per lattice unit, and one of small islands far apart refine to it, a
// grid of gigabytes.
constexpr std::uint64_t kMaxCells = std::uint64_t(1) << 20;

constexpr std::uint8_t kCovered = 1;
constexpr std::uint8_t kOutline = 2;
constexpr std::uint8_t kDropped = 4;

struct LatticePoint {
  std::uint32_t k;
  std::uint32_t l;
};

/// The projection of one mesh on the plane across d, in lattice units.
class Lattice {
public:
  Lattice(const V3& u, const V3& v, float uMin, float vMin, float side)
      : mU(u), mV(v), mUMin(uMin), mVMin(vMin), mSide(side) {}

  LatticePoint map(const V3& p) const {
    const float x = (p.Dot(mU) - mUMin) / mSide;
    const float y = (p.Dot(mV) - mVMin) / mSide;
    const float m = x * 0.5358984f;
    const float n = (y + 0.57735026f - m * 1.0773503f) * 0.4641016f;
    float i = n > 0.0f ? n : 0.0f;
    float j = m > 0.0f ? m : 0.0f;
    if (i + j > 1.0f) {
      if (i >= j)
        i -= i + j - 1.0f;
      else
        j -= i + j - 1.0f;
    }
    return {std::uint32_t(int(i * 65536.0f)), std::uint32_t(int(j * 65536.0f))};
  }

private:
  V3 mU, mV;
  float mUMin, mVMin, mSide;
};

/// The grid of one resolution: cells 2^e lattice units wide.
struct Grid {
  std::uint32_t e = 0;
  std::uint32_t k0 = 0, l0 = 0;
  std::uint32_t columns = 0, rows = 0;
  std::vector<std::uint8_t> cells;

  static std::uint64_t cellCount(std::uint32_t e, std::uint32_t kMin, std::uint32_t kMax, std::uint32_t lMin,
                                 std::uint32_t lMax) {
    return std::uint64_t((kMax >> e) - (kMin >> e) + 1) * std::uint64_t((lMax >> e) - (lMin >> e) + 1);
  }

  void reset(std::uint32_t exponent, std::uint32_t kMin, std::uint32_t kMax, std::uint32_t lMin, std::uint32_t lMax) {
    e = exponent;
    k0 = kMin >> e;
    l0 = lMin >> e;
    columns = (kMax >> e) - k0 + 1;
    rows = (lMax >> e) - l0 + 1;
    cells.assign(std::size_t(columns) * rows, 0);
  }

  std::uint8_t& at(std::uint32_t column, std::uint32_t row) { return cells[std::size_t(row) * columns + column]; }

  /// Covers, row by row from the lowest corner row to the highest, the
  /// cells from the leftmost to the rightmost column where the triangle's
  /// edges cross the row (integer steps along each edge).
  std::uint32_t rasterise(const LatticePoint (&t)[3]) {
    std::int64_t c[3], r[3];
    for (int i = 0; i < 3; ++i) {
      c[i] = std::int64_t(t[i].k >> e) - k0;
      r[i] = std::int64_t(t[i].l >> e) - l0;
    }
    const std::int64_t low = std::min({r[0], r[1], r[2]});
    const std::int64_t high = std::max({r[0], r[1], r[2]});
    std::uint32_t newlyCovered = 0;
    for (std::int64_t row = low; row <= high; ++row) {
      std::int64_t left = std::numeric_limits<std::int64_t>::max();
      std::int64_t right = std::numeric_limits<std::int64_t>::min();
      for (int a = 0; a < 3; ++a) {
        const int b = (a + 1) % 3;
        const std::int64_t ra = std::min(r[a], r[b]), rb = std::max(r[a], r[b]);
        if (row < ra || row > rb) continue;
        if (ra == rb) {
          left = std::min({left, c[a], c[b]});
          right = std::max({right, c[a], c[b]});
          continue;
        }
        // Quotient and remainder of the edge's slope, floor division.
        const std::int64_t num = (c[b] - c[a]) * (row - r[a]);
        const std::int64_t den = r[b] - r[a];
        std::int64_t q = num / den;
        if ((num % den != 0) && ((num < 0) != (den < 0))) --q;
        const std::int64_t column = c[a] + q;
        left = std::min(left, column);
        right = std::max(right, column);
      }
      for (std::int64_t column = left; column <= right; ++column) {
        std::uint8_t& cell = at(std::uint32_t(column), std::uint32_t(row));
        if (cell == 0) ++newlyCovered;
        cell = kCovered;
      }
    }
    return newlyCovered;
  }

  /// The six neighbours of a cell, each coordinate clamped into the grid.
  template <typename F> void forNeighbours(std::uint32_t i, std::uint32_t j, F&& f) {
    const auto clampC = [&](std::int64_t x) { return std::uint32_t(std::clamp<std::int64_t>(x, 0, columns - 1)); };
    const auto clampR = [&](std::int64_t y) { return std::uint32_t(std::clamp<std::int64_t>(y, 0, rows - 1)); };
    const std::int64_t x = i, y = j;
    const std::int64_t offsets[6][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, -1}};
    for (const auto& o : offsets) f(at(clampC(x + o[0]), clampR(y + o[1])));
  }

  /// Marks the outline, then empties every outline cell next to an inner
  /// one; strips one cell wide stay.
  void erode() {
    for (std::uint32_t j = 0; j < rows; ++j)
      for (std::uint32_t i = 0; i < columns; ++i) {
        if (at(i, j) == 0) continue;
        bool edge = false;
        forNeighbours(i, j, [&](std::uint8_t n) { edge |= n == 0; });
        if (edge) at(i, j) |= kOutline;
      }
    for (std::uint32_t j = 0; j < rows; ++j)
      for (std::uint32_t i = 0; i < columns; ++i) {
        if ((at(i, j) & kOutline) == 0) continue;
        bool inner = false;
        forNeighbours(i, j, [&](std::uint8_t n) { inner |= n == kCovered; });
        // Flagged now and emptied after the pass, so that every test of
        // this pass reads the outline as it was marked.
        if (inner) at(i, j) = kOutline | kDropped;
      }
    for (std::uint8_t& cell : cells)
      if (cell & kDropped) cell = 0;
  }
};

/// Keeps the samples whose cells are covered, in order.
void keepCovered(qz::qzVertexBuffer& samples, std::vector<std::uint32_t>& cellOf, const Grid& grid) {
  int kept = 0;
  for (std::size_t s = 0; s < cellOf.size(); ++s) {
    if (grid.cells[cellOf[s]] == 0) continue;
    if (int(s) != kept) {
      samples.Position3(kept) = samples.Position3(int(s));
      samples.Normal3(kept) = samples.Normal3(int(s));
    }
    cellOf[std::size_t(kept++)] = cellOf[s];
  }
  cellOf.resize(std::size_t(kept));
  samples.resizeVertexBuffer(kept);
}

} // namespace

void qzDistantContacts::sampleMesh(unsigned mesh, unsigned, const Wm4::Vector3<float>& direction,
                                   qz::qzPointer<qz::qzVertexBuffer>& samples) const {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  attributes.SetNormalChannels(3);
  samples = new qz::qzVertexBuffer(attributes, 0);

  const qz::qzTriMesh* triMesh = mGroups->getMeshes()[mesh];
  const std::vector<V3> positions = distantContactsPositions(triMesh);
  if (positions.empty()) return;

  const V3& d = direction;
  const V3 h = std::abs(d.Y()) >= std::abs(d.X()) ? V3(1.0f, 0.0f, 0.0f) : V3(0.0f, 1.0f, 0.0f);
  V3 u = d.Cross(h);
  const float length = u.Length();
  const float inverse = length > 0.0f ? 1.0f / length : 0.0f;
  u = std::isfinite(inverse) && inverse > 0.0f ? u * inverse : V3(0.0f, 0.0f, 0.0f);
  const V3 v = u.Cross(d);

  float uMin = std::numeric_limits<float>::infinity(), uMax = -uMin;
  float vMin = uMin, vMax = -uMin, dMin = uMin, dMax = -uMin;
  for (const V3& p : positions) {
    const float pu = p.Dot(u), pv = p.Dot(v), pd = p.Dot(d);
    uMin = std::min(uMin, pu), uMax = std::max(uMax, pu);
    vMin = std::min(vMin, pv), vMax = std::max(vMax, pv);
    dMin = std::min(dMin, pd), dMax = std::max(dMax, pd);
  }
  const float side = std::max(uMax - uMin, vMax - vMin);
  // Every vertex on one line along d: no projection to sample.
  if (!(side > 0.0f) || !std::isfinite(side)) return;

  const Lattice lattice(u, v, uMin, vMin, side);
  std::uint32_t kMin = 0xFFFFFFFFu, kMax = 0, lMin = 0xFFFFFFFFu, lMax = 0;
  for (const V3& p : positions) {
    const LatticePoint q = lattice.map(p);
    kMin = std::min(kMin, q.k), kMax = std::max(kMax, q.k);
    lMin = std::min(lMin, q.l), lMax = std::max(lMax, q.l);
  }

  const qzMeshTriangles triangles(triMesh);
  std::vector<std::array<LatticePoint, 3>> mapped;
  mapped.reserve(triangles.getQuantity());
  std::uint64_t twiceArea = 0;
  for (std::uint32_t i = 0; i < triangles.getQuantity(); ++i) {
    Wm4::Triangle3<float> t;
    if (!triangles.get(i, t)) continue;
    std::array<LatticePoint, 3> q = {lattice.map(t.V[0]), lattice.map(t.V[1]), lattice.map(t.V[2])};
    const std::int64_t cross = (std::int64_t(q[1].k) - q[0].k) * (std::int64_t(q[2].l) - q[0].l) -
                               (std::int64_t(q[2].k) - q[0].k) * (std::int64_t(q[1].l) - q[0].l);
    twiceArea += std::uint64_t(cross < 0 ? -cross : cross);
    mapped.push_back(q);
  }

  // The finest exponent from `from` up whose grid stays within the bound.
  const auto withinBound = [&](std::uint32_t from) {
    while (Grid::cellCount(from, kMin, kMax, lMin, lMax) > kMaxCells) ++from;
    return from;
  };
  const std::uint32_t target = mTargetSamples;
  std::uint32_t e = 0;
  while ((twiceArea >> (2 * e)) > std::uint64_t(4) * target) ++e;
  e = withinBound(e);

  Grid grid;
  for (;;) {
    grid.reset(e, kMin, kMax, lMin, lMax);
    std::uint32_t covered = 0;
    for (const auto& q : mapped) {
      const LatticePoint corners[3] = {q[0], q[1], q[2]};
      covered += grid.rasterise(corners);
    }
    if (covered > target / 2 || e == 0 || covered == 0) break;
    const std::uint32_t ratio = target / covered;
    std::uint32_t j = 1;
    while ((std::uint64_t(1) << (2 * j)) < ratio) ++j;
    // A projection of small islands far apart covers few cells of a wide
    // grid: refining stops at the bound too.
    const std::uint32_t finer = withinBound(j >= e ? 0 : e - j);
    if (finer >= e) break;
    e = finer;
  }

  std::vector<std::uint32_t> cellOf;
  for (std::uint32_t c = 0; c < grid.cells.size(); ++c)
    if (grid.cells[c] != 0) cellOf.push_back(c);
  if (cellOf.empty()) return;
  samples->resizeVertexBuffer(int(cellOf.size()));
  if (samples->GetVertexQuantity() != int(cellOf.size())) return;
  for (std::size_t s = 0; s < cellOf.size(); ++s) {
    const std::uint32_t column = cellOf[s] % grid.columns, row = cellOf[s] / grid.columns;
    const float k = float((column + grid.k0) << e) / 65536.0f;
    const float l = float((row + grid.l0) << e) / 65536.0f;
    const float alongV = (k * 2.1547005f + l * 1.0773503f - 0.57735026f) * side + vMin;
    const float alongU = l * 1.8660254f * side + uMin;
    samples->Position3(int(s)) = v * alongV + u * alongU + d * dMax;
    samples->Normal3(int(s)) = d;
  }

  // Each sample onto the first surface, from behind the mesh, that faces
  // the motion.
  const float depth = dMax - dMin;
  const qzQBVH& hierarchy = *mHierarchies[mesh];
  bool anyHit = false;
  for (std::size_t s = 0; s < cellOf.size(); ++s) {
    const V3 p = samples->Position3(int(s));
    const V3 origin = p + d * (dMin - p.Dot(d) - 0.01f * depth);
    float t = std::numeric_limits<float>::max();
    Wm4::Vector2<float> barycentrics;
    unsigned triangle = 0;
    if (hierarchy.intersectRay(origin, d, 0.0f, t, barycentrics, triangle, qzQBVH::eBackFaces)) {
      samples->Position3(int(s)) = origin + d * (t - 0.001f * depth);
      anyHit = true;
    } else {
      grid.cells[cellOf[s]] = 0;
    }
  }
  if (!anyHit) return;
  keepCovered(*samples, cellOf, grid);

  Grid eroded = grid;
  eroded.erode();
  const bool anyLeft =
      std::any_of(cellOf.begin(), cellOf.end(), [&](std::uint32_t c) { return eroded.cells[c] != 0; });
  if (anyLeft) keepCovered(*samples, cellOf, eroded);
}
