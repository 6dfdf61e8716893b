#pragma once

#include <LumerisPlugin/ExportSceneDriver.h>

namespace kv::client {

/// The metadata driver of exports: save extension "json", so that the I/O
/// manager hands it the metadata file of an export. See ExportSceneDriver
/// for what a save does.
class LUMERISPLUGIN_EXPORT JsonDriver : public ExportSceneDriver {
public:
  JsonDriver();
  ~JsonDriver() override;
};

} // namespace kv::client
