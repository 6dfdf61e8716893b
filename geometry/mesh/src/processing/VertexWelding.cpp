// Welding of vertices that share a grid cell, and removal of repeated
// triangles.
//
// The scene graph's own welding (qzVertexWelding) joins vertices closer than
// a distance across eight shifted grids; this one joins exactly the vertices
// of one cell of a single power-of-two grid, keyed on 64 bits, and keeps the
// lowest vertex of each cell. The two share the cell conversion of
// qzMortonCode.h.

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzRadixSort.h>

#include "processing/qzTriangleList.h"
#include "processing/qzTriangleRotation.h"

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzMortonCode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

using tVector3f = Wm4::Vector3<float>;

namespace {

// A non-negative double truncated to 64 bits: NaN and negative values give
// 0, values beyond the range the largest integer.
std::uint64_t saturatedU64(double value) {
  if (!(value >= 1.0)) return 0;
  if (value >= 18446744073709549568.0) return std::numeric_limits<std::uint64_t>::max();
  return std::uint64_t(value);
}

std::uint64_t triangleKey(const std::array<std::uint32_t, 3>& c) {
  const auto h = [](std::uint32_t x) -> std::uint64_t {
    return std::uint32_t((x >> 21) * 1664525u + 1013904223u) ^ (x & 0x1FFFFFu);
  };
  return ((((h(c[2]) | ~std::uint64_t(0x1FFFFF)) << 21) | h(c[1])) << 21) | h(c[0]);
}

} // namespace

void qzMeshProcessing::WeldSimilarVertices(qz::qzTriMesh& mesh, float tolerance, bool relative) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "WeldSimilarVertices", list)) return;
  qz::qzVertexBuffer& vertices = *mesh.getVertexBuffer();
  const std::uint32_t count = list.vertices;
  if (count == 0) return;

  // The box of the finite coordinates: one NaN or infinite position would
  // otherwise make every offset NaN and weld the whole mesh into one
  // vertex. Such a coordinate itself falls into the first or last cell.
  constexpr float kInfinity = std::numeric_limits<float>::infinity();
  tVector3f low(kInfinity, kInfinity, kInfinity), high(-kInfinity, -kInfinity, -kInfinity);
  for (std::uint32_t v = 0; v < count; ++v)
    for (int a = 0; a < 3; ++a)
      if (const float p = vertices.Position3(int(v))[a]; std::isfinite(p)) {
        low[a] = std::min(low[a], p);
        high[a] = std::max(high[a], p);
      }
  for (int a = 0; a < 3; ++a)
    if (low[a] > high[a]) low[a] = high[a] = 0.0f;
  const float extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  const float inverse = 1.0f / extent;

  std::uint64_t smeared = saturatedU64((relative ? double(tolerance) : double(tolerance) / double(extent)) *
                                       4294967295.0);
  smeared |= smeared >> 1;
  smeared |= smeared >> 2;
  smeared |= smeared >> 4;
  smeared |= smeared >> 8;
  smeared |= smeared >> 16;
  const std::uint64_t mask = ~smeared;

  // With a zero extent every offset times 1/E is NaN: all fall into cell 0.
  std::vector<std::uint64_t> keys(count);
  for (std::uint32_t v = 0; v < count; ++v) {
    std::uint64_t q[3];
    for (int a = 0; a < 3; ++a) {
      const float scaled = (vertices.Position3(int(v))[a] - low[a]) * inverse;
      q[a] = qz::impl::gridCell(double(scaled) * 4294967295.0, 0xFFFFFFFFu);
    }
    keys[v] = ((((q[2] & mask & ~std::uint64_t(0x7FF)) << 21) | (q[1] & mask & ~std::uint64_t(0x7FF))) << 10) |
              ((q[0] >> 11) & (mask >> 11));
  }
  std::vector<std::uint32_t> order(count), scratch(count);
  RadixSortIndicesByKey64(keys.data(), count, order.data(), scratch.data());

  // Each run of equal keys: its first (lowest) vertex takes the mean.
  std::vector<std::uint32_t> representative(count);
  for (std::uint32_t begin = 0; begin < count;) {
    std::uint32_t end = begin + 1;
    while (end < count && keys[order[end]] == keys[order[begin]]) ++end;
    tVector3f sum = vertices.Position3(int(order[begin]));
    for (std::uint32_t r = begin + 1; r < end; ++r) sum += vertices.Position3(int(order[r]));
    for (std::uint32_t r = begin; r < end; ++r) representative[order[r]] = order[begin];
    vertices.Position3(int(order[begin])) = sum * (1.0f / float(end - begin));
    begin = end;
  }
  // New numbers in index order; a vertex moves only down, onto a slot
  // whose vertex has been moved already.
  std::vector<std::uint32_t> renumbered(count);
  std::uint32_t kept = 0;
  for (std::uint32_t v = 0; v < count; ++v) {
    if (representative[v] != v) {
      renumbered[v] = renumbered[representative[v]];
      continue;
    }
    renumbered[v] = kept;
    if (kept != v) qz::qzMeshUtils::CopyVertexData(&vertices, &vertices, int(v), int(kept));
    ++kept;
  }
  vertices.resizeVertexBuffer(int(kept));

  if (list.triangles == 0) return;
  qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  auto* corners = reinterpret_cast<std::uint32_t*>(indices.getData());
  std::vector<std::uint64_t> triangleKeys(list.triangles);
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    std::uint32_t* c = corners + 3 * t;
    for (int k = 0; k < 3; ++k) c[k] = renumbered[c[k]];
    const auto rotated = qz::meshlib::rotatedToSmallest(c);
    std::copy(rotated.begin(), rotated.end(), c);
    triangleKeys[t] = triangleKey(rotated);
  }
  order.resize(list.triangles);
  scratch.resize(list.triangles);
  RadixSortIndicesByKey64(triangleKeys.data(), list.triangles, order.data(), scratch.data());

  // Within a run of one key, each triangle not yet removed removes its
  // exact repeats after it. Removed entries keep their key, so a repeat
  // behind a removed triangle of the same key (a key collision) is still
  // found.
  std::vector<bool> removed(list.triangles, false);
  for (std::uint32_t s = 0; s < list.triangles; ++s) {
    const std::uint32_t t = order[s];
    if (removed[t]) continue;
    for (std::uint32_t f = s + 1; f < list.triangles && triangleKeys[order[f]] == triangleKeys[t]; ++f) {
      const std::uint32_t u = order[f];
      if (!removed[u] && std::equal(corners + 3 * t, corners + 3 * t + 3, corners + 3 * u)) removed[u] = true;
    }
  }
  std::uint32_t written = 0;
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    if (removed[t]) continue;
    if (written != t) std::copy(corners + 3 * t, corners + 3 * t + 3, corners + 3 * written);
    ++written;
  }
  indices.SetIndexQuantity(int(3 * written));
}

