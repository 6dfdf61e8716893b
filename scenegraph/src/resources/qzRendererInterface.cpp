/*
 * Keeps one process-wide hardware renderer pointer and forwards start-up and shutdown to it, and
 * loads or drops a resource's CPU data in the calling thread. Nothing here deletes the renderer.
 */
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>

namespace qz {

qzHardwareRendererInterface* qzRendererInterface::msHardwareRenderer = nullptr;

qzRendererInterface::~qzRendererInterface() = default;

void qzRendererInterface::SetHardwareRenderer(qzHardwareRendererInterface* renderer) { msHardwareRenderer = renderer; }

qzHardwareRendererInterface* qzRendererInterface::GetHardwareRenderer() { return msHardwareRenderer; }

void qzRendererInterface::InitializeRenderer() {
  // With no renderer set this does nothing, so SetHardwareRenderer has to come first.
  if (msHardwareRenderer) msHardwareRenderer->initializeHardwareRenderer();
}

void qzRendererInterface::FinalizeRenderer() {
  if (msHardwareRenderer) msHardwareRenderer->finalizeHardwareRenderer();
}

qzDynamicLoadingResourceHandler::ReturnCode qzRendererInterface::LoadCPUData(qzDynamicLoadingResource* resource) {
  // A controlled resource is left alone here, as is one already resident. Both cases, and a null
  // resource, still answer RET_OK, so the code doesn't tell whether data was loaded.
  if (!resource || resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED ||
      resource->isCPUResident())
    return qzDynamicLoadingResourceHandler::RET_OK;
  resource->loadCPUDataNow();
  return qzDynamicLoadingResourceHandler::RET_OK;
}

qzDynamicLoadingResourceHandler::ReturnCode qzRendererInterface::DeleteCPUData(qzDynamicLoadingResource* resource,
                                                                               bool force) {
  if (!resource || resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED ||
      !resource->isCPUResident())
    return qzDynamicLoadingResourceHandler::RET_OK;
  resource->deleteCPUDataNow(force);
  return qzDynamicLoadingResourceHandler::RET_OK;
}

} // namespace qz
