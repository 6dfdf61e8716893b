#include "support/SeedPrefixReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int SlideDropFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every seed cut at every length is dropped without a wrong move or clone.
TEST(SlideDropFuzz, EverySeedPrefix) { tasklibtest::ReplayEverySeedPrefix(QZ_LUMERISTASKS_SLIDE_DROP_CORPUS, 3, &SlideDropFuzzOneInput); }

} // namespace
