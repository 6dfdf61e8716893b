/*
 * Drives the scheduler from the engine's side: it hands over the clients, starts and stops the
 * thread, and on each update retrieves data and finalizes requests within a time limit. The
 * controller owns the clients from startProcessing until endProcessing deletes them.
 */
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
  // The clients are kept before the mEnded test, so even a start after the end leaves them to be
  // deleted by the next endProcessing, at the latest in the destructor.
  mClients = clients;
  mScheduler.setResourceRequestClients(clients);
  for (qzResourceRequestClientInterface* client : clients) client->mainthread_onEngineUpdate(mEngine);
  if (mEnded) return;  // a scheduler that was stopped ends at once
  mScheduler.startThread();
}

void qzResourceController::endProcessing() {
  // The order matters: the thread is stopped and waited for, then requests are flushed and the
  // scheduler's client list emptied, and only then are the clients deleted. Deleting earlier would
  // leave the scheduler with dangling pointers. A second call finds mClients empty and deletes
  // nothing twice.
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
  // The text is rebuilt at info level 3 only; at other levels mStats keeps its last content.
  // Direct finalize requests are added to the finalize figure, so 3 and 2 show as 5.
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
  // Deferred requests don't count as work, so this can be false while some remain. A list still
  // being built does count, even with all four counters at 0.
  return pending != 0 || working != 0 || finalize != 0 || direct != 0 || building;
}

void qzResourceController::setResourceUncontrolled(qzDynamicLoadingResource* resource) {
  if (!resource) return;
  // A controlled resource keeps its state; the refusal is only printed, as the method returns
  // nothing.
  if (resource->getResourceState() == qzDynamicLoadingResource::DRS_CONTROLLED) {
    std::cout << "cannot set a resource already controlled to no controlled" << std::endl;
    return;
  }
  resource->setResourceState(qzDynamicLoadingResource::DRS_UNCONTROLLED);
}

} // namespace qz
