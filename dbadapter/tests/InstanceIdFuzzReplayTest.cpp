// The instance-id fuzz harness over its seeds, every prefix of each seed and
// seeds with bytes changed at random.

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int InstanceIdFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int Convert(const std::vector<std::uint8_t>& input) { return InstanceIdFuzzOneInput(input.data(), input.size()); }

TEST(InstanceIdFuzz, SeedsTheirPrefixesAndMutations) {
  qztest::LogCapture quiet; // refusals log; the harness checks the outcome
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(QZ_INSTANCE_ID_FUZZ_CORPUS)) {
    std::ifstream file(entry.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_EQ(seeds.size(), 6u);
  std::mt19937 random(91);
  for (const auto& seed : seeds) {
    for (std::size_t length = 0; length <= seed.size(); ++length)
      EXPECT_EQ(Convert(std::vector<std::uint8_t>(seed.begin(), seed.begin() + std::ptrdiff_t(length))), 0);
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> mutated = seed;
      for (int change = 0; change < 3; ++change) mutated[random() % mutated.size()] = std::uint8_t(random());
      EXPECT_EQ(Convert(mutated), 0);
    }
  }
}

} // namespace
