// Layered layout of the merged branches: longest-path levels (Kahn's
// topological order), one horizontal slot per node and per level that a
// link crosses, a sibling order by the classes met on the way down to the
// last node, then placement from left to right in depth-first order of the
// sorted children. A node waits for all its parents' items; a pass that
// deferred a node is followed by another one, as long as passes place
// something.
#include <LumerisPlugin/IdCardHierarchyGraph.h>

#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicLeafItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicNodeItem.h>
#include <LumerisPlugin/IdCardHierarchyGraphicRootItem.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>

#include <qzPgDatabase/DirectedGraphStreamerDGML.h>
#include <qzPgDatabase/DirectedGraphStreamerGraphML.h>

#include <QGraphicsScene>

#include <algorithm>
#include <cassert>
#include <unordered_set>

namespace kv::client {

namespace {

/// A signature entry no branch has set yet: class id 0x3FFFFFFF of source 0.
constexpr std::uint32_t kUnset = 0x3FFFFFFF;
/// Branches through the node disagree: class id 0 of source 0.
constexpr std::uint32_t kSeveral = 0;
/// Signature entries of one graph at most (64 MiB): a node's signature
/// holds an entry per level below it, so a chain of n levels needs n^2 / 2.
/// Deeper than that, siblings keep their order of first appearance.
constexpr std::uint64_t kSignatureBudget = std::uint64_t(1) << 24;

void Merge(std::uint32_t& entry, std::uint32_t value) {
  if (entry == kUnset)
    entry = value;
  else if (entry != value)
    entry = kSeveral;
}

/// Longer signatures (nodes nearer the top) first, then the smaller one.
bool SignatureBefore(const tIdCardHierarchyNode* a, const tIdCardHierarchyNode* b) {
  if (a->mSignature.size() != b->mSignature.size()) return a->mSignature.size() > b->mSignature.size();
  return a->mSignature < b->mSignature;
}

} // namespace

tIdCardHierarchyNode::tIdCardHierarchyNode(kv::tPartInstanceClassId classId) : mClassId(classId) {}

tIdCardHierarchyGraph::tIdCardHierarchyGraph(IdCardHierarchyViewer* viewer) : mViewer(viewer) {}

tIdCardHierarchyGraph::~tIdCardHierarchyGraph() = default;

void tIdCardHierarchyGraph::clear() {
  mNodes.clear();
  mOrder.clear();
  mTop.mChildren.clear();
  mTop.mExpandedPass = 0;
  mLastNode = nullptr;
  mSelectedNode = nullptr;
  mBranchCount = 0;
  mDepth = 0;
  mLevelCount = 0;
  mLevelSlots.clear();
  mMaxSlots = 0;
  mPasses = 0;
  mPlaced = 0;
  mSelectedBranch = -1;
  mSelectedLevel = -1;
}

const tIdCardHierarchyNode* tIdCardHierarchyGraph::findNode(kv::tPartInstanceClassId classId) const {
  const auto found = mNodes.find(classId);
  return found == mNodes.end() ? nullptr : found->second.get();
}

tIdCardHierarchyNode* tIdCardHierarchyGraph::nodeFor(kv::tPartInstanceClassId classId) {
  std::unique_ptr<tIdCardHierarchyNode>& node = mNodes[classId];
  if (!node) node = std::make_unique<tIdCardHierarchyNode>(classId);
  return node.get();
}

bool tIdCardHierarchyGraph::build(const std::vector<tIdCardBranch>& branches) {
  clear();
  if (branches.empty()) return true;
  mBranchCount = branches.size();
  for (const tIdCardBranch& branch : branches) mDepth = std::max<std::uint64_t>(mDepth, branch.size());

  // Links are told apart by their two nodes' addresses, which stay put
  // while the graph is built: a wide merge stays linear.
  struct LinkHash {
    std::size_t operator()(const std::pair<const void*, const void*>& link) const {
      return std::hash<const void*>()(link.first) * 31 + std::hash<const void*>()(link.second);
    }
  };
  std::unordered_set<std::pair<const void*, const void*>, LinkHash> links;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    tIdCardHierarchyNode* previous = &mTop;
    for (const tIdCard& card : branches[i]) {
      tIdCardHierarchyNode* node = nodeFor(card.mPartInstanceClassId);
      node->mBranches.insert(index);
      node->mCards.emplace(index, &card);
      if (links.emplace(previous, node).second) {
        node->mParents.push_back(previous);
        previous->mChildren.push_back(node);
      }
      previous = node;
    }
    // An empty branch ends on no class, so never on the others' one.
    if (previous == &mTop || (mLastNode && mLastNode != previous)) return false;
    mLastNode = previous;
  }

