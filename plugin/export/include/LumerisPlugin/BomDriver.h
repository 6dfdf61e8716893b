#pragma once

#include <LumerisPlugin/ExportSceneDriver.h>

namespace kv::client {

/// The bill-of-materials driver of exports: save extensions "xml" and
/// "csv", so that the I/O manager hands it the bill of materials of an
/// export. See ExportSceneDriver for what a save does.
class LUMERISPLUGIN_EXPORT BomDriver : public ExportSceneDriver {
public:
  BomDriver();
  ~BomDriver() override;
};

} // namespace kv::client
