#pragma once

#include "HugePageAllocator.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace SingleMeshSimplification {

/// The indexed binary min-heap of the collapse over edge ids, keyed by
/// collapse cost. Each edge knows where to find its slot, so that a re-key
/// or a removal costs O(log E); the keys sit in the slots beside their
/// edges, so that a sift compares siblings that share a cache line.
///
/// The slots start one element into the table, so that two siblings, and the
/// eight descendants three levels below a slot, share one cache line (the
/// table's large blocks start on page boundaries).
///
/// An element that a sift lifts one level keeps the slot the table gives
/// it: an edge's slot is the recorded one or an ancestor of it, found by
/// climbing. Most moves are such lifts (the path a sift down moves up), of
/// edges scattered over the table, which is written only where an element
/// goes down or jumps, and read for the edges looked up, re-keyed or taken out.
///
/// Its tie rules decide which of equal-cost collapses comes first, and so
/// the whole output: sifting down takes the right child when both children
/// are equal and swaps only with a strictly smaller one; sifting up swaps
/// only with a strictly greater parent. Keys are never NaN (the collapse
/// gives a cost that is not a number as infinity): the sifts rely on keys
/// that never decrease down any path.
///
/// A plain value for one thread.
class EdgeHeap {
public:
  /// Edge i with keys[i] in slot i, then ordered bottom-up (Floyd).
  void build(const std::vector<float>& keys);

  std::uint32_t size() const { return std::uint32_t(mSize); }
  bool empty() const { return mSize == 0; }
  /// The edge in slot 0; the heap must not be empty.
  std::uint32_t top() const { return at(0).edge; }
  bool contains(std::uint32_t edge) const { return mSlot[edge] >= 0; }
  /// The key of an edge in the heap.
  float key(std::uint32_t edge) const { return at(slotOf(edge)).key; }

  /// Stores the key of an edge in the heap, sifting down when it grew and up
  /// when it shrank; an unchanged key changes nothing.
  void rekey(std::uint32_t edge, float key);
  /// Starts fetching where the heap keeps an edge's slot.
  void prefetch(std::uint32_t edge) const { __builtin_prefetch(&mSlot[edge]); }
  /// Starts fetching an edge's recorded slot and its children, once
  /// prefetch had time to bring in where they are. The recorded slot may lie
  /// past the end of a heap that shrank since: the fetch stays inside it.
  void prefetchSlot(std::uint32_t edge) const {
    if (const std::int32_t slot = mSlot[edge]; slot >= 0) {
      const std::size_t last = mSize - 1;
      __builtin_prefetch(&at(std::min(std::size_t(slot), last)));
      __builtin_prefetch(&at(std::min(2 * std::size_t(slot) + 1, last)));
      for (std::size_t up = std::size_t(slot), i = 0; up > 0 && i < 3; ++i) {
        up = (up - 1) / 2;
        __builtin_prefetch(&at(std::min(up, last)));
      }
    }
  }
  /// Takes an edge out (nothing when it is not in): the last element takes
  /// its slot and moves down when its key is greater than the removed one's,
  /// up otherwise.
  void remove(std::uint32_t edge);

  /// Empties the heap; its tables keep their room.
  void clear() {
    mHeap.clear();
    mSlot.clear();
    mSize = 0;
  }
  /// The room its tables hold, in bytes.
  std::size_t capacityBytes() const {
    return mHeap.capacity() * sizeof(tSlot) + mSlot.capacity() * sizeof(std::int32_t);
  }

private:
  struct tSlot {
    float key;
    std::uint32_t edge;
  };
  /// Slot s is table entry s + 1.
  tSlot& at(std::size_t slot) { return mHeap[slot + 1]; }
  const tSlot& at(std::size_t slot) const { return mHeap[slot + 1]; }
  void place(std::size_t slot, const tSlot& item) {
    at(slot) = item;
    mSlot[item.edge] = std::int32_t(slot);
  }
  /// The slot of an edge in the heap: the recorded one, or the first
  /// ancestor of it that holds the edge. The top, looked up in every round,
  /// reached slot 0 mostly by lifts from far below.
  std::size_t slotOf(std::uint32_t edge) const {
    if (at(0).edge == edge) return 0;
    std::size_t slot = std::size_t(mSlot[edge]);
    while (slot >= mSize || at(slot).edge != edge) {
      assert(slot > 0 && "an edge in the heap is at its recorded slot or above it");
      slot = (slot - 1) / 2;
    }
    return slot;
  }
  /// The child a sift down follows: the right one when both are equal.
  std::size_t smallerChild(std::size_t slot) const;
  void prefetchBelow(std::size_t slot) const;
  void siftDown(std::size_t slot);
  /// Moves the element in slot down as siftDown does, for an element that
  /// sinks far (one taken from the last slot).
  void sinkFromLast(std::size_t slot);
  void siftUp(std::size_t slot);

  /// An unused entry, then the slots; entries past mSize are left over.
  tTable<tSlot> mHeap;
  std::size_t mSize = 0;
  tTable<std::int32_t> mSlot;
};

} // namespace SingleMeshSimplification
