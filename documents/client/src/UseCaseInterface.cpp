#include <TaskCore/UseCaseInterface.h>

namespace kv::client {

UseCaseInterface::~UseCaseInterface() = default;

} // namespace kv::client
