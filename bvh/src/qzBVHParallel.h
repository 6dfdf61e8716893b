#pragma once

// Running the builders' independent pieces of work (chunks of primitives,
// whole subtrees) on the system's worker pool. The pieces never depend on
// which worker runs them or in which order, so a build gives the same
// hierarchy on any number of threads.

#include "qzBVHDetail.h"

#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzPrefault.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <memory>
#include <numeric>
#include <vector>

namespace qzBVHDetail {

struct IndexJob {
  std::size_t index;
};

/// Calls (*work)(index, scratch) for every job, scratch being this worker's
/// own Scratch, made on its first job.
template <class Scratch, class Work>
class IndexSolver : public qz::ConcurrentPool::RecursiveSolverInterface<IndexJob, qz::concurrentImpl::ReduceDummy,
                                                                        IndexSolver<Scratch, Work>> {
  using Base =
      qz::ConcurrentPool::RecursiveSolverInterface<IndexJob, qz::concurrentImpl::ReduceDummy, IndexSolver<Scratch, Work>>;

public:
  explicit IndexSolver(const Work* work) : mWork(work) {}
  // A worker's copy shares the work, never the scratch.
  IndexSolver(const IndexSolver& other) : Base(other), mWork(other.mWork) {}

  void processJob(IndexJob* job, std::vector<IndexJob*>&) {
    if (!mScratch) mScratch = std::make_unique<Scratch>();
    (*mWork)(job->index, *mScratch);
  }

private:
  const Work* mWork;
  std::unique_ptr<Scratch> mScratch;
};

/// work(i, scratch) for i from 0 to count - 1: on the pool's workers, index 0
/// first, one index per take so that the callers can hand the largest pieces
/// out first; on the calling thread, in order, when pool is null (or count
/// is 1). work must be safe to call from several threads at once on
/// different indices. Returns when every call has returned.
template <class Scratch, class Work> void forEachIndex(qz::ConcurrentPool* pool, std::size_t count, const Work& work) {
  if (pool == nullptr || count <= 1) {
    const auto scratch = std::make_unique<Scratch>();
    for (std::size_t i = 0; i < count; ++i) work(i, *scratch);
    return;
  }
  // The pool takes its jobs from the back of the list.
  std::vector<IndexJob*> jobs;
  jobs.reserve(count);
  for (std::size_t i = count; i-- > 0;) jobs.push_back(new IndexJob{i});
  IndexSolver<Scratch, Work> solver(&work);
  pool->run(jobs, solver, 1);
}

/// Scratch for work that needs none.
struct NoScratch {};

/// Faults in the pages of [data, data + bytes) on the pool's workers, so
/// that the first write to a fresh large array does not take its page
/// faults (and the kernel's zeroing of the pages) one by one on the calling
/// thread. The contents are left as they are. Where the kernel cannot
/// populate a range, the first write faults it in as before.
inline void faultInOnWorkers(qz::ConcurrentPool* pool, void* data, std::size_t bytes) {
  constexpr std::size_t kPiece = std::size_t(2) << 20;
  if (pool == nullptr || bytes < 2 * kPiece) return;
  // Pieces of whole pages, so that no page is left between two of them.
  const qz::qzPageRun run = qz::wholePagesIn(data, bytes);
  forEachIndex<NoScratch>(pool, (run.bytes + kPiece - 1) / kPiece, [&](std::size_t k, NoScratch&) {
    const std::size_t from = k * kPiece;
    qz::prefaultForWriting(run.begin + from, std::min(kPiece, run.bytes - from));
  });
}

/// Makes v hold count elements, for a caller that then writes every one of
/// them: the elements v keeps hold what they held (no fill), new ones are
/// value-initialised. When v must grow, its new storage is faulted in on
/// the pool's workers first and the calling thread's construction runs at
/// memory speed.
template <typename T> void resizeOnFaultedStorage(qz::ConcurrentPool* pool, std::vector<T>& v, std::size_t count) {
  if (v.capacity() < count) {
    std::vector<T>().swap(v);
    v.reserve(count);
    faultInOnWorkers(pool, v.data(), count * sizeof(T));
  }
  v.resize(count);
}

/// Turns the chunks' counts of a digit into their first places (digit by
/// digit, and chunk by chunk within a digit; each digit's start into
/// starts when given) and moves every pair of each chunk of chunkSize
/// there on the pool: a stable scatter by digit.
template <typename Key, typename DigitOf>
void scatterByDigit(qz::ConcurrentPool* pool, std::vector<std::array<std::size_t, 256>>& offsets, std::size_t n,
                    std::size_t chunkSize, const DigitOf& digitOf, const Key* fromKeys, const std::uint32_t* fromValues,
                    Key* toKeys, std::uint32_t* toValues, std::array<std::size_t, 256>* starts) {
  std::size_t sum = 0;
  for (int d = 0; d < 256; ++d) {
    if (starts) (*starts)[d] = sum;
    for (std::array<std::size_t, 256>& chunk : offsets) {
      const std::size_t count = chunk[d];
      chunk[d] = sum;
      sum += count;
    }
  }
  forEachIndex<NoScratch>(pool, offsets.size(), [&](std::size_t c, NoScratch&) {
    std::array<std::size_t, 256>& at = offsets[c];
    for (std::size_t i = c * chunkSize, end = std::min(n, i + chunkSize); i < end; ++i) {
      const std::size_t to = at[digitOf(fromKeys[i])]++;
      toKeys[to] = fromKeys[i];
      toValues[to] = fromValues[i];
    }
  });
}

/// radixSortPairs (qzBVHDetail.h) with its counting and scattering spread
/// over chunks of the arrays on the pool: the same stable order, every
/// chunk counting its digits and scattering them to the places that the
/// chunks before it leave free.
template <typename Key>
void parallelRadixSortPairs(qz::ConcurrentPool* pool, Key* keys, Key* keyBuffer, std::uint32_t* values,
                            std::uint32_t* valueBuffer, std::size_t n) {
  using Bits = std::conditional_t<sizeof(Key) == 8, std::uint64_t, std::uint32_t>;
  using Histogram = std::array<std::size_t, 256>;
  constexpr int passes = int(sizeof(Key));
  constexpr std::size_t kChunk = 65536;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  if (pool == nullptr || chunks <= 1) return radixSortPairs(keys, keyBuffer, values, valueBuffer, n);

  // The digits of every pass, counted once: a digit that all keys share
  // moves nothing.
  std::vector<std::array<Histogram, passes>> all(chunks);
  forEachIndex<NoScratch>(pool, chunks, [&](std::size_t c, NoScratch&) {
    std::array<Histogram, passes>& h = all[c];
    for (Histogram& digit : h) digit.fill(0);
    for (std::size_t i = c * kChunk, end = std::min(n, i + kChunk); i < end; ++i) {
      const Bits bits = std::bit_cast<Bits>(keys[i]);
      for (int p = 0; p < passes; ++p) ++h[p][(bits >> (8 * p)) & 0xFF];
    }
  });
  std::vector<Histogram> offsets(chunks);
  Key* fromKeys = keys;
  Key* toKeys = keyBuffer;
  std::uint32_t* fromValues = values;
  std::uint32_t* toValues = valueBuffer;
  bool moved = false;
  for (int p = 0; p < passes; ++p) {
    std::size_t shared = 0;
    for (std::size_t c = 0; c < chunks; ++c) shared += all[c][p][(std::bit_cast<Bits>(fromKeys[0]) >> (8 * p)) & 0xFF];
    if (shared == n) continue;
    // The chunks' counts of this pass in the current order (the first
    // pass's are those counted above).
    if (moved) {
      forEachIndex<NoScratch>(pool, chunks, [&](std::size_t c, NoScratch&) {
        Histogram& h = offsets[c];
        h.fill(0);
        for (std::size_t i = c * kChunk, end = std::min(n, i + kChunk); i < end; ++i)
          ++h[(std::bit_cast<Bits>(fromKeys[i]) >> (8 * p)) & 0xFF];
      });
    } else {
      for (std::size_t c = 0; c < chunks; ++c) offsets[c] = all[c][p];
    }
    scatterByDigit(
        pool, offsets, n, kChunk, [p](Key key) { return std::size_t((std::bit_cast<Bits>(key) >> (8 * p)) & 0xFF); },
        fromKeys, fromValues, toKeys, toValues, nullptr);
    std::swap(fromKeys, toKeys);
    std::swap(fromValues, toValues);
    moved = true;
  }
  if (fromKeys != keys) {
    forEachIndex<NoScratch>(pool, chunks, [&](std::size_t c, NoScratch&) {
      const std::size_t begin = c * kChunk, end = std::min(n, begin + kChunk);
      std::copy(fromKeys + begin, fromKeys + end, keys + begin);
      std::copy(fromValues + begin, fromValues + end, values + begin);
    });
  }
}

/// Counts of the digits of a bucket sort's passes, one set per worker.
struct BucketScratch {
  static constexpr unsigned kDigitBits = 13;
  static constexpr unsigned kMaxPasses = (64 + kDigitBits - 1) / kDigitBits;
  std::array<std::array<std::uint32_t, std::size_t(1) << kDigitBits>, kMaxPasses> counts;
};

/// Stably sorts the n pairs of keys and values (which serve as scratch) on
/// the low bits of their keys, the higher bits being the same in all, into
/// toKeys and toValues. Digits of 13 bits: a bucket's pairs stay in the
/// caches, so fewer passes count more than a small table.
template <typename Key>
void sortBucketPairs(Key* keys, std::uint32_t* values, Key* toKeys, std::uint32_t* toValues, std::size_t n,
                     unsigned bits, BucketScratch& scratch) {
  using Bits = std::conditional_t<sizeof(Key) == 8, std::uint64_t, std::uint32_t>;
  constexpr unsigned kDigitBits = BucketScratch::kDigitBits;
  constexpr Bits kMask = (Bits(1) << kDigitBits) - 1;
  const unsigned passes = (bits + kDigitBits - 1) / kDigitBits;
  for (unsigned p = 0; p < passes; ++p) scratch.counts[p].fill(0);
  for (std::size_t i = 0; i < n; ++i) {
    const Bits key = std::bit_cast<Bits>(keys[i]);
    for (unsigned p = 0; p < passes; ++p) ++scratch.counts[p][(key >> (kDigitBits * p)) & kMask];
  }
  Key* fromKeys = keys;
  std::uint32_t* fromValues = values;
  Key* otherKeys = toKeys;
  std::uint32_t* otherValues = toValues;
  for (unsigned p = 0; p < passes && n > 0; ++p) {
    std::array<std::uint32_t, std::size_t(1) << kDigitBits>& at = scratch.counts[p];
    const unsigned shift = kDigitBits * p;
    // A digit that all keys share moves nothing.
    if (at[(std::bit_cast<Bits>(fromKeys[0]) >> shift) & kMask] == n) continue;
    std::uint32_t sum = 0;
    for (std::uint32_t& count : at) {
      const std::uint32_t c = count;
      count = sum;
      sum += c;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t to = at[(std::bit_cast<Bits>(fromKeys[i]) >> shift) & kMask]++;
      otherKeys[to] = fromKeys[i];
      otherValues[to] = fromValues[i];
    }
    std::swap(fromKeys, otherKeys);
    std::swap(fromValues, otherValues);
  }
  if (fromKeys != toKeys) {
    std::copy(fromKeys, fromKeys + n, toKeys);
    std::copy(fromValues, fromValues + n, toValues);
  }
}

/// The same stable order as radixSortPairs for keys of at most keyBits
/// bits: one parallel pass on their top 8 bits, then every bucket sorted
/// apart on one worker (largest first), where its passes stay in the
/// caches. When one bucket would hold more than a quarter of the keys, the
/// digit-by-digit parallel sort instead. With valuesArePositions the
/// values are not read: each starts as its own position (written in the
/// first pass over the keys, which saves a run of the pool).
template <typename Key>
void bucketRadixSortPairs(qz::ConcurrentPool* pool, Key* keys, Key* keyBuffer, std::uint32_t* values,
                          std::uint32_t* valueBuffer, std::size_t n, unsigned keyBits, bool valuesArePositions = false) {
  using Bits = std::conditional_t<sizeof(Key) == 8, std::uint64_t, std::uint32_t>;
  using Histogram = std::array<std::size_t, 256>;
  constexpr std::size_t kChunk = 65536;
  const std::size_t chunks = (n + kChunk - 1) / kChunk;
  if (pool == nullptr || chunks <= 1) {
    if (valuesArePositions) std::iota(values, values + n, std::uint32_t(0));
    return radixSortPairs(keys, keyBuffer, values, valueBuffer, n);
  }
  const unsigned shift = keyBits > 8 ? keyBits - 8 : 0;
  const auto bucketOf = [shift](Key key) { return std::size_t((std::bit_cast<Bits>(key) >> shift) & 0xFF); };

  std::vector<Histogram> offsets(chunks);
  forEachIndex<NoScratch>(pool, chunks, [&](std::size_t c, NoScratch&) {
    Histogram& h = offsets[c];
    h.fill(0);
    const std::size_t begin = c * kChunk, end = std::min(n, begin + kChunk);
    if (valuesArePositions) std::iota(values + begin, values + end, std::uint32_t(begin));
    for (std::size_t i = begin; i < end; ++i) ++h[bucketOf(keys[i])];
  });
  Histogram start{}, size{};
  for (std::size_t c = 0; c < chunks; ++c)
    for (int d = 0; d < 256; ++d) size[d] += offsets[c][d];
  if (*std::max_element(size.begin(), size.end()) > n / 4)
    return parallelRadixSortPairs(pool, keys, keyBuffer, values, valueBuffer, n);
  scatterByDigit(pool, offsets, n, kChunk, bucketOf, keys, values, keyBuffer, valueBuffer, &start);
  std::vector<int> buckets;
  for (int d = 0; d < 256; ++d)
    if (size[d] > 0) buckets.push_back(d);
  std::stable_sort(buckets.begin(), buckets.end(), [&](int a, int b) { return size[a] > size[b]; });
  forEachIndex<BucketScratch>(pool, buckets.size(), [&](std::size_t k, BucketScratch& scratch) {
    const std::size_t begin = start[buckets[k]], count = size[buckets[k]];
    sortBucketPairs(keyBuffer + begin, valueBuffer + begin, keys + begin, values + begin, count, shift, scratch);
  });
}

} // namespace qzBVHDetail
