/*
 * Takes the current task through the steps that runners share: setup, processing of the result and
 * the hand-back to the manager. Each step looks the task up in mCurrentTask and gives up when
 * there is none. The hand-back empties that slot and queues the task for finalizing under one
 * lock, then lets the manager dispatch again.
 */
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskRunnerInterface.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "FilterManager_Private.h"

#include <qzSystem/qzMutexLocker.h>


namespace kv::kvimpl {

TaskRunnerInterface::TaskRunnerInterface(FilterManager* manager)
    : mManager(manager), mConverter(manager->getInstanceIdToGeomIdCache()), mTimer(false) {}

TaskRunnerInterface::~TaskRunnerInterface() = default;

bool TaskRunnerInterface::setupTaskQuery(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return false;
  // Taken before the setup, so the duration finishTask reports includes the building of the
  // statement.
  mTimer.snapTime();
  return task->setupQuery(query, rowByRow);
}

void TaskRunnerInterface::processTaskResult(kvGenericResult& result) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return;
  // The converter and the caches are lent to the task for this one call and withdrawn right after
  // it, so a task may use them only while it processes a result.
  task->setProcessingContext(&mConverter, mManager->getTrianglesPerGeomIdCache(), mManager->getGeometricDbCache());
  task->processResult(result);
  task->clearProcessingContext();
}

void TaskRunnerInterface::cancelCurrentTask() {
  // The hand-back clears the current task under the queue lock before the
  // manager may delete it: under that lock a current task is alive.
  qz::qzMutexLocker lock(mManager->mPrivate->queueMutex);
  if (filtermgrprivate::Task* task = getCurrentTask()) task->setCanceled();
}

void TaskRunnerInterface::finishTask(std::int32_t code, const std::string& message, std::int64_t sentBytes,
                                     std::int64_t receivedBytes) {
  filtermgrprivate::Task* task = getCurrentTask();
  if (!task) return;
  // Code 4 stands for a canceled task, which gets neither the callback nor an error message. Code
  // 0 gets the callback alone, and other codes get both.
  if (code == 0) {
    task->onQueryFinished(0, message, sentBytes, receivedBytes);
  } else if (code != 4) {
    task->onQueryFinished(code, message, sentBytes, receivedBytes);
    task->mErrorMessage = message.empty() ? std::string("Unknown error") : message;
  }
  const std::int64_t duration = mTimer.isTimeSnapped() ? mTimer.getElapsedMs() : 0;
  {
    qz::qzMutexLocker lock(mManager->mPrivate->queueMutex);
    mCurrentTask.store(nullptr, std::memory_order_release);
    // From here on the manager may delete the task, so nothing below touches it.
    mManager->pushTaskToFinalize(task, false, duration, sentBytes, receivedBytes);
  }
  // Comes after the slot is emptied, so this runner can itself be given the next task.
  mManager->dispatchTasks();
}

} // namespace kv::kvimpl
