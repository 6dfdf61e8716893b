/*
 * Defines the producer's destructor out of line, with nothing to release by hand.
 */
#include <LiveGenGraphics/ofVisibilityProducer.h>

namespace ofLoader {

VisibilityProducer::~VisibilityProducer() = default;

} // namespace ofLoader
