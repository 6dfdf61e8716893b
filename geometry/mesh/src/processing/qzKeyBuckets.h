#pragma once

// Elements waiting to enter a heap, grouped in buckets of their float keys.
// A heap that holds only the keys of the buckets already taken, and takes
// the next bucket whenever it runs empty, always tops the smallest key of
// all while it stays small: every key of a bucket is below every key of the
// next one. An edge collapse re-prices its edges where it collapses, and
// most of the new costs lie above those of the edges about to go, so most
// of its edges wait here and its heap stays within the caches.

#include <cstdint>
#include <cstring>
#include <vector>

namespace qz::meshlib {

/// Buckets follow the order of float keys: a bucket holds the keys with the
/// same sign, exponent and first 3 mantissa bits (an eighth of an octave),
/// and 0 and -0 share one. An entry is never taken back: an element whose
/// key has changed since it was added leaves its entry behind, which the
/// caller recognises when the bucket is taken (its key's bucket is another,
/// or it no longer waits). Threads: one at a time.
class tKeyBuckets {
public:
  /// The bucket of a key that is a number.
  static std::uint32_t bucketOf(float key) {
    // +0 for -0, so that keys equal as floats share a bucket.
    key += 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    // The bits of a negative key count down as it grows; flipped, and the
    // sign bit set on the others, all keys count up in unsigned order.
    bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return bits >> kShift;
  }

  /// Whether the key lies in a bucket already taken: its element belongs in
  /// the heap.
  bool taken(float key) const { return bucketOf(key) < mNext; }
  /// The element waits under key (a number in a bucket not yet taken).
  void add(std::uint32_t element, float key) { mBuckets[bucketOf(key)].push_back(element); }
  /// Takes the next bucket with entries: its number in bucket and its entries
  /// in entries (replaced); false when none is left.
  bool takeNext(std::uint32_t& bucket, std::vector<std::uint32_t>& entries) {
    while (mNext < kBuckets && mBuckets[mNext].empty()) ++mNext;
    if (mNext == kBuckets) return false;
    bucket = mNext++;
    // The bucket's storage goes with its entries (no key lands there
    // again), and the storage that entries held is freed.
    entries.swap(mBuckets[bucket]);
    std::vector<std::uint32_t>().swap(mBuckets[bucket]);
    return true;
  }

private:
  static constexpr int kShift = 20;
  static constexpr std::uint32_t kBuckets = std::uint32_t(1) << (32 - kShift);
  std::vector<std::vector<std::uint32_t>> mBuckets = std::vector<std::vector<std::uint32_t>>(kBuckets);
  /// The first bucket not yet taken.
  std::uint32_t mNext = 0;
};

} // namespace qz::meshlib
