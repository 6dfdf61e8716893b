/*
 * Defines the defaulted destructor of ViewData out of line.
 */
#include <LumerisPlugin/ViewData.h>

namespace kv::client {

ViewData::~ViewData() = default;

} // namespace kv::client
