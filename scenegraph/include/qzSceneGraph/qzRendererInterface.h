#pragma once

#include <qzSceneGraph/qzDynamicLoadingResourceHandler.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzDynamicLoadingResource;
class qzHardwareRendererInterface;

/// The renderer-facing statics of the scene graph: the process-wide hardware
/// renderer, and the synchronous CPU load and delete of dynamic-loading
/// resources. Main thread (the thread that owns the scene).
class QZSCENEGRAPH_EXPORT qzRendererInterface {
public:
  virtual ~qzRendererInterface();

  /// Not owned; null uninstalls.
  static void SetHardwareRenderer(qzHardwareRendererInterface* renderer);
  static qzHardwareRendererInterface* GetHardwareRenderer();
  /// The installed renderer's initialize or finalize; nothing without one.
  static void InitializeRenderer();
  static void FinalizeRenderer();

  /// Reads the resource's CPU data on the calling thread through its class's
  /// CPU load builder, unless it is controlled by the background loader or
  /// already present. RET_OK in every case; a failed read leaves the data
  /// absent (see the resource's last load code).
  static qzDynamicLoadingResourceHandler::ReturnCode LoadCPUData(qzDynamicLoadingResource* resource);
  /// Frees the CPU data of a resource that is not controlled, when present;
  /// without `force` only data that can be read back from a file. RET_OK.
  static qzDynamicLoadingResourceHandler::ReturnCode DeleteCPUData(qzDynamicLoadingResource* resource, bool force);

private:
  static qzHardwareRendererInterface* msHardwareRenderer;
};

} // namespace qz