  assignLevels();
  countLevelSlots();
  computeSignatures();
  sortChildren();
  if (mViewer) placeAll();
  return true;
}

void tIdCardHierarchyGraph::assignLevels() {
  mOrder.clear();
  mOrder.reserve(mNodes.size());
  for (auto& entry : mNodes) {
    entry.second->mLevel = -1;
    entry.second->mWaitingParents = entry.second->mParents.size();
  }
  mTop.mLevel = -1;
  std::int64_t deepest = -1;
  // mOrder is the queue: nodes enter it once all their parents left it.
  auto release = [&](const tIdCardHierarchyNode& parent) {
    for (tIdCardHierarchyNode* child : parent.mChildren) {
      child->mLevel = std::max(child->mLevel, parent.mLevel + 1);
      if (--child->mWaitingParents == 0) {
        mOrder.push_back(child);
        deepest = std::max(deepest, child->mLevel);
      }
    }
  };
  release(mTop);
  for (std::size_t next = 0; next < mOrder.size(); ++next) release(*mOrder[next]);
  // A cycle's nodes never enter the queue: a level they reached from
  // outside it is no longer path.
  if (mOrder.size() != mNodes.size())
    for (auto& entry : mNodes)
      if (entry.second->mWaitingParents != 0) entry.second->mLevel = -1;
  mLevelCount = static_cast<std::uint64_t>(deepest + 1);
}

void tIdCardHierarchyGraph::countCrossing(const tIdCardHierarchyNode& upper,
                                          const tIdCardHierarchyNode& child,
                                          std::vector<std::uint64_t>& table) const {
  if (&upper == &mTop) return;
  for (std::int64_t level = upper.mLevel + 1; level < child.mLevel; ++level)
    ++table[static_cast<std::size_t>(level)];
}

void tIdCardHierarchyGraph::countLevelSlots() {
  mLevelSlots.assign(mLevelCount, 0);
  for (const tIdCardHierarchyNode* node : mOrder) {
    ++mLevelSlots[static_cast<std::size_t>(node->mLevel)];
    for (const tIdCardHierarchyNode* child : node->mChildren) countCrossing(*node, *child, mLevelSlots);
  }
  mMaxSlots = mLevelSlots.empty() ? 0 : *std::max_element(mLevelSlots.begin(), mLevelSlots.end());
}

void tIdCardHierarchyGraph::computeSignatures() {
  for (tIdCardHierarchyNode* node : mOrder) {
    node->mSignature.clear();
    node->mLeadsToLast = false;
  }
  std::uint64_t entries = 0;
  for (const tIdCardHierarchyNode* node : mOrder)
    entries += mLevelCount - static_cast<std::uint64_t>(node->mLevel) - 1;
  if (!mLastNode || entries > kSignatureBudget) return;
  mLastNode->mLeadsToLast = true;
  // Children before parents: a node's signature is complete before it is
  // merged into its parents.
  for (auto it = mOrder.rbegin(); it != mOrder.rend(); ++it) {
    const tIdCardHierarchyNode& node = **it;
    if (!node.mLeadsToLast) continue;
    // Parents after the top are not merged into, yet lie above the last
    // node all the same.
    bool merging = true;
    for (tIdCardHierarchyNode* parent : node.mParents) {
      if (parent == &mTop) {
        merging = false;
        continue;
      }
      parent->mLeadsToLast = true;
      if (!merging) continue;
      std::vector<std::uint32_t>& signature = parent->mSignature;
      if (signature.empty())
        signature.assign(static_cast<std::size_t>(static_cast<std::int64_t>(mLevelCount) - parent->mLevel - 1),
                         kUnset);
      const std::size_t shared = std::min(node.mSignature.size(), signature.size());
      for (std::size_t i = 0; i < shared; ++i) Merge(signature[i], node.mSignature[i]);
      for (std::size_t i = shared; i < signature.size(); ++i) Merge(signature[i], node.mClassId.rawData());
    }
  }
}

