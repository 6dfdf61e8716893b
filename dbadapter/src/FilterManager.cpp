/*
 * Schedules the server-side work of filters, solvers and contexts over a set of task runners. A
 * task enters the incoming list, is placed in the pending list by a deferred pass on the main
 * thread, moves to the running list when a free runner accepts it, and ends in the finalized list,
 * from which the main thread delivers it. The order follows two rules: tasks of one object run by
 * sequence number, and a task waits for earlier ones of the objects it refers to. The lists, the
 * live object set and the per-object counts are shared between threads and guarded by queueMutex.
 * Objects must be registered before their tasks are pushed, because a task whose object is not in
 * the live set is discarded.
 */
#include "FilterManager_Private.h"

#include <KevraneDBAdapter/ConfContextImplementationKevrane.h>
#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/FilterSolverImplementationKevrane.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/Task.h>
#include <KevraneDBAdapter/TaskConfContext.h>
#include <KevraneDBAdapter/TaskHttpThread.h>
#include <KevraneDBAdapter/TaskFilter.h>
#include <KevraneDBAdapter/TaskInit.h>
#include <KevraneDBAdapter/TaskRunner.h>
#include <KevraneDBAdapter/TaskSolver.h>
#include <KevraneDBAdapter/TaskUseCaseSolver.h>
#include <KevraneDBAdapter/TaskVisibilityContext.h>
#include <KevraneDBAdapter/UseCaseImplInterface.h>
#include <KevraneDBAdapter/UseCaseSolverImplementationKevrane.h>
#include <KevraneDBAdapter/VisibilityContextImplementationKevrane.h>

#include <TaskCore/Filter.h>

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <qzSystem/qzDurationFormat.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzTimer.h>
#include <qzSystem/qzUnitPrefixFormat.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace kv::kvimpl {

using filtermgrprivate::Task;
using tObject = FilterManager::ReferencedObjectInterface;

// Set by the constructor and reset by the destructor, so Get and Edit return null outside the
// manager's lifetime.
FilterManager* FilterManager::mThis = nullptr;

// ---------------------------------------------------------------------------
// ReferencedObjectInterface

namespace {
// Serials start at 1. Only their uniqueness matters, not their order relative to other memory, so
// a relaxed increment is enough.
std::uint64_t NextObjectSerial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
} // namespace

FilterManager::ReferencedObjectInterface::ReferencedObjectInterface() : mObjectSerial(NextObjectSerial()) {}

// A copy stands for the same server-side id but is a different object: with a fresh serial, a
// handle to the original does not match it.
FilterManager::ReferencedObjectInterface::ReferencedObjectInterface(const ReferencedObjectInterface& other)
    : mServerSideId(other.getServerSideId()), mObjectSerial(NextObjectSerial()) {}

std::string FilterManager::ReferencedObjectInterface::getServerSideIdDebugString() const {
  return "ServerId " + std::to_string(getServerSideId());
}

const FilterManager::ReferencedObjectInterface*
FilterManager::ReferencedObjectInterface::Handle::get(const tLiveSet& live) const {
  // The address is looked up before anything is read through it, so a deleted object is never
  // dereferenced. The serial then catches a reused address: a handle with serial 5 gives null if
  // the object now living there has serial 9.
  const ReferencedObjectInterface* found = GetReferencedObjectFromList(object, live);
  return found && found->mObjectSerial == serial ? found : nullptr;
}

const FilterManager::ReferencedObjectInterface*
FilterManager::ReferencedObjectInterface::GetReferencedObjectFromList(const ReferencedObjectInterface* object,
                                                                      const tLiveSet& live) {
  if (!object) return nullptr;
  return live.count(object) ? object : nullptr;
}

void addReferencedObjectRecursive(FilterManager::ReferencedObjectInterface::tReferencedObjectCstVector& out,
                                  const FilterManager::ReferencedObjectInterface* object,
                                  const FilterManager::ReferencedObjectInterface::tLiveSet& live) {
  using tOut = FilterManager::ReferencedObjectInterface::tReferencedObjectCstVector;
  using tLive = FilterManager::ReferencedObjectInterface::tLiveSet;
  // Nested calls may pass another output set or live set than the outermost one, so each queued
  // object carries its own pair.
  struct Waiting {
    const FilterManager::ReferencedObjectInterface* object;
    tOut* out;
    const tLive* live;
  };
  if (!object || !live.count(object)) return;
  // The output set doubles as the list of visited objects. With A referring to B and B back to A,
  // the second visit to A stops here and the walk ends.
  if (!out.insert(object).second) return;
  // The objects' appendReferencedObjects call back here for their own
  // references: those nested calls only queue the object, and the outermost
  // call asks each queued object in turn, so that a long chain of
  // references costs no stack frame per link. The closure is the same; it
  // is complete when the outermost call returns.
  thread_local std::vector<Waiting>* queue = nullptr;
  if (queue) {
    queue->push_back({object, &out, &live});
    return;
  }
  std::vector<Waiting> waiting{{object, &out, &live}};
  queue = &waiting;
  // Clears the thread's pointer even if an object throws. Being declared after the vector, it is
  // destroyed before it, so the pointer does not outlive what it points to.
  struct Reset {
    ~Reset() { queue = nullptr; }
  } reset;
  while (!waiting.empty()) {
    // Taken by value because the call below may push to the same vector and move its elements.
    const Waiting next = waiting.back();
    waiting.pop_back();
    next.object->appendReferencedObjects(*next.out, *next.live);
  }
}

