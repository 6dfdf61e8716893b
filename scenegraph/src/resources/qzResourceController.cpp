#include <qzSceneGraph/qzCoreResourceRequestInterface.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzRenderableSpatial.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzResourceController.h>

#include <iostream>
#include <string>

namespace qz {

// ------------------------------------------------------------------ qzResourceController

qzResourceController::qzResourceController(qzEngineInterface* engine, unsigned workerCount)
    : mEngine(engine), mScheduler(workerCount) {}

qzResourceController::~qzResourceController() { endProcessing(); }

void qzResourceController::startProcessing(const std::vector<qzResourceRequestClientInterface*>& clients) {
  if (mScheduler.isRunning()) return;
  mClients = clients;
  mScheduler.setResourceRequestClients(clients);
  for (qzResourceRequestClientInterface* client : clients) client->mainthread_onEngineUpdate(mEngine);
  if (mEnded) return;  // a scheduler that was stopped ends at once
  mScheduler.startThread();
}

void qzResourceController::endProcessing() {
  mScheduler.stop();
  mScheduler.waitThread(0x7fffffff);
  mEnded = true;
  mScheduler.flushRequests();
  mScheduler.setResourceRequestClients({});
  for (qzResourceRequestClientInterface* client : mClients) delete client;
  mClients.clear();
}

void qzResourceController::updateController(qzGenericRenderingContext*) {
  std::uint64_t pending = 0, working = 0, finalize = 0, direct = 0, deferred = 0;
  bool building = false;
  mScheduler.getRequestCount(pending, working, finalize, direct, deferred, building);
  if (mEngine && mEngine->getStatCollector() && mEngine->getStatCollector()->getInfoLevel() == 3) {
    mStats = "Pending Requests : " + std::to_string(pending) + "\n" + "WT  Requests : " + std::to_string(working) +
             "\n" + "Finalize Requests : " + std::to_string(finalize + direct) + "\n" +
             "Deferred Requests : " + std::to_string(deferred) + "\n";
  }
  mScheduler.mainthread_retrieveData(mEngine);
  mScheduler.finalizeRequests(mEngine, mMaxFinalizeMs);
}

void qzResourceController::clearController() { updateController(nullptr); }

void qzResourceController::newPipeline() { mScheduler.mainthread_onEngineUpdate(mEngine); }

void qzResourceController::pause() { mScheduler.pause(); }
void qzResourceController::resume() { mScheduler.resume(); }
void qzResourceController::flushResourceController() { mScheduler.flushRequests(); }
void qzResourceController::setLoadingThreadCount(unsigned count) { mScheduler.setWorkerQty(count); }
void qzResourceController::setMaxThreadMemory(std::uint64_t bytes) { mScheduler.setMaxThreadMemory(bytes); }

void qzResourceController::getThreadMemoryInfo(std::uint64_t& current, std::uint64_t& max) {
  mScheduler.getThreadMemoryInfo(current, max);
}

void qzResourceController::getRequestCount(std::uint64_t& pending, std::uint64_t& working, std::uint64_t& finalize,
                                           std::uint64_t& directFinalize, std::uint64_t& deferred) {
  bool building = false;
  mScheduler.getRequestCount(pending, working, finalize, directFinalize, deferred, building);
}

bool qzResourceController::isWorking() const {
  std::uint64_t pending = 0, working = 0, finalize = 0, direct = 0, deferred = 0;
  bool building = false;
  mScheduler.getRequestCount(pending, working, finalize, direct, deferred, building);
  return pending != 0 || working != 0 || finalize != 0 || direct != 0 || building;
}

void qzResourceController::setResourceUncontrolled(qzDynamicLoadingResource* resource) {
  if (!resource) return;
  if (resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED) {
    std::cout << "cannot set a resource already controlled to no controlled" << std::endl;
    return;
  }
  resource->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
}

// ------------------------------------------------------------------ qzBasicResourceController

qzBasicResourceController::qzBasicResourceController(qzEngineInterface* engine) : mEngine(engine) {}
qzBasicResourceController::~qzBasicResourceController() = default;

void qzBasicResourceController::updateController(qzGenericRenderingContext*) {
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
        if (qzHardwareRendererInterface* renderer = qzRendererInterface::GetHardwareRenderer())
          renderer->loadGPUData(resource, true);
        else
          qzRendererInterface::LoadCPUData(resource);
      }
      qzCoreResourceRequestInterface::markRenderableDirty(*renderable);
    }
  }
}

// ------------------------------------------------------------------ qzCoreResourceRequestInterface

qzCoreResourceRequestInterface::qzCoreResourceRequestInterface(bool flag) : mStatus(flag ? 1u : 0u) {}
qzCoreResourceRequestInterface::~qzCoreResourceRequestInterface() = default;

void qzCoreResourceRequestInterface::markRenderableDirty(qzRenderableSpatial& renderable) {
  renderable.setDirty(qzSpatial::SF_RENDER_STATE, true, false);
}

qzDynamicLoadingResource* qzCoreResourceRequestInterface::getDynamicResourceFromID(std::uint64_t resourceId,
                                                                                   bool markDirty) {
  const auto found = mResources.find(resourceId);
  if (found == mResources.end() || found->second.mUsers.empty()) return nullptr;
  bool used = false;
  for (const std::uint64_t user : found->second.mUsers) {
    const auto renderable = mRenderables.find(user);
    if (renderable == mRenderables.end()) continue;
    used = true;
    if (markDirty && renderable->second.mRenderable) markRenderableDirty(*renderable->second.mRenderable);
  }
  return used ? found->second.mResource : nullptr;
}

bool qzCoreResourceRequestInterface::removeDynamicResourceFromID(std::uint64_t resourceId,
                                                                 std::uint64_t renderableId) {
  const auto found = mResources.find(resourceId);
  if (found == mResources.end()) return true;
  found->second.mUsers.erase(renderableId);
  return found->second.mUsers.empty();
}

void qzCoreResourceRequestInterface::schedulingthread_getClientStatus(bool& needBuild, bool& needUpdate) {
  mMutex.lock();
  needBuild = (mStatus & kBuildNeeded) != 0;
  mStatus &= ~kBuildNeeded;
  mMutex.unlock();
  needUpdate = false;
}

void qzCoreResourceRequestInterface::mainthread_onEngineUpdate(qzEngineInterface* engine) {
  mProducers.clear();
  if (engine) engine->getAllVisibleSetProducers(mProducers);
}

void qzCoreResourceRequestInterface::clearResourceRequestClient() {
  mMutex.lock();
  mStatus &= ~kBuildNeeded;
  std::vector<std::uint64_t>().swap(mWork8);
  std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(mWork16);
  std::vector<std::pair<std::uint64_t, std::uint64_t>>().swap(mClientWork2);
  std::vector<std::uint64_t>().swap(mClientWork3);
  mMutex.unlock();
}

void qzCoreResourceRequestInterface::setBuildNeeded() {
  mMutex.lock();
  mStatus |= kBuildNeeded;
  mMutex.unlock();
}

void qzCoreResourceRequestInterface::clearBuildNeeded() {
  mMutex.lock();
  mStatus &= ~kBuildNeeded;
  mMutex.unlock();
}

std::uint32_t qzCoreResourceRequestInterface::getStatusFlags() const {
  mMutex.lock();
  const std::uint32_t status = mStatus;
  mMutex.unlock();
  return status;
}

} // namespace qz
