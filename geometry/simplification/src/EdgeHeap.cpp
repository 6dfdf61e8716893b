#include "EdgeHeap.h"

#include <algorithm>
#include <cassert>

namespace SingleMeshSimplification {

void EdgeHeap::build(const std::vector<float>& keys) {
  mHeap.resize(keys.size());
  mSlot.resize(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) place(i, {keys[i], std::uint32_t(i)});
  // Descending slots visit the levels from the deepest one that has
  // children up to the root; the sift-downs of one level touch disjoint
  // subtrees.
  for (std::size_t i = mHeap.size() / 2; i-- > 0;) siftDown(i);
}

void EdgeHeap::siftDown(std::size_t slot) {
  const tSlot item = mHeap[slot];
  const std::size_t size = mHeap.size();
  for (;;) {
    std::size_t child = 2 * slot + 1;
    if (child >= size) break;
    // The eight descendants three levels down share one or two cache
    // lines: fetched now, they are there when the sift reaches them.
    if (const std::size_t d = 8 * slot + 7; d < size) {
      __builtin_prefetch(&mHeap[d]);
      __builtin_prefetch(&mHeap[std::min(d + 7, size - 1)]);
    }
    if (child + 1 < size && mHeap[child + 1].key <= mHeap[child].key) ++child;
    if (!(mHeap[child].key < item.key)) break;
    place(slot, mHeap[child]);
    slot = child;
  }
  place(slot, item);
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
  const std::size_t slot = std::size_t(mSlot[edge]);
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
  const std::size_t slot = std::size_t(mSlot[edge]);
  const float removed = mHeap[slot].key;
  mSlot[edge] = -1;
  const tSlot last = mHeap.back();
  mHeap.pop_back();
  if (slot == mHeap.size()) return;
  place(slot, last);
  if (last.key > removed)
    siftDown(slot);
  else
    siftUp(slot);
}

} // namespace SingleMeshSimplification