// ---------------------------------------------------------------------------
// FilterManager_Private

FilterManager_Private::FilterManager_Private() : qubDriver(36) {}

FilterManager_Private::~FilterManager_Private() = default;

// Keeps two numbers per object: all its tasks, and those within the update mask. One task of each
// kind gives 2 and 1. A task counts from pushTaskToPending until it is deleted or taken from the
// finalized list, so running tasks are included. The entry goes away at zero, which keeps the map
// limited to objects with work. Callers hold queueMutex.
void FilterManager_Private::countQueued(const Task& task, int step) {
  auto it = queuedTasksOfObject.try_emplace(task.mObject, 0, 0).first;
  it->second.first += step;
  if (task.mType & filtermgrprivate::TT_MaskUpdate) it->second.second += step;
  if (it->second.first <= 0) queuedTasksOfObject.erase(it);
}

// The task's object and type are read for the count, so the count must change before the delete.
// The caller removes the pointer from its list.
void FilterManager_Private::deleteTask(Task* task) {
  countQueued(*task, -1);
  delete task;
}

void FilterManager_Private::deleteAll(tTaskList& tasks) {
  for (Task* task : tasks) deleteTask(task);
  tasks.clear();
}

// Removes an object's tasks matching the mask, with queueMutex held by the caller. Running tasks
// are only flagged, since a runner is still using them; pushTaskToFinalize discards them later.
// Waiting and finalized tasks are deleted at once, so a result that has arrived but is not yet
// delivered is dropped too.
void FilterManager_Private::cancelObjectTasks(const tObject* object, std::int32_t mask) {
  const auto queued = queuedTasksOfObject.find(object);
  if (queued == queuedTasksOfObject.end()) return;
  // The counts say how many tasks are to be found: the walk ends with the
  // last of them, so that objects deleted in the order they were made (a
  // set and its thousands of filters) cost a few steps each, not a walk
  // over every queued task.
  const bool updatesOnly = mask == filtermgrprivate::TT_MaskUpdate;
  // Copied out of the map because deleteTask may erase the entry during the walk. With one running
  // and one pending update it starts at 2, falls to 1 after the running loop and to 0 at the
  // pending task, where the walk stops.
  int left = updatesOnly ? queued->second.second : queued->second.first;
  if (left == 0) return;
  // Must select the same tasks as the chosen count, or the walk would end too early or too late.
  // It can be wider than the mask: for a mask other than the update one, all tasks of the object
  // are counted.
  auto counted = [&](const Task* task) {
    return task->mObject == object && (!updatesOnly || (task->mType & filtermgrprivate::TT_MaskUpdate) != 0);
  };
  auto matches = [&](const Task* task) { return task->mObject == object && (task->mType & mask) != 0; };
  for (Task* task : runningTasks) {
    if (counted(task)) --left;
    if (matches(task)) task->setCanceled();
  }
  for (tTaskList* list : {&pendingTasks, &incomingTasks, &finalizedTasks}) {
    for (auto it = list->begin(); left > 0 && it != list->end();) {
      if (counted(*it)) --left;
      if (matches(*it)) {
        deleteTask(*it);
        it = list->erase(it);
      } else {
        ++it;
      }
    }
  }
}

// Collects live objects only, directly and indirectly referenced. A task without an object has no
// dependencies. The live set must not change meanwhile, so callers hold queueMutex.
FilterManager_Private::tObject::tReferencedObjectCstVector
FilterManager_Private::computeDependencies(const Task& task) const {
  tObject::tReferencedObjectCstVector out;
  if (task.mObject) task.mObject->appendReferencedObjects(out, referencedObjects);
  return out;
}

