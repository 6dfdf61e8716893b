/*
 * Loads the resources of everything currently visible, with no memory budget. Each update collects
 * the engine's visible set producers, walks their renderables and loads each resource before
 * marking the renderable dirty.
 */
#include <qzSceneGraph/qzBasicResourceController.h>
#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzVisibleSetProducer.h>

namespace qz {

qzBasicResourceController::qzBasicResourceController(qzEngineInterface* engine) : mEngine(engine) {}
qzBasicResourceController::~qzBasicResourceController() = default;

void qzBasicResourceController::updateController(qzGenericRenderingContext*) {
  // Cleared ahead of the engine check, so that without an engine no producers from an earlier
  // update remain.
  mProducers.clear();
  if (!mEngine) return;
  mEngine->getAllVisibleSetProducers(mProducers);
  std::vector<qzDynamicLoadingResource*> resources;
  for (qzVisibleSetProducer* producer : mProducers) {
    if (!producer) continue;
    for (qzRenderableSpatial* renderable : producer->getVisibleSet()) {
      if (!renderable) continue;
      renderable->getResources(resources);
      for (qzDynamicLoadingResource* resource : resources) {
        // Without a hardware renderer the data is loaded on the CPU side only.
        if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer())
          renderer->loadGPUData(resource, true);
        else
          qzRendererInterface::LoadCPUData(resource);
      }
      qzCoreResourceRequestInterface::markRenderableDirty(*renderable);
    }
  }
}

} // namespace qz
