#include "EdgeHeap.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace SingleMeshSimplification {

void EdgeHeap::build(const std::vector<float>& keys) {
  mHeap.resize(keys.size() + 1);
  mSlot.resize(keys.size());
  mSize = keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    assert(!std::isnan(keys[i]) && "a NaN key has no place in the order");
    place(i, {keys[i], std::uint32_t(i)});
  }
  // Descending slots visit the levels from the deepest one that has
  // children up to the root; the sift-downs of one level touch disjoint
  // subtrees.
  for (std::size_t i = mSize / 2; i-- > 0;) siftDown(i);
}

std::size_t EdgeHeap::smallerChild(std::size_t slot) const {
  const std::size_t child = 2 * slot + 1;
  // Without a branch: which child wins is a coin toss the predictor loses.
  return child + std::size_t(child + 1 < mSize && at(child + 1).key <= at(child).key);
}

void EdgeHeap::prefetchBelow(std::size_t slot) const {
  // The eight descendants three levels down share one cache line, the
  // sixteen four levels down two: fetched now, they are there when the sift
  // reaches them (the nearer ones matter where a sift starts).
  if (const std::size_t d = 8 * slot + 7; d < mSize) __builtin_prefetch(&at(d));
  if (const std::size_t d = 16 * slot + 15; d < mSize) {
    __builtin_prefetch(&at(d));
    __builtin_prefetch(&at(std::min(d + 8, mSize - 1)));
  }
}

void EdgeHeap::siftDown(std::size_t slot) {
  const tSlot item = at(slot);
  const std::size_t size = mSize;
  while (2 * slot + 1 < size) {
    prefetchBelow(slot);
    const std::size_t child = smallerChild(slot);
    if (!(at(child).key < item.key)) break;
    at(slot) = at(child);  // one level up: its recorded slot still leads to it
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
  const tSlot item = at(slot);
  const std::size_t size = mSize;
  std::size_t leaf = slot, levels = 0;
  for (; 2 * leaf + 1 < size; ++levels) {
    prefetchBelow(leaf);
    leaf = smallerChild(leaf);
  }
  for (; levels > 0 && !(at(leaf).key < item.key); --levels) leaf = (leaf - 1) / 2;
  // The path from slot down to leaf moves up one level (their recorded
  // slots still lead to them); item takes leaf.
  std::size_t to = slot;
  for (; levels > 0; --levels) {
    const std::size_t child = ((leaf + 1) >> (levels - 1)) - 1;
    at(to) = at(child);
    to = child;
  }
  place(to, item);
}

void EdgeHeap::siftUp(std::size_t slot) {
  const tSlot item = at(slot);
  while (slot > 0) {
    const std::size_t parent = (slot - 1) / 2;
    if (!(at(parent).key > item.key)) break;
    place(slot, at(parent));
    slot = parent;
  }
  place(slot, item);
}

void EdgeHeap::rekey(std::uint32_t edge, float key) {
  assert(contains(edge) && "re-keying an edge that left the heap");
  assert(!std::isnan(key) && "a NaN key has no place in the order");
  const std::size_t slot = slotOf(edge);
  const float old = at(slot).key;
  if (key == old) return;
  at(slot).key = key;
  if (key > old)
    siftDown(slot);
  else
    siftUp(slot);
}

void EdgeHeap::remove(std::uint32_t edge) {
  if (!contains(edge)) return;
  const std::size_t slot = slotOf(edge);
  const float removed = at(slot).key;
  mSlot[edge] = -1;
  const tSlot last = at(--mSize);
  if (slot == mSize) return;
  place(slot, last);
  if (last.key > removed)
    sinkFromLast(slot);
  else
    siftUp(slot);
}

} // namespace SingleMeshSimplification