// Returns the first pending task that may start now, or end if there is none. Tasks further back
// can overtake a blocked one, as long as they don't depend on its object or share it.
FilterManager_Private::tTaskList::iterator FilterManager_Private::choosePendingTask() {
  for (auto it = pendingTasks.begin(); it != pendingTasks.end();) {
    Task* candidate = *it;
    // The object was deleted while its task waited, so the task is dropped before anything is
    // asked of it.
    if (candidate->mObject && !referencedObjects.count(candidate->mObject)) {
      deleteTask(candidate);
      pendingTasks.erase(it);
      it = pendingTasks.begin();
      continue;
    }
    bool runnable = true;
    for (const Task* running : runningTasks) {
      // A running task blocks the candidate if it works on the same object, on an object the
      // candidate refers to, or on the same content with the same type. The last rule keeps equal
      // work from running twice at the same time; a content hash of 0 opts out of it.
      if (running->mObject == candidate->mObject || candidate->mDependencies.count(running->mObject) ||
          (running->mType == candidate->mType && candidate->mContentHash != 0 &&
           running->mContentHash == candidate->mContentHash)) {
        runnable = false;
        break;
      }
    }
    // Earlier pending tasks block by object as well. With an update of filter F waiting ahead of a
    // solver task that refers to F, the solver task is held until F's update has left both the
    // pending and the running list.
    for (auto before = pendingTasks.begin(); runnable && before != it; ++before) {
      const Task* earlier = *before;
      if (earlier->mObject == candidate->mObject || candidate->mDependencies.count(earlier->mObject))
        runnable = false;
    }
    if (runnable) return it;
    ++it;
  }
  return pendingTasks.end();
}

// ---------------------------------------------------------------------------
// FilterManager

FilterManager::FilterManager() : mPrivate(new FilterManager_Private) { mThis = this; }

FilterManager::~FilterManager() {
  // Has to come first: it works on mPrivate, and a filter implementation destroyed in the course
  // of it reaches the manager through Edit. Those destroyed later get null from Edit and skip the
  // call.
  disconnectFromDb();
  mThis = nullptr;
  delete mPrivate;
}

const FilterManager* FilterManager::Get() { return mThis; }
FilterManager* FilterManager::Edit() { return mThis; }

bool FilterManager::connectToDb(const std::string& sessionId, const of::ofDMUInfo& dmuInfo,
                                qz::pg::qzPostgreConnectionPool* pgPool,
                                const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                qz::http::HttpConnectionPool* httpPool, const qz::Url& url,
                                const qz::qzMultithreadTemplateHolder<std::string>& token,
                                const of::ofGeometricDbCache& geometricDbCache, std::uint8_t workerCount,
                                const kv::client::CommonServicesInterface* commonServices) {
  FilterManager_Private& d = *mPrivate;
  // Makes a repeated call start from a clean state: old runners are stopped and old tasks deleted
  // before the session data is replaced. Returns false if the instance id table can't be loaded or
  // no runner can be created. The geometric cache, the common services and the pools are borrowed
  // and have to outlive the connection.
  disconnectFromDb();
  {
    qz::qzMutexLocker lock(d.queueMutex);
    d.taskStatistics.clear();
  }
  d.sessionId = sessionId;
  d.buildId = dmuInfo.getBuildProperties().getBuildId();
  d.commonServices = commonServices;

  d.instanceIdToGeomIdCache = std::make_unique<kv::client::InstanceIdToGeomIdCache>();
  if (!d.instanceIdToGeomIdCache->loadCache(dmuInfo.getBuildLocalCacheFolderUtf8() + "/InstanceIdTable.bin.compressed",
                                            dmuInfo.getBuildProperties())) {
    disconnectFromDb();
    return false;
  }

  d.geometricDbCache = &geometricDbCache;
  {
    qz::qzTimer timer(true);
    const std::uint32_t count = geometricDbCache.isValid() ? geometricDbCache.getMaxGeomId() : 0;
    // One entry more than the highest id, so that ids index the vector directly: a maximum of 3
    // gives entries 0 to 3. An invalid cache leaves a single zero entry.
    d.trianglesPerGeomId.assign(std::size_t(count) + 1, 0);
    std::uint64_t outside = 0;
    if (geometricDbCache.isValid()) {
      for (of::ofGeometricDbCache::SrcModelWithInstancesIterator it(geometricDbCache); it.isNext(); ++it) {
        const std::vector<std::uint32_t>& instances = it.getInstances();
        if (instances.empty()) continue;
        // An ICount of 36 gives 12 triangles, recorded for each instance of the source model.
        const std::uint32_t triangles = geometricDbCache.getSourceModelICount(it.getSourceModelBuildId()) / 3;
        // The ids come from the build's cache files: one above the header's
        // count has no entry and is skipped rather than written past the end.
        for (std::uint32_t geomId : instances) {
          if (geomId < d.trianglesPerGeomId.size()) d.trianglesPerGeomId[geomId] = triangles;
          else ++outside;
        }
      }
    }
    if (outside > 0)
      qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr())
          << "Triangle per geometry instance cache: " << outside
          << " geometry instance ids above the geometric cache's count skipped";
    const std::int64_t elapsed = timer.getElapsedMs();
    const qz::impl::DurationUnits units = qz::impl::formatDurationUnits(elapsed, 1);
    qz::qzLogObject(qz::DEBUG, "memory", qz::qzLog::editPtr())
        << "Triangle per geometry instance cache initialized in " << (units.written ? units.text : std::string("0ms"))
        << ", use " << qz::impl::formatMemorySize(std::uint64_t(d.trianglesPerGeomId.size()) * 4) << "B of memory";
  }

  // One connection is opened as a trial to decide which kind of runner to create. The HTTP pool is
  // used only when this trial fails or there is no PostgreSQL pool; the two kinds are not mixed.
  bool usable = false;
  if (pgPool) {
    qz::pg::qzPostgreConnection* connection =
        pgPool->retrieveConnection(pgParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    usable = connection && connection->isOpen();
    // Given back even when it did not open, since the pool handed it out.
    if (connection) pgPool->releaseConnection(connection);
  }
  {
    qz::qzMutexLocker lock(d.queueMutex);
    // A worker count of 0 still gives one runner.
    const unsigned n = workerCount > 1 ? workerCount : 1;
    if (usable) {
      for (unsigned i = 0; i < n; ++i) d.taskRunners.push_back(new TaskRunner(this, *pgPool, pgParameters));
    } else if (httpPool) {
      // No direct connection: every statement travels to the proxy.
      for (unsigned i = 0; i < n; ++i) d.taskRunners.push_back(new TaskHttpThread(this, httpPool, url, token));
    }
    // dispatchTasks does nothing until this is set, so tasks pushed earlier stay in the lists.
    d.connected = !d.taskRunners.empty();
  }
  if (!d.connected) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
        << "FilterManager: no PostgreSQL connection for session " << sessionId << " and no HTTP pool to reach it";
    disconnectFromDb();
    return false;
  }

  // Pushed ahead of the tasks of the filter created below. It has no object, so it is exempt from
  // the live set check.
  pushTaskToPending(new filtermgrprivate::TaskInit(filtermgrprivate::TT_ManagerInit, d.sessionId, nullptr));

  // This shared filter is passed to the solver tasks by onSolverSolve. It is created only after
  // the runners exist, as its own tasks go through the same queue.
  kv::client::Filter::FilterType type;
  type.mType = kv::client::Filter::AllPartInstancesFilter;
  d.allPartInstancesFilter = std::make_unique<kv::client::Filter>(kv::client::Filter::FilterId::null, type);
  kv::client::implementationfactory::CreateAndAddFilterImplementation(d.allPartInstancesFilter.get());
  d.allPartInstancesFilter->updateFilter();
  return true;
}

