// The split search of qzDisassemblyHierarchyBuilder.
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>

#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <iostream>
#include <utility>

namespace {

constexpr std::uint32_t kIndexMask = 0x7FFFFFFFu;
// Costs at or above this value count as no split found.
constexpr std::uint64_t kNoSplit = qz2SATSolver::kOneSided;

/// The position of id in the list, or the list's size.
std::size_t positionOf(const std::vector<std::uint32_t>& list, std::uint32_t id) {
  return std::size_t(std::find(list.begin(), list.end(), id) - list.begin());
}

} // namespace

// Needs initSolver to have run, and the metadata of the given node to be filled, since the search
// starts from that node's edge and solver ranges.
void qzDisassemblyHierarchyBuilder::computeGroupsHierarchy(std::uint32_t node,
                                                           qz::qzProgressNotifierInterface* notifier) {
  computeGroupsHierarchyPrivate(node, nullptr, notifier);
}

void qzDisassemblyHierarchyBuilder::copyGroupsHierarchy(const qzDisassemblyHierarchy& other) {
  // The replay clears the builder's tree first: its own tree is read from
  // a copy.
  if (&other == &mHierarchy) {
    const qzDisassemblyHierarchy saved(other);
    copyGroupsHierarchy(saved);
    return;
  }
  // Taking over the other tree's group order first means the replayed partitions find the groups
  // already in place. The nodes are then rebuilt split by split, so that edge order, metadata and
  // solver columns follow the same tree.
  mHierarchy.copyFrom(other);
  computeGroupsHierarchyPrivate(0, &other, nullptr);
}

void qzDisassemblyHierarchyBuilder::clearSubHierarchy(std::uint32_t node) {
  mHierarchy.clearSubHierarchy(node);
  const std::uint32_t count = mHierarchy.getNode(node).mNoGroups;
  // The node's own metadata stays, because a new search starts from it; just the slots of its
  // descendants are reset.
  std::fill(mMetadata.begin() + node + 1, mMetadata.begin() + node + 2 * std::size_t(count) - 1,
            tTreeNodeMetadata{kNone, kNone, kNone, {kNone, kNone}});
}

void qzDisassemblyHierarchyBuilder::computeGroupsHierarchyPrivate(
    std::uint32_t node, const qzDisassemblyHierarchy* reference,
    qz::qzProgressNotifierInterface* notifier) {
  const std::uint32_t count = mHierarchy.getNode(node).mNoGroups;
  // Fully splitting n groups takes n - 1 splits. A cluster left whole reports its size minus 1 at
  // once, so the steps still add up: 5 groups split 2 and 3, with the 3 left whole, report 1 + 1 +
  // 2 = 4.
  if (notifier) notifier->setCurrentStepMaxProgress(double(std::max(1u, count - 1)));
  clearSubHierarchy(node);
  mTotalSolverTimeMs = 0.0;
  for (std::uint32_t t = 0; t < mNoThreads; ++t) {
    mThreads[t].mTimeMs = 0.0;
    mThreads[t].mNoJobs = 0;
    mSolvers[t]->reorderColumns(mMetadata[node].mRoot);
  }
  qz2SATState assignment(mGroups.getNoGroups());
  // One assignment object serves the whole recursion. The start node gets no inherited reference,
  // so a disjoint split there keeps the direction the solver found.
  splitGroupsCluster(node, kNone, assignment, reference, notifier);

  std::cout << "solver time: " << mTotalSolverTimeMs * 0.001 << " s." << std::endl;
  double totalMs = 0.0;
  std::uint32_t totalJobs = 0;
  for (std::uint32_t t = 0; t < mNoThreads; ++t) {
    std::cout << "t" << t << ": " << mThreads[t].mTimeMs * 0.001 << " s. for " << mThreads[t].mNoJobs
              << "jobs" << std::endl;
    totalMs += mThreads[t].mTimeMs;
    totalJobs += mThreads[t].mNoJobs;
  }
  std::cout << "total: " << totalMs * 0.001 << " s. for " << totalJobs << std::endl;
  // Runs after the last partition, since the maps are derived from the final group order.
  mHierarchy.computeHierarchyIndexing(node);
}

