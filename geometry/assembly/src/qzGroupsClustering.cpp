/*
 * Keeps a family of group sets in which two sets are either nested or disjoint, by holding a
 * permutation of the groups that makes each set one contiguous index range. A set of group bits is
 * first translated into that order by computeOrderedCluster, whose result in the mCurrent members
 * is what the crossing and inclusion tests read. Pushing a set drops the ranges it crosses,
 * reorders the groups to make it contiguous and re-sorts the list. The list is sorted by start
 * with the larger range first, so an enclosing cluster precedes those nested in it; deletion and
 * enumeration rely on this.
 */
#include <qzInverseKinematicsLib/qzGroupsClustering.h>

#include "qz2SATCost.h"

#include <algorithm>
#include <iostream>
#include <numeric>

namespace {

/// Whether the bits first..last (inclusive) of words hold a set bit and a
/// clear bit, one word at a time with the end words masked.
struct RangeBits {
  bool anySet = false;
  bool anyClear = false;
};

// The masks cut the end words down to the asked range, and both apply when it lies in one word:
// first 3 and last 5 leave bits 3 to 5, mask 0x38. Needs first <= last.
RangeBits scanRange(const std::uint64_t* words, std::uint32_t first, std::uint32_t last) {
  RangeBits result;
  const std::uint32_t firstWord = first >> 6;
  const std::uint32_t lastWord = last >> 6;
  for (std::uint32_t w = firstWord; w <= lastWord; ++w) {
    std::uint64_t mask = ~std::uint64_t(0);
    if (w == firstWord) mask &= ~std::uint64_t(0) << (first & 63u);
    if (w == lastWord) mask &= ~std::uint64_t(0) >> (63u - (last & 63u));
    const std::uint64_t bits = words[w] & mask;
    result.anySet |= bits != 0;
    result.anyClear |= bits != mask;
  }
  return result;
}

// Visits the set bits in ascending order. w & (0 - w) isolates the lowest one, the multiplication
// brings a pattern unique to its position into the top six bits, and the table turns that into the
// bit number; w &= w - 1 then clears it.
template <typename Visit> void forEachTrue(const qz2SATState& state, Visit visit) {
  const std::uint64_t* words = state.getData();
  for (std::uint32_t i = 0; i < state.getNoDataChunks(); ++i)
    for (std::uint64_t w = words[i]; w != 0; w &= w - 1)
      visit(64u * i + qz2SATState::msDeBruijn64[((w & (0 - w)) * qz2SATState::msDeBruijnSequence64) >> 58]);
}

} // namespace

// Starts with the identity order and no clusters. A family of nested or disjoint non-empty sets
// over n groups has at most 2n - 1 members, so the reserved room suffices.
qzGroupsClustering::qzGroupsClustering(std::uint32_t noGroups)
    : mOrderedToGroup(noGroups), mGroupToOrdered(noGroups), mScratch(noGroups),
      mCurrentSet(std::make_unique<qz2SATState>(noGroups)) {
  std::iota(mOrderedToGroup.begin(), mOrderedToGroup.end(), 0u);
  std::iota(mGroupToOrdered.begin(), mGroupToOrdered.end(), 0u);
  std::iota(mScratch.begin(), mScratch.end(), 0u);
  mClusters.reserve(2 * std::size_t(noGroups));
}

// Defined here, where qz2SATState is a complete type, as the unique_ptr needs to delete it.
qzGroupsClustering::~qzGroupsClustering() = default;

// The current set sits behind a unique_ptr, so it is cloned with one variable per group rather
// than shared.
qzGroupsClustering& qzGroupsClustering::operator=(const qzGroupsClustering& other) {
  mOrderedToGroup = other.mOrderedToGroup;
  mGroupToOrdered = other.mGroupToOrdered;
  mScratch = other.mScratch;
  mClusters = other.mClusters;
  mCurrentSet = qz2sat::copyOf(*other.mCurrentSet, std::uint32_t(other.mOrderedToGroup.size()));
  mCurrentSmallest = other.mCurrentSmallest;
  mCurrentLargest = other.mCurrentLargest;
  mCurrentCount = other.mCurrentCount;
  return *this;
}

