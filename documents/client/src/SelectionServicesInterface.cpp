#include <TaskCore/SelectionServicesInterface.h>

namespace kv::client {

// Out of line, so that the class's virtual table and type information live
// in this library for every implementation elsewhere.
SelectionServicesInterface::SelectionServicesInterface() = default;
SelectionServicesInterface::~SelectionServicesInterface() = default;

} // namespace kv::client
