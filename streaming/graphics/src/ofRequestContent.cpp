/*
 * Defines the destructor of the request contents' base class out of line.
 */
#include <LiveGenGraphics/ofRequestContent.h>

namespace ofLoader {

RequestContent::~RequestContent() = default;

} // namespace ofLoader
