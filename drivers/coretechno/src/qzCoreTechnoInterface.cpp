/*
 * Defines the interface's default constructor and its destructor out of line.
 */
#include <qzCoreTechno/qzCoreTechnoInterface.h>

namespace qzCt {

qzCoreTechnoInterface::qzCoreTechnoInterface() = default;
qzCoreTechnoInterface::~qzCoreTechnoInterface() = default;

} // namespace qzCt
