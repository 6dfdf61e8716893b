/*
 * Checks that stamps drawn from a generator are valid, ordered by age and unique, also when two
 * threads draw at once. Each test makes its own generator, and since a fresh one repeats the same
 * sequence, a second generator can supply the expected stamps.
 */
#include <qzSystem/qzStamp.h>
#include <qzSystem/qzStampGenerator.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

TEST(Stamp, FirstStampIsOneAndInvalidIsLowest) {
  qz::StampGenerator generator;
  const qz::Stamp first = generator.generateStamp();
  EXPECT_TRUE(first.isValid());
  EXPECT_FALSE(qz::Stamp::Invalid().isValid());
  EXPECT_TRUE(qz::Stamp::Invalid() < first);
  EXPECT_TRUE(first.isMoreRecentThan(qz::Stamp::Invalid()));
}

TEST(Stamp, LaterStampsAreMoreRecent) {
  qz::StampGenerator generator;
  const qz::Stamp a = generator.generateStamp();
  const qz::Stamp b = generator.generateStamp();
  EXPECT_TRUE(b.isMoreRecentThan(a));
  EXPECT_TRUE(b > a);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a);
}

TEST(Stamp, ThreadsDrawDistinctConsecutiveStamps) {
  qz::StampGenerator generator;
  constexpr int kPerThread = 1000;
  std::vector<qz::Stamp> drawn[2];
  std::vector<std::thread> threads;
  // The lambda's reference leads to the array element, which outlives the threads. Each thread
  // fills its own vector, so only the generator is contended.
  for (auto& out : drawn)
    threads.emplace_back([&generator, &out] {
      for (int i = 0; i < kPerThread; ++i) out.push_back(generator.generateStamp());
    });
  for (auto& t : threads) t.join();

  std::vector<qz::Stamp> all(drawn[0]);
  all.insert(all.end(), drawn[1].begin(), drawn[1].end());
  std::sort(all.begin(), all.end());
  // Sorted, the 2000 stamps must be exactly 1..2000: one above Invalid, each
  // one above the previous.
  qz::Stamp previous = qz::Stamp::Invalid();
  qz::StampGenerator reference;
  for (const qz::Stamp& s : all) {
    // A duplicate or a gap shifts the sequence: were 5 drawn twice, the second 5 would meet 6
    // here.
    EXPECT_TRUE(s == reference.generateStamp());
    EXPECT_TRUE(s.isMoreRecentThan(previous));
    previous = s;
  }
  // Interleaving may leave gaps within one thread's stamps, but never a step back.
  for (const auto& out : drawn) EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
}

} // namespace
