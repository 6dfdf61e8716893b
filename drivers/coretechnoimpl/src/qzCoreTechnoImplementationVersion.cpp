#include <qzCoreTechnoImplementation/qzCoreTechnoImplementationVersion.h>

namespace qzCoreTechnoImplementation {

namespace {
using Record = qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6>;
}

// Record is an alias because the commas of the template arguments would split the macro's
// argument.
QZ_VERSION_RECORD_DEFINITIONS(Record)

} // namespace qzCoreTechnoImplementation
