/*
 * Gives the line batch builder interface its out-of-line default destructor.
 */
#include <qzSoftwareRenderer/qzGenericLineBatchBuilderInterface.h>

namespace qz {

qzGenericLineBatchBuilderInterface::~qzGenericLineBatchBuilderInterface() = default;

} // namespace qz
