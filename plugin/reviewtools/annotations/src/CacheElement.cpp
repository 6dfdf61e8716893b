/*
 * Defines the defaulted destructor of CacheElement out of line.
 */
#include <LumerisPlugin/CacheElement.h>

namespace kv::client {

CacheElement::~CacheElement() = default;

} // namespace kv::client
