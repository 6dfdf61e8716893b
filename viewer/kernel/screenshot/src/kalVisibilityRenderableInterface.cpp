/*
 * Defines the interface's destructor out of line, in this translation unit.
 */
#include <KalKernel/kalVisibilityRenderableInterface.h>

namespace kal {

kalVisibilityRenderableInterface::~kalVisibilityRenderableInterface() = default;

} // namespace kal