// Stops in three steps: empty the waiting lists and block dispatching, delete the runners, then
// delete what they left behind. Calling it without a connection is harmless, as the lists are
// simply empty. The live object set is kept, because registered objects can outlive a connection
// and deregister themselves.
void FilterManager::disconnectFromDb() {
  FilterManager_Private& d = *mPrivate;
  {
    qz::qzMutexLocker lock(d.queueMutex);
    d.deleteAll(d.incomingTasks);
    d.connected = false;
    d.deleteAll(d.pendingTasks);
  }
  // Outside the lock: a runner whose query the stop cancels finalizes its
  // task through the lock.
  for (TaskRunnerInterface* runner : d.taskRunners) delete runner;
  d.taskRunners.clear();
  {
    // Running tasks can be deleted only now that no runner refers to them. The finalized list is
    // cleared here because stopping the runners may have added to it.
    qz::qzMutexLocker lock(d.queueMutex);
    d.deleteAll(d.finalizedTasks);
    d.deleteAll(d.runningTasks);
  }
  // Done without the lock: a filter implementation going away calls onReferencedObjectDeleted,
  // which takes the mutex itself.
  d.allPartInstancesFilter.reset();
  d.instanceIdToGeomIdCache.reset();
}

// --- registration and requests ---------------------------------------------

void FilterManager::onFilterCreated(FilterImplementationKevrane* filter) {
  // Registration precedes the push, since the scheduler discards tasks of objects it doesn't know.
  // The other creation methods keep the same order.
  onReferencedObjectCreated(filter);
  pushTaskToPending(new filtermgrprivate::TaskInit(filtermgrprivate::TT_FilterInit, mPrivate->sessionId, filter,
                                                   filter->getSqlFunctionName()));
}

// A new update replaces those of the same filter that are still queued or running. The flag tells
// whether the filter is inverted.
void FilterManager::onFilterUpdate(FilterImplementationKevrane* filter, const std::vector<std::vector<char>>& content,
                                   bool flag) {
  onReferencedObjectUpdate(filter, new filtermgrprivate::TaskFilter(mPrivate->sessionId, filter, content, flag));
}

