/*
 * Turns two instance groups into ascending id lists and has the clash library compute the
 * conflicts between them on a worker thread. The setters and startComputation fill plain members
 * without a lock: startComputation reads the visibility and configuration contexts into bit sets
 * and then starts the thread, and run reads those members, partly through buildGroupIds. The
 * results are replaced and sorted before the success signal is emitted, so a reader that waits for
 * that signal finds a finished list.
 */
#include <LumerisPlugin/ClashComputationThread.h>

#include <LumerisPlugin/ClashInstanceDB.h>
#include <LumerisPlugin/ClashSrcGeometryLoader.h>

#include <TaskCore/ConfContext.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/VisibilityContext.h>

#include <qzClashComputationLib/ClashTesting.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <list>

namespace kv::client {

namespace {

/// Sets the bit of every id of `ids` but 0 and those past the set.
void setIds(qz2SATState& set, std::uint32_t count, const kv::tGIIDVector& ids) {
  for (const std::uint32_t id : ids.getList(BuildSource))
    if (id != 0 && id < count) set.setTrue(id);
}

bool hasSolver(const VisibilityContext* context) {
  if (!context) return false;
  for (const VisibilityContext::tSolver& entry : context->getSolvers())
    if (entry.solver) return true;
  return false;
}

/// The union of the visibility context's solver results.
void setSolverResults(qz2SATState& set, std::uint32_t count, const VisibilityContext& context) {
  for (const VisibilityContext::tSolver& entry : context.getSolvers())
    if (entry.solver) setIds(set, count, entry.solver->getResultsAsGIIDs());
}

bool usable(const ClashInstanceGroup& group) {
  switch (group.kind) {
  case AllInstances:
    return true;
  case InstanceSet:
  case InstanceSet2:
    return group.instances != nullptr;
  case ObjectGroup:
    return group.objectGroup != nullptr;
  default:
    return false;
  }
}

/// The true bits of `set` (of `count` variables) in ascending order; with
/// `allBut`, those of `universe` whose bit is clear in `set` instead.
std::vector<std::uint32_t> idsOf(const qz2SATState& set, std::uint32_t count, const qz2SATState* universe) {
  std::vector<std::uint32_t> ids;
  // Number of 64-bit words, rounded up: 70 variables give 1 + 1 = 2, and 128 give 2 + 0 = 2.
  const std::uint32_t words = (count >> 6) + ((count & 63u) != 0 ? 1u : 0u);
  const std::uint64_t* bits = set.getData();
  const std::uint64_t* all = universe ? universe->getData() : nullptr;
  for (std::uint32_t i = 0; i < words; ++i) {
    std::uint64_t w = all ? all[i] & ~bits[i] : bits[i];
    while (w != 0) {
      // w & (~w + 1) keeps the lowest set bit; multiplying by the De Bruijn constant and shifting
      // by 58 leaves a six-bit table index that yields its position. With i = 1 and w = 12, the
      // first pass appends 64 + 2 = 66, w becomes 8, and the second appends 67.
      ids.push_back(64 * i + qz2SATState::msDeBruijn64[((w & (~w + 1)) * qz2SATState::msDeBruijnSequence64) >> 58]);
      w &= w - 1;
    }
  }
  return ids;
}

} // namespace

ClashComputationThread::ClashComputationThread() : QThread(nullptr) {}

ClashComputationThread::~ClashComputationThread() {
  // The worker reads this object's members, so it must have ended before they are destroyed. The
  // cancel request comes first to shorten the wait, which means the notifier must still exist
  // here.
  if (mProgressNotifier) mProgressNotifier->cancelJob();
  wait();
}

void ClashComputationThread::setSources(ClashInstanceDB* instanceDB, ClashSrcGeometryLoader* geometryLoader) {
  mInstanceDB = instanceDB;
  mGeometryLoader = geometryLoader;
}

void ClashComputationThread::setGroups(const ClashInstanceGroup& groupA, const ClashInstanceGroup& groupB,
                                       float clearance) {
  mGroupA.copyFrom(groupA);
  mGroupB.copyFrom(groupB);
  mClearance = clearance;
}

void ClashComputationThread::setLimits(std::uint32_t workers, std::uint32_t trianglesPerBatch,
                                       std::uint32_t trianglesInCache) {
  mWorkers = workers;
  mTrianglesPerBatch = trianglesPerBatch;
  mTrianglesInCache = trianglesInCache;
}

void ClashComputationThread::setProgressNotifier(qz::qzProgressNotifierInterface* notifier) {
  mProgressNotifier = notifier;
}

bool ClashComputationThread::startComputation(VisibilityContext* visibilityContext, ConfContext* confContext,
                                              std::uint32_t idCount) {
  // A run in progress reads the snapshots below: they are not replaced
  // under it.
  if (isRunning() || !usable(mGroupA) || !usable(mGroupB) || !mInstanceDB || !mGeometryLoader) return false;
  mIdCount = idCount;
  // The contexts belong to the GUI thread: what the worker needs of them
  // is read now, while they cannot change.
  mAllInstances.reset();
  mAllButUniverse.reset();
  // A single solver is enough to make the solver results the source of the visible instances, even
  // when they are empty; the configuration context is then not consulted.
  const bool solvers = hasSolver(visibilityContext);
  if (mGroupA.kind == AllInstances || mGroupB.kind == AllInstances) {
    mAllInstances = std::make_unique<qz2SATState>(idCount);
    if (solvers)
      setSolverResults(*mAllInstances, idCount, *visibilityContext);
    else if (confContext)
      setIds(*mAllInstances, idCount, confContext->getVisibleGiids());
  }
  if (mGroupA.allBut || mGroupB.allBut) {
    mAllButUniverse = std::make_unique<qz2SATState>(idCount);
    if (solvers) setSolverResults(*mAllButUniverse, idCount, *visibilityContext);
  }
  // The solvers are updated here, on the calling thread; buildGroupIds later polls them on the
  // worker until their results are ready.
  for (ClashInstanceGroup* group : {&mGroupA, &mGroupB})
    if (group->kind == ObjectGroup)
      if (FilterSolver* solver = group->objectGroup->editFilterSolver()) solver->updateSolver(false);
  // Must come after all the writes above: run reads the groups, the id count and the snapshots
  // without a lock.
  start(QThread::InheritPriority);
  return true;
}

std::vector<std::uint32_t> ClashComputationThread::buildGroupIds(const ClashInstanceGroup& group) const {
  std::unique_ptr<qz2SATState> made;
  const qz2SATState* set = nullptr;
  switch (group.kind) {
  case AllInstances:
    set = mAllInstances.get();
    break;
  case InstanceSet:
  case InstanceSet2:
    // A set of another size than the build's: only the ids both cover.
    if (group.instances && group.variables >= mIdCount) set = group.instances.get();
    else if (group.instances) {
      // The smaller set may have fewer words than mIdCount calls for, so idsOf must scan it with
      // its own count; its ids are then moved into a set of the full size.
      made = std::make_unique<qz2SATState>(mIdCount);
      for (const std::uint32_t id : idsOf(*group.instances, group.variables, nullptr)) made->setTrue(id);
      set = made.get();
    }
    break;
  case ObjectGroup: {
    FilterSolver* solver = group.objectGroup ? group.objectGroup->editFilterSolver() : nullptr;
    if (!solver) return {};
    // Polls every 100 ms, so a cancel request is noticed after about that time; it gives an empty
    // list, which run reports as a failure.
    while (!solver->isAsyncDocumentReady()) {
      if (mProgressNotifier && mProgressNotifier->shouldCancel()) return {};
      QThread::usleep(100000);
    }
    made = std::make_unique<qz2SATState>(mIdCount);
    setIds(*made, mIdCount, solver->getResultsAsGIIDs());
    set = made.get();
    break;
  }
  default:
    return {};
  }
  if (!set) return {};
  std::vector<std::uint32_t> ids = idsOf(*set, mIdCount, group.allBut ? mAllButUniverse.get() : nullptr);
  // The id 0 names no instance.
  if (!ids.empty() && ids.front() == 0) ids.erase(ids.begin());
  return ids;
}

void ClashComputationThread::run() {
  const std::vector<std::uint32_t> idsA = buildGroupIds(mGroupA);
  const std::vector<std::uint32_t> idsB = buildGroupIds(mGroupB);
  clash::ClashTesting::tClashParameters parameters = clash::ClashTesting::MakeDefaultClashParameters();
  parameters.clearance = mClearance;
  parameters.noWorkers = mWorkers;
  parameters.maxNoTrianglesPerBatch = mTrianglesPerBatch;
  parameters.maxNoTrianglesInCache = mTrianglesInCache;
  std::list<clash::ConflictData> conflicts;
  // An empty group skips the library and counts as a failure, as does a false answer from it;
  // mResults then keeps the conflicts of the previous successful run.
  if (idsA.empty() || idsB.empty() ||
      !clash::ClashTesting::ComputeConflictsBetweenGroups(*mInstanceDB, *mGeometryLoader, idsA, idsB, parameters,
                                                          conflicts, mProgressNotifier)) {
    emit clashComputationTerminated(false);
    return;
  }
  mResults.assign(conflicts.begin(), conflicts.end());
  // The pairs (3, 9), (3, 4), (1, 7) come out as (1, 7), (3, 4), (3, 9).
  std::sort(mResults.begin(), mResults.end(), [](const tClashConflictData& a, const tClashConflictData& b) {
    return a.instanceA != b.instanceA ? a.instanceA < b.instanceA : a.instanceB < b.instanceB;
  });
  emit clashComputationTerminated(true);
}

} // namespace kv::client
