#include "EdgeHeap.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace SingleMeshSimplification {

void EdgeHeap::build(const std::vector<float>& keys) {
  mHeap.resize(keys.size());
  mSlot.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    assert(!std::isnan(keys[i]) && "a NaN key has no place in the order");
    place(i, {keys[i], std::uint32_t(i)});
  }
  // Descending slots visit the levels from the deepest one that has
  // children up to the root; the sift-downs of one level touch disjoint
  // subtrees.
  for (std::size_t i = mHeap.size() / 2; i-- > 0;) siftDown(i);
}

std::size_t EdgeHeap::smallerChild(std::size_t slot) const {
  const std::size_t child = 2 * slot + 1;
  // Without a branch: which child wins is a coin toss the predictor loses.
  return child + std::size_t(child + 1 < mHeap.size() && mHeap[child + 1].key <= mHeap[child].key);
}

void EdgeHeap::prefetchBelow(std::size_t slot) const {
  // The eight descendants three levels down share one or two cache lines:
  // fetched now, they are there when the sift reaches them.
  const std::size_t size = mHeap.size();
  if (const std::size_t d = 8 * slot + 7; d < size) {
    __builtin_prefetch(&mHeap[d]);
    __builtin_prefetch(&mHeap[std::min(d + 7, size - 1)]);
  }
}

void EdgeHeap::siftDown(std::size_t slot) {
  const tSlot item = mHeap[slot];
  const std::size_t size = mHeap.size();
  while (2 * slot + 1 < size) {
    prefetchBelow(slot);
    const std::size_t child = smallerChild(slot);
    if (!(mHeap[child].key < item.key)) break;
    mHeap[slot] = mHeap[child];  // one level up: its recorded slot still leads to it
    slot = child;
  }
  place(slot, item);
}

// The smaller-child path below a slot does not depend on the element that
// sinks, and its keys never decrease: the element stops above the first
// path key that is not smaller than its own, exactly where siftDown stops.
// An element taken from the last slot nearly always sinks to the bottom
// levels, so the path is walked to its end without comparing it, and the
// stop is then found on the way back up.
void EdgeHeap::sinkFromLast(std::size_t slot) {
  const tSlot item = mHeap[slot];
  const std::size_t size = mHeap.size();
  std::size_t leaf = slot, levels = 0;
  for (; 2 * leaf + 1 < size; ++levels) {
    prefetchBelow(leaf);
    leaf = smallerChild(leaf);
  }
  for (; levels > 0 && !(mHeap[leaf].key < item.key); --levels) leaf = (leaf - 1) / 2;
  // The path from slot down to leaf moves up one level (their recorded
  // slots still lead to them); item takes leaf.
  std::size_t at = slot;
  for (; levels > 0; --levels) {
    const std::size_t child = ((leaf + 1) >> (levels - 1)) - 1;
    mHeap[at] = mHeap[child];
    at = child;
  }
  place(at, item);
}

void EdgeHeap::siftUp(std::size_t slot) {
  const tSlot item = mHeap[slot];
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / 2;
    if (!(mHeap[parent].key > item.key)) break;
    place(slot, mHeap[parent]);
    slot = parent;
  }
  place(slot, item);
}

void EdgeHeap::rekey(std::uint32_t edge, float key) {
  assert(contains(edge) && "re-keying an edge that left the heap");
  assert(!std::isnan(key) && "a NaN key has no place in the order");
  const std::size_t slot = slotOf(edge);
  const float old = mHeap[slot].key;
  if (key == old) return;
  mHeap[slot].key = key;
  if (key > old)
    siftDown(slot);
  else
    siftUp(slot);
}

void EdgeHeap::remove(std::uint32_t edge) {
  if (!contains(edge)) return;
  const std::size_t slot = slotOf(edge);
  const float removed = mHeap[slot].key;
  mSlot[edge] = -1;
  const tSlot last = mHeap.back();
  mHeap.pop_back();
  if (slot == mHeap.size()) return;
  place(slot, last);
  if (last.key > removed)
    sinkFromLast(slot);
  else
    siftUp(slot);
}

} // namespace SingleMeshSimplification
