#pragma once

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <cstdint>
#include <memory>
#include <vector>

/// Which groups of an assembly belong together: clusters of group ids that
/// never cross (two clusters are disjoint or nested), each kept rigid or
/// marked disassemblable. The clusters are ranges over a permutation of the
/// group ids, the ordered index, which pushCluster rearranges so that every
/// cluster is one contiguous range and nested clusters are nested ranges.
/// The list is kept in pre-order: ascending first ordered index, the larger
/// cluster first on equal starts.
///
/// The only message is the line "deleted" on standard output when a pushed
/// cluster drops a crossing cluster that lies after it in the list. Nothing
/// else reports; no index is checked. One thread at a time; readers of a
/// clustering that nobody changes may share it (getNextClusterId keeps its
/// current set in the object, so it counts as a change).
class QZINVERSEKINEMATICSLIB_EXPORT qzGroupsClustering {
public:
  /// One cluster: its first ordered index, and its size with the
  /// disassemblable flag in the top bit.
  struct tCluster {
    std::uint32_t mFirstOrderedIndex;
    std::uint32_t mSizeAndFlag;
    std::uint32_t getSize() const { return mSizeAndFlag & 0x7FFFFFFFu; }
    bool isDisassemblable() const { return (mSizeAndFlag & 0x80000000u) != 0; }
  };
  static_assert(sizeof(tCluster) == 8, "two 32-bit words");

  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  explicit qzGroupsClustering(std::uint32_t noGroups);
  qzGroupsClustering(const qzGroupsClustering&) = delete;
  qzGroupsClustering& operator=(const qzGroupsClustering& other);
  qzGroupsClustering& operator=(qzGroupsClustering&& other);
  ~qzGroupsClustering();

  /// Adds the groups set in groups (bits by group id) as one cluster; an
  /// empty set adds nothing, the same set again only replaces the flag.
  /// Clusters crossing the new one are dropped.
  void pushCluster(const qz2SATState& groups, bool disassemblable);
  /// Removes the entry, and with withSubClusters every cluster nested in
  /// it; the ordered index is unchanged.
  void deleteCluster(std::uint32_t clusterId, bool withSubClusters);
  const tCluster& getCluster(std::uint32_t clusterId) const { return mClusters[clusterId]; }
  /// Clears groups and sets the cluster's group ids in it.
  void getCluster(std::uint32_t clusterId, qz2SATState& groups) const;
  /// The next cluster contained in groups after previous (kNone starts the
  /// enumeration), skipping those nested in previous; kNone at the end.
  /// A cluster is given when it is not disassemblable, or, with
  /// includeSmaller, when it is disassemblable and strictly smaller than
  /// the set.
  std::uint32_t getNextClusterId(bool includeSmaller, const qz2SATState& groups,
                                 std::uint32_t previous);
  void setClusterDisassemblable(std::uint32_t clusterId, bool disassemblable);
  std::uint32_t getNoClusters() const { return std::uint32_t(mClusters.size()); }
  std::uint32_t getGroupIdFromOrderedIndex(std::uint32_t orderedIndex) const {
    return mOrderedToGroup[orderedIndex];
  }
  /// Empties the list; the ordered index stays.
  void clear() { mClusters.clear(); }

private:
  void computeOrderedCluster(const qz2SATState& groups);
  bool clusterCrosses(const tCluster& cluster) const;
  bool currentClusterIncludes(const tCluster& cluster) const;

  std::vector<std::uint32_t> mOrderedToGroup;
  std::vector<std::uint32_t> mGroupToOrdered;
  std::vector<std::uint32_t> mScratch;
  std::vector<tCluster> mClusters;
  /// Bits by ordered index; held by pointer so that an assignment from a
  /// clustering of another size can give it that size.
  std::unique_ptr<qz2SATState> mCurrentSet;
  std::uint32_t mCurrentSmallest = 0;
  std::uint32_t mCurrentLargest = 0;
  std::uint32_t mCurrentCount = 0;
};
