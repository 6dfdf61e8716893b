/*
 * Gives the receiver interface's defaulted destructor its one out-of-line definition.
 */
#include <LiveGenGraphics/ofVisualStateReceiver.h>

namespace of {

ofVisualStateReceiver::~ofVisualStateReceiver() = default;

} // namespace of