// Splits one cluster in two and recurses. The assignment gives each group a side: false goes to
// the first child, true to the second. Edges, solver columns and group order are all divided by it
// before the recursion, because the first recursive call overwrites it.
void qzDisassemblyHierarchyBuilder::splitGroupsCluster(std::uint32_t node,
                                                       std::uint32_t inheritedReference,
                                                       qz2SATState& assignment,
                                                       const qzDisassemblyHierarchy* reference,
                                                       qz::qzProgressNotifierInterface* notifier) {
  const std::uint32_t start = mHierarchy.getNode(node).mFirstOrderedIndex;
  const std::uint32_t count = mHierarchy.getNode(node).mNoGroups;
  if (count < 2) return;
  std::uint32_t direction = 0;
  // Children refer to this node unless the split turns out to cut no edge; then they inherit the
  // reference passed in.
  std::uint32_t nodeReference = node;
  assignment.clear(false);
  if (reference)
    cloneSplitConfiguration(*reference, node, inheritedReference, direction, nodeReference, assignment);
  else
    computeBestSplitConfiguration(node, inheritedReference, direction, nodeReference, assignment);

  std::uint32_t* order = mHierarchy.mOrderedToGroup.data();
  std::uint32_t noTrue = 0;
  for (std::uint32_t k = start; k < start + count; ++k) noTrue += assignment.getVar(order[k]);
  // All groups on one side means no split was found, or that the replayed node is a leaf. Going on
  // would create an empty child.
  if (noTrue == 0 || noTrue == count) {
    if (notifier) notifier->incrementCurrentStepProgress(double(count - 1));
    return;
  }

  // Crossing edges first, then the false side's, then the true side's.
  const tTreeNodeMetadata metadata = mMetadata[node];
  const std::uint32_t f = metadata.mFirstEdge;
  const std::uint32_t end = f + metadata.mNoEdges;
  // With 2 crossing, 3 false-side and 1 true-side edges from f = 0, the passes end with c = 2 and
  // d = 5. The children then own ranges 2 to 4 and 5 to 5, and the crossing edges belong to
  // neither.
  std::uint32_t c = f;
  for (std::uint32_t j = f; j < end; ++j)
    if (assignment.getVar(mEdges[j].mGroupA) != assignment.getVar(mEdges[j].mGroupB))
      swapConstraints(j, c++);
  std::uint32_t d = c;
  // The edges left here have both ends on the same side, so looking at mGroupA is enough.
  for (std::uint32_t j = c; j < end; ++j)
    if (!assignment.getVar(mEdges[j].mGroupA)) swapConstraints(j, d++);

  qz2SATSystemRoot falseRoot, trueRoot;
  for (std::uint32_t t = 0; t < mNoThreads; ++t) {
    // Every solver holds the same columns and gives the same ranges.
    qz2SATSystemRoot threadFalse, threadTrue;
    // Each solver has to divide its own columns, even though just the ranges from thread 0 are
    // kept.
    mSolvers[t]->splitSystem(metadata.mRoot, assignment, threadFalse, threadTrue);
    if (t == 0) {
      falseRoot = threadFalse;
      trueRoot = threadTrue;
    }
  }

  // A stable partition keeps the relative order within each side, so a replay on a copied order
  // moves nothing.
  std::stable_partition(order + start, order + start + count,
                        [&assignment](std::uint32_t g) { return assignment.getVar(g) == 0; });
  const std::uint32_t j = start + count - noTrue;
  mHierarchy.editNode(node).mSplitDirection = direction;
  using Node = qzDisassemblyHierarchy::tTreeNode;
  // Both sides are non-empty here, so j differs from start. requestNewNode relies on that, as it
  // tells the first child from the second by its start index.
  const std::uint32_t first = mHierarchy.requestNewNode(Node{start, j - start, kNone, kNone, node, kNone});
  const std::uint32_t second =
      mHierarchy.requestNewNode(Node{j, start + count - j, kNone, kNone, node, kNone});
  mMetadata[first] = {nodeReference, c, d - c, falseRoot};
  mMetadata[second] = {nodeReference, d, end - d, trueRoot};
  mHierarchy.editNode(node).mFirstChild = first;
  mHierarchy.editNode(node).mSecondChild = second;
  if (notifier) notifier->incrementCurrentStepProgress(1.0);

  // The recursion reorders edges only inside the children's ranges. This node's crossing edges
  // stay at the front of its range, where chooseDisjointDirection looks for them later.
  splitGroupsCluster(first, nodeReference, assignment, reference, notifier);
  splitGroupsCluster(second, nodeReference, assignment, reference, notifier);
}

void qzDisassemblyHierarchyBuilder::swapConstraints(std::uint32_t i, std::uint32_t j) {
  // The whole record moves, including mConstraintId, so an edge still names the same solver
  // constraint wherever it ends up.
  if (i != j) std::swap(mEdges[i], mEdges[j]);
}

// True when the split cuts no edge of the node, contact or distant.
bool qzDisassemblyHierarchyBuilder::checkDisjointSets(std::uint32_t node,
                                                      const qz2SATState& assignment) const {
  const tTreeNodeMetadata& metadata = mMetadata[node];
  for (std::uint32_t j = metadata.mFirstEdge; j < metadata.mFirstEdge + metadata.mNoEdges; ++j)
    if (assignment.getVar(mEdges[j].mGroupA) != assignment.getVar(mEdges[j].mGroupB)) return false;
  return true;
}