// Leaves other without a current set, so it must be assigned to again before it can push or
// enumerate.
qzGroupsClustering& qzGroupsClustering::operator=(qzGroupsClustering&& other) {
  mOrderedToGroup = std::move(other.mOrderedToGroup);
  mGroupToOrdered = std::move(other.mGroupToOrdered);
  mScratch = std::move(other.mScratch);
  mClusters = std::move(other.mClusters);
  mCurrentSet = std::move(other.mCurrentSet);
  mCurrentSmallest = other.mCurrentSmallest;
  mCurrentLargest = other.mCurrentLargest;
  mCurrentCount = other.mCurrentCount;
  return *this;
}

// For no groups the count is 0 and smallest stays at kNone, which pushCluster and clusterCrosses
// both handle.
void qzGroupsClustering::computeOrderedCluster(const qz2SATState& groups) {
  mCurrentSet->clear(false);
  mCurrentSmallest = kNone;
  mCurrentLargest = 0;
  mCurrentCount = 0;
  forEachTrue(groups, [this](std::uint32_t group) {
    const std::uint32_t i = mGroupToOrdered[group];
    mCurrentSet->setTrue(i);
    mCurrentSmallest = std::min(mCurrentSmallest, i);
    mCurrentLargest = std::max(mCurrentLargest, i);
    ++mCurrentCount;
  });
}

bool qzGroupsClustering::clusterCrosses(const tCluster& cluster) const {
  const std::uint32_t size = cluster.getSize();
  if (size == 0) return false;
  const std::uint32_t first = cluster.mFirstOrderedIndex;
  const std::uint32_t last = first + size - 1;
  // Spans that do not meet, or a range that encloses the whole set, cannot cross and need no scan.
  // Past these tests the set reaches outside the range, so it crosses if it also covers only part
  // of it: range 2..4 crosses {3, 6}, but is nested in {2, 3, 4, 6}.
  if (mCurrentLargest < first || last < mCurrentSmallest) return false;
  if (mCurrentSmallest >= first && mCurrentLargest <= last) return false;
  const RangeBits bits = scanRange(mCurrentSet->getData(), first, last);
  return bits.anySet && bits.anyClear;
}

bool qzGroupsClustering::currentClusterIncludes(const tCluster& cluster) const {
  const std::uint32_t first = cluster.mFirstOrderedIndex;
  return !scanRange(mCurrentSet->getData(), first, first + cluster.getSize() - 1).anyClear;
}

// Only positions from the smallest to the largest member change. With order 0 1 2 3 4 and members
// {1, 3}, group 1 stays at 1, group 3 moves to 2 and group 2 to 3, giving 0 1 3 2 4. An empty set
// adds nothing.
void qzGroupsClustering::pushCluster(const qz2SATState& groups, bool disassemblable) {
  computeOrderedCluster(groups);
  if (mCurrentCount == 0) return;
  const std::uint32_t smallest = mCurrentSmallest;
  const std::uint32_t flag = disassemblable ? 0x80000000u : 0u;

  // Members first, the others after them, both in their present order.
  std::uint32_t member = smallest;
  std::uint32_t other = smallest + mCurrentCount;
  for (std::uint32_t j = smallest; j <= mCurrentLargest; ++j) {
    const std::uint32_t group = mOrderedToGroup[j];
    const std::uint32_t to = mCurrentSet->getVar(j) ? member++ : other++;
    mGroupToOrdered[group] = to;
    mScratch[to] = group;
  }

  // Entries before the insertion point are compacted in place; crossing
  // ones (tested against the old order) are dropped.
  std::size_t kept = 0;
  std::size_t next = 0;
  for (; next < mClusters.size(); ++next) {
    const tCluster cluster = mClusters[next];
    if (clusterCrosses(cluster)) continue;
    // Stop where the new cluster belongs: before later starts and, at an equal start, before
    // smaller clusters. The entries kept here start at or before the smallest member and enclose
    // the new range or end before it, so their ranges stay valid.
    if (cluster.mFirstOrderedIndex > smallest) break;
    if (cluster.mFirstOrderedIndex == smallest) {
      if (cluster.getSize() == mCurrentCount) {
        // The same cluster: the order written above is the identity.
        // Nothing crosses a cluster equal to one of the list.
        mClusters[next].mSizeAndFlag = mCurrentCount | flag;
        return;
      }
      if (cluster.getSize() < mCurrentCount) break;
    }
    mClusters[kept++] = cluster;
  }

  std::vector<tCluster> after;
  after.reserve(mClusters.size() - next);
  for (std::size_t i = next; i < mClusters.size(); ++i) {
    tCluster cluster = mClusters[i];
    if (clusterCrosses(cluster)) {
      std::cout << "deleted" << std::endl;
      continue;
    }
    // mGroupToOrdered already holds the new order while mOrderedToGroup still holds the old one,
    // so this maps the old start to the new. Mapping the start is enough: the cluster is all
    // members or all others, and both keep their relative order, so it stays contiguous.
    cluster.mFirstOrderedIndex = mGroupToOrdered[mOrderedToGroup[cluster.mFirstOrderedIndex]];
    after.push_back(cluster);
  }
  // The members moved to the front of the new range and the other groups
  // behind them, so a cluster nested in the new one can now start before a
  // cluster that stood before it: sort again, or the enumeration and the
  // deletion of nested clusters would miss it.
  std::stable_sort(after.begin(), after.end(), [](const tCluster& a, const tCluster& b) {
    return a.mFirstOrderedIndex != b.mFirstOrderedIndex ? a.mFirstOrderedIndex < b.mFirstOrderedIndex
                                                        : a.getSize() > b.getSize();
  });
  mClusters.resize(kept);
  mClusters.push_back({smallest, mCurrentCount | flag});
  mClusters.insert(mClusters.end(), after.begin(), after.end());
  // Must come last, because the start mapping above still reads the old order.
  std::copy(mScratch.begin() + smallest, mScratch.begin() + mCurrentLargest + 1,
            mOrderedToGroup.begin() + smallest);
}

