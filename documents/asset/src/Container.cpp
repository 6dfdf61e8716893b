#include <TaskCore/Container.h>

namespace kv::asset {

Container::Container() = default;
Container::~Container() = default;

} // namespace kv::asset
