// One computation: hierarchies over the instance boxes of both groups,
// group A cut into batches by the triangle budget, and per batch a data
// fetcher and the workers fed with the candidate pairs of a walk of both
// hierarchies pruned by box distance against the clearance.
#include <qzClashComputationLib/ClashComputationScheduler.h>
#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/ConflictList.h>
#include <qzClashComputationLib/DataFetcher.h>
#include <qzClashComputationLib/InstanceDBInterface.h>
#include <qzClashComputationLib/SrcGeometryLoaderInterface.h>
#include <qzClashComputationLib/WorkQueue.h>
#include <qzClashComputationLib/WorkerThread.h>

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzThread.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

namespace clash {
namespace {

/// Sums of triangle counts saturate instead of wrapping: a group of more than
/// 4 billion triangles is simply over any budget.
std::uint64_t saturatingAdd(std::uint64_t x, std::uint64_t y) {
  // The limit is compared with the room left above y, because x + y itself would wrap first. With
  // x at the maximum minus 1 and y = 3, x exceeds the maximum minus 3, so the result is the
  // maximum.
  return x > std::numeric_limits<std::uint64_t>::max() - y ? std::numeric_limits<std::uint64_t>::max() : x + y;
}

// The square ranks boxes as the length would, without a root. It is used only to compare two
// instances when a pair turns up in both directions.
float squaredDiagonal(const qzBBox& box) {
  const Wm4::Vector3<float> d = box.getMaxPoint() - box.getMinPoint();
  return d.Dot(d);
}

qz::qzLogObject logCritical() { return qz::qzLogObject(qz::CRITICAL, "Clash", qz::qzLog::editPtr()); }

} // namespace

// The computation's state and its thread in one object. The calling thread sets the fields before
// the start and reads the results after the wait, so those two never touch them at the same time.
struct QZCLASHCOMPUTATIONLIB_NO_EXPORT ClashComputationScheduler::tInternal : qz::qzThread {
  using tPairQueue = DataFetcher::tPairQueue;
  using tGeometryQueue = DataFetcher::tGeometryQueue;

  /// The triangles of a subtree of hierarchy A.
  struct tCounts {
    std::uint64_t primitives = 0;
    std::uint64_t triangles = 0;
  };

  // The database is dereferenced here, so it must not be null. The loader is only stored. Neither
  // is owned, and both must outlive the computations.
  tInternal(const InstanceDBInterface* instanceDB, SrcGeometryLoaderInterface* geometryLoader)
      : batchSet(countInstances(instanceDB)), groupASet(countInstances(instanceDB)),
        groupBSet(countInstances(instanceDB)), instances(instanceDB), loader(geometryLoader) {
    batchSet.clear(false);
    groupASet.clear(false);
    groupBSet.clear(false);
  }

  void run() override;
  // False means that a hierarchy could not be built. Cancelling returns true with an empty batch
  // list, so that run() does not take it for a failure.
  bool buildHierarchies();
  bool buildHierarchy(const std::vector<std::uint32_t>& group, qzGenericBVH& bvh, std::vector<qzBBox>& boxes);
  tCounts splitIntoBatches(std::uint32_t node);
  void markBatchInstances(std::uint32_t node);
  void collectPairsInB(std::uint32_t nodeB, std::uint32_t batchNode);
  void collectPairsInA(std::uint32_t positionB, std::uint32_t nodeA);
  void runBatch(std::uint32_t batchNode);
  bool cancelled() const { return notifier != nullptr && notifier->shouldCancel(); }

  /// The instance count, read once for each of the three sets; the smallest
  /// answer bounds the indices the groups may name.
  std::uint32_t countInstances(const InstanceDBInterface* instanceDB) {
    const std::uint32_t n = instanceDB->getNoInstances();
    noInstances = std::min(noInstances, n);
    return n;
  }