void qzGroupsClustering::deleteCluster(std::uint32_t clusterId, bool withSubClusters) {
  std::size_t end = clusterId + 1;
  if (withSubClusters) {
    const tCluster& cluster = mClusters[clusterId];
    // Nested clusters directly follow their enclosing one and start before its end. For start 2
    // and size 5 the limit is 7: followers starting at 2 to 6 go, one at 7 stays.
    const std::uint32_t limit = cluster.mFirstOrderedIndex + cluster.getSize();
    while (end < mClusters.size() && mClusters[end].mFirstOrderedIndex < limit) ++end;
  }
  mClusters.erase(mClusters.begin() + clusterId, mClusters.begin() + std::ptrdiff_t(end));
}

void qzGroupsClustering::getCluster(std::uint32_t clusterId, qz2SATState& groups) const {
  groups.clear(false);
  const tCluster& cluster = mClusters[clusterId];
  for (std::uint32_t i = 0; i < cluster.getSize(); ++i)
    groups.setTrue(mOrderedToGroup[cluster.mFirstOrderedIndex + i]);
}

// Enumerates clusters made up only of the given groups that are not disassemblable or, with
// includeSmaller, are smaller than the whole set. Start with previous equal to kNone; later calls
// ignore groups and reuse the ordered set of that first call, so no push may come between them.
std::uint32_t qzGroupsClustering::getNextClusterId(bool includeSmaller, const qz2SATState& groups,
                                                   std::uint32_t previous) {
  std::uint32_t lowerBound = 0;
  if (previous == kNone) {
    computeOrderedCluster(groups);
  } else {
    // Starting past the end of the previous result skips the clusters nested in it.
    lowerBound = mClusters[previous].mFirstOrderedIndex + mClusters[previous].getSize();
  }
  for (std::size_t i = previous == kNone ? 0 : std::size_t(previous) + 1; i < mClusters.size(); ++i) {
    const tCluster& cluster = mClusters[i];
    if (cluster.getSize() > mCurrentCount || cluster.mFirstOrderedIndex < lowerBound) continue;
    if (!currentClusterIncludes(cluster)) continue;
    if (!cluster.isDisassemblable() || (includeSmaller && cluster.getSize() < mCurrentCount))
      return std::uint32_t(i);
  }
  return kNone;
}

// The top bit holds the flag and the rest the size, so the size is written back with the new flag.
void qzGroupsClustering::setClusterDisassemblable(std::uint32_t clusterId, bool disassemblable) {
  mClusters[clusterId].mSizeAndFlag =
      mClusters[clusterId].getSize() | (disassemblable ? 0x80000000u : 0u);
}
