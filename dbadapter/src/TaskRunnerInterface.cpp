#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskRunnerInterface.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "FilterManager_Private.h"

#include <qzSystem/qzMutexLocker.h>

#include <algorithm>

namespace kv::kvimpl {

TaskRunnerInterface::TaskRunnerInterface(FilterManager* manager)
    : mManager(manager), mConverter(manager->getInstanceIdToGeomIdCache()), mTimer(false) {}

TaskRunnerInterface::~TaskRunnerInterface() = default;

bool TaskRunnerInterface::setupTaskQuery(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return false;
  mTimer.snapTime();
  return task->setupQuery(query, rowByRow);
}

void TaskRunnerInterface::processTaskResult(kvGenericResult& result) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return;
  task->setProcessingContext(&mConverter, mManager->getTrianglesPerGeomIdCache(), mManager->getGeometricDbCache());
  task->processResult(result);
  task->clearProcessingContext();
}

void TaskRunnerInterface::cancelCurrentTask() {
  // The queue lock orders this with the hand-back, which takes the task out
  // of the running list (and may delete it) under the same lock.
  FilterManager_Private& d = *mManager->mPrivate;
  qz::qzMutexLocker lock(d.queueMutex);
  filtermgrprivate::Task* task = getCurrentTask();
  if (task && std::find(d.runningTasks.begin(), d.runningTasks.end(), task) != d.runningTasks.end())
    task->setCanceled();
}

void TaskRunnerInterface::finishTask(std::int32_t code, const std::string& message, std::int64_t sentBytes,
                                     std::int64_t receivedBytes) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return;
  if (code == 0) {
    task->onQueryFinished(0, message, sentBytes, receivedBytes);
  } else if (code != 4) {
    task->onQueryFinished(code, message, sentBytes, receivedBytes);
    task->mErrorMessage = message.empty() ? std::string("Unknown error") : message;
  }
  const std::int64_t duration = mTimer.isTimeSnapped() ? mTimer.getElapsedMs() : 0;
  mManager->pushTaskToFinalize(task, true, duration, sentBytes, receivedBytes);
  mCurrentTask.store(nullptr, std::memory_order_release);
  mManager->dispatchTasks();
}

} // namespace kv::kvimpl