  // Must stay declared before the three sets: their initialisers call countInstances, which writes
  // this field. Declared after them, its own initialiser would run later and put the maximum back.
  std::uint32_t noInstances = std::numeric_limits<std::uint32_t>::max();
  // Both groups are borrowed from the caller of computeConflictsBetweenGroups and are null outside
  // a computation.
  const std::vector<std::uint32_t>* groupA = nullptr;
  const std::vector<std::uint32_t>* groupB = nullptr;
  qz::qzProgressNotifierInterface* notifier = nullptr;
  float clearance = 0.0f;
  std::uint32_t noWorkers = 1;
  std::uint32_t maxNoTrianglesPerBatch = 6000000;
  std::uint32_t maxNoTrianglesInCache = 1000000;
  // All three sets are indexed by instance index, not by group position. The running fetcher holds
  // a pointer to this one, so it changes only between batches.
  qz2SATState batchSet;
  qz2SATState groupASet;
  qz2SATState groupBSet;
  const InstanceDBInterface* instances;
  SrcGeometryLoaderInterface* loader;
  qzGenericBVH hierarchyA;
  qzGenericBVH hierarchyB;
  /// The instance boxes by group position, as the hierarchies hold them.
  std::vector<qzBBox> boxesA;
  std::vector<qzBBox> boxesB;
  // Nodes of hierarchy A whose subtrees together hold each position of group A exactly once.
  std::list<std::uint32_t> batchList;
  ConflictList conflicts;
  tPairQueue pairQueue{10};
  tGeometryQueue geometryQueue{10};
  // Tells an error from a cancelled run, which leaves it false.
  bool failed = false;
};

// The hierarchy's primitives are positions in the group, not instance indices: items[i] is i. A
// primitive therefore indexes boxes directly, but has to go through the group to name an instance.
bool ClashComputationScheduler::tInternal::buildHierarchy(const std::vector<std::uint32_t>& group, qzGenericBVH& bvh,
                                                          std::vector<qzBBox>& boxes) {
  qzLinearGenericBVHBuilder builder;
  builder.setMaxPrimitivesPerLeaf(1);
  const std::uint32_t n = std::uint32_t(group.size());
  boxes.resize(n);
  builder.itemBBoxes.resize(n);
  builder.items.resize(n);
  builder.itemCenters.resize(n);
  builder.sceneBBox = qzBBox();
  builder.noItems = n;
  for (std::uint32_t i = 0; i < n; ++i) {
    const qzBBox box = instances->getBBox(group[i]);
    boxes[i] = box;
    builder.itemBBoxes[i] = box;
    builder.items[i] = i;
    builder.itemCenters[i] = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
    builder.sceneBBox.selfUnion(box);
  }
  return builder.build(bvh, nullptr, 20);
}

bool ClashComputationScheduler::tInternal::buildHierarchies() {
  // The sets survive from one computation to the next, so marks of earlier groups have to go. The
  // indices set below are in range because computeConflictsBetweenGroups has checked them.
  groupASet.clear(false);
  groupBSet.clear(false);
  for (const std::uint32_t i : *groupA) groupASet.setTrue(i);
  for (const std::uint32_t i : *groupB) groupBSet.setTrue(i);
  // Emptied before the first cancel check, so that a cancelled run cannot work through the batches
  // of an earlier one.
  batchList.clear();
  if (cancelled()) return true;
  if (!buildHierarchy(*groupA, hierarchyA, boxesA)) return false;
  if (cancelled()) return true;
  if (!buildHierarchy(*groupB, hierarchyB, boxesB)) return false;
  if (cancelled()) return true;
  splitIntoBatches(0);
  return true;
}

// Works bottom up: a node becomes a batch when it fits the budget and its parent does not. With a
// budget of 6 million, children of 4 and 3 million make 7, so both are listed. With children of 7
// and 1 million only the second is listed here, as the first has already listed its own parts.
ClashComputationScheduler::tInternal::tCounts ClashComputationScheduler::tInternal::splitIntoBatches(
    std::uint32_t node) {
  const qzGNode& n = hierarchyA.getNode(node);
  tCounts counts;
  if (n.isLeaf()) {
    for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
      // Triangles are counted for each instance, so two instances of one model count its triangles
      // twice.
      const std::uint32_t instance = (*groupA)[hierarchyA.getPrimitive(n.getPrimStartIdx() + i)];
      counts.triangles = saturatingAdd(counts.triangles, loader->getNoTriangles(instances->getSourceModelId(instance)));
    }
    counts.primitives = n.getNoPrimitives();
    // A leaf cannot be divided, so one over the budget forms a batch of its own. Its parent then
    // skips it, since it lists only children within the budget.
    if (node == 0 || counts.triangles > maxNoTrianglesPerBatch) batchList.push_back(node);
    return counts;
  }
  const std::uint32_t left = n.getLeftChildIdx(), right = n.getRightChildIdx();
  const tCounts l = splitIntoBatches(left);
  const tCounts r = splitIntoBatches(right);
  counts.primitives = saturatingAdd(l.primitives, r.primitives);
  counts.triangles = saturatingAdd(l.triangles, r.triangles);
  if (counts.triangles > maxNoTrianglesPerBatch) {
    if (l.triangles <= maxNoTrianglesPerBatch) batchList.push_back(left);
    if (r.triangles <= maxNoTrianglesPerBatch) batchList.push_back(right);
  } else if (node == 0) {
    // The root has no parent to list it, so a group that fits the budget as a whole is listed here
    // as the single batch.
    batchList.push_back(node);
  }
  return counts;
}

