#include <LumerisPlugin/BomDriver.h>

namespace kv::client {

BomDriver::BomDriver() : ExportSceneDriver("bill of materials", {"xml", "csv"}) {}

BomDriver::~BomDriver() = default;

} // namespace kv::client
