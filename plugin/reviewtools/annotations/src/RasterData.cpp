/*
 * Defines the defaulted destructor of RasterData out of line.
 */
#include <LumerisPlugin/RasterData.h>

namespace kv::client {

RasterData::~RasterData() = default;

} // namespace kv::client
