#pragma once

// Chained hash table with a bucket count fixed at construction: it never
// grows, rehashes or removes single entries, so every entry keeps its
// address until the table is destroyed (the dual-octree mesher keeps
// pointers to stored values). Keys hash through Hash::hash(key, buckets).
// Move-only; one thread at a time. Failing allocations throw the
// allocator's exception, a bucket array too large to address
// std::length_error.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>

template <typename Key, typename Value, typename Hash> class qzHashTbl {
public:
  struct tData {
    Key key;
    Value value;
    tData* next;
  };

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
      : mBuckets(other.mBuckets), mBucketCount(other.mBucketCount),
        mElementCount(other.mElementCount) {
    other.mBuckets = nullptr;
    other.mBucketCount = 0;
    other.mElementCount = 0;
  }
  qzHashTbl& operator=(qzHashTbl&& other) noexcept {
    if (this != &other) {
      release();
      mBuckets = other.mBuckets;
      mBucketCount = other.mBucketCount;
      mElementCount = other.mElementCount;
      other.mBuckets = nullptr;
      other.mBucketCount = 0;
      other.mElementCount = 0;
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
    *link = new tData{key, value, nullptr};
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
  /// Deletes node and every node after it in its chain, by a loop: a long
  /// chain must not run out of stack.
  static void RecurseDelete(tData* node) {
    while (node) {
      tData* next = node->next;
      delete node;
      node = next;
    }
  }
  void release() {
    for (std::uint64_t bucket = 0; bucket < mBucketCount; ++bucket) RecurseDelete(mBuckets[bucket]);
    std::free(mBuckets);
    mBuckets = nullptr;
  }

  tData** mBuckets = nullptr;
  std::uint64_t mBucketCount = 0;
  std::uint32_t mElementCount = 0;
};
