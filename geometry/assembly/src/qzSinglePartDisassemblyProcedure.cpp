/*
 * Turns the path from the root of a disassembly hierarchy to one wanted node into a list of
 * removal steps, merges steps that can leave together, and writes the result out as a chain-shaped
 * hierarchy. The phases of buildProcedure depend on each other: the ordering gives one node per
 * step, the constraint lists record in which directions neighbouring nodes may part, and the
 * merging reads both. A step is a range of mNodeOrder, so mNodeOrder, mNodeToPosition and the
 * steps must change together. Directions are coded as twice the index plus a sense bit, and
 * copyToDisassemblyHierarchy expects the steps to be built.
 */
#include <qzInverseKinematicsLib/qzSinglePartDisassemblyProcedure.h>

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <algorithm>
#include <iostream>

namespace {

// The top bit of a neighbour entry marks contact and the low 31 bits hold the node, so node
// numbers must stay below 2^31.
constexpr std::uint32_t kContact = 0x80000000u;
constexpr std::uint32_t kNodeMask = 0x7FFFFFFFu;

} // namespace

// Keeps pointers to the builder, its groups and its hierarchy, which must outlive this object. A
// mask has two bits per direction: 100 directions need 200 bits, so 4 words. Members are
// initialised in the order of their declaration, so the pointers and mNoDirections must be
// declared before the sizes computed from them.
qzSinglePartDisassemblyProcedure::qzSinglePartDisassemblyProcedure(const qzDisassemblyHierarchyBuilder& builder)
    : mGroups(&builder.getMeshGroups()), mHierarchy(&builder.getHierarchy()), mBuilder(&builder),
      mGroupToStepNode(mGroups->getNoGroups(), kNone), mNodeToPosition(mHierarchy->getNoNodes(), kNone),
      mLists(3 * std::size_t(mHierarchy->getNoNodes()), 0), mGroupSet(mGroups->getNoGroups()),
      mNoDirections(builder.getContactDiagram().getNoDirections()), mMaskWords((2 * mNoDirections + 63) / 64) {
  mNodeOrder.reserve(mGroups->getNoGroups());
  mSteps.reserve(mGroups->getNoGroups());
}

qzSinglePartDisassemblyProcedure::~qzSinglePartDisassemblyProcedure() = default;

void qzSinglePartDisassemblyProcedure::buildProcedure(std::uint32_t node) {
  initializeRemovalOrdering(node);
  initializeConstraintList();
  simplifyOrdering();
}

// Climbs from target to the root, node 0, collecting the sibling at each level, then reverses the
// list so that the outermost split comes first and target last. If 0 has the children 1 and 2, and
// 2 has 3 and 4, target 4 gives 1, 3, 4.
void qzSinglePartDisassemblyProcedure::initializeRemovalOrdering(std::uint32_t target) {
  mNodeOrder.clear();
  mSteps.clear();
  mNodeOrder.push_back(target);
  for (std::uint32_t current = target; current != 0;) {
    const std::uint32_t parent = mHierarchy->getNode(current).mParent;
    const qzDisassemblyHierarchy::tTreeNode& p = mHierarchy->getNode(parent);
    mNodeOrder.push_back(p.mFirstChild == current ? p.mSecondChild : p.mFirstChild);
    current = parent;
  }
  std::reverse(mNodeOrder.begin(), mNodeOrder.end());
  std::uint32_t path = 0;
  for (std::uint32_t i = 0; i < mNodeOrder.size(); ++i) {
    const qzDisassemblyHierarchy::tTreeNode& p = mHierarchy->getNode(path);
    const std::uint32_t x = mNodeOrder[i];
    // The first child stays: its removal runs against the split direction.
    mSteps.push_back({i, 1, 2 * p.mSplitDirection + (x != p.mSecondChild ? 1u : 0u)});
    // Goes down to the child that stays. At the last entry path is already the target itself, so
    // the direction of that step describes no removal; the merging and the copy both leave the
    // last step out.
    path = x == p.mFirstChild ? p.mSecondChild : p.mFirstChild;
  }
}

