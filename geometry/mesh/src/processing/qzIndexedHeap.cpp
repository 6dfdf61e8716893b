#include <qzMeshLib/qzIndexedHeap.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

template <typename K>
qzIndexedHeap<K>::qzIndexedHeap(std::uint32_t capacity)
    : mIndex(capacity, kNone), mPool(capacity, tNode{0, K(0), kNone, kNone, kNone}) {}

template <typename K> qzIndexedHeap<K>::~qzIndexedHeap() = default;

template <typename K> void qzIndexedHeap<K>::insert(std::uint32_t element, K key) {
  assert(element < mIndex.size() && mIndex[element] == kNone && "element out of range or already in the heap");
  if constexpr (std::is_floating_point_v<K>)
    if (std::isnan(key)) key = std::numeric_limits<K>::infinity();
  tNode* const pool = mPool.data();
  std::uint32_t* const index = mIndex.data();
  const std::uint32_t added = mCount;
  std::uint32_t parent = kNone;
  if (added != 0) {
    // Walk down from the root, swapping the children of every node passed;
    // a smaller key takes the node's place and carries its element on.
    // Until the first removal the pool holds the nodes in the order they
    // were inserted, and the walk into a heap of n nodes is known from n:
    // at depth d it passes pool node 2^d - 1 + ((n + 1) mod 2^d), the last
    // at depth floor(log2(n + 1)) - 1. Nothing then waits for the links
    // that lead there (they lead to the same nodes).
    const auto walk = [&](auto knownPath) {
      constexpr bool kKnown = decltype(knownPath)::value;
      const std::uint32_t path = added + 1;
      std::uint32_t node = 0;
      for (std::uint32_t level = 2;; level <<= 1) {
        tNode& at = pool[node];
        // The links are read into registers before any store, so that the
        // next node's position does not wait for a reload.
        const std::uint32_t left = at.left, right = at.right;
        at.left = right;
        at.right = left;
        if (key < at.key) {
          std::swap(at.element, element);
          std::swap(at.key, key);
          index[at.element] = node;
        }
        if (kKnown ? level > path >> 1 : right == kNone) {
          at.left = added;
          parent = node;
          return;
        }
        node = kKnown ? level - 1 + (path & (level - 1)) : right;
      }
    };
    if (mInOrder)
      walk(std::true_type{});
    else
      walk(std::false_type{});
  }
  pool[added] = tNode{element, key, kNone, kNone, parent};
  index[element] = added;
  ++mCount;
}

template <typename K> void qzIndexedHeap<K>::remove(std::uint32_t element) {
  const std::uint32_t node = mIndex[element];
  if (node == kNone) return;
  removeNode(node);
  mIndex[element] = kNone;
  --mCount;
}

template <typename K>
void qzIndexedHeap<K>::update(std::uint32_t element, K key)
  requires std::is_same_v<K, float>
{
  remove(element);
  insert(element, key);
}

template <typename K> void qzIndexedHeap<K>::removeNode(std::uint32_t node) {
  mInOrder = false;
  tNode* const pool = mPool.data();
  std::uint32_t* const index = mIndex.data();
  // The promoted child's links are read with its element and key, so that
  // the next level's children are known without another read of the node.
  std::uint32_t left = pool[node].left, right = pool[node].right;
  for (;;) {
    std::uint32_t child;
    if (right == kNone) {
      if (left == kNone) break;
      child = left;
    } else {
      child = left != kNone && pool[right].key > pool[left].key ? left : right;
    }
    const tNode& promoted = pool[child];
    const std::uint32_t element = promoted.element;
    const K key = promoted.key;
    left = promoted.left;
    right = promoted.right;
    pool[node].element = element;
    pool[node].key = key;
    index[element] = node;
    node = child;
  }
  tNode& leaf = pool[node];
  if (leaf.parent != kNone) {
    tNode& parent = pool[leaf.parent];
    (parent.left == node ? parent.left : parent.right) = kNone;
  }
  leaf.parent = kNone;
  // Keep the nodes in use at the front of the pool. The root is the first
  // pool node and so never moves.
  const std::uint32_t last = mCount - 1;
  if (node == last) return;
  leaf = pool[last];
  if (leaf.left != kNone) pool[leaf.left].parent = node;
  if (leaf.right != kNone) pool[leaf.right].parent = node;
  if (leaf.parent != kNone) {
    tNode& parent = pool[leaf.parent];
    (parent.left == last ? parent.left : parent.right) = node;
  }
  index[leaf.element] = node;
}

template <typename K>
void qzIndexedHeap<K>::prefetchRemovals(const std::uint32_t* elements, std::size_t count) const {
  constexpr std::size_t kAtOnce = 16;
  const tNode* const pool = mPool.data();
  for (std::size_t first = 0; first < count; first += kAtOnce) {
    std::uint32_t at[kAtOnce];
    std::size_t walking = 0;
    for (std::size_t k = first; k < std::min(count, first + kAtOnce); ++k)
      if (const std::uint32_t node = mIndex[elements[k]]; node != kNone) at[walking++] = node;
    // One step of every walk a round, each choosing the child removeNode
    // would promote.
    while (walking > 0) {
      std::size_t still = 0;
      for (std::size_t k = 0; k < walking; ++k) {
        const std::uint32_t left = pool[at[k]].left, right = pool[at[k]].right;
        if (left == kNone && right == kNone) continue;
        const std::uint32_t child = right == kNone || (left != kNone && pool[right].key > pool[left].key) ? left : right;
        __builtin_prefetch(&mIndex[pool[child].element], 1);
        at[still++] = child;
      }
      walking = still;
    }
  }
}

template class qzIndexedHeap<float>;
template class qzIndexedHeap<unsigned int>;
