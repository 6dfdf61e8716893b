/*
 * Defines the clock interface's destructor out of line, with default behaviour.
 */
#include <qzSceneGraph/qzRC_FinalizeClock.h>

namespace qz {

qzRC_FinalizeClock::~qzRC_FinalizeClock() = default;

} // namespace qz