// Tries every direction on the thread pool and keeps the cheapest split. If none is found,
// direction and nodeReference keep the caller's values.
void qzDisassemblyHierarchyBuilder::computeBestSplitConfiguration(std::uint32_t node,
                                                                  std::uint32_t inheritedReference,
                                                                  std::uint32_t& direction,
                                                                  std::uint32_t& nodeReference,
                                                                  qz2SATState& assignment) {
  qz::qzTimer timer(true);
  std::uint64_t bestCost = ~std::uint64_t(0);
  std::uint32_t bestDirection = 0;
  const qz2SATSystemRoot root = mMetadata[node].mRoot;
  // Up to four passes, ending at the first that finds a split. Even passes treat distant
  // constraints as hard and odd ones as penalties; the first two share one baked system and the
  // last two another.
  for (std::uint32_t pass = 0; pass < 4 && bestCost >= kNoSplit; ++pass) {
    if (pass == 0 || pass == 2)
      for (const auto& solver : mSolvers) solver->bakeSystem(root, mClustering, pass == 0);
    // Without this reset, a cost from an earlier pass would compete with the new results.
    for (tThreadData& thread : mThreads) thread.mBestCost = ~std::uint64_t(0);
    qzSplitDirectionTester::tJobsData jobs{this, root, node, 1, mDiagram.getNoDirections(),
                                           pass % 2 == 0};
    mPool->setJobsData(jobs.mNoDirections, &jobs);
    // The thread results are read right after this call and jobs is a local variable, so this
    // relies on start() returning only when the jobs are done.
    mPool->start();
    for (const tThreadData& thread : mThreads)
      if (thread.mBestCost < bestCost) {
        bestCost = thread.mBestCost;
        bestDirection = thread.mBestDirection;
        assignment = *thread.mBestAssignment;
      }
  }
  mTotalSolverTimeMs += double(timer.getElapsedMs());
  if (bestCost >= kNoSplit) return;
  // A split that cuts no edge is not tied to the tested direction, so one that suits the earlier
  // reference split can replace it.
  if (checkDisjointSets(node, assignment)) {
    nodeReference = inheritedReference;
    if (inheritedReference != kNone)
      chooseDisjointDirection(node, inheritedReference, bestDirection);
  }
  direction = bestDirection;
}

// Replaces the direction of a disjoint split, unless it is already allowed for a group that
// touches the contacts cut at the reference node. The reference must already have been split,
// since its first child is read here.
void qzDisassemblyHierarchyBuilder::chooseDisjointDirection(std::uint32_t node,
                                                            std::uint32_t inheritedReference,
                                                            std::uint32_t& bestDirection) {
  const qzDisassemblyHierarchy::tTreeNode& treeNode = mHierarchy.getNode(node);
  const std::uint32_t* order = mHierarchy.mOrderedToGroup.data();
  for (std::uint32_t k = treeNode.mFirstOrderedIndex;
       k < treeNode.mFirstOrderedIndex + treeNode.mNoGroups; ++k)
    mGroupScratch[order[k]] = 1;
  // The edges that the reference node's split cut come first in its range.
  const std::uint32_t from = mMetadata[inheritedReference].mFirstEdge;
  // The first child's edge range starts just past the crossing edges, so its start marks their
  // end.
  const std::uint32_t to = mMetadata[mHierarchy.getNode(inheritedReference).mFirstChild].mFirstEdge;
  std::vector<std::uint32_t> candidates;
  for (std::uint32_t e = from; e < to; ++e) {
    if (mEdges[e].mDistant) continue;
    for (std::uint32_t g : {mEdges[e].mGroupA, mEdges[e].mGroupB}) {
      // In the scratch array 1 means in this node and 2 means in this node with its directions
      // already collected, so each group adds them once.
      if (mGroupScratch[g] != 1) continue;
      mGroupScratch[g] = 2;
      for (std::uint32_t index : mGroupDirections[g]) {
        candidates.push_back(index);
        candidates.push_back(index | kOpposite);
      }
    }
  }
  // Clears the marks before the early return below, as later calls expect an all-zero array.
  for (std::uint32_t k = treeNode.mFirstOrderedIndex;
       k < treeNode.mFirstOrderedIndex + treeNode.mNoGroups; ++k)
    mGroupScratch[order[k]] = 0;
  if (candidates.empty() || positionOf(candidates, bestDirection) < candidates.size()) return;
  // Every index is a candidate in both senses, so the smallest id is always
  // a forward one: the sides stay as the solver gave them.
  bestDirection = *std::min_element(candidates.begin(), candidates.end());
}