void ClashComputationScheduler::tInternal::markBatchInstances(std::uint32_t node) {
  const qzGNode& n = hierarchyA.getNode(node);
  if (!n.isLeaf()) {
    markBatchInstances(n.getLeftChildIdx());
    markBatchInstances(n.getRightChildIdx());
    return;
  }
  for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i)
    batchSet.setTrue((*groupA)[hierarchyA.getPrimitive(n.getPrimStartIdx() + i)]);
}

void ClashComputationScheduler::tInternal::collectPairsInB(std::uint32_t nodeB, std::uint32_t batchNode) {
  const qzGNode& n = hierarchyB.getNode(nodeB);
  // The negated comparison drops boxes exactly the clearance apart, and also a distance that is
  // not a number. With a clearance of 0.5, boxes 0.5 apart are pruned.
  if (!(ClashTesting::BBoxDistance(n.getBBox(), hierarchyA.getNode(batchNode).getBBox()) < clearance)) return;
  if (!n.isLeaf()) {
    collectPairsInB(n.getLeftChildIdx(), batchNode);
    collectPairsInB(n.getRightChildIdx(), batchNode);
    return;
  }
  for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i)
    collectPairsInA(hierarchyB.getPrimitive(n.getPrimStartIdx() + i), batchNode);
}

// Descends the batch's part of hierarchy A for one instance of group B, and queues a pair for each
// leaf entry that passes the box test and the rule for duplicates.
void ClashComputationScheduler::tInternal::collectPairsInA(std::uint32_t positionB, std::uint32_t nodeA) {
  // The instance's own box: a leaf of several instances (equal centres share
  // one) would be wider.
  const qzBBox& boxB = boxesB[positionB];
  const qzGNode& n = hierarchyA.getNode(nodeA);
  if (!(ClashTesting::BBoxDistance(boxB, n.getBBox()) < clearance)) return;
  if (!n.isLeaf()) {
    collectPairsInA(positionB, n.getLeftChildIdx());
    collectPairsInA(positionB, n.getRightChildIdx());
    return;
  }
  const std::uint32_t b = (*groupB)[positionB];
  // b comes from group B, so finding it in group A's set means that it is in both. The test of a
  // below works the other way round.
  const bool bInBoth = groupASet.getVar(b) != 0;
  for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
    const std::uint32_t positionA = hierarchyA.getPrimitive(n.getPrimStartIdx() + i);
    const std::uint32_t a = (*groupA)[positionA];
    if (bInBoth && groupBSet.getVar(a) != 0) {
      // Both lie in both groups: the pair is tested once, the larger box on
      // the B side, on equal boxes the smaller index on the A side.
      if (a == b) continue;
      const float diagonalA = squaredDiagonal(boxesA[positionA]), diagonalB = squaredDiagonal(boxB);
      // Exactly one direction passes, whichever batches the two instances fall in. For instances 3
      // and 7 with squared diagonals 4 and 9, a = 3, b = 7 is kept and a = 7, b = 3 is dropped.
      // With equal diagonals, 3 < 7 keeps the same one.
      if (!(diagonalB > diagonalA || (diagonalB == diagonalA && a < b))) continue;
    }
    // The pair is allocated here and handed over through the queue; this side keeps no pointer to
    // it.
    pairQueue.push(new std::pair<std::uint32_t, std::uint32_t>(a, b));
  }
}

