/*
 * Gives the timer interface its destructor, defined in this one place.
 */
#include <KalKernel/kalNavigationTimer.h>

namespace kal {

kalNavigationTimer::~kalNavigationTimer() = default;

} // namespace kal