// Gives each step node a list of neighbours, with one direction mask per entry. mLists holds three
// numbers per node: where its range starts, its length, and how much of it is filled.
void qzSinglePartDisassemblyProcedure::initializeConstraintList() {
  std::fill(mGroupToStepNode.begin(), mGroupToStepNode.end(), kNone);
  std::fill(mNodeToPosition.begin(), mNodeToPosition.end(), kNone);
  std::fill(mLists.begin(), mLists.end(), 0u);
  for (std::uint32_t j = 0; j < mNodeOrder.size(); ++j) {
    const std::uint32_t d = mNodeOrder[j];
    mNodeToPosition[d] = j;
    const qzDisassemblyHierarchy::tTreeNode& n = mHierarchy->getNode(d);
    for (std::uint32_t k = n.mFirstOrderedIndex; k < n.mFirstOrderedIndex + n.mNoGroups; ++k)
      mGroupToStepNode[mHierarchy->getGroupIdFromOrderedIndex(k)] = d;
  }

  // The edges that cross the split of d's parent, and the node each one
  // reaches. The wanted node shares its parent with the step before it:
  // its crossing edges lead back there and are that step's.
  const auto crossingEdges = [&](std::uint32_t d, std::uint32_t& first, std::uint32_t& end) {
    first = end = 0;
    const std::uint32_t parent = mHierarchy->getNode(d).mParent;
    if (d == 0 || parent == kNone || positionOf(d) + 1 == mNodeOrder.size()) return;
    first = mBuilder->getNodeMetadata(parent).mFirstEdge;
    end = mBuilder->getNodeMetadata(mHierarchy->getNode(parent).mFirstChild).mFirstEdge;
  };
  const auto otherNode = [&](std::uint32_t d, const qzDisassemblyHierarchyBuilder::tDynamicEdgeData& edge) {
    return mGroupToStepNode[mGroupToStepNode[edge.mGroupA] == d ? edge.mGroupB : edge.mGroupA];
  };

  std::vector<std::vector<std::uint32_t>> later(mNodeOrder.size());
  for (std::uint32_t j = 0; j < mNodeOrder.size(); ++j) {
    const std::uint32_t d = mNodeOrder[j];
    std::uint32_t first, end;
    crossingEdges(d, first, end);
    for (std::uint32_t e = first; e < end; ++e) later[j].push_back(otherNode(d, mBuilder->getEdgeData(e)));
    std::sort(later[j].begin(), later[j].end());
    later[j].erase(std::unique(later[j].begin(), later[j].end()), later[j].end());
    mLists[3 * std::size_t(d) + 1] += std::uint32_t(later[j].size());
    for (std::uint32_t o : later[j]) mLists[3 * std::size_t(o) + 1] += 1;
  }
  std::uint32_t total = 0;
  // Each pair was counted on both sides, so both nodes get a place for it. Counts of 2, 0 and 3
  // give the starts 0, 2, 2 and a total of 5.
  for (std::uint32_t k = 0; k < mHierarchy->getNoNodes(); ++k) {
    mLists[3 * std::size_t(k)] = total;
    total += mLists[3 * std::size_t(k) + 1];
  }
  mNeighbours.assign(total, kNodeMask);
  mMasks.assign(std::size_t(total) * mMaskWords, ~std::uint64_t(0));

  std::vector<std::uint64_t> edgeMask(mMaskWords);
  const auto setBit = [&](std::uint32_t bit) {
    if (bit < 2 * mNoDirections) edgeMask[bit >> 6] |= std::uint64_t(1) << (bit & 63u);
  };
  for (std::uint32_t j = 0; j < mNodeOrder.size(); ++j) {
    const std::uint32_t d = mNodeOrder[j];
    const std::uint32_t base = mLists[3 * std::size_t(d)];
    const std::uint32_t count = mLists[3 * std::size_t(d) + 1];
    std::uint32_t& fill = mLists[3 * std::size_t(d) + 2];
    for (std::uint32_t o : later[j]) mNeighbours[base + fill++] = o;
    // Earlier neighbours have entered themselves already, so the range is full. The sort must come
    // before contact bits are set here, as a set top bit would put entries out of node order.
    std::sort(mNeighbours.begin() + base, mNeighbours.begin() + base + count);

    std::uint32_t first, end;
    crossingEdges(d, first, end);
    for (std::uint32_t e = first; e < end; ++e) {
      const qzDisassemblyHierarchyBuilder::tDynamicEdgeData& edge = mBuilder->getEdgeData(e);
      const std::uint32_t entry = findRequestedNodeCst(otherNode(d, edge), d);
      if (!edge.mDistant) mNeighbours[entry] |= kContact;
      std::fill(edgeMask.begin(), edgeMask.end(), 0);
      const std::uint32_t flip = mGroupToStepNode[edge.mGroupA] == d ? 0u : 1u;
      // The top bit of an id is its sense, reversed by flip when group A is not in d. Id
      // 0x80000005 sets bit 11 without flip and bit 10 with it. For a distant edge the mask is
      // then inverted, so its ids bar directions instead of allowing them.
      for (std::uint32_t id : edge.mAllowedIds) setBit(2 * (id & kNodeMask) + ((id >> 31) ^ flip));
      if (edge.mDistant) {
        for (std::uint32_t w = 0; w < mMaskWords; ++w) edgeMask[w] = ~edgeMask[w];
      }
      setBit(mSteps[j].mDirection);
      for (std::uint32_t w = 0; w < mMaskWords; ++w) mMasks[std::size_t(entry) * mMaskWords + w] &= edgeMask[w];
    }

    for (std::uint32_t i = base; i < base + count; ++i) {
      const std::uint32_t o = mNeighbours[i] & kNodeMask;
      if (positionOf(o) > j) {
        std::uint32_t& slot = mLists[3 * std::size_t(o) + 2];
        mNeighbours[mLists[3 * std::size_t(o)] + slot++] = d;
        continue;
      }
      // o comes earlier, so its list is sorted and its masks are complete. What d may do against o
      // is the reverse of what o may do against d.
      const std::uint32_t mirror = findRequestedNodeCst(d, o);
      mNeighbours[i] = o | (mNeighbours[mirror] & kContact);
      for (std::uint32_t w = 0; w < mMaskWords; ++w) {
        // Exchange the two senses of every direction.
        const std::uint64_t m = mMasks[std::size_t(mirror) * mMaskWords + w];
        // Neighbouring bits change places: 0110 becomes 1001.
        mMasks[std::size_t(i) * mMaskWords + w] =
            ((m & 0x5555555555555555ull) << 1) | ((m >> 1) & 0x5555555555555555ull);
      }
    }
  }
}