void tIdCardHierarchyGraph::sortChildren() {
  std::stable_sort(mTop.mChildren.begin(), mTop.mChildren.end(), &SignatureBefore);
  for (auto& entry : mNodes)
    std::stable_sort(entry.second->mChildren.begin(), entry.second->mChildren.end(), &SignatureBefore);
}

void tIdCardHierarchyGraph::placeAll() {
  // One counter per level, kept from pass to pass.
  std::vector<std::uint64_t> counters(mLevelCount + 1, 0);
  // From here on, the parents still without an item.
  for (auto& entry : mNodes) entry.second->mWaitingParents = entry.second->mParents.size();
  for (;;) {
    const std::size_t placedBefore = mPlaced;
    ++mPasses;
    // A pass that places nothing would not place anything the next time:
    // what is left waits for the top's item, or for a cycle.
    if (!placementPass(counters, mPasses) || mPlaced == placedBefore) break;
  }
}

bool tIdCardHierarchyGraph::placementPass(std::vector<std::uint64_t>& counters, int pass) {
  struct Frame {
    tIdCardHierarchyNode* node;
    std::size_t next;
    /// Crossing links take their slots once, on the first pass through the
    /// upper node's children.
    bool countsLinks;
  };
  bool deferred = false;
  std::vector<Frame> stack;
  auto expand = [&](tIdCardHierarchyNode& node) {
    stack.push_back({&node, 0, node.mExpandedPass == 0});
    node.mExpandedPass = pass;
  };
  // After the child's visit, subtree included.
  auto crossed = [&](const Frame& frame) {
    if (frame.countsLinks) countCrossing(*frame.node, *frame.node->mChildren[frame.next - 1], counters);
  };
  expand(mTop);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.node->mChildren.size()) {
      stack.pop_back();
      if (!stack.empty()) crossed(stack.back());
      continue;
    }
    tIdCardHierarchyNode& child = *frame.node->mChildren[frame.next++];
    if (!child.mItem && !placeNode(child, counters)) {
      deferred = true;
      crossed(frame);
    } else if (child.mExpandedPass == pass) {
      crossed(frame);
    } else {
      expand(child);
    }
  }
  return deferred;
}

bool tIdCardHierarchyGraph::placeNode(tIdCardHierarchyNode& node, std::vector<std::uint64_t>& counters) {
  if (node.mLevel < 0 || node.mParents.empty()) return false;
  const auto level = static_cast<std::size_t>(node.mLevel);
  const double x = (static_cast<double>(mMaxSlots) * kCellWidth / static_cast<double>(mLevelSlots[level])) *
                   (static_cast<double>(counters[level]) + 0.5);
  double y = 0.0;
  const bool hasChildren = !node.mChildren.empty();
  IdCardHierarchyGraphicItem* item = nullptr;
  if (node.mParents.size() == 1 && node.mParents.front() == &mTop) {
    item = new IdCardHierarchyGraphicRootItem(mViewer, &node.mCards, &node.mBranches, hasChildren);
  } else {
    // Counted rather than looked for: a node below many parents is visited
    // once from each of them.
    if (node.mWaitingParents != 0) return false;
    IdCardHierarchyGraphicChildItem::tParentPoints points;
    points.reserve(node.mParents.size());
    for (const tIdCardHierarchyNode* parent : node.mParents) {
      assert(parent->mItem);
      points.emplace_back(parent->mItem, parent->mItem->pos() + parent->mItem->getOutputPoint());
      y = std::max(y, parent->mItem->pos().y());
    }
    y += kCellHeight;
    for (auto& point : points) point.second -= QPointF(x, y);
    if (node.mCards.begin()->second->mIsLeafInstance)
      item = new IdCardHierarchyGraphicLeafItem(mViewer, &node.mCards, &node.mBranches, points);
    else
      item = new IdCardHierarchyGraphicNodeItem(mViewer, &node.mCards, &node.mBranches, points, hasChildren);
  }
  ++counters[level];
  ++mPlaced;
  mViewer->getScene()->addItem(item);
  item->addDecorations();
  item->setPos(x, y);
  node.mItem = item;
  for (tIdCardHierarchyNode* child : node.mChildren) --child->mWaitingParents;
  return true;
}