void qzMeshProcessing::RemoveDuplicateTriangles(qz::qzTriMesh& mesh, bool keepOppositeTwins) {
  qz::meshlib::tTriangleList list;
  if (!qz::meshlib::readTriangleList(mesh, "RemoveDuplicateTriangles", list)) return;
  std::vector<std::set<std::pair<std::uint32_t, std::uint32_t>>> sides(list.vertices);
  std::size_t total = 0;
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    const auto [a, b, c] = qz::meshlib::rotatedToSmallest(list.corners + 3 * t);
    if (!keepOppositeTwins && sides[a].count({c, b})) continue;
    total += sides[a].emplace(b, c).second ? 1 : 0;
  }
  const qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(int(3 * total), qz::qzIndexBuffer::IBT_32);
  auto* out = reinterpret_cast<std::uint32_t*>(indices->getData());
  for (std::uint32_t a = 0; a < list.vertices; ++a)
    for (const auto& [b, c] : sides[a]) {
      *out++ = a;
      *out++ = b;
      *out++ = c;
    }
  mesh.setIndexBuffer(indices.get());
}

bool qzMeshProcessing::CheckMeshSanity(qz::qzTriMesh& mesh) {
  const qz::qzVertexBuffer* vertices = mesh.getVertexBuffer().get();
  const qz::qzIndexBuffer* indices = mesh.getIndexBuffer().get();
  if (!vertices || !indices || indices->GetIndexQuantity() < 3 || !indices->getData()) return false;
  const auto limit = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  const int count = indices->GetIndexQuantity();
  // Each index is read at the buffer's own width: 16-bit indices read as
  // 32-bit ones would run past the end of the data.
  const auto allBelow = [&](const auto* data) {
    return std::all_of(data, data + count, [&](auto index) { return std::uint32_t(index) < limit; });
  };
  switch (indices->GetIndexType()) {
  case qz::qzIndexBuffer::IBT_16: return allBelow(indices->GetShortData());
  case qz::qzIndexBuffer::IBT_32: return allBelow(reinterpret_cast<const std::uint32_t*>(indices->getData()));
  }
  return false;
}
