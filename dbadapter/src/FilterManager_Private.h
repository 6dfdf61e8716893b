#pragma once

// The state of the filter manager, private to the library (and to the
// tests, which drive the scheduling with stand-in runners).

#include <KevraneDBAdapter/FilterManager.h>

#include <LiveGenCore/UniversalQebDriver.h>

#include <qzSystem/qzMutex.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::client {
class Filter;
}

namespace kv::kvimpl {

class TaskRunnerInterface;

/// The totals of one statistics key.
struct TaskStatistics {
  std::int64_t mDurationTotal = 0;
  std::int64_t mDurationMax = 0;
  std::int32_t mTaskCount = 0;
  std::int32_t mCanceledCount = 0;
  std::int64_t mSentBytesTotal = 0;
  std::int64_t mReceivedBytesTotal = 0;
  std::int64_t mSentBytesMax = 0;
  std::int64_t mReceivedBytesMax = 0;
};

class FilterManager_Private {
public:
  using tObject = FilterManager::ReferencedObjectInterface;
  using tTaskList = std::list<filtermgrprivate::Task*>;

  FilterManager_Private();
  ~FilterManager_Private();

  /// Caller holds queueMutex: drops the object's queued and finalized tasks
  /// of the mask and flags its running ones.
  void cancelObjectTasks(const tObject* object, std::int32_t mask);
  /// The live objects `task`'s object depends on.
  tObject::tReferencedObjectCstVector computeDependencies(const filtermgrprivate::Task& task) const;
  /// Caller holds queueMutex: the first runnable pending task (orphans
  /// deleted on the way), or the end of the list.
  tTaskList::iterator choosePendingTask();
  /// Caller holds queueMutex (or owns every list): the list task enters
  /// or leaves the manager's lists.
  void countQueued(const filtermgrprivate::Task& task, int step);
  /// Deletes the tasks of `tasks` and empties it.
  void deleteAll(tTaskList& tasks);
  /// Deletes one task that has left the lists.
  void deleteTask(filtermgrprivate::Task* task);

  // The manager's state and its event steps one at a time, for the tests
  // that run it on stand-in runners and order each step themselves.
  static FilterManager_Private& Of(FilterManager& manager) { return *manager.mPrivate; }
  static void ObjectCreated(FilterManager& manager, tObject* object) { manager.onReferencedObjectCreated(object); }
  static void ObjectUpdated(FilterManager& manager, tObject* object, filtermgrprivate::Task* task) {
    manager.onReferencedObjectUpdate(object, task);
  }
  static void ObjectDeleted(FilterManager& manager, tObject* object) { manager.onReferencedObjectDeleted(object); }
  static void PushPending(FilterManager& manager, filtermgrprivate::Task* task) { manager.pushTaskToPending(task); }

  qz::qzMutex qubMutex;
  of::UniversalQebDriver qubDriver;
  std::string sessionId;
  std::string buildId;
  const kv::client::CommonServicesInterface* commonServices = nullptr;
  mutable qz::qzMutex queueMutex;
  tObject::tLiveSet referencedObjects;
  tTaskList incomingTasks;
  tTaskList pendingTasks;
  tTaskList finalizedTasks;
  tTaskList runningTasks;
  std::unique_ptr<kv::client::InstanceIdToGeomIdCache> instanceIdToGeomIdCache;
  const of::ofGeometricDbCache* geometricDbCache = nullptr;
  std::vector<std::uint32_t> trianglesPerGeomId;
  std::unique_ptr<kv::client::Filter> allPartInstancesFilter;
  std::map<std::string, TaskStatistics> taskStatistics;
  std::vector<TaskRunnerInterface*> taskRunners;
  bool connected = false;
  /// Per object, its tasks in the four lists and those of them that are
  /// updates: a request of an object with nothing queued cancels without
  /// scanning the lists, so that requests of thousands of objects at once
  /// stay linear.
  std::map<const tObject*, std::pair<int, int>> queuedTasksOfObject;
};

} // namespace kv::kvimpl
