#include "support/SeedPrefixReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int FormFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every form description cut at every length builds items or is refused.
TEST(FormFuzz, EverySeedPrefix) { tasklibtest::ReplayEverySeedPrefix(QZ_LUMERISTASKS_FORM_CORPUS, 2, &FormFuzzOneInput); }

} // namespace
