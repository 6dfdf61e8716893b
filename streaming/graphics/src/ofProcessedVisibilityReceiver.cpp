/*
 * Defines the receiver's destructor out of line, with nothing to release by hand.
 */
#include <LiveGenGraphics/ofProcessedVisibilityReceiver.h>

namespace ofLoader {

ProcessedVisibilityReceiver::~ProcessedVisibilityReceiver() = default;

} // namespace ofLoader
