#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzSystem/qzTimer.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace kv::kvimpl {

namespace filtermgrprivate {
class Task;
}

/// A worker that runs one filter-manager task at a time on its own thread.
/// Owned by the manager. `startTask` is called by dispatch under the queue
/// lock; the rest of a task's life runs on the runner's thread and ends in
/// `finishTask`, which hands the task back to the manager.
class KEVRANEDBADAPTER_EXPORT TaskRunnerInterface {
public:
  explicit TaskRunnerInterface(FilterManager* manager);
  virtual ~TaskRunnerInterface();
  TaskRunnerInterface(const TaskRunnerInterface&) = delete;
  TaskRunnerInterface& operator=(const TaskRunnerInterface&) = delete;

  /// False when the runner is busy; the task stays the manager's.
  virtual bool startTask(filtermgrprivate::Task* task) = 0;
  virtual bool executeSynchronousQuery(void* context, FilterManager::tSetupFunction setup,
                                       FilterManager::tProcessFunction process) = 0;

  /// The task it works on, null when idle. Read by dispatch on any thread
  /// while the runner's thread clears it: atomic.
  filtermgrprivate::Task* getCurrentTask() const { return mCurrentTask.load(std::memory_order_acquire); }

protected:
  /// False without a current task; else restarts the timer and asks the
  /// task for its statement.
  bool setupTaskQuery(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow);
  /// Hands one result to the current task with this runner's context.
  void processTaskResult(kvGenericResult& result);
  /// Ends the current task with a threaded-query code: codes other than 0
  /// and 4 become the task's error ("Unknown error" without a message).
  void finishTask(std::int32_t code, const std::string& message, std::int64_t sentBytes,
                  std::int64_t receivedBytes);

  /// Any thread: raises the cancel flag of the current task while the
  /// manager still runs it (never of one already handed back).
  void cancelCurrentTask();

  std::atomic<filtermgrprivate::Task*> mCurrentTask{nullptr};
  FilterManager* mManager;
  kv::client::InstanceIdToGeomIdConverter mConverter;
  qz::qzTimer mTimer;
};

} // namespace kv::kvimpl