// Canceling removes tasks within the update mask and keeps the object registered; deleting removes
// all its tasks and the registration.
void FilterManager::onFilterCanceled(FilterImplementationKevrane* filter) { onReferencedObjectCanceled(filter); }
void FilterManager::onFilterDeleted(FilterImplementationKevrane* filter) { onReferencedObjectDeleted(filter); }

void FilterManager::onConfContextCreated(ConfContextImplementationKevrane* context) {
  onReferencedObjectCreated(context);
  pushTaskToPending(new filtermgrprivate::TaskInit(filtermgrprivate::TT_ConfCtxInit, mPrivate->sessionId, context));
}

void FilterManager::onConfContextUpdate(ConfContextImplementationKevrane* context) {
  onReferencedObjectUpdate(context, new filtermgrprivate::TaskConfContext(mPrivate->sessionId, context));
}

void FilterManager::onConfContextCancel(ConfContextImplementationKevrane* context) {
  onReferencedObjectCanceled(context);
}
void FilterManager::onConfContextDeleted(ConfContextImplementationKevrane* context) {
  onReferencedObjectDeleted(context);
}

void FilterManager::onSolverCreated(FilterSolverImplementationKevrane* solver) {
  onReferencedObjectCreated(solver);
  pushTaskToPending(new filtermgrprivate::TaskInit(filtermgrprivate::TT_SolverInit, mPrivate->sessionId, solver));
}

void FilterManager::onSolverSolve(FilterSolverImplementationKevrane* solver, bool withPartInstances) {
  // The solver task gets the shared filter as it is now, which is null while the manager is not
  // connected.
  onReferencedObjectUpdate(solver, new filtermgrprivate::TaskSolver(mPrivate->sessionId, solver,
                                                                    getAllPartInstancesFilter(), withPartInstances));
}

void FilterManager::onSolverCancel(FilterSolverImplementationKevrane* solver) { onReferencedObjectCanceled(solver); }
void FilterManager::onSolverDeleted(FilterSolverImplementationKevrane* solver) { onReferencedObjectDeleted(solver); }

void FilterManager::onVisibilityContextCreated(VisibilityContextImplementationKevrane* context) {
  onReferencedObjectCreated(context);
  pushTaskToPending(
      new filtermgrprivate::TaskInit(filtermgrprivate::TT_VisibilityCtxInit, mPrivate->sessionId, context));
}

void FilterManager::onVisibilityContextUpdate(VisibilityContextImplementationKevrane* context,
                                              bool initWithAllInstanced) {
  onReferencedObjectUpdate(
      context, new filtermgrprivate::TaskVisibilityContext(mPrivate->sessionId, context, initWithAllInstanced));
}

void FilterManager::onVisibilityContextCancel(VisibilityContextImplementationKevrane* context) {
  onReferencedObjectCanceled(context);
}
void FilterManager::onVisibilityContextDeleted(VisibilityContextImplementationKevrane* context) {
  onReferencedObjectDeleted(context);
}

void FilterManager::onUseCaseSolverCreated(UseCaseSolverImplementationKevrane* solver) {
  // No init task is queued for this kind of object, only the registration; its first task is an
  // update.
  onReferencedObjectCreated(solver);
}

void FilterManager::onUseCaseSolverUpdate(UseCaseSolverImplementationKevrane* solver, UseCaseImplInterface* useCase) {
  onReferencedObjectUpdate(solver, new filtermgrprivate::TaskUseCaseSolver(mPrivate->sessionId, solver, useCase));
}

void FilterManager::onUseCaseSolverCancel(UseCaseSolverImplementationKevrane* solver) {
  onReferencedObjectCanceled(solver);
}
void FilterManager::onUseCaseSolverDeleted(UseCaseSolverImplementationKevrane* solver) {
  onReferencedObjectDeleted(solver);
}

const kv::client::Filter* FilterManager::getAllPartInstancesFilter() const {
  return mPrivate->allPartInstancesFilter.get();
}

// From here on, tasks and handles that name this object are honoured, until
// onReferencedObjectDeleted.
void FilterManager::onReferencedObjectCreated(ReferencedObjectInterface* object) {
  qz::qzMutexLocker lock(mPrivate->queueMutex);
  mPrivate->referencedObjects.insert(object);
}

// Takes ownership of the task. The older updates are canceled before the push, as the new task
// would otherwise match the mask as well.
void FilterManager::onReferencedObjectUpdate(ReferencedObjectInterface* object, Task* task) {
  {
    qz::qzMutexLocker lock(mPrivate->queueMutex);
    mPrivate->cancelObjectTasks(object, filtermgrprivate::TT_MaskUpdate);
  }
  pushTaskToPending(task);
  // The new task is still in the incoming list and is placed by the deferred pass. This call
  // serves tasks already pending, some of which the cancellation may have unblocked.
  dispatchTasks();
}

