// The document-reading fuzz harness over its seed corpus and over seeds with
// bytes changed at random, so that the dev and asan runs exercise it too.

#include "DocumentTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int DocumentReadFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<QByteArray> Seeds() { return tasktest::ReadSeeds(QZ_TASKCORE_FUZZ_CORPUS); }

int ReadDocument(const QByteArray& input) {
  return DocumentReadFuzzOneInput(reinterpret_cast<const std::uint8_t*>(input.constData()),
                                  static_cast<std::size_t>(input.size()));
}

TEST(DocumentReadFuzz, SeedsAndMutatedSeeds) {
  const std::vector<QByteArray> seeds = Seeds();
  ASSERT_EQ(seeds.size(), 5u);
  std::mt19937 random(82);
  // Changes that keep the JSON readable often enough: digits, quotes and
  // brackets swapped for one another.
  const char replacements[] = "0123456789\"[]{}:,tfn-.eZT";
  for (const QByteArray& seed : seeds) {
    ASSERT_EQ(ReadDocument(seed), 0);
    for (int round = 0; round < 300; ++round) {
      QByteArray input = seed;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int i = 0; i < changes; ++i)
        input[static_cast<int>(random() % input.size())] =
            replacements[random() % (sizeof replacements - 1)];
      ASSERT_EQ(ReadDocument(input), 0) << input.constData();
    }
  }
}

} // namespace
