/*
 * Gives each split of an explosion diagram a time step and records which split moves which group.
 * Two schedules number the tree recursively; the third first collects constraints between splits
 * and then places the splits greedily, one at a time. Node 0 is the root and steps start at 1. A
 * node without a contact pair ends the descent just as a leaf does. Results go into vectors owned
 * by the caller, indexed by node for steps and by group for reference splits.
 */
#include <qzInverseKinematicsLib/qzExplodedViewAnimation.h>

#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzExplosionDiagram.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

namespace {

// The flag shares a word with a node index, so indices have to stay below 2^31. Parent 5 with the
// flag set is 0x80000005, which splitTimeConstraintsIteration unpacks into parent 5 and bit 1.
constexpr std::uint32_t kMovingBit = 0x80000000u;

} // namespace

// Only pointers are kept, so the diagram, its mesh groups and its hierarchy must outlive the
// animation.
qzExplodedViewAnimation::qzExplodedViewAnimation(const qzExplosionDiagram& diagram)
    : mMeshGroups(&diagram.getMeshGroups()), mHierarchy(&diagram.getHierarchy()),
      mExplosionDiagram(&diagram) {}

qzExplodedViewAnimation::~qzExplodedViewAnimation() = default;

// An inner node whose split found no contact pair counts as unsplit, which makes the recursions
// stop there. The child test comes first, so a leaf is settled without reading its split data.
bool qzExplodedViewAnimation::isSplit(std::uint32_t node) const {
  return mHierarchy->getNode(node).mFirstChild != kNone &&
         mExplosionDiagram->getSplitData(node).hasContactPair();
}

// A group ends up with the last split in node order whose moving contact group lies in the same
// leaf, or with kNone if there is none. Later splits overwrite earlier ones, so of several nested
// splits the deepest wins.
void qzExplodedViewAnimation::computePerGroupReferenceSplit(
    std::vector<std::uint32_t>& referenceSplits) const {
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  referenceSplits.assign(groups, kNone);
  for (std::uint32_t i = 0; i < mHierarchy->getNoNodes(); ++i) {
    const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(i);
    if (node.mNoGroups == kNone) continue;
    if (node.mFirstChild == kNone) {
      // Pre-order: every split moving the leaf's reference group came first.
      const std::uint32_t reference = mExplosionDiagram->getReferenceGroup(
          mHierarchy->getGroupIdFromOrderedIndex(node.mFirstOrderedIndex));
      const std::uint32_t split = referenceSplits[reference];
      for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups;
           ++k)
        referenceSplits[mHierarchy->getGroupIdFromOrderedIndex(k)] = split;
      continue;
    }
    const std::uint32_t mover = mExplosionDiagram->getSplitData(i).getMovingGroup();
    // The placeholder group number of a split without a contact pair is out of range and must not
    // index the arrays.
    if (mover >= groups) continue;
    const std::uint32_t reference = mExplosionDiagram->getReferenceGroup(mover);
    if (reference < groups) referenceSplits[reference] = i;
  }
}

// Returns the number of splits in the subtree, which a sequential caller adds to its step to find
// where the next subtree begins. Under a split at step 1 whose first subtree has two splits, those
// take steps 2 and 3 and the second subtree starts at 4.
std::uint32_t
qzExplodedViewAnimation::computeTimeIndexPerSplit(std::uint32_t n, std::uint32_t base,
                                                  std::vector<std::uint32_t>& timeIndices) const {
  if (!isSplit(n)) return 0;
  const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(n);
  // Only the sequential and by-level schedules come here: the children
  // start after their parent, the second after the whole first subtree when
  // sequential.
  const std::uint32_t time = timeIndices[n] = base + 1;
  const std::uint32_t c = computeTimeIndexPerSplit(node.mFirstChild, time, timeIndices);
  const std::uint32_t d = computeTimeIndexPerSplit(
      node.mSecondChild, mAnimationPolicy == SEQUENTIAL ? time + c : time, timeIndices);
  return c + d + 1;
}