void FilterManager::onReferencedObjectCanceled(ReferencedObjectInterface* object) {
  qz::qzMutexLocker lock(mPrivate->queueMutex);
  mPrivate->cancelObjectTasks(object, filtermgrprivate::TT_MaskUpdate);
}

void FilterManager::onReferencedObjectDeleted(ReferencedObjectInterface* object) {
  qz::qzMutexLocker lock(mPrivate->queueMutex);
  // All bits are set, so tasks of any type match. Canceling and erasing share one lock, which
  // leaves no moment where a runner could be given a task of an object about to vanish.
  mPrivate->cancelObjectTasks(object, ~std::int32_t(0));
  mPrivate->referencedObjects.erase(object);
}

// --- scheduling -----------------------------------------------------------

void FilterManager::postDeferredUpdate() {
  // Only the caller that turns the flag from false to true starts a timer, so a thousand pushes
  // before the next event loop turn lead to a single pass.
  bool expected = false;
  if (mDeferredUpdatePosted.compare_exchange_strong(expected, true))
    QTimer::singleShot(0, this, SLOT(mainThreadDeferredUpdate()));
}

void FilterManager::pushTaskToPending(Task* task) {
  {
    // The live set changes under the lock; the incoming list is the GUI
    // thread's, drained under the lock.
    qz::qzMutexLocker lock(mPrivate->queueMutex);
    // A first snapshot of the dependencies; references can change while the task waits, so the
    // deferred pass computes them again for pending tasks.
    task->mDependencies = mPrivate->computeDependencies(*task);
    mPrivate->incomingTasks.push_back(task);
    mPrivate->countQueued(*task, 1);
  }
  postDeferredUpdate();
}

void FilterManager::mainThreadDeferredUpdate() {
  bool expected = true;
  // The flag is cleared before the work starts. A push that arrives during the pass then posts
  // another one instead of being missed.
  if (!mDeferredUpdatePosted.compare_exchange_strong(expected, false)) return;
  FilterManager_Private& d = *mPrivate;
  // Takes one task per turn and releases the lock before finalizing it, so that mainThreadFinalize
  // can call the manager and runners can go on. Tasks finalized meanwhile are picked up by the
  // same loop.
  while (true) {
    Task* task = nullptr;
    {
      qz::qzMutexLocker lock(d.queueMutex);
      if (d.finalizedTasks.empty()) break;
      task = d.finalizedTasks.front();
      d.finalizedTasks.pop_front();
      d.countQueued(*task, -1);
    }
    task->mainThreadFinalize();
    // Deleted directly, not through deleteTask: the count was already lowered when the task left
    // the list, and a second step would take it too low.
    delete task;
  }
  {
    qz::qzMutexLocker lock(d.queueMutex);
    // A pending task whose dependencies changed may now stand on the wrong side of another task.
    // It is taken out and placed again like a new one.
    FilterManager_Private::tTaskList moved;
    for (auto it = d.pendingTasks.begin(); it != d.pendingTasks.end();) {
      Task* task = *it;
      if (task->mObject) {
        auto dependencies = d.computeDependencies(*task);
        if (dependencies != task->mDependencies) {
          task->mDependencies = std::move(dependencies);
          moved.push_back(task);
          it = d.pendingTasks.erase(it);
          continue;
        }
      }
      ++it;
    }
    // Put in front so that the moved tasks, which were queued before the incoming ones, are also
    // placed before them.
    d.incomingTasks.splice(d.incomingTasks.begin(), moved);

    // Most incoming tasks are newer than every pending task of their object
    // (a creation and the first update of a new filter) and nothing pending
    // depends on their object: both rules then append them, which is done
    // without a scan, so that placing thousands of tasks at once stays
    // linear.
    std::map<const tObject*, std::int32_t> newestPendingOfObject;
    std::map<const tObject*, int> pendingDependents;
    auto notePending = [&](const Task* task) {
      auto [it, added] = newestPendingOfObject.try_emplace(task->mObject, task->mSequenceNumber);
      if (!added) it->second = std::max(it->second, task->mSequenceNumber);
      for (const tObject* dependency : task->mDependencies) ++pendingDependents[dependency];
    };
    for (const Task* task : d.pendingTasks) notePending(task);
    for (Task* incoming : d.incomingTasks) {
      // Both lookups must come before notePending records the incoming task; its own sequence
      // number would otherwise count as the newest and the quick append would never apply.
      const auto newest = newestPendingOfObject.find(incoming->mObject);
      const bool last = (newest == newestPendingOfObject.end() || newest->second < incoming->mSequenceNumber) &&
                        (!incoming->mObject || !pendingDependents.count(incoming->mObject));
      notePending(incoming);
      if (last) {
        d.pendingTasks.push_back(incoming);
        continue;
      }
      auto place = d.pendingTasks.end();
      // First rule, order within an object: with tasks 4 and 9 of the same object pending, an
      // incoming 6 goes just before 9.
      for (auto it = d.pendingTasks.begin(); it != d.pendingTasks.end(); ++it) {
        if ((*it)->mObject == incoming->mObject && (*it)->mSequenceNumber > incoming->mSequenceNumber) {
          place = it;
          break;
        }
      }
      if (place == d.pendingTasks.end()) {
        // Second rule, when no newer task of the object is pending: go before the first task that
        // depends on the object, but behind the object's own last task. If a solver task referring
        // to F is pending and an update of F arrives, the update lands ahead of it and the solver
        // waits. Without such a task the place stays at the end.
        auto start = d.pendingTasks.begin();
        for (auto it = d.pendingTasks.begin(); it != d.pendingTasks.end(); ++it)
          if ((*it)->mObject == incoming->mObject) start = std::next(it);
        for (auto it = start; it != d.pendingTasks.end(); ++it) {
          if (incoming->mObject && (*it)->mDependencies.count(incoming->mObject)) {
            place = it;
            break;
          }
        }
      }
      d.pendingTasks.insert(place, incoming);
    }
    // Only the pointers are dropped; the tasks now belong to the pending list.
    d.incomingTasks.clear();
  }
  dispatchTasks();
}

