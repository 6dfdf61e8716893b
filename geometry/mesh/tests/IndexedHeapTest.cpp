#include <qzMeshLib/qzIndexedHeap.h>

#include <gtest/gtest.h>

#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

/// Reads the heap's pool and index table (the class names it its friend).
template <typename K> struct qzIndexedHeapInspector {
  using Heap = qzIndexedHeap<K>;
  using Node = typename Heap::tNode;
  static constexpr std::uint32_t kNone = Heap::kNone;

  static std::ptrdiff_t poolPosition(const Heap& heap, std::uint32_t element) {
    const std::uint32_t node = heap.mIndex[element];
    return node == kNone ? -1 : std::ptrdiff_t(node);
  }
  /// The index table, the pool and the count as bytes, to compare states.
  static std::string bytes(const Heap& heap) {
    std::string out(reinterpret_cast<const char*>(heap.mIndex.data()), heap.mIndex.size() * sizeof(std::uint32_t));
    out.append(reinterpret_cast<const char*>(heap.mPool.data()), heap.mPool.size() * sizeof(Node));
    out.append(reinterpret_cast<const char*>(&heap.mCount), sizeof heap.mCount);
    return out;
  }
  /// The tree's links, order and index table agree; nodes in use are the
  /// first size() pool entries and the root is the first.
  static void check(const Heap& heap) {
    std::uint32_t listed = 0;
    for (std::uint32_t e = 0; e < heap.mIndex.size(); ++e) {
      const std::uint32_t at = heap.mIndex[e];
      if (at == kNone) continue;
      ++listed;
      ASSERT_LT(at, heap.mCount);
      const Node& node = heap.mPool[at];
      ASSERT_EQ(node.element, e);
      if (node.parent != kNone) {
        const Node& parent = heap.mPool[node.parent];
        ASSERT_TRUE(parent.left == at || parent.right == at);
        ASSERT_FALSE(node.key < parent.key);
      } else {
        ASSERT_EQ(at, 0u);
      }
      for (const std::uint32_t child : {node.left, node.right}) {
        if (child != kNone) {
          ASSERT_EQ(heap.mPool[child].parent, at);
        }
      }
    }
    ASSERT_EQ(listed, heap.mCount);
  }
};