void ClashComputationScheduler::tInternal::runBatch(std::uint32_t batchNode) {
  batchSet.clear(false);
  markBatchInstances(batchNode);
  // Declared before the workers, which hold a pointer to it, so that it is destroyed after them.
  DataFetcher fetcher(instances, loader, pairQueue, geometryQueue, maxNoTrianglesInCache);
  fetcher.setGroupAElts(&batchSet);
  fetcher.setProgressNotifier(notifier);

  // Workers first, so that the fetcher is told how many really run when the
  // system refuses some threads.
  std::vector<std::unique_ptr<WorkerThread>> workers;
  for (std::uint32_t i = 0; i < std::max(noWorkers, 1u); ++i) {
    auto worker = std::make_unique<WorkerThread>(conflicts, geometryQueue);
    worker->setDataFetcher(&fetcher);
    worker->setClearanceValue(clearance);
    worker->setProgressNotifier(notifier);
    try {
      worker->start();
    } catch (const std::system_error& error) {
      logCritical() << "clash computation: worker thread " << i << " could not be started (" << error.what()
                    << "); the batch runs on " << workers.size();
      // The workers already started are kept and the batch goes on with fewer. The one that failed
      // is not in the list, so it is neither counted nor joined.
      break;
    }
    workers.push_back(std::move(worker));
  }
  bool fetcherStarted = false;
  if (!workers.empty()) {
    fetcher.setNoWorkers(std::uint32_t(workers.size()));
    try {
      fetcher.start();
      fetcherStarted = true;
    } catch (const std::system_error& error) {
      logCritical() << "clash computation: the data fetcher thread could not be started (" << error.what() << ")";
    }
  } else {
    logCritical() << "clash computation: no worker thread could be started";
  }
  if (!fetcherStarted) {
    // Started workers pop until they meet an end marker, and no fetcher is there to feed them. The
    // queue is closed for exactly as many as run; joining them before that would wait forever.
    geometryQueue.closeAndWait(std::uint32_t(workers.size()));
    for (auto& worker : workers) worker->join();
    failed = true;
    return;
  }

  // The scheduler thread produces the pairs itself, while the fetcher and the workers are already
  // running.
  collectPairsInB(0, batchNode);
  // One consumer, the fetcher, reads this queue, hence the 1.
  pairQueue.closeAndWait(1);
  for (auto& worker : workers) worker->join();
  workers.clear();
  // Joined after the workers, since they report finished geometries to it. Its status is read only
  // once its thread has ended.
  fetcher.join();
  if (fetcher.getStatus() == SrcGeometryLoaderInterface::ST_Error) {
    failed = true;
    // Cancelling through the notifier lets whoever polls it see that the job is over.
    if (notifier != nullptr) notifier->cancelJob();
  } else if (notifier != nullptr) {
    notifier->incrementCurrentStepProgress(1.0);
  }
}

