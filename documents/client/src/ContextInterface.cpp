#include <TaskCore/ContextInterface.h>

namespace kv::client {

// Out of line, so that the class's virtual table and type information live
// in this library for every implementation elsewhere.
ContextInterface::ContextInterface() = default;
ContextInterface::~ContextInterface() = default;

} // namespace kv::client
