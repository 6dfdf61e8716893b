#include <LumerisPlugin/JsonDriver.h>

namespace kv::client {

JsonDriver::JsonDriver() : ExportSceneDriver("JSON metadata", {"json"}) {}

JsonDriver::~JsonDriver() = default;

} // namespace kv::client
