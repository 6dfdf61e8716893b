#include <TaskCore/AttributesDictionnaryInterface.h>

namespace kv::client {

AttributesDictionnaryInterface::~AttributesDictionnaryInterface() = default;

} // namespace kv::client