// Gives each idle runner at most one task. It takes queueMutex itself, so it is called after the
// callers' own locked blocks.
void FilterManager::dispatchTasks() {
  FilterManager_Private& d = *mPrivate;
  qz::qzMutexLocker lock(d.queueMutex);
  if (!d.connected) return;
  for (TaskRunnerInterface* runner : d.taskRunners) {
    if (d.pendingTasks.empty()) break;
    if (runner->getCurrentTask()) continue;
    while (true) {
      auto chosen = d.choosePendingTask();
      // What may run doesn't depend on the runner, so if nothing is found for this one, the
      // remaining ones needn't be asked.
      if (chosen == d.pendingTasks.end()) return;
      Task* task = *chosen;
      // Left until just before the start, so that ids assigned by tasks that have finished in the
      // meantime are used.
      task->resolveServerSideIds(d.referencedObjects);
      // A task that failed to resolve or has nothing to execute is finalized without a runner, and
      // the same runner is offered the next one. It leaves the pending list first because
      // pushTaskToFinalize may delete it. The mutex is already held, hence false.
      if (!task->mErrorMessage.empty() || task->mSkipExecution) {
        d.pendingTasks.erase(chosen);
        pushTaskToFinalize(task, false, 0, 0, 0);
        if (d.pendingTasks.empty()) break;
        continue;
      }
      // If the runner refuses, the task keeps its place in the pending list for a later dispatch.
      if (!runner->startTask(task)) return;
      // The lock is still held here, so a runner that finishes at once has to wait for it in
      // pushTaskToFinalize and then finds its task in the running list.
      d.runningTasks.push_back(task);
      d.pendingTasks.erase(chosen);
      break;
    }
  }
}

// Ends the execution phase of a task, for a runner or for dispatchTasks. Pass lock as true unless
// queueMutex is already held. The task may be deleted here, so the caller must not use it
// afterwards.
void FilterManager::pushTaskToFinalize(Task* task, bool lock, std::int64_t duration, std::int64_t sentBytes,
                                       std::int64_t receivedBytes) {
  FilterManager_Private& d = *mPrivate;
  if (lock) d.queueMutex.lock();
  // A key seen for the first time gets a new entry here. Canceled and skipped tasks are counted as
  // well.
  TaskStatistics& stats = d.taskStatistics[task->getStatisticsKey()];
  ++stats.mTaskCount;
  if (task->isCanceled()) ++stats.mCanceledCount;
  stats.mDurationTotal += duration;
  stats.mSentBytesTotal += sentBytes;
  stats.mReceivedBytesTotal += receivedBytes;
  stats.mDurationMax = std::max(stats.mDurationMax, duration);
  stats.mSentBytesMax = std::max(stats.mSentBytesMax, sentBytes);
  stats.mReceivedBytesMax = std::max(stats.mReceivedBytesMax, receivedBytes);
  // A skipped task never entered the running list. One that failed before its start didn't either,
  // which is why the search may find nothing.
  if (!task->mSkipExecution) {
    auto it = std::find(d.runningTasks.begin(), d.runningTasks.end(), task);
    if (it != d.runningTasks.end()) d.runningTasks.erase(it);
  }
  // Nobody is waiting for the result of a canceled task or of a deleted object, so it is not
  // delivered. Tasks without an object pass this test.
  if (task->isCanceled() || (task->mObject && !d.referencedObjects.count(task->mObject))) {
    d.deleteTask(task);
  } else {
    // The first of two finalizing steps, run under the lock with the live set at hand;
    // mainThreadFinalize follows later without the lock.
    task->onFinalizeLocked(d.referencedObjects);
    d.finalizedTasks.push_back(task);
  }
  if (lock) d.queueMutex.unlock();
  // Needed even if the task was deleted: its end may unblock pending tasks, and the deferred pass
  // dispatches them.
  postDeferredUpdate();
}

