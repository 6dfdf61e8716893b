#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/TypedId.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kv::client {

class IdCardHierarchyGraphicItem;
class IdCardHierarchyViewer;

/// One part-instance class of the merged branches. Owned by its graph; the
/// cards belong to the branches the graph was built from, the item to the
/// viewer's scene.
struct LUMERISPLUGIN_EXPORT tIdCardHierarchyNode {
  explicit tIdCardHierarchyNode(kv::tPartInstanceClassId classId = kv::tPartInstanceClassId());

  /// Null (0) in the graph's top node.
  kv::tPartInstanceClassId mClassId;
  /// The card of this class on each branch that passes here.
  std::map<std::uint32_t, const tIdCard*> mCards;
  /// Distinct, in order of first appearance.
  std::vector<tIdCardHierarchyNode*> mParents;
  /// Distinct; in order of first appearance until the build sorts them.
  std::vector<tIdCardHierarchyNode*> mChildren;
  /// Null until placed.
  IdCardHierarchyGraphicItem* mItem = nullptr;
  std::set<std::uint32_t> mBranches;
  /// Entry i holds the raw class id met at level (level count - 1 - i) on
  /// the way down to the last node, 0 where branches disagree.
  std::vector<std::uint32_t> mSignature;
  /// Longest path from a first node; -1 until assigned and in the top node.
  std::int64_t mLevel = -1;

  // Scratch of the build's walks.
  /// Parents not yet left behind: by the levels' topological order, then by
  /// the placement (parents without an item).
  std::size_t mWaitingParents = 0;
  bool mLeadsToLast = false;
  /// The placement pass that last went through the children, 0 for none.
  int mExpandedPass = 0;
};

/// The graph of every branch of the selected instance: one node per
/// part-instance class (ids told apart on their 30-bit value alone), one
/// link per pair of consecutive cards, laid out in rows by longest path and
/// placed as graphic items into the viewer's scene on cells of
/// `kCellWidth` x `kCellHeight`.
///
/// Every walk visits each node once (topological order), so wide or deeply
/// merged branches cost what they hold. Input that a product structure
/// cannot give is laid out too, without looping: a class that is both a
/// first node and below another one (the top among several parents) stays
/// unplaced with everything below it, a cycle of classes stays unleveled and
/// unplaced.
///
/// Owned by its viewer, which outlives it and owns the scene; the branches
/// given to `build` must outlive the nodes (until the next build, clear or
/// the graph's end). GUI thread only.
class LUMERISPLUGIN_EXPORT tIdCardHierarchyGraph {
public:
  static constexpr double kCellWidth = 64.0;
  static constexpr double kCellHeight = 64.0;

  /// Null viewer: `build` stops before the placement, no item is made.
  explicit tIdCardHierarchyGraph(IdCardHierarchyViewer* viewer);
  ~tIdCardHierarchyGraph();
  tIdCardHierarchyGraph(const tIdCardHierarchyGraph&) = delete;
  tIdCardHierarchyGraph& operator=(const tIdCardHierarchyGraph&) = delete;

  /// Deletes the nodes (never the items: the viewer clears its scene) and
  /// forgets the selection.
  void clear();
  /// Builds the graph of `branches` and places its items. False, with
  /// nothing placed, when the branches do not all end on one class (an
  /// empty branch ends on none); no branch at all is an empty graph.
  bool build(const std::vector<tIdCardBranch>& branches);
  /// The longest-path level of every node and the topological order of the
  /// nodes; the first step of the layout after the links, public so that
  /// it can be measured alone. Nodes on a cycle keep level -1.
  void assignLevels();

  /// Stores the selection and, when it changed, marks every item's state
  /// and restyles the items; false when it was already the stored one.
  bool select(int branch, int level);
  /// Finds the selected node, then gives every placed item its state.
  void markStates();
  /// Restyles every placed item whose style is dirty.
  void applyStyles();

  /// Writes the placed nodes and their links to a ".dgml" or ".graphml"
  /// file (ending compared case-sensitively); false for any other name and
  /// when the file cannot be opened or written. What was written before a
  /// failure stays in the file.
  bool exportGraph(const QString& fileName) const;

  const tIdCardHierarchyNode& getTop() const { return mTop; }
  const tIdCardHierarchyNode* getLastNode() const { return mLastNode; }
  const tIdCardHierarchyNode* findNode(kv::tPartInstanceClassId classId) const;
  const std::map<kv::tPartInstanceClassId, std::unique_ptr<tIdCardHierarchyNode>>& getNodes() const {
    return mNodes;
  }
  std::uint64_t getBranchCount() const { return mBranchCount; }
  /// Cards of the longest branch.
  std::uint64_t getDepth() const { return mDepth; }
  /// The largest level + 1: the rows of the layout, which exceed the depth
  /// when a class lies at different depths on different branches.
  std::uint64_t getLevelCount() const { return mLevelCount; }
  const std::vector<std::uint64_t>& getLevelSlots() const { return mLevelSlots; }
  std::uint64_t getMaxSlots() const { return mMaxSlots; }
  /// Placement passes of the last build.
  int getPlacementPasses() const { return mPasses; }
  const tIdCardHierarchyNode* getSelectedNode() const { return mSelectedNode; }
  int getSelectedBranch() const { return mSelectedBranch; }
  int getSelectedLevel() const { return mSelectedLevel; }

private:
  tIdCardHierarchyNode* nodeFor(kv::tPartInstanceClassId classId);
  void countLevelSlots();
  void computeSignatures();
  void sortChildren();
  void placeAll();
  /// One depth-first pass from the top; true when some node was deferred.
  bool placementPass(std::vector<std::uint64_t>& counters, int pass);
  /// Places the node; false (deferred) while a parent has no item.
  bool placeNode(tIdCardHierarchyNode& node, std::vector<std::uint64_t>& counters);
  /// The slots that the link from `upper` to its child takes in the levels
  /// it crosses; links from the top take none, as in the slot table.
  void countCrossing(const tIdCardHierarchyNode& upper, const tIdCardHierarchyNode& child,
                     std::vector<std::uint64_t>& table) const;

  IdCardHierarchyViewer* mViewer;
  tIdCardHierarchyNode mTop;
  tIdCardHierarchyNode* mLastNode = nullptr;
  std::map<kv::tPartInstanceClassId, std::unique_ptr<tIdCardHierarchyNode>> mNodes;
  /// Nodes with a level, parents before children.
  std::vector<tIdCardHierarchyNode*> mOrder;
  std::uint64_t mBranchCount = 0;
  std::uint64_t mDepth = 0;
  std::uint64_t mLevelCount = 0;
  std::vector<std::uint64_t> mLevelSlots;
  std::uint64_t mMaxSlots = 0;
  int mPasses = 0;
  std::size_t mPlaced = 0;
  tIdCardHierarchyNode* mSelectedNode = nullptr;
  int mSelectedBranch = -1;
  int mSelectedLevel = -1;
};

} // namespace kv::client
