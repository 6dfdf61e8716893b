#include "support/SeedPrefixReplay.h"

#include <cstddef>
#include <cstdint>

extern "C" int MetaAnnotationFuzzOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Every stored record cut at every length either loads or is refused.
TEST(MetaAnnotationFuzz, EverySeedPrefix) { tasklibtest::ReplayEverySeedPrefix(QZ_LUMERISTASKS_META_CORPUS, 3, &MetaAnnotationFuzzOneInput); }

} // namespace
