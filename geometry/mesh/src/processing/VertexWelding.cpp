// Welding of vertices that share a grid cell, and removal of repeated
// triangles.
//
// The scene graph's own welding (qzVertexWelding) joins vertices closer than
// a distance across eight shifted grids; this one joins exactly the vertices
// of one cell of a single power-of-two grid, keyed on 64 bits, and keeps the
// lowest vertex of each cell. The two share the cell conversion of
// qzMortonCode.h.
//
// Both steps run in vertex or triangle order rather than sorting by key:
// the first vertex of a cell met in index order is its lowest, so the cells
// are numbered as their kept vertices are, and a cell's positions are
// summed in ascending index order, which is the order a stable sort by key
// would give them. A triangle's repeats start with the same smallest corner,
// so bucketing the triangles by that corner finds them.

#include <qzMeshLib/qzMeshProcessing.h>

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
#include <tuple>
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

// The cells met so far, numbered from 0 in the order they are first met:
// an open-addressing table from cell key to number, linear probing, doubled
// whenever it is half full. Cell keys use bits 0 to 62 only, so a key with
// bit 63 set marks a free slot.
class tCellNumbers {
public:
  tCellNumbers() { mSlots.assign(std::size_t(1) << mBits, tSlot{kFree, 0}); }

  std::uint32_t size() const { return mSize; }

  /// Asks for the slot where `key` starts its search to be brought into
  /// the cache; a hint only, so that a run of look-ups waits for memory
  /// once rather than once per key.
  void prefetch(std::uint64_t key) const { __builtin_prefetch(&mSlots[home(key)]); }

  /// The number of the cell `key`, a new one (the current size) when the
  /// cell has not been met.
  std::uint32_t numberOf(std::uint64_t key) {
    tSlot* slot = find(key);
    if (slot->key == key) return slot->number;
    *slot = {key, mSize};
    if (++mSize > (mSlots.size() >> 1)) grow();
    return mSize - 1;
  }

private:
  struct tSlot {
    std::uint64_t key;
    std::uint32_t number;
  };
  static constexpr std::uint64_t kFree = ~std::uint64_t(0);

  // The keys of a regular grid of vertices form a lattice, which a single
  // multiplication maps onto a few long runs of slots; shifts and two
  // multiplications mix every key bit into the slot number.
  std::size_t home(std::uint64_t key) const {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDull;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ull;
    key ^= key >> 33;
    return std::size_t(key >> (64 - mBits));
  }

  // The slot holding `key`, or the free slot where it belongs.
  tSlot* find(std::uint64_t key) {
    const std::size_t wrap = mSlots.size() - 1;
    std::size_t at = home(key);
    while (mSlots[at].key != key && mSlots[at].key != kFree) at = (at + 1) & wrap;
    return &mSlots[at];
  }

  void grow() {
    std::vector<tSlot> old(std::size_t(1) << ++mBits, tSlot{kFree, 0});
    old.swap(mSlots);
    for (const tSlot& s : old)
      if (s.key != kFree) *find(s.key) = s;
  }

  int mBits = 12;
  std::uint32_t mSize = 0;
  std::vector<tSlot> mSlots;
};

