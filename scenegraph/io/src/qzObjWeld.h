#pragma once

#include "qzObjChunkVector.h"

#include <qzSystem/qzHugePageAllocator.h>

#include <cstdint>
#include <vector>

namespace qz {

/// Gives the corners of one OBJ group, as they come, the first-use numbers
/// of their distinct (position, normal, texture-coordinate) triples. The
/// first triple met of a position is found through its head, in a table of
/// one head per position that the groups of a load share: a head names the
/// group that took it and that group's number for the triple. A position's
/// other triples, and those of a head another group took, go to a hash
/// table of the group's own, in slots found by linear probing from the top
/// bits of the hash and kept at most half full. One thread.
class qzObjWeld {
public:
  template <class T> using tLargeTable = std::vector<T, qzHugePageAllocator<T>>;
  /// A group's number from 1 in the high half, its first-use number plus 1
  /// in the low half; 0 where no group took the position.
  using tHeads = tLargeTable<std::uint64_t>;

  /// group: the number of the group, from 1, unique among those sharing a
  /// table of heads.
  qzObjWeld() = default;
  explicit qzObjWeld(std::uint32_t group) : mGroup(group) {}

  /// The first-use number of f's triple. heads grows to cover positions
  /// (the positions known so far) when f's position is among them and past
  /// its end. Throws std::bad_alloc, with nothing changed, when no memory
  /// can be had.
  std::uint32_t add(const qzObjFaceOffset& f, tHeads& heads, std::uint64_t positions);
  /// The distinct triples, by first-use number.
  const tLargeTable<qzObjFaceOffset>& keys() const { return mKeys; }
  std::uint64_t size() const { return mKeys.size(); }
  /// Frees the heads the group took and forgets its triples, keeping the
  /// storage for another group of number group.
  void reset(tHeads& heads, std::uint32_t group);

private:
  std::uint64_t headValue(std::uint32_t vertex) const { return std::uint64_t(mGroup) << 32 | (vertex + 1); }
  bool holdsHead(const tHeads& heads, std::uint32_t vertex) const;
  void place(std::uint64_t hash, std::uint32_t vertex);

  std::uint32_t mGroup = 1;
  tLargeTable<qzObjFaceOffset> mKeys;
  std::vector<std::uint32_t> mTable;
  int mBits = 0;
  std::uint64_t mHashed = 0;
};

} // namespace qz
