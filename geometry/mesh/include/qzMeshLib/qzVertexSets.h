#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

/// Per vertex, the ascending numbers of the triangles and of the edges at it,
/// as the non-manifold edge collapse and its metric read and change them many
/// times a collapse. Each vertex has one slot of two cache lines: its
/// triangles in the first, its edges in the second, each line a count and
/// room for fifteen numbers. A larger set moves to a pool that all sets
/// share, and back into its line once it fits again. A plain value owned by
/// its user; one thread at a time.
class QZMESHLIB_EXPORT qzVertexSets {
public:
  /// Which of a vertex's two sets.
  enum tKind : std::uint32_t { kTriangles = 0, kEdges = 1 };
  /// Numbers a set keeps in its own line.
  static constexpr std::uint32_t kInline = 15;

  /// `vertexCount` vertices, all their sets empty.
  explicit qzVertexSets(std::uint32_t vertexCount = 0);

  std::uint32_t vertexCount() const { return std::uint32_t(mSlots.size()); }

  /// The set's numbers, ascending. Holds until any set changes.
  std::span<const std::uint32_t> read(std::uint32_t v, tKind kind) const {
    const tLine& line = mSlots[v].lines[kind];
    return {line.count <= kInline ? line.items : mPool.data() + poolAt(line), line.count};
  }
  std::span<const std::uint32_t> triangles(std::uint32_t v) const { return read(v, kTriangles); }
  std::span<const std::uint32_t> edges(std::uint32_t v) const { return read(v, kEdges); }
  /// The cache line that starts the set (its count, and its numbers when
  /// they fit there), for asking the memory for it ahead of use.
  const void* line(std::uint32_t v, tKind kind) const { return &mSlots[v].lines[kind]; }

  /// Adds `value`, larger than all the set holds (building in order).
  void append(std::uint32_t v, tKind kind, std::uint32_t value);
  /// Merges the ascending `extra`, none of which the set holds; `extra`
  /// must not be a view of these sets (the pool may move).
  void merge(std::uint32_t v, tKind kind, std::span<const std::uint32_t> extra);
  /// Removes `value` when the set holds it.
  void erase(std::uint32_t v, tKind kind, std::uint32_t value);
  void clear(std::uint32_t v, tKind kind);

  /// Numbers the pool holds, in use or free (what the spilled sets cost).
  std::size_t poolSize() const { return mPool.size(); }

private:
  /// One set: its count, then its numbers when they fit; otherwise
  /// items[0] and items[1] are the low and high halves of where they start
  /// in the pool (which may pass 2^32 numbers) and items[2] the size class
  /// of the room there.
  struct alignas(64) tLine {
    std::uint32_t count = 0;
    std::uint32_t items[kInline];
  };
  /// A vertex's two lines, on a 128-byte boundary (a pair that the memory
  /// may fetch together).
  struct alignas(128) tSlot {
    tLine lines[2];
  };

  static std::size_t poolAt(const tLine& line) { return std::size_t(line.items[0]) | std::size_t(line.items[1]) << 32; }
  static void setBlock(tLine& line, std::size_t at, std::uint32_t sizeClass) {
    line.items[0] = std::uint32_t(at), line.items[1] = std::uint32_t(at >> 32), line.items[2] = sizeClass;
  }
  /// Numbers a pool block of the size class holds.
  static std::size_t roomOf(std::uint32_t sizeClass) { return std::size_t(32) << sizeClass; }
  /// The set's numbers, writable.
  std::uint32_t* data(tLine& line) { return line.count <= kInline ? line.items : mPool.data() + poolAt(line); }
  /// Makes room for `count` numbers, keeping the present ones in order.
  QZMESHLIB_NO_EXPORT void reserve(tLine& line, std::uint32_t count);
  /// Pool room for at least `count` numbers (the pool may move), and its
  /// size class.
  QZMESHLIB_NO_EXPORT std::size_t allocate(std::uint32_t count, std::uint32_t& sizeClass);
  QZMESHLIB_NO_EXPORT void release(std::size_t at, std::uint32_t sizeClass);

  std::vector<tSlot> mSlots;
  std::vector<std::uint32_t> mPool;
  /// Free pool blocks by size class: 32 << class numbers each.
  std::vector<std::vector<std::size_t>> mFree;
};
