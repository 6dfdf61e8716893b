#pragma once

// Chained hash table with a bucket count fixed at construction: it never
// grows, rehashes or removes single entries, so every entry keeps its
// address until the table is destroyed (the dual-octree mesher keeps
// pointers to stored values). Keys hash through Hash::hash(key, buckets).
// Nodes are carved in order from slabs and freed slab by slab with the
// table, so keys and values must need no destructor. Move-only; one thread
// at a time. Failing allocations throw the
// allocator's exception, a bucket array too large to address
// std::length_error.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <typename Key, typename Value, typename Hash> class qzHashTbl {
public:
  struct tData {
    Key key;
    Value value;
    tData* next;
  };
  static_assert(std::is_trivially_destructible_v<tData>,
                "qzHashTbl frees its nodes without destroying them");

  template <bool Const> class tIterator {
  public:
    using tTable = std::conditional_t<Const, const qzHashTbl, qzHashTbl>;
    using tNode = std::conditional_t<Const, const tData, tData>;

    tIterator(tTable* table, std::uint64_t bucket, tNode* node)
        : mTable(table), mBucket(bucket), mNode(node) {}
    /// A mutable iterator converts to a constant one.
    template <bool C = Const, typename = std::enable_if_t<C>>
    tIterator(const tIterator<false>& other)
        : mTable(other.mTable), mBucket(other.mBucket), mNode(other.mNode) {}

    tNode& operator*() const { return *mNode; }
    tNode* operator->() const { return mNode; }
    /// The next node of the chain, else the head of the next non-empty
    /// bucket, else the end iterator.
    tIterator& operator++() {
      mNode = mNode->next;
      while (!mNode && mBucket + 1 < mTable->mBucketCount) mNode = mTable->mBuckets[++mBucket];
      return *this;
    }
    bool operator==(const tIterator& other) const {
      return mTable == other.mTable && mBucket == other.mBucket && mNode == other.mNode;
    }
    bool operator!=(const tIterator& other) const { return !(*this == other); }

  private:
    friend class qzHashTbl;
    friend class tIterator<true>;
    tTable* mTable;
    std::uint64_t mBucket;
    tNode* mNode;
  };
  using iterator = tIterator<false>;
  using const_iterator = tIterator<true>;

  /// n + 1 empty buckets. The array comes zero-filled from the allocator,
  /// so the pages of buckets never used cost nothing.
  explicit qzHashTbl(std::uint64_t n) {
    if (n >= std::numeric_limits<std::size_t>::max() / sizeof(tData*))
      throw std::length_error("qzHashTbl: bucket array too large");
    mBucketCount = n + 1;
    mBuckets = static_cast<tData**>(std::calloc(std::size_t(mBucketCount), sizeof(tData*)));
    if (!mBuckets) throw std::bad_alloc();
  }
  qzHashTbl(const qzHashTbl&) = delete;
  qzHashTbl& operator=(const qzHashTbl&) = delete;
  qzHashTbl(qzHashTbl&& other) noexcept
      : mBuckets(std::exchange(other.mBuckets, nullptr)),
        mBucketCount(std::exchange(other.mBucketCount, 0)),
        mElementCount(std::exchange(other.mElementCount, 0)), mSlabs(std::move(other.mSlabs)),
        mFreeNode(std::exchange(other.mFreeNode, nullptr)),
        mSlabEnd(std::exchange(other.mSlabEnd, nullptr)) {
    other.mSlabs.clear();
  }
  qzHashTbl& operator=(qzHashTbl&& other) noexcept {
    if (this != &other) {
      release();
      mBuckets = std::exchange(other.mBuckets, nullptr);
      mBucketCount = std::exchange(other.mBucketCount, 0);
      mElementCount = std::exchange(other.mElementCount, 0);
      mSlabs = std::move(other.mSlabs);
      other.mSlabs.clear();
      mFreeNode = std::exchange(other.mFreeNode, nullptr);
      mSlabEnd = std::exchange(other.mSlabEnd, nullptr);
    }
    return *this;
  }
  ~qzHashTbl() { release(); }

  iterator find(const Key& key) {
    const std::uint64_t bucket = Hash::hash(key, mBucketCount);
    for (tData* node = mBuckets[bucket]; node; node = node->next)
      if (node->key == key) return iterator(this, bucket, node);
    return end();
  }
  const_iterator find(const Key& key) const { return const_cast<qzHashTbl*>(this)->find(key); }

  /// Overwrites the value of an equal key, else appends the pair at the
  /// tail of its chain; the address of the stored value either way.
  Value* set(const Key& key, const Value& value) {
    tData** link = &mBuckets[Hash::hash(key, mBucketCount)];
    for (; *link; link = &(*link)->next)
      if ((*link)->key == key) {
        (*link)->value = value;
        return &(*link)->value;
      }
    *link = newNode(key, value);
    ++mElementCount;
    return &(*link)->value;
  }

  const_iterator begin() const {
    for (std::uint64_t bucket = 0; bucket < mBucketCount; ++bucket)
      if (mBuckets[bucket]) return const_iterator(this, bucket, mBuckets[bucket]);
    return end();
  }
  iterator end() { return iterator(this, mBucketCount - 1, nullptr); }
  const_iterator end() const { return const_iterator(this, mBucketCount - 1, nullptr); }

  unsigned int getNoElements() const { return mElementCount; }

private:
  /// The first slab holds kFirstSlabNodes nodes, each next one twice as
  /// many up to kLastSlabNodes (2 MiB of 32-byte nodes).
  static constexpr std::size_t kFirstSlabNodes = 64;
  static constexpr std::size_t kLastSlabNodes = std::size_t(1) << 16;
  /// Slabs start on a cache line, so that a node whose size divides 64
  /// bytes (the vertex table's 32) never straddles two.
  static constexpr std::align_val_t kSlabAlignment{std::max<std::size_t>(64, alignof(tData))};

  tData* newNode(const Key& key, const Value& value) {
    if (mFreeNode == mSlabEnd) addSlab();
    return ::new (static_cast<void*>(mFreeNode++)) tData{key, value, nullptr};
  }
  void addSlab() {
    const std::size_t nodes =
        mSlabs.empty() ? kFirstSlabNodes
                       : std::min(kLastSlabNodes, 2 * std::size_t(mSlabEnd - mSlabs.back()));
    tData* slab = static_cast<tData*>(::operator new(nodes * sizeof(tData), kSlabAlignment));
    try {
      mSlabs.push_back(slab);
    } catch (...) {
      ::operator delete(slab, kSlabAlignment);
      throw;
    }
    mFreeNode = slab;
    mSlabEnd = slab + nodes;
  }
  void release() {
    for (tData* slab : mSlabs) ::operator delete(slab, kSlabAlignment);
    mSlabs.clear();
    mFreeNode = mSlabEnd = nullptr;
    std::free(mBuckets);
    mBuckets = nullptr;
  }

  tData** mBuckets = nullptr;
  std::uint64_t mBucketCount = 0;
  std::uint32_t mElementCount = 0;
  /// Every slab of nodes, oldest first; new nodes go to [mFreeNode, mSlabEnd).
  std::vector<tData*> mSlabs;
  tData* mFreeNode = nullptr;
  tData* mSlabEnd = nullptr;
};
