#include "support/SeedPrefixReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int DatapackageFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every stored data-package container cut at every length is served,
// activated and exported, or refused, without a crash or a package outside
// its folder.
TEST(DatapackageFuzz, EverySeedPrefix) { tasklibtest::ReplayEverySeedPrefix(QZ_LUMERISTASKS_DATAPACKAGE_CORPUS, 3, &DatapackageFuzzOneInput); }

} // namespace