bool tIdCardHierarchyGraph::select(int branch, int level) {
  if (branch == mSelectedBranch && level == mSelectedLevel) return false;
  mSelectedBranch = branch;
  mSelectedLevel = level;
  mSelectedNode = nullptr;
  markStates();
  applyStyles();
  return true;
}

void tIdCardHierarchyGraph::markStates() {
  // The selected node first, so that every state sees it whatever the
  // order of the nodes.
  mSelectedNode = nullptr;
  const auto branch = static_cast<std::uint32_t>(mSelectedBranch);
  for (auto& entry : mNodes) {
    tIdCardHierarchyNode& node = *entry.second;
    const auto card = node.mCards.find(branch);
    if (node.mItem && mSelectedBranch >= 0 && card != node.mCards.end() && card->second->mLevel == mSelectedLevel) {
      mSelectedNode = &node;
      break;
    }
  }
  for (auto& entry : mNodes) {
    const tIdCardHierarchyNode& node = *entry.second;
    if (!node.mItem) continue;
    const bool onBranch = mSelectedBranch >= 0 && node.mBranches.count(branch) != 0;
    int state = 1;
    if (&node == mSelectedNode) {
      state = 4;
    } else if (onBranch) {
      state = 3;
    } else if (mSelectedNode) {
      const auto& selected = mSelectedNode->mBranches;
      const bool shares = std::any_of(node.mBranches.begin(), node.mBranches.end(),
                                      [&](std::uint32_t b) { return selected.count(b) != 0; });
      if (shares) state = 2;
    }
    node.mItem->setState(state);
  }
}

void tIdCardHierarchyGraph::applyStyles() {
  for (auto& entry : mNodes)
    if (entry.second->mItem) entry.second->mItem->updateStyle();
}

bool tIdCardHierarchyGraph::exportGraph(const QString& fileName) const {
  std::unique_ptr<qz::pg::DirectedGraphStreamerInterface> writer;
  if (fileName.endsWith(QLatin1String(".dgml"), Qt::CaseSensitive))
    writer = std::make_unique<qz::pg::DirectedGraphStreamerDGML>();
  else if (fileName.endsWith(QLatin1String(".graphml"), Qt::CaseSensitive))
    writer = std::make_unique<qz::pg::DirectedGraphStreamerGraphML>();
  else
    return false;
  if (!writer->openGraphFile(fileName.toUtf8().toStdString())) return false;
  for (const auto& entry : mNodes) {
    const tIdCardHierarchyNode& node = *entry.second;
    if (node.mCards.empty() || !node.mItem) continue;
    const char* colour = "FFFFFF";
    if (node.mItem->type() == IdCardHierarchyGraphicItem::RootType) colour = "35E846";
    if (node.mItem->type() == IdCardHierarchyGraphicItem::LeafType) colour = "EBA32F";
    if (!writer->addNode(node.mClassId.rawData(), node.mCards.begin()->second->mName.toUtf8().toStdString(),
                         colour, std::string()))
      return false;
  }
  // Only between written nodes: a link to a node the file does not hold
  // is no graph.
  for (const auto& entry : mNodes) {
    const tIdCardHierarchyNode& node = *entry.second;
    if (!node.mItem) continue;
    for (const tIdCardHierarchyNode* child : node.mChildren)
      if (child->mItem && !writer->addEdge(node.mClassId.rawData(), child->mClassId.rawData())) return false;
  }
  return writer->closeGraphFile();
}

} // namespace kv::client