// Returns the index of a within mNeighbours as a whole, which also selects its mask, or kNone. The
// binary search ignores the contact bit and needs the list of b sorted.
std::uint32_t qzSinglePartDisassemblyProcedure::findRequestedNodeCst(std::uint32_t a, std::uint32_t b) const {
  const std::uint32_t base = mLists[3 * std::size_t(b)];
  const std::uint32_t count = mLists[3 * std::size_t(b) + 1];
  const auto begin = mNeighbours.begin() + base, end = begin + count;
  const auto it = std::lower_bound(begin, end, a,
                                   [](std::uint32_t entry, std::uint32_t node) { return (entry & kNodeMask) < node; });
  return it != end && (*it & kNodeMask) == a ? std::uint32_t(it - mNeighbours.begin()) : kNone;
}

bool qzSinglePartDisassemblyProcedure::maskHas(std::uint32_t entry, std::uint32_t bit) const {
  if (bit >= 2 * mNoDirections) return false;
  return (mMasks[std::size_t(entry) * mMaskWords + (bit >> 6)] >> (bit & 63u)) & 1u;
}

void qzSinglePartDisassemblyProcedure::simplifyOrdering() {
  const std::uint32_t n = std::uint32_t(mSteps.size());
  if (n < 3) return;
  // Goes from back to front: a merge removes the step being tried and leaves lower indices alone,
  // so n need not be read again. Five steps are tried as 2, 1, 0. Below three, the unsigned n - 3
  // would wrap.
  for (std::uint32_t i = 0; i <= n - 3; ++i) {
    std::cout << "simplifying step : " << i << " / " << n - 2 << std::endl;
    simplifyOrderingIteration(n - 3 - i);
  }
}

// Carries the node back past one step after another until it can join one, or until a step cannot
// leave while the node stays. The last step, the wanted node, is never joined.
void qzSinglePartDisassemblyProcedure::simplifyOrderingIteration(std::uint32_t step) {
  const std::uint32_t node = mNodeOrder[mSteps[step].mFirst];
  const std::uint32_t last = std::uint32_t(mSteps.size()) - 1;
  for (std::uint32_t b = step + 1; b < last; ++b) {
    if (tryAndMergeNodeToStep(node, b)) return;
    if (!checkNodeAndStepConstraints(node, b)) return;
  }
}

// Nodes before step b are ignored, as they are gone by then. The node must touch at least one node
// of the step, and each neighbour that remains afterwards must let it leave in the step's
// direction.
bool qzSinglePartDisassemblyProcedure::tryAndMergeNodeToStep(std::uint32_t a, std::uint32_t b) {
  const tStep target = mSteps[b];
  const std::uint32_t base = mLists[3 * std::size_t(a)];
  const std::uint32_t count = mLists[3 * std::size_t(a) + 1];
  bool touches = false;
  for (std::uint32_t i = base; i < base + count; ++i) {
    const std::uint32_t p = positionOf(mNeighbours[i] & kNodeMask);
    if (p < target.mFirst) continue;
    if (p < target.mFirst + target.mNoNodes) {
      touches |= (mNeighbours[i] & kContact) != 0;
    } else if (!maskHas(i, target.mDirection)) {
      return false;
    }
  }
  if (!touches) return false;

  const std::uint32_t from = positionOf(a);
  // Keeps the nodes of a step ascending, as checkNodeAndStepConstraints needs. If a = 7 moves from
  // position 1 to a step with 5 and 9 at 3 and 4, place is 4, and after the erase it is inserted
  // at 3.
  std::uint32_t place = target.mFirst;
  while (place < target.mFirst + target.mNoNodes && mNodeOrder[place] < a) ++place;
  mNodeOrder.erase(mNodeOrder.begin() + from);
  mNodeOrder.insert(mNodeOrder.begin() + (place - 1), a);
  for (std::uint32_t p = from; p < place; ++p) mNodeToPosition[mNodeOrder[p]] = p;
  mSteps[b].mNoNodes += 1;
  // Steps up to this one still hold one node each, so the position is also the step index. The
  // steps between move up by one, while the added node keeps the end of step b where it was.
  mSteps.erase(mSteps.begin() + from);
  for (std::uint32_t s = from; s < b; ++s) mSteps[s].mFirst -= 1;
  return true;
}

