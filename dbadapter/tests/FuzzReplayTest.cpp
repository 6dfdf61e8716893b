// The fuzz harnesses over their seeds, every prefix of each seed and seeds
// with bytes changed at random.

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Each harness takes one input as a pointer and a length, and Replay expects 0 back for every
// input, refused or not. The C linkage means that the linker matches these by name alone, so a
// changed parameter list would go unnoticed here.
extern "C" int InstanceIdFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int HttpResultFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int SolverResultFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int CacheFileFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int PackedFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int IndexInfoFuzzOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int UseCaseReplyFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

// Loads the whole corpus into memory, then feeds one harness all prefixes of each seed followed by
// its mutations. A wrong seed count ends the replay before the first run.
void Replay(const char* corpus, std::size_t expectedSeeds, Entry entry) {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& file : std::filesystem::directory_iterator(corpus)) {
    std::ifstream stream(file.path(), std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  // Without this count, an empty corpus directory would leave the loops below with nothing to do
  // and the test would pass. Adding or removing a seed file means changing the number in its TEST.
  ASSERT_EQ(seeds.size(), expectedSeeds);
  auto run = [entry](const std::vector<std::uint8_t>& input) {
    return entry(input.data(), input.size());
  };
  // The fixed generator seed makes each run draw the same sequence of numbers.
  std::mt19937 random(91);
  for (const auto& seed : seeds) {
    // The bound is inclusive: a seed of 3 bytes gives 4 runs, from the empty input to the whole
    // seed. Each prefix is copied into a vector of its own, so its end is the end of the data and
    // not the middle of a longer buffer.
    for (std::size_t length = 0; length <= seed.size(); ++length)
      EXPECT_EQ(run(std::vector<std::uint8_t>(seed.begin(), seed.begin() + std::ptrdiff_t(length))),
                0);
    // Positions are drawn modulo the size, so a seed file must hold at least one byte. The three
    // draws may hit the same place or repeat the old value, so a round changes at most three
    // bytes.
    for (int round = 0; round < 200; ++round) {
      std::vector<std::uint8_t> mutated = seed;
      for (int change = 0; change < 3; ++change)
        mutated[random() % mutated.size()] = std::uint8_t(random());
      EXPECT_EQ(run(mutated), 0);
    }
  }
}

TEST(InstanceIdFuzz, SeedsTheirPrefixesAndMutations) {
  qztest::LogCapture quiet; // refusals log; the harness checks the outcome
  Replay(QZ_INSTANCE_ID_FUZZ_CORPUS, 6, InstanceIdFuzzOneInput);
}

TEST(HttpResultFuzz, SeedsTheirPrefixesAndMutations) {
  Replay(QZ_HTTP_RESULT_FUZZ_CORPUS, 5, HttpResultFuzzOneInput);
}

TEST(SolverResultFuzz, SeedsTheirPrefixesAndMutations) {
  Replay(QZ_SOLVER_RESULT_FUZZ_CORPUS, 4, SolverResultFuzzOneInput);
}

TEST(CacheFileFuzz, SeedsTheirPrefixesAndMutations) {
  qztest::LogCapture quiet;
  Replay(QZ_CACHE_FILE_FUZZ_CORPUS, 5, CacheFileFuzzOneInput);
}

TEST(PackedTransformationFuzz, SeedsTheirPrefixesAndMutations) {
  Replay(QZ_PACKED_FUZZ_CORPUS, 5, PackedFuzzOneInput);
}

TEST(IndexInformationFuzz, SeedsTheirPrefixesAndMutations) {
  qztest::LogCapture quiet; // unknown types and stray effectivity fields log
  Replay(QZ_INDEX_INFO_FUZZ_CORPUS, 3, IndexInfoFuzzOneInput);
}

TEST(UseCaseReplyFuzz, SeedsTheirPrefixesAndMutations) {
  qztest::LogCapture quiet;
  Replay(QZ_USE_CASE_REPLY_FUZZ_CORPUS, 7, UseCaseReplyFuzzOneInput);
}

} // namespace
