/*
 * Defines the defaulted destructor of InstanceData out of line.
 */
#include <LumerisPlugin/InstanceData.h>

namespace kv::client {

InstanceData::~InstanceData() = default;

} // namespace kv::client
