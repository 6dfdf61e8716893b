#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <vector>

class qzDisassemblyHierarchy;
class qzDisassemblyHierarchyBuilder;
class qzMeshGroups;

/// The removal steps that take one node of a finished disassembly
/// hierarchy out: from the root down to the wanted node, the sibling met at
/// each level leaves in one step along its level's split direction; steps
/// whose node can wait and leave with a later step, in that step's
/// direction, are merged into it. The result can be written into a second
/// hierarchy over the same groups as a chain of splits ending at the node.
///
/// A direction bit is 2 k + s: member k of the contact diagram's direction
/// set, s = 1 for the opposite sense. The builder, its hierarchy, diagram
/// and groups are borrowed, read only, and must outlive the object and stay
/// unchanged. One thread uses an object. Nothing is checked or reported;
/// each merging round i of n steps prints "simplifying step : i / n-2" to
/// standard output.
class QZINVERSEKINEMATICSLIB_EXPORT qzSinglePartDisassemblyProcedure {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  /// First position in the node order, node count, direction bit.
  struct tStep {
    std::uint32_t mFirst;
    std::uint32_t mNoNodes;
    std::uint32_t mDirection;
    bool operator==(const tStep&) const = default;
  };

  explicit qzSinglePartDisassemblyProcedure(const qzDisassemblyHierarchyBuilder& builder);
  virtual ~qzSinglePartDisassemblyProcedure();

  /// The steps for the hierarchy node `node`, afresh on every call.
  void buildProcedure(std::uint32_t node);
  /// Writes the steps into target as a chain of splits from its root; target
  /// is not the builder's hierarchy and describes the same groups.
  void copyToDisassemblyHierarchy(qzDisassemblyHierarchy& target);

  const std::vector<tStep>& getSteps() const { return mSteps; }
  /// Hierarchy node indices, the nodes of each step consecutive.
  const std::vector<std::uint32_t>& getNodeOrder() const { return mNodeOrder; }

private:
  friend struct qzSinglePartDisassemblyProcedureTestAccess;

  void initializeRemovalOrdering(std::uint32_t node);
  void initializeConstraintList();
  void simplifyOrdering();
  void simplifyOrderingIteration(std::uint32_t step);
  bool tryAndMergeNodeToStep(std::uint32_t node, std::uint32_t step);
  bool checkNodeAndStepConstraints(std::uint32_t node, std::uint32_t step) const;
  /// The index of a's entry in b's neighbour list, or kNone.
  std::uint32_t findRequestedNodeCst(std::uint32_t a, std::uint32_t b) const;
  bool maskHas(std::uint32_t entry, std::uint32_t bit) const;
  std::uint32_t positionOf(std::uint32_t node) const { return mNodeToPosition[node]; }

  const qzMeshGroups* mGroups;
  const qzDisassemblyHierarchy* mHierarchy;
  const qzDisassemblyHierarchyBuilder* mBuilder;
  std::vector<std::uint32_t> mGroupToStepNode;
  std::vector<std::uint32_t> mNodeOrder;
  std::vector<std::uint32_t> mNodeToPosition;
  std::vector<tStep> mSteps;
  /// One row of mMaskWords words per neighbour entry; bit 2 k + s: the
  /// owner can move along member k in sense s away from that neighbour.
  std::vector<std::uint64_t> mMasks;
  /// Node index, bit 31 when some edge between the two is a real contact.
  std::vector<std::uint32_t> mNeighbours;
  /// Per hierarchy node: first entry, entry count, fill counter.
  std::vector<std::uint32_t> mLists;
  qz2SATState mGroupSet;
  std::uint32_t mNoDirections;
  std::uint32_t mMaskWords;
};