// Marks in `removed` every triangle whose rotated corners equal those of a
// lower-numbered one. `corners` holds rotated triangles, each starting with
// its smallest corner, all below `vertices`.
void markRepeatedTriangles(const std::uint32_t* corners, std::uint32_t triangles, std::uint32_t vertices,
                           std::vector<std::uint8_t>& removed) {
  // Triangles bucketed by smallest corner, in index order within a bucket.
  std::vector<std::uint32_t> starts(std::size_t(vertices) + 1, 0);
  for (std::uint32_t t = 0; t < triangles; ++t) ++starts[corners[3 * t] + 1];
  for (std::uint32_t v = 0; v < vertices; ++v) starts[v + 1] += starts[v];
  std::vector<std::uint32_t> bucketed(triangles);
  {
    std::vector<std::uint32_t> next(starts.begin(), starts.end() - 1);
    for (std::uint32_t t = 0; t < triangles; ++t) bucketed[next[corners[3 * t]]++] = t;
  }
  const auto sameRest = [corners](std::uint32_t a, std::uint32_t b) {
    return corners[3 * a + 1] == corners[3 * b + 1] && corners[3 * a + 2] == corners[3 * b + 2];
  };
  // A few triangles a bucket are compared pairwise; a large bucket (a fan
  // around one low vertex) is sorted by its other two corners, ties by
  // triangle number, so that each run's first triangle is its lowest.
  constexpr std::uint32_t kPairwise = 16;
  for (std::uint32_t v = 0; v < vertices; ++v) {
    std::uint32_t* const begin = bucketed.data() + starts[v];
    std::uint32_t* const end = bucketed.data() + starts[v + 1];
    if (end - begin <= std::ptrdiff_t(kPairwise)) {
      for (std::uint32_t* later = begin + 1; later < end; ++later)
        removed[*later] = std::any_of(begin, later, [&](std::uint32_t earlier) { return sameRest(earlier, *later); });
      continue;
    }
    std::sort(begin, end, [corners](std::uint32_t a, std::uint32_t b) {
      return std::make_tuple(corners[3 * a + 1], corners[3 * a + 2], a) <
             std::make_tuple(corners[3 * b + 1], corners[3 * b + 2], b);
    });
    for (std::uint32_t* later = begin + 1; later < end; ++later) removed[*later] = sameRest(later[-1], *later);
  }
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

  // Each vertex's cell number is its new index; the cell sums its
  // positions in index order. With a zero extent every offset times 1/E is
  // NaN: all fall into cell 0. The keys of a block of vertices are made
  // and their slots asked for before the first look-up.
  const auto cellKey = [&](const tVector3f& position) {
    std::uint64_t q[3];
    for (int a = 0; a < 3; ++a) {
      const float scaled = (position[a] - low[a]) * inverse;
      q[a] = qz::impl::gridCell(double(scaled) * 4294967295.0, 0xFFFFFFFFu);
    }
    return ((((q[2] & mask & ~std::uint64_t(0x7FF)) << 21) | (q[1] & mask & ~std::uint64_t(0x7FF))) << 10) |
           ((q[0] >> 11) & (mask >> 11));
  };
  std::vector<std::uint32_t> renumbered(count);
  std::vector<tVector3f> sums;
  std::vector<std::uint32_t> members;
  tCellNumbers cells;
  constexpr std::uint32_t kBlock = 64;
  std::uint64_t blockKeys[kBlock];
  for (std::uint32_t first = 0; first < count; first += kBlock) {
    const std::uint32_t size = std::min(kBlock, count - first);
    for (std::uint32_t i = 0; i < size; ++i) {
      blockKeys[i] = cellKey(vertices.Position3(int(first + i)));
      cells.prefetch(blockKeys[i]);
    }
    for (std::uint32_t i = 0; i < size; ++i) {
      const tVector3f& position = vertices.Position3(int(first + i));
      const std::uint32_t cell = cells.numberOf(blockKeys[i]);
      renumbered[first + i] = cell;
      if (cell == sums.size()) {
        sums.push_back(position);
        members.push_back(1);
      } else {
        sums[cell] += position;
        ++members[cell];
      }
    }
  }
  // A cell's first vertex moves down onto its new slot, whose vertex has
  // been moved already, and takes the cell's mean.
  const std::uint32_t kept = cells.size();
  for (std::uint32_t v = 0, next = 0; v < count; ++v) {
    if (renumbered[v] != next) continue;
    if (next != v) qz::qzMeshUtils::CopyVertexData(&vertices, &vertices, int(v), int(next));
    vertices.Position3(int(next)) = sums[next] * (1.0f / float(members[next]));
    ++next;
  }
  vertices.resizeVertexBuffer(int(kept));

  if (list.triangles == 0) return;
  qz::qzIndexBuffer& indices = *mesh.getIndexBuffer();
  auto* corners = reinterpret_cast<std::uint32_t*>(indices.getData());
  for (std::uint32_t t = 0; t < list.triangles; ++t) {
    std::uint32_t* c = corners + 3 * t;
    for (int k = 0; k < 3; ++k) c[k] = renumbered[c[k]];
    const auto rotated = qz::meshlib::rotatedToSmallest(c);
    std::copy(rotated.begin(), rotated.end(), c);
  }
  std::vector<std::uint8_t> removed(list.triangles, 0);
  markRepeatedTriangles(corners, list.triangles, kept, removed);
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
