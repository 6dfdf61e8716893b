#pragma once

#include "qzObjChunkVector.h"

#include <qzSystem/qzHugePageAllocator.h>

#include <cstdint>
#include <vector>

namespace qz {

/// Gives the corners of one OBJ group, as they come, the first-use numbers
/// of their distinct (position, normal, texture-coordinate) triples. The
/// first triple met of a position is found through its head, in a window of
/// one head per position over the positions the group names, which nearly
/// every file names in runs, so the lookup stays in the cache; the window
/// spans at most four positions a vertex (and a few thousand), with a
/// quarter more room to grow, so a group that names positions far apart
/// keeps no large window. A position's other
/// triples, and those outside the window, go to a hash table, in slots
/// found by linear probing from the top bits of the hash and kept at most
/// half full. One thread.
class qzObjWeld {
public:
  template <class T> using tLargeTable = std::vector<T, qzHugePageAllocator<T>>;

  /// The first-use number of f's triple. Throws std::bad_alloc, with
  /// nothing changed, when no memory can be had.
  std::uint32_t add(const qzObjFaceOffset& f);
  /// Forgets the triples numbered count on, as if they had never been met:
  /// they must be the last ones added. Never fails.
  void truncate(std::uint64_t count);
  /// The distinct triples, by first-use number.
  const tLargeTable<qzObjFaceOffset>& keys() const { return mKeys; }
  std::uint64_t size() const { return mKeys.size(); }
  /// Forgets every triple, keeping the storage for another group.
  void clear();

private:
  // The head of position p, or null when p is outside the window and the
  // window may not grow to it.
  std::uint32_t* headOf(std::uint64_t p);
  bool holdsHead(std::uint32_t vertex) const;
  void place(std::uint64_t hash, std::uint32_t vertex);

  tLargeTable<qzObjFaceOffset> mKeys;
  // First-use numbers plus 1 (0: none) of positions mHeadBase on.
  tLargeTable<std::uint32_t> mHeads;
  std::uint64_t mHeadBase = 0;
  std::vector<std::uint32_t> mTable;
  int mBits = 0;
  std::uint64_t mHashed = 0;
};

} // namespace qz