// --- synchronous query, accessors, statistics ------------------------------

bool FilterManager::executeSynchronousQuery(void* context, tSetupFunction setup, tProcessFunction process) {
  TaskRunnerInterface* runner = nullptr;
  {
    // The lock covers only the choice of the runner, so the queue keeps moving during the query.
    // The call must not overlap disconnectFromDb, which deletes the runners.
    qz::qzMutexLocker lock(mPrivate->queueMutex);
    if (!mPrivate->taskRunners.empty()) runner = mPrivate->taskRunners.front();
  }
  // Without a runner the result is false and neither callback is called from here.
  return runner && runner->executeSynchronousQuery(context, setup, process);
}

const std::string& FilterManager::getSessionId() const { return mPrivate->sessionId; }
const std::string& FilterManager::getBuildId() const { return mPrivate->buildId; }
// For the session id abc the schema is UserData_abc.
std::string FilterManager::getSessionSchemaName() const { return "UserData_" + mPrivate->sessionId; }
const kv::client::CommonServicesInterface* FilterManager::getCommonService() const { return mPrivate->commonServices; }

// Hands out the driver together with its mutex; the caller does the locking around its use.
void FilterManager::getQubDriver(qz::qzMutex*& mutex, of::UniversalQebDriver*& driver) {
  mutex = &mPrivate->qubMutex;
  driver = &mPrivate->qubDriver;
}

const of::ofGeometricDbCache* FilterManager::getGeometricDbCache() const { return mPrivate->geometricDbCache; }
const kv::client::InstanceIdToGeomIdCache* FilterManager::getInstanceIdToGeomIdCache() const {
  return mPrivate->instanceIdToGeomIdCache.get();
}
// Indexed by geometry id. The pointer is never null, but connectToDb refills the vector, so sizes
// and elements should not be kept across a reconnection.
const std::vector<std::uint32_t>* FilterManager::getTrianglesPerGeomIdCache() const {
  return &mPrivate->trianglesPerGeomId;
}

void FilterManager::getStatistics(std::uint64_t& queued, std::uint64_t& running, std::uint64_t& finalizing) const {
  // One lock for all three numbers, so that a task moving between lists is neither missed nor
  // counted twice.
  qz::qzMutexLocker lock(mPrivate->queueMutex);
  queued = mPrivate->pendingTasks.size() + mPrivate->incomingTasks.size();
  running = mPrivate->runningTasks.size();
  finalizing = mPrivate->finalizedTasks.size();
}

void FilterManager::getUsageStatistics(qz::qzVariant::qzVariantMapImpl& out) const {
  // Copied under the lock and converted afterwards, so that building the variants doesn't hold up
  // the runners.
  std::map<std::string, TaskStatistics> copy;
  {
    qz::qzMutexLocker lock(mPrivate->queueMutex);
    copy = mPrivate->taskStatistics;
  }
  // Rounds to a whole number, halves away from zero: a total of 10 over 4 tasks is 2.5 and gives
  // 3. Tasks finalized without a runner add zeros and so lower the averages.
  auto average = [](std::int64_t total, std::int32_t count) {
    return count > 0 ? std::round(double(total) / double(count)) : 0.0;
  };
  for (const auto& [key, stats] : copy) {
    qz::qzVariant::qzVariantMapImpl entry;
    entry["canceled"] = qz::qzVariant(std::int64_t(stats.mCanceledCount));
    entry["total"] = qz::qzVariant(std::int64_t(stats.mTaskCount));
    entry["duration_max"] = qz::qzVariant(stats.mDurationMax);
    entry["duration_avg"] = qz::qzVariant(average(stats.mDurationTotal, stats.mTaskCount));
    entry["sendbytes_max"] = qz::qzVariant(stats.mSentBytesMax);
    entry["sendbytes_avg"] = qz::qzVariant(average(stats.mSentBytesTotal, stats.mTaskCount));
    entry["receivedbytes_max"] = qz::qzVariant(stats.mReceivedBytesMax);
    entry["receivedbytes_avg"] = qz::qzVariant(average(stats.mReceivedBytesTotal, stats.mTaskCount));
    // Replaces an entry with the same key; other entries already in the map are kept.
    out[key] = qz::qzVariant(std::move(entry));
  }
}

} // namespace kv::kvimpl
