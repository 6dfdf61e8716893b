#pragma once

#include <qzInverseKinematicsLib/qz2SATSystemRoot.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>
#include <qzInverseKinematicsLib/qzSplitDirectionTester.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class qzProgressNotifierInterface;
} // namespace qz
class qz2SATSolver;
class qz2SATState;
class qzContactDiagram;
class qzDisassemblyHierarchy;
class qzGroupsClustering;
class qzMeshGroups;

/// Plans how an assembly comes apart: fills a qzDisassemblyHierarchy by
/// splitting each node in two along the quantized direction of the contact
/// diagram that frees it most cheaply, one 2-SAT problem per direction,
/// spread over T worker threads.
///
/// Direction ids here are a direction index of the diagram's set with bit
/// 31 set for the opposite sense. A contact allows id d with bit 31 clear
/// when a split along d may put its group A on the second (true) side and
/// B on the first; bit 31 set, the reverse.
///
/// Calling order: constructor; setNoDistantConstraints and
/// pushDistantConstraint when distant constraints are used; initSolver
/// once; setGroupsClustering optionally; computeGroupsHierarchy or
/// copyGroupsHierarchy; then the getters. The hierarchy, the diagram and
/// the clustering are borrowed and must outlive the builder. Everything
/// runs on the caller's thread except the direction jobs, which the search
/// runs on its pool and joins before it returns; worker threads create
/// system thread objects, so a caller with more than one thread must have
/// installed the scene graph's object mutex. The report of a search goes
/// to standard output. Nothing is checked or reported on failure.
///
/// A copied builder shares the original's solvers, best-assignment
/// states, tester and pool (they are freed with the last of the two); its
/// edges, metadata and per-thread results are its own.
class QZINVERSEKINEMATICSLIB_EXPORT qzDisassemblyHierarchyBuilder {
public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  static constexpr std::uint32_t kOpposite = 0x80000000u;

  struct tDynamicEdgeData {
    std::uint32_t mGroupA = 0;
    std::uint32_t mGroupB = 0;
    /// The edge's constraint in every solver; travels with the record.
    std::uint32_t mConstraintId = 0;
    float mContactPoint[3] = {0.0f, 0.0f, 0.0f};
    bool mDistant = false;
    /// The contact's free directions (none for a distant edge).
    std::vector<Wm4::Vector3<double>> mDirections;
    /// Contact: the ids of mDirections; distant edge: one penalty per
    /// allowed id.
    std::vector<std::uint32_t> mIdsOrPenalties;
    /// Contact: its own ids, then the compatible directions of the set;
    /// distant edge: the ids its penalties apply to.
    std::vector<std::uint32_t> mAllowedIds;
  };

  struct tTreeNodeMetadata {
    /// The nearest ancestor whose split cut an edge, or kNone.
    std::uint32_t mReferenceNode = 0;
    std::uint32_t mFirstEdge = 0;
    std::uint32_t mNoEdges = 0;
    qz2SATSystemRoot mRoot;
  };
  static_assert(sizeof(tTreeNodeMetadata) == 20, "five words");

  qzDisassemblyHierarchyBuilder(qzDisassemblyHierarchy& hierarchy, const qzContactDiagram& diagram,
                                std::uint32_t noThreads);
  qzDisassemblyHierarchyBuilder(const qzDisassemblyHierarchyBuilder& other);
  qzDisassemblyHierarchyBuilder& operator=(const qzDisassemblyHierarchyBuilder&) = delete;
  ~qzDisassemblyHierarchyBuilder();

  /// The contact edges again from the diagram (distant edges dropped, the
  /// allowed lists of kept positions left) and the per-group directions.
  void buildDynamicGraph();
  /// Room for that many more edges.
  void setNoDistantConstraints(std::uint32_t count);
  /// Appends a distant edge between groups a and b; ids is taken over and
  /// comes back empty; penalties gives one per id (missing ones are 0).
  void pushDistantConstraint(std::uint32_t a, std::uint32_t b,
                             const std::vector<std::uint32_t>& penalties,
                             std::vector<std::uint32_t>& ids);
  /// One solver per thread with a constraint per edge: contacts as
  /// equalities, distant edges switched off. Throws std::length_error,
  /// before any solver is made, when groups and edges together exceed 2^19
  /// (see qz2SATSolver).
  void initSolver();
  void setGroupsClustering(qzGroupsClustering* clustering) { mClustering = clustering; }

