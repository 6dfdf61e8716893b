/*
 * Defines the interface's defaulted destructor out of line, inside the library.
 */
#include <qzClashComputationLib/InstanceDBInterface.h>

namespace clash {

InstanceDBInterface::~InstanceDBInterface() = default;

} // namespace clash