// Takes the split from the reference tree instead of searching. The same node index works in both
// trees because slots depend only on the parent's slot and the group counts, which the replay
// reproduces.
void qzDisassemblyHierarchyBuilder::cloneSplitConfiguration(const qzDisassemblyHierarchy& reference,
                                                            std::uint32_t node,
                                                            std::uint32_t inheritedReference,
                                                            std::uint32_t& direction,
                                                            std::uint32_t& nodeReference,
                                                            qz2SATState& assignment) {
  const qzDisassemblyHierarchy::tTreeNode& referenceNode = reference.getNode(node);
  // The assignment is still all false here, so the caller leaves this node as a leaf too.
  if (referenceNode.mFirstChild == kNone) return;
  direction = referenceNode.mSplitDirection;
  const qzDisassemblyHierarchy::tTreeNode& second = reference.getNode(referenceNode.mSecondChild);
  for (std::uint32_t k = second.mFirstOrderedIndex; k < second.mFirstOrderedIndex + second.mNoGroups; ++k)
    assignment.setTrue(reference.getGroupIdFromOrderedIndex(k));
  if (checkDisjointSets(node, assignment)) nodeReference = inheritedReference;
}

// Solves one direction for one node: adapts the thread's solver to d, solves, then undoes the
// changes. It writes only to the data and solver of its own thread, and reads the shared edges and
// metadata.
void qzDisassemblyHierarchyBuilder::testDirection(const qzSplitDirectionTester::tJobsData& jobs,
                                                  std::uint32_t d, std::uint32_t thread) {
  tThreadData& data = mThreads[thread];
  qz2SATSolver& solver = *mSolvers[thread];
  const tTreeNodeMetadata& metadata = mMetadata[jobs.mNode];
  data.mNoChanges = 0;
  for (std::uint32_t e = metadata.mFirstEdge; e < metadata.mFirstEdge + metadata.mNoEdges; ++e) {
    const tDynamicEdgeData& edge = mEdges[e];
    const std::size_t positive = positionOf(edge.mAllowedIds, d);
    const std::size_t negative = positionOf(edge.mAllowedIds, d | kOpposite);
    const bool bit0 = positive < edge.mAllowedIds.size();
    const bool bit1 = negative < edge.mAllowedIds.size();
    if (!bit0 && !bit1) continue;
    // Bit 31 of the stored id marks a distant edge for the undo loop. The second field holds the
    // allowed senses: 1 forward, 2 opposite, 3 both.
    tConstraintChange change{edge.mConstraintId | (edge.mDistant ? kOpposite : 0u),
                             std::uint32_t(bit0) | std::uint32_t(bit1) << 1, 0, 0, 0};
    if (!edge.mDistant) {
      // The index of the edge's first listed direction costs 1 and any other allowed one costs 2.
      // The list can't be empty here, as d was found in it.
      change.mPenalty = (edge.mAllowedIds.front() & kIndexMask) == d ? 1 : 2;
      solver.desactivateConstraint(edge.mConstraintId, bit0, bit1, change.mPenalty, change.mPenalty,
                                   false);
    } else if (jobs.mDistantHard) {
      // The flags are the inverse of the contact case: a distant edge's list names the senses in
      // which it constrains the split, not those in which it is free.
      solver.desactivateConstraint(edge.mConstraintId, !bit0, !bit1, 0, 0, false);
    } else {
      // In a distant edge mIdsOrPenalties holds penalties, in the same positions as mAllowedIds.
      change.mPositivePenalty = bit0 ? edge.mIdsOrPenalties[positive] : 0;
      change.mNegativePenalty = bit1 ? edge.mIdsOrPenalties[negative] : 0;
      solver.desactivateConstraint(edge.mConstraintId, true, true, change.mPositivePenalty,
                                   change.mNegativePenalty, true);
    }
    // At most one change is stored per edge, so the buffer sized to the edge count in initSolver
    // is large enough.
    data.mChanges[data.mNoChanges++] = change;
  }

  qz::qzTimer timer(true);
  solver.solve();
  data.mTimeMs += double(timer.getElapsedMs());
  ++data.mNoJobs;

  // Returns the solver to its resting state for the next direction: both flags false for contacts,
  // both true for distant edges. It also leaves mNoChanges at 0.
  while (data.mNoChanges > 0) {
    const tConstraintChange& change = data.mChanges[--data.mNoChanges];
    const bool distant = (change.mConstraintId & kOpposite) != 0;
    solver.desactivateConstraint(change.mConstraintId & kIndexMask, distant, distant, 0, 0, false);
  }
  // The comparison is strict, so among equal costs on this thread the direction tested first
  // stays.
  if (solver.getBestCost() < data.mBestCost) {
    data.mBestDirection = d;
    *data.mBestAssignment = solver.getBestAssignment();
    data.mBestCost = solver.getBestCost();
  }
}
