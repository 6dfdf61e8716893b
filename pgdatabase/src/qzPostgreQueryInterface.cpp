/*
 * Defines the query interface's constructor and destructor, both with default behaviour.
 */
#include <qzPgDatabase/qzPostgreQueryInterface.h>

namespace qz::pg {

qzPostgreQueryInterface::qzPostgreQueryInterface() = default;
qzPostgreQueryInterface::~qzPostgreQueryInterface() = default;

} // namespace qz::pg