void ClashComputationScheduler::tInternal::run() {
  failed = false;
  // The list may still hold conflicts of an earlier run that failed, because only a successful run
  // hands them out.
  conflicts.editConflicts().clear();
  if (!buildHierarchies()) {
    logCritical() << "clash computation: the instance hierarchies could not be built (" << groupA->size() << " and "
                  << groupB->size() << " instances)";
    failed = true;
    return;
  }
  if (notifier != nullptr) {
    if (notifier->shouldCancel()) return;
    // One unit of progress for each batch: with 3 batches the maximum is 3, and runBatch adds 1.0
    // for each batch that ends without an error.
    notifier->setCurrentStepMaxProgress(double(float(batchList.size())));
  }
  for (const std::uint32_t batchNode : batchList) {
    // Cancelling is not a failure: the caller gets true and the conflicts found so far.
    if (cancelled()) break;
    runBatch(batchNode);
    if (failed) break;
  }
}

ClashComputationScheduler::ClashComputationScheduler(const InstanceDBInterface* instances,
                                                     SrcGeometryLoaderInterface* loader)
    : mInternal(std::make_unique<tInternal>(instances, loader)) {}

// Defined here because the unique_ptr needs the complete tInternal to delete it.
ClashComputationScheduler::~ClashComputationScheduler() = default;

// Boxes pass only when strictly closer than this, so a plain 0 would reject even overlapping ones.
// ClashTesting passes the smallest positive float instead.
void ClashComputationScheduler::setClearanceValue(float clearance) { mInternal->clearance = clearance; }
// 0 is accepted and treated as 1 when a batch starts.
void ClashComputationScheduler::setNoWorkers(std::uint32_t noWorkers) { mInternal->noWorkers = noWorkers; }
// A target for splitting, not a hard cap: a single leaf with more triangles still runs as one
// batch.
void ClashComputationScheduler::setMaxNoTrianglesPerBatch(std::uint32_t maxNoTriangles) {
  mInternal->maxNoTrianglesPerBatch = maxNoTriangles;
}
void ClashComputationScheduler::setMaxNoTrianglesInCache(std::uint32_t maxNoTriangles) {
  mInternal->maxNoTrianglesInCache = maxNoTriangles;
}
// Borrowed, and polled from several threads during a batch, so it must stand concurrent calls.
// ClashTesting wraps the caller's notifier in a thread-safe proxy for this.
void ClashComputationScheduler::setProgressNotifier(qz::qzProgressNotifierInterface* notifier) {
  mInternal->notifier = notifier;
}

// Blocks until the scheduler thread has ended. The output list is replaced on success and left
// untouched whenever false is returned.
bool ClashComputationScheduler::computeConflictsBetweenGroups(const std::vector<std::uint32_t>& groupA,
                                                              const std::vector<std::uint32_t>& groupB,
                                                              std::list<ConflictData>& conflicts) {
  tInternal& state = *mInternal;
  for (const std::vector<std::uint32_t>* group : {&groupA, &groupB}) {
    // Checked before the groups index the instance sets and the database. With 5 instances, index
    // 4 passes and index 5 is refused.
    const auto bad = std::find_if(group->begin(), group->end(),
                                  [&](std::uint32_t i) { return i >= state.noInstances; });
    if (bad != group->end()) {
      logCritical() << "clash computation refused: group " << (group == &groupA ? 'A' : 'B') << " names instance "
                    << *bad << ", but the instance database has " << state.noInstances << " instances";
      return false;
    }
  }
  // Nothing can clash with nothing; no thread is started.
  if (groupA.empty() || groupB.empty()) {
    conflicts.clear();
    return true;
  }
  state.groupA = &groupA;
  state.groupB = &groupB;
  try {
    state.startThread(nullptr);
  } catch (const std::system_error& error) {
    logCritical() << "clash computation: the scheduler thread could not be started (" << error.what() << ")";
    state.groupA = state.groupB = nullptr;
    return false;
  }
  state.waitThread(qz::qzThread::kInfinite);
  // The groups belong to the caller and may be gone after the return, so the pointers are not
  // kept.
  state.groupA = state.groupB = nullptr;
  if (state.failed) return false;
  conflicts.clear();
  // Takes over the list nodes without copying them, and leaves the internal list empty because the
  // output was cleared first.
  conflicts.swap(state.conflicts.editConflicts());
  return true;
}

} // namespace clash
