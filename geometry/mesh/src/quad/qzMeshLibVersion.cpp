/*
 * Defines the library's version record by expanding a macro over one VersionRecord instantiation.
 */
#include <qzMeshLib/qzMeshLibVersion.h>

namespace qzMeshLib {

namespace {
using Record = qz::impl::VersionRecord<1, 0, 0, 30, 2026, 6>;
}

QZ_VERSION_RECORD_DEFINITIONS(Record)

} // namespace qzMeshLib
