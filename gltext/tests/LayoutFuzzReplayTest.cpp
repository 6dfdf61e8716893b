// The fuzz harnesses of the annotation layout and of the text node over
// generated inputs, so that the dev and asan runs exercise them too.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int TextNodeFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(qzGLTextLayoutFuzz, GeneratedForestsLayOutAndPack) {
  std::mt19937 random(61);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> input(std::size_t(random() % 600));
    for (auto& byte : input) byte = std::uint8_t(random());
    ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0) << round;
  }
}

TEST(qzGLTextNodeFuzz, GeneratedTextsLoadAndLayOut) {
  std::mt19937 random(63);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::uint8_t> input(std::size_t(random() % 400));
    for (auto& byte : input) byte = std::uint8_t(random());
    ASSERT_EQ(TextNodeFuzzOneInput(input.data(), input.size()), 0) << round;
  }
}

} // namespace
