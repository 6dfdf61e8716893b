#include "processing/qzKeyBuckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using qz::meshlib::tKeyBuckets;

// A heap that takes the buckets in order tops the smallest key only if no
// key of a later bucket is below one of an earlier: buckets must follow the
// float order across signs, zeros, subnormals and infinities, and keys equal
// as floats must share one.
TEST(KeyBucketsTest, BucketsFollowTheOrderOfKeys) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kMax = std::numeric_limits<float>::max();
  constexpr float kTiny = std::numeric_limits<float>::denorm_min();
  const float ascending[] = {-kInf, -kMax,  -1e10f, -1.2f,  -1.0f, -1e-30f, -kTiny, -0.0f, 0.0f,
                             kTiny, 1e-38f, 1e-30f, 0.001f, 1.0f,  1.1f,    1.125f, 2.0f,  1e10f, kMax, kInf};
  for (std::size_t k = 1; k < std::size(ascending); ++k)
    EXPECT_LE(tKeyBuckets::bucketOf(ascending[k - 1]), tKeyBuckets::bucketOf(ascending[k])) << ascending[k];

  struct Pair {
    float low, high;
    bool shared;
  };
  // An eighth of an octave a bucket: 1 and 1.1 share one, 1.125 starts the
  // next; the smallest subnormals lie with 0, the negative ones below it.
  const Pair pairs[] = {{-0.0f, 0.0f, true}, {1.0f, 1.1f, true},    {1.1f, 1.125f, false},
                        {-1.1f, -1.0f, true}, {-kTiny, 0.0f, false}, {0.0f, kTiny, true}};
  for (const Pair& p : pairs)
    EXPECT_EQ(tKeyBuckets::bucketOf(p.low) == tKeyBuckets::bucketOf(p.high), p.shared) << p.low << " " << p.high;
}

TEST(KeyBucketsTest, BucketsAreTakenInOrderWithTheirEntriesAsAdded) {
  tKeyBuckets buckets;
  buckets.add(1, 3.0f);
  buckets.add(2, -2.0f);
  buckets.add(3, 0.001f);
  buckets.add(4, 3.01f);
  // A stale entry: the caller tells it apart when its bucket is taken.
  buckets.add(3, 3.0f);
  EXPECT_FALSE(buckets.taken(-std::numeric_limits<float>::infinity()));

  std::uint32_t bucket = 0;
  std::vector<std::uint32_t> entries{99};
  const std::vector<std::vector<std::uint32_t>> expected{{2}, {3}, {1, 4, 3}};
  const float keys[] = {-2.0f, 0.001f, 3.0f};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_FALSE(buckets.taken(keys[k]));
    ASSERT_TRUE(buckets.takeNext(bucket, entries));
    EXPECT_EQ(bucket, tKeyBuckets::bucketOf(keys[k]));
    EXPECT_EQ(entries, expected[k]);
    EXPECT_TRUE(buckets.taken(keys[k]));
  }
  // The bucket right above the last one taken still waits: a key there that
  // went to the heap could top it while a smaller one of its bucket waits.
  EXPECT_TRUE(buckets.taken(std::nextafter(3.25f, 0.0f)));
  EXPECT_FALSE(buckets.taken(3.25f));
  EXPECT_FALSE(buckets.taken(3.5f));
  EXPECT_FALSE(buckets.takeNext(bucket, entries));
  // With every bucket passed, every key counts as taken.
  EXPECT_TRUE(buckets.taken(std::numeric_limits<float>::max()));
}