// If a stays while step b leaves, a moves against that step in the opposite sense, hence the ^ 1.
// Both sequences ascend, so i never has to go back.
bool qzSinglePartDisassemblyProcedure::checkNodeAndStepConstraints(std::uint32_t a, std::uint32_t b) const {
  const tStep& step = mSteps[b];
  const std::uint32_t base = mLists[3 * std::size_t(a)];
  const std::uint32_t end = base + mLists[3 * std::size_t(a) + 1];
  std::uint32_t i = base;
  for (std::uint32_t p = step.mFirst; p < step.mFirst + step.mNoNodes; ++p) {
    const std::uint32_t node = mNodeOrder[p];
    while (i < end && (mNeighbours[i] & kNodeMask) < node) ++i;
    if (i < end && (mNeighbours[i] & kNodeMask) == node && !maskHas(i, step.mDirection ^ 1u)) return false;
  }
  return true;
}

// Each step but the last splits the current node. The removed groups go to the second child for
// sense 0 and to the first for sense 1, as in initializeRemovalOrdering, and the walk goes on in
// the other child. The root of target must cover the same groups.
void qzSinglePartDisassemblyProcedure::copyToDisassemblyHierarchy(qzDisassemblyHierarchy& target) {
  using Node = qzDisassemblyHierarchy::tTreeNode;
  target.clearSubHierarchy(0);
  std::uint32_t current = 0;
  std::vector<std::uint32_t> zeros, ones;
  for (std::size_t s = 0; s + 1 < mSteps.size(); ++s) {
    const std::uint32_t sense = mSteps[s].mDirection & 1u;
    mGroupSet.clear(sense != 0);
    for (std::uint32_t p = mSteps[s].mFirst; p < mSteps[s].mFirst + mSteps[s].mNoNodes; ++p) {
      const Node& n = mHierarchy->getNode(mNodeOrder[p]);
      for (std::uint32_t k = n.mFirstOrderedIndex; k < n.mFirstOrderedIndex + n.mNoGroups; ++k) {
        const std::uint32_t g = mHierarchy->getGroupIdFromOrderedIndex(k);
        if (sense != 0)
          mGroupSet.setFalse(g);
        else
          mGroupSet.setTrue(g);
      }
    }
    const Node& c = target.mNodes[current];
    // Copied out, so that c is not needed once requestNewNode adds to the nodes; the parent is
    // looked up again afterwards.
    const std::uint32_t start = c.mFirstOrderedIndex, size = c.mNoGroups;
    zeros.clear(), ones.clear();
    for (std::uint32_t k = start; k < start + size; ++k) {
      const std::uint32_t g = target.mOrderedToGroup[k];
      (mGroupSet.getVar(g) ? ones : zeros).push_back(g);
    }
    std::copy(zeros.begin(), zeros.end(), target.mOrderedToGroup.begin() + start);
    std::copy(ones.begin(), ones.end(), target.mOrderedToGroup.begin() + start + zeros.size());
    // With start 10, size 5 and two zeros the split is 12: the first child covers 10 and 11, the
    // second 12 to 14.
    const std::uint32_t split = start + std::uint32_t(zeros.size());
    const std::uint32_t first = target.requestNewNode(Node{start, split - start, kNone, kNone, current, kNone});
    const std::uint32_t second =
        target.requestNewNode(Node{split, start + size - split, kNone, kNone, current, kNone});
    Node& edited = target.mNodes[current];
    edited.mFirstChild = first;
    edited.mSecondChild = second;
    edited.mSplitDirection = mSteps[s].mDirection >> 1;
    current = sense == 0 ? first : second;
  }
  // The ordered index was rearranged: the group-to-ordered and group-to-leaf
  // tables follow it, so that the chain reads like any built hierarchy.
  target.computeHierarchyIndexing(0);
}
