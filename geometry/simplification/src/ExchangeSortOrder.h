#pragma once

// The permutation that the collapse's exchange sort makes of a list of keys,
// computed in O(n log n) instead of O(n²).
//
// The exchange sort visits every slot i in ascending order and swaps into it
// each later entry whose key is smaller than the one slot i holds then. Which
// of equal keys comes first is its own, and it decides the collapse's output,
// so large lists (a position of high valence) need that very order, fast.
//
// The order follows from two facts, both consequences of the swap rule:
// - the entries of keys ≤ w leave in the order the exchange sort gives the
//   subsequence of those entries alone, whatever the larger keys do;
// - in that subsequence an entry of key w moves only while it leads the
//   remainder: it then jumps to the slot of the next smaller entry, over the
//   other entries of key w before that one.
// So the entries of one key w, in their original order, form a queue that
// takes each in turn at its back and turns once (front to back) for every
// smaller entry found after it. The final order of the queue is read off
// backwards, one entry at a time, with a Fenwick tree over its slots; a
// second one counts the smaller entries between the members of each key.
//
// Scratch vectors are kept between calls; one object serves one thread.

#include <cstdint>
#include <span>
#include <vector>

namespace SingleMeshSimplification {

class ExchangeSortOrder {
public:
  /// order[i] = the index in keys of the entry the exchange sort leaves in
  /// slot i. Valid until the next call.
  const std::vector<std::uint32_t>& compute(std::span<const std::uint32_t> keys);

private:
  std::vector<std::uint32_t> mByKey;
  /// Positions of the entries of smaller keys (1-based Fenwick tree).
  std::vector<std::uint32_t> mSmaller;
  /// The free slots of one key's queue (1-based Fenwick tree).
  std::vector<std::uint32_t> mSlots;
  std::vector<std::uint32_t> mTurns;
  std::vector<std::uint32_t> mPlaced;
  std::vector<std::uint32_t> mOrder;
};

} // namespace SingleMeshSimplification
