/*
 * Defines the destructor out of line, defaulted, so it is compiled here.
 */
#include <LumerisPlugin/BehaviorPickListener.h>

namespace kv::client {

BehaviorPickListener::~BehaviorPickListener() = default;

} // namespace kv::client