// Returns the number of splits in the subtree. Splits are written to order with the moving side
// first, so positions depth to depth + e hold n and the splits of its moving side. lists[g] is the
// ascending set of splits that have moved reference group g so far; both children must be finished
// before n reads it.
std::uint32_t qzExplodedViewAnimation::splitTimeConstraintsIteration(
    std::uint32_t n, std::uint32_t parentWord, std::vector<std::vector<std::uint32_t>>& lists,
    std::vector<std::uint32_t>& order, std::uint32_t depth,
    std::vector<tSplitTimeNEConstraint>& notEqual,
    std::vector<tSplitTimeGEConstraint>& greaterEqual) const {
  if (!isSplit(n)) return 0;
  order[depth] = n;
  // The root has no parent to wait for. The last field is 1 in the moving child, which must start
  // later than its parent, and 0 in the static child, which may share the parent's step.
  if (n != 0) greaterEqual.push_back({n, parentWord & ~kMovingBit, parentWord >> 31});
  const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(n);
  const qzExplosionDiagram::tSplitData& data = mExplosionDiagram->getSplitData(n);
  const std::uint32_t movingChild = data.mFirstChildMoves ? node.mFirstChild : node.mSecondChild;
  const std::uint32_t staticChild = data.mFirstChildMoves ? node.mSecondChild : node.mFirstChild;
  const std::uint32_t e = splitTimeConstraintsIteration(movingChild, n | kMovingBit, lists, order,
                                                        depth + 1, notEqual, greaterEqual);
  const std::uint32_t f = splitTimeConstraintsIteration(staticChild, n, lists, order, depth + 1 + e,
                                                        notEqual, greaterEqual);

  // The split and everything that comes off with it must not move at the
  // same step as a split that moved what the split rests on.
  const std::vector<std::uint32_t> support =
      lists[mExplosionDiagram->getReferenceGroup(data.getStaticGroup())];
  // Pairs can repeat here, because computeOptimalTimeIndex gathers them in sets.
  for (std::uint32_t i = depth; i <= depth + e; ++i)
    for (std::uint32_t c : support)
      notEqual.push_back({std::min(c, order[i]), std::max(c, order[i])});

  const qzDisassemblyHierarchy::tTreeNode& moving = mHierarchy->getNode(movingChild);
  for (std::uint32_t k = moving.mFirstOrderedIndex;
       k < moving.mFirstOrderedIndex + moving.mNoGroups; ++k) {
    const std::uint32_t g = mHierarchy->getGroupIdFromOrderedIndex(k);
    if (mExplosionDiagram->getReferenceGroup(g) != g) continue;
    // A list {5}, a support list {7} and split 3 merge into {3, 5, 7}. The union needs both inputs
    // in ascending order.
    std::vector<std::uint32_t> merged;
    merged.reserve(lists[g].size() + support.size() + 1);
    std::set_union(lists[g].begin(), lists[g].end(), support.begin(), support.end(),
                   std::back_inserter(merged));
    // Kept ascending for the next merge.
    merged.insert(std::lower_bound(merged.begin(), merged.end(), n), n);
    lists[g] = std::move(merged);
  }
  return e + f + 1;
}

void qzExplodedViewAnimation::computeOptimalTimeIndex(
    std::vector<std::uint32_t>& timeIndices) const {
  const std::uint32_t slots = mHierarchy->getNoNodes();
  // Steps start at 1, also for nodes that are no split and so keep this value.
  timeIndices.assign(slots, 1u);
  std::vector<std::vector<std::uint32_t>> lists(mMeshGroups->getNoGroups());
  std::vector<std::uint32_t> order(slots, kNone);
  std::vector<tSplitTimeNEConstraint> notEqual;
  std::vector<tSplitTimeGEConstraint> greaterEqual;
  splitTimeConstraintsIteration(0, 0, lists, order, 0, notEqual, greaterEqual);

  std::vector<std::uint32_t> predecessors(slots, 0);
  std::vector<std::map<std::uint32_t, std::uint32_t>> successors(slots);
  for (const tSplitTimeGEConstraint& c : greaterEqual) {
    ++predecessors[c.mSplit];
    successors[c.mParent].emplace(c.mSplit, c.mInMovingChild);
  }
  std::vector<std::set<std::uint32_t>> conflicts(slots);
  for (const tSplitTimeNEConstraint& c : notEqual) {
    conflicts[c.mFirst].insert(c.mSecond);
    conflicts[c.mSecond].insert(c.mFirst);
  }

  // List scheduling: the ready split with the earliest time goes first and
  // takes the first step at or after its time that no scheduled conflict
  // holds; its successors start no earlier than it (one step later in its
  // moving child).
  const auto key = [&](std::uint32_t i) {
    return std::make_pair((std::uint64_t(predecessors[i]) << 32) | timeIndices[i], i);
  };
  // Ordered by key, then by node index.
  std::set<std::pair<std::uint64_t, std::uint32_t>> candidates;
  for (std::uint32_t i = 0; i < slots; ++i)
    if (isSplit(i)) candidates.insert(key(i));
  std::vector<bool> scheduled(slots, false);
  std::vector<std::uint32_t> taken;
  while (!candidates.empty()) {
    const std::uint32_t split = candidates.begin()->second;
    candidates.erase(candidates.begin());
    // This is a reference, so the increments below are stored in timeIndices at once.
    std::uint32_t& time = timeIndices[split];
    taken.clear();
    // Sorted times let a single pass find the first gap: time 2 with 2, 3 and 5 taken ends at 4.
    // Conflicts not yet scheduled are ignored, since they will avoid this split when their turn
    // comes.
    for (std::uint32_t c : conflicts[split])
      if (scheduled[c] && timeIndices[c] >= time) taken.push_back(timeIndices[c]);
    std::sort(taken.begin(), taken.end());
    for (std::uint32_t t : taken)
      if (t == time) ++time;
    for (const auto& [successor, bit] : successors[split]) {
      const bool waiting = candidates.erase(key(successor)) != 0;
      timeIndices[successor] = std::max(timeIndices[successor], time + bit);
      --predecessors[successor];
      if (waiting) candidates.insert(key(successor));
    }
    scheduled[split] = true;
  }
}

// The optimal policy sizes and fills the vector itself. The other two write only the splits they
// reach, so the caller must pass one entry per node. By level, both children of the root get step
// 2.
void qzExplodedViewAnimation::computeSchedule(std::vector<std::uint32_t>& timeIndices) const {
  if (mAnimationPolicy == OPTIMAL) {
    computeOptimalTimeIndex(timeIndices);
    return;
  }
  if (!isSplit(0)) return;
  const qzDisassemblyHierarchy::tTreeNode& root = mHierarchy->getNode(0);
  timeIndices[0] = 1;
  const std::uint32_t first = computeTimeIndexPerSplit(root.mFirstChild, 1, timeIndices);
  computeTimeIndexPerSplit(root.mSecondChild, mAnimationPolicy == BY_LEVEL ? 1 : 1 + first,
                           timeIndices);
}
