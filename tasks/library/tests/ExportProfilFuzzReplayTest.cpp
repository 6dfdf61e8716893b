#include "support/SeedPrefixReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int ExportProfilFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every stored profile and legacy setting cut at every length either loads
// or is refused, and what loads reads back the same.
TEST(ExportProfilFuzz, EverySeedPrefix) { tasklibtest::ReplayEverySeedPrefix(QZ_LUMERISTASKS_PROFILE_CORPUS, 4, &ExportProfilFuzzOneInput); }

} // namespace