namespace {

TEST(IndexedHeapTest, TiesAndRemovals) {
  qzIndexedHeap<float> heap(8);
  heap.insert(0, 1.0f);
  heap.insert(1, 1.0f);
  // An equal key goes below the node it meets.
  EXPECT_EQ(heap.top().first, 0u);
  heap.remove(0);
  EXPECT_EQ(heap.top(), std::make_pair(1u, 1.0f));
  heap.remove(5); // not in the heap
  EXPECT_EQ(heap.size(), 1u);
  heap.remove(1);
  EXPECT_EQ(heap.size(), 0u);
  qzIndexedHeapInspector<float>::check(heap);

  // Root 0 with children 2 (left) and 1 (right) of equal keys: the right
  // child is promoted.
  heap.insert(0, 0.0f);
  heap.insert(1, 5.0f);
  heap.insert(2, 5.0f);
  heap.remove(0);
  EXPECT_EQ(heap.top().first, 1u);
  qzIndexedHeapInspector<float>::check(heap);
}

TEST(IndexedHeapTest, RemovalKeepsThePoolDense) {
  qzIndexedHeap<float> heap(8);
  for (std::uint32_t e = 0; e < 5; ++e) heap.insert(e, float(e));
  using Inspector = qzIndexedHeapInspector<float>;
  // The freed leaf is the last node in use: nothing moves.
  const std::uint32_t last = [&] {
    for (std::uint32_t e = 0; e < 5; ++e)
      if (Inspector::poolPosition(heap, e) == 4) return e;
    return 99u;
  }();
  std::vector<std::ptrdiff_t> before;
  for (std::uint32_t e = 0; e < 5; ++e) before.push_back(Inspector::poolPosition(heap, e));
  heap.remove(last);
  for (std::uint32_t e = 0; e < 5; ++e) {
    if (e != last) {
      EXPECT_EQ(Inspector::poolPosition(heap, e), before[e]) << e;
    }
  }
  Inspector::check(heap);
  // Removing the minimum frees some other node: the last one moves into it
  // and its element's index entry follows.
  heap.remove(0);
  for (std::uint32_t e = 1; e < 5; ++e) {
    if (e != last) {
      EXPECT_LT(Inspector::poolPosition(heap, e), 3) << e;
    }
  }
  Inspector::check(heap);
}

TEST(IndexedHeapTest, KeyOrders) {
  qzIndexedHeap<unsigned int> unsignedHeap(4);
  unsignedHeap.insert(0, 0xFFFFFFFFu);
  unsignedHeap.insert(1, 0x7FFFFFFFu);
  EXPECT_EQ(unsignedHeap.top().first, 1u);
  unsignedHeap.insert(2, 0u);
  EXPECT_EQ(unsignedHeap.top().first, 2u);

  // A NaN cost counts as +infinity.
  qzIndexedHeap<float> heap(4);
  heap.insert(0, std::numeric_limits<float>::quiet_NaN());
  heap.insert(1, 5.0f);
  heap.insert(2, std::numeric_limits<float>::infinity());
  EXPECT_EQ(heap.top().first, 1u);
  heap.remove(1);
  EXPECT_EQ(heap.top().second, std::numeric_limits<float>::infinity());
  heap.update(0, -1.0f);
  EXPECT_EQ(heap.top(), std::make_pair(0u, -1.0f));
}

template <typename K> void randomCalls(K (*draw)(std::mt19937&)) {
  constexpr std::uint32_t kElements = 300;
  qzIndexedHeap<K> heap(kElements);
  std::vector<bool> present(kElements, false);
  std::vector<K> keys(kElements);
  std::multiset<K> reference;
  std::mt19937 random(11);
  std::vector<std::uint32_t> everyElement(kElements);
  std::iota(everyElement.begin(), everyElement.end(), 0u);
  for (int call = 0; call < 100000; ++call) {
    const std::uint32_t e = random() % kElements;
    const K key = draw(random);
    if (present[e]) reference.erase(reference.find(keys[e]));
    if (present[e] && random() % 3 == 0) {
      heap.remove(e);
      present[e] = false;
    } else {
      heap.remove(e);
      heap.insert(e, key);
      keys[e] = key;
      present[e] = true;
      reference.insert(key);
    }
    ASSERT_EQ(heap.size(), reference.size());
    if (!reference.empty()) {
      ASSERT_EQ(heap.top().second, *reference.begin()) << call;
      ASSERT_EQ(keys[heap.top().first], heap.top().second);
    }
    if (call % 5000 == 0) {
      // Walking removals ahead, of elements in the heap or not, changes
      // nothing.
      const std::string before = qzIndexedHeapInspector<K>::bytes(heap);
      heap.prefetchRemovals(everyElement.data(), everyElement.size());
      ASSERT_EQ(qzIndexedHeapInspector<K>::bytes(heap), before);
      qzIndexedHeapInspector<K>::check(heap);
    }
  }
}

TEST(IndexedHeapTest, RandomCallsTopTheMinimum) {
  randomCalls<float>([](std::mt19937& r) { return float(r() % 1000) * 0.25f; });
  randomCalls<unsigned int>([](std::mt19937& r) { return unsigned(r()); });
}

/// A fixed run of calls drawn from a few keys (ties, -0 beside 0, +infinity
/// and NaN among the floats, 0xFFFFFFFF and 0x80000000 among the unsigned
/// ones) on a heap of the given capacity: the whole state (index table,
/// every pool node, used or not, and the count) after every every-th call,
/// folded into one fingerprint.
template <typename K>
std::uint64_t callsFingerprint(std::uint32_t capacity, int calls, int every, const std::vector<K>& keys) {
  qzIndexedHeap<K> heap(capacity);
  std::mt19937 random(capacity);
  std::uint64_t h = 14695981039346656037ull;
  for (int call = 0; call < calls; ++call) {
    const std::uint32_t e = random() % capacity;
    const K key = keys[random() % keys.size()];
    switch (random() % 4) {
    case 0:
      heap.remove(e);
      break;
    case 1:
      if (heap.size() > 0) heap.remove(heap.top().first);
      break;
    default:
      heap.remove(e);
      heap.insert(e, key);
    }
    if (call % every == 0 || call == calls - 1) {
      const std::string state = qzIndexedHeapInspector<K>::bytes(heap);
      for (const char c : state) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
  }
  return h;
}

// The edge collapses' outputs and the solver's orderings depend on which of
// equal keys comes first, and that on the tree's exact shape: the pool and
// index table must evolve exactly as the insertion and removal rules say,
// which the order checks above cannot see. The fingerprints were taken from
// the heap as first written.
TEST(IndexedHeapTest, StatesAfterEveryCallKeepTheirFingerprints) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> floats = {0.0f, -0.0f, 1.0f, 1.0f, 2.0f, inf, std::numeric_limits<float>::quiet_NaN()};
  const std::vector<unsigned int> unsigneds = {0u, 1u, 2u, 0x80000000u, 0xFFFFFFFFu};
  EXPECT_EQ(callsFingerprint<float>(40, 20000, 1, floats), 0x4ed401ac811c275aull);
  EXPECT_EQ(callsFingerprint<unsigned int>(40, 20000, 1, unsigneds), 0x07a7ff0649776e18ull);
  EXPECT_EQ(callsFingerprint<float>(3000, 40000, 64, floats), 0xeac712ee17c9cb93ull);
  EXPECT_EQ(callsFingerprint<unsigned int>(3000, 40000, 64, unsigneds), 0xf0da4b1628f37776ull);
}

} // namespace