  /// Recomputes the subtree of node (0: the whole tree).
  void computeGroupsHierarchy(std::uint32_t node, qz::qzProgressNotifierInterface* notifier);
  /// Makes the hierarchy a copy of other (the builder's own hierarchy too)
  /// and replays its splits.
  void copyGroupsHierarchy(const qzDisassemblyHierarchy& other);

  const qzDisassemblyHierarchy& getHierarchy() const { return mHierarchy; }
  const qzContactDiagram& getContactDiagram() const { return mDiagram; }
  const qzMeshGroups& getMeshGroups() const { return mGroups; }
  const tDynamicEdgeData& getEdgeData(std::uint32_t edge) const { return mEdges[edge]; }
  std::uint32_t getNoEdges() const { return std::uint32_t(mEdges.size()); }
  const tTreeNodeMetadata& getNodeMetadata(std::uint32_t node) const { return mMetadata[node]; }
  /// The direction indices of a group's contacts, ascending.
  const std::vector<std::uint32_t>& getGroupDirections(std::uint32_t group) const {
    return mGroupDirections[group];
  }
  const qz2SATSolver& getSolver(std::uint32_t thread) const { return *mSolvers[thread]; }

private:
  friend struct qzSplitDirectionTester;

  struct tConstraintChange {
    /// With kOpposite for a distant edge.
    std::uint32_t mConstraintId;
    std::uint32_t mMask;
    std::uint32_t mPenalty;
    std::uint32_t mPositivePenalty;
    std::uint32_t mNegativePenalty;
  };
  struct tThreadData {
    std::vector<tConstraintChange> mChanges;
    std::uint32_t mNoChanges = 0;
    std::shared_ptr<qz2SATState> mBestAssignment;
    std::uint32_t mBestDirection = kNone;
    std::uint64_t mBestCost = ~std::uint64_t(0);
    double mTimeMs = 0.0;
    std::uint32_t mNoJobs = 0;
  };

  void fillEdgeDisassemblyDirectionData();
  void initializePerGroupDirections();
  void computeGroupsHierarchyPrivate(std::uint32_t node, const qzDisassemblyHierarchy* reference,
                                     qz::qzProgressNotifierInterface* notifier);
  void splitGroupsCluster(std::uint32_t node, std::uint32_t inheritedReference,
                          qz2SATState& assignment, const qzDisassemblyHierarchy* reference,
                          qz::qzProgressNotifierInterface* notifier);
  void computeBestSplitConfiguration(std::uint32_t node, std::uint32_t inheritedReference,
                                     std::uint32_t& direction, std::uint32_t& nodeReference,
                                     qz2SATState& assignment);
  void cloneSplitConfiguration(const qzDisassemblyHierarchy& reference, std::uint32_t node,
                               std::uint32_t inheritedReference, std::uint32_t& direction,
                               std::uint32_t& nodeReference, qz2SATState& assignment);
  /// The direction of a disjoint split, from the contacts that the
  /// inherited reference node's split cut.
  void chooseDisjointDirection(std::uint32_t node, std::uint32_t inheritedReference,
                               std::uint32_t& bestDirection);
  bool checkDisjointSets(std::uint32_t node, const qz2SATState& assignment) const;
  void swapConstraints(std::uint32_t i, std::uint32_t j);
  void clearSubHierarchy(std::uint32_t node);
  void testDirection(const qzSplitDirectionTester::tJobsData& jobs, std::uint32_t direction,
                     std::uint32_t thread);

  qzDisassemblyHierarchy& mHierarchy;
  const qzMeshGroups& mGroups;
  const qzContactDiagram& mDiagram;
  std::vector<tTreeNodeMetadata> mMetadata;
  std::vector<tDynamicEdgeData> mEdges;
  std::vector<std::uint32_t> mGroupScratch;
  std::vector<std::vector<std::uint32_t>> mGroupDirections;
  std::vector<tThreadData> mThreads;
  qzGroupsClustering* mClustering = nullptr;
  std::vector<std::shared_ptr<qz2SATSolver>> mSolvers;
  std::shared_ptr<qzSplitDirectionTester> mTester;
  std::shared_ptr<qzMiniThreadPool<qzSplitDirectionTester>> mPool;
  double mTotalSolverTimeMs = 0.0;
  std::uint32_t mNoThreads;
};
