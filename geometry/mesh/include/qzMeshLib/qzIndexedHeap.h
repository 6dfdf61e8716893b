#pragma once

#include <qzMeshLib/qzMeshLibExport.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

/// A fixed-capacity min-priority queue of element numbers (0 .. capacity-1)
/// keyed by K, with direct access to every element through its number, so
/// that an element is removed or re-keyed without a search. The tree is a
/// pool of nodes allocated once: insertion swaps the children of every node
/// it passes and descends on the left; removal promotes children and moves
/// the last pool node into the freed one, so operations never allocate and
/// cost the tree's depth. Keys equal to a node's key go below it; on removal
/// equal children promote the right one. A float key that is not a number
/// is kept as +infinity. Nodes are linked by their 32-bit pool positions.
/// Built for K = float and K = unsigned int.
/// Threads: one at a time.
template <typename K> class QZMESHLIB_EXPORT qzIndexedHeap {
public:
  explicit qzIndexedHeap(std::uint32_t capacity);
  ~qzIndexedHeap();
  qzIndexedHeap(const qzIndexedHeap&) = delete;
  qzIndexedHeap& operator=(const qzIndexedHeap&) = delete;

  /// element below the capacity and not in the heap.
  void insert(std::uint32_t element, K key);
  /// Nothing when element is not in the heap.
  void remove(std::uint32_t element);
  /// remove, then insert.
  void update(std::uint32_t element, K key)
    requires std::is_same_v<K, float>;
  /// The element and key of the minimum; only when size() > 0.
  std::pair<std::uint32_t, K> top() const { return {mPool[0].element, mPool[0].key}; }
  std::uint32_t size() const { return mCount; }
  /// Asks the memory for the element's index entry, so that an operation
  /// on it soon after waits less.
  void prefetchIndex(std::uint32_t element) const { __builtin_prefetch(&mIndex[element], 1); }
  /// Asks for the element's node, when it is in the heap: best some time
  /// after prefetchIndex.
  void prefetchNode(std::uint32_t element) const {
    if (mIndex[element] != kNone) __builtin_prefetch(&mPool[mIndex[element]], 1);
  }

  /// Walks the removals of the given elements (those in the heap) ahead,
  /// all at once and changing nothing, so that the nodes and index entries
  /// they will rewrite are at hand when they run soon after: each walk is a
  /// chain of reads down the tree, and the chains of several elements then
  /// overlap. Where an operation in between changes a path, that removal
  /// only finds less at hand.
  void prefetchRemovals(const std::uint32_t* elements, std::size_t count) const;

private:
  // The tests read the pool and the index table through it.
  template <typename> friend struct qzIndexedHeapInspector;

  /// The link of no node.
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  /// Links are pool positions, kNone for none.
  struct tNode {
    std::uint32_t element;
    K key;
    std::uint32_t left;
    std::uint32_t right;
    std::uint32_t parent;
  };
  void removeNode(std::uint32_t node);

  /// Pool position of every element's node, kNone when it is not in the heap.
  std::vector<std::uint32_t> mIndex;
  std::vector<tNode> mPool;
  /// The root is pool position 0 whenever the heap is not empty.
  std::uint32_t mCount = 0;
  /// Whether nothing was removed yet: the pool holds the nodes in the order
  /// they were inserted.
  bool mInOrder = true;
};

extern template class qzIndexedHeap<float>;
extern template class qzIndexedHeap<unsigned int>;
