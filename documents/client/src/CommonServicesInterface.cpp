#include <TaskCore/CommonServicesInterface.h>

namespace kv::client {

// Out of line, so that the class's virtual table and type information live
// in this library for every implementation elsewhere.
CommonServicesInterface::CommonServicesInterface() = default;
CommonServicesInterface::~CommonServicesInterface() = default;

} // namespace kv::client
