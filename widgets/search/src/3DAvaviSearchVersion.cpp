/*
 * Supplies the bodies of the exported version getters from one compile-time record.
 */
#include <3DAvaviSearch/3DAvaviSearchVersion.h>

namespace _3DAvaviSearch {
using tRecord = qz::impl::VersionRecord<1, 1, 0, 237, 2026, 6>;
QZ_VERSION_RECORD_DEFINITIONS(tRecord)
} // namespace _3DAvaviSearch
