#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <vector>

class qz2SATState;
class qzMeshGroups;
class qzDisassemblyHierarchyBuilder;

/// How an assembly comes apart: a binary tree over the groups of a
/// qzMeshGroups. The root holds every group; an internal node is split
/// along its split direction into a first child (the false side) and a
/// second child (the true side); leaves are single groups or groups that
/// could not be separated. Every node is a contiguous range of the ordered
/// index (a permutation of the group ids), and the 2N - 1 node slots are in
/// pre-order: a node of n groups owns the 2n - 1 slots from its own index,
/// its first child the next one, its second child index + 2 n1 for a
/// first child of n1 groups. Free slots are all kNone.
///
/// The groups are borrowed and must outlive the hierarchy. The builder
/// fills it; readers may share a hierarchy that nobody changes. Nothing is
/// checked or reported.
class QZINVERSEKINEMATICSLIB_EXPORT qzDisassemblyHierarchy {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct tTreeNode {
    std::uint32_t mFirstOrderedIndex = kNone;
    std::uint32_t mNoGroups = kNone;
    std::uint32_t mFirstChild = kNone;
    std::uint32_t mSecondChild = kNone;
    std::uint32_t mParent = kNone;
    std::uint32_t mSplitDirection = kNone;
    bool operator==(const tTreeNode&) const = default;
  };
  static_assert(sizeof(tTreeNode) == 24, "six words");

  /// One root holding every group, identity order.
  explicit qzDisassemblyHierarchy(const qzMeshGroups& groups);
  qzDisassemblyHierarchy(const qzDisassemblyHierarchy&) = default;
  qzDisassemblyHierarchy& operator=(const qzDisassemblyHierarchy&) = default;
  ~qzDisassemblyHierarchy();

  /// The other's nodes and tables; the groups stay this hierarchy's.
  void copyFrom(const qzDisassemblyHierarchy& other);

  const tTreeNode& getNode(std::uint32_t i) const { return mNodes[i]; }
  tTreeNode& editNode(std::uint32_t i) { return mNodes[i]; }
  std::uint32_t getNoNodes() const { return std::uint32_t(mNodes.size()); }
  std::uint32_t getGroupIdFromOrderedIndex(std::uint32_t k) const { return mOrderedToGroup[k]; }
  std::uint32_t getOrderedIndexFromGroupId(std::uint32_t g) const { return mGroupToOrdered[g]; }
  std::uint32_t getLeafNodeIndexFromGroupId(std::uint32_t g) const { return mGroupToLeaf[g]; }
  const qzMeshGroups& getMeshGroups() const { return *mGroups; }
  /// The deepest node whose range holds every group set in groups (bits by
  /// group id); the leftmost leaf for an empty set.
  std::uint32_t getSmallestNodeIdContainingSet(const qz2SATState& groups) const;

private:
  friend class qzDisassemblyHierarchyBuilder;
  friend class qzSinglePartDisassemblyProcedure;
  friend struct qzDisassemblyHierarchyTestAccess;

  /// Writes node into its slot under its parent and returns the slot.
  std::uint32_t requestNewNode(const tTreeNode& node);
  /// Node i becomes a leaf; the rest of its slots are freed.
  void clearSubHierarchy(std::uint32_t i);
  /// Refreshes group-to-leaf and group-to-ordered for node i's groups.
  void computeHierarchyIndexing(std::uint32_t i);

  const qzMeshGroups* mGroups;
  std::vector<tTreeNode> mNodes;
  std::vector<std::uint32_t> mOrderedToGroup;
  std::vector<std::uint32_t> mGroupToOrdered;
  std::vector<std::uint32_t> mGroupToLeaf;
};
