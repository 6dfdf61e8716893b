// Alignment of the explosion diagram's splits: splits of one direction that
// touch each other get one averaged axis (first flood), and split points
// that lie within each other's contact boxes move onto a common line along
// that axis (second flood), one line per run of the hierarchy's ordered
// index.

#include <qzInverseKinematicsLib/qzExplosionDiagram.h>

#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "qzExplosionDiagramPrisms.h"
#include "qzSortedIntervals.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <map>
#include <set>

namespace {

using V3 = Wm4::Vector3<float>;
using Box = qzExplosionDiagram::tBoundingPlanesMinMax;
using qz::assembly::project;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Both ends count as inside. An inverted pair, such as the one emptyBox starts with, contains no
// value.
bool within(float x, const float* pair) { return pair[0] <= x && x <= pair[1]; }

} // namespace

// Rewrites mAxis and mSplitPoint of the splits that have a contact pair and leaves the other
// entries of mSplitData alone. The prisms must be laid out group by group, with one box per
// direction set. The order of the phases matters: contact boxes and group maps feed both floods,
// and the points are moved only after the averaged axes have been stored.
void qzExplosionDiagram::fixTranslationAlignment(const tDirectionSets& directionSets,
                                                 const tPrisms& prisms) {
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  const std::uint32_t slots = std::uint32_t(mSplitData.size());
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  const auto prism = [&](std::uint32_t g, std::uint32_t s) -> const Box& {
    return prisms[std::size_t(g) * noDirections + s];
  };
  // A hierarchy node and its split data share one index, so a split number can be used directly as
  // a node number.
  const auto direction = [this](std::uint32_t node) {
    return mHierarchy->getNode(node).mSplitDirection;
  };

  Box emptyBox;
  for (auto& pair : emptyBox.mPlanes) {
    pair[0] = kInf;
    pair[1] = -kInf;
  }
  std::vector<Box> contactBoxes(slots, emptyBox);
  // groupMap leads from a group and a direction to the splits touching that group, and splitGroups
  // leads back from a split to its groups. The floods alternate between the two to find
  // neighbours, so an entry must go into both.
  std::vector<std::map<std::uint32_t, std::set<std::uint32_t>>> groupMap(groups);
  std::vector<std::set<std::uint32_t>> splitGroups(slots);
  std::vector<std::vector<std::uint32_t>> splitEdges(slots);
  std::vector<std::uint32_t> splits;

  for (std::uint32_t i = 0; i < slots; ++i) {
    const tSplitData& data = mSplitData[i];
    if (!data.hasContactPair()) continue;
    splits.push_back(i);
    const std::uint32_t a = data.mFirstGroup, b = data.mSecondGroup, s = direction(i);
    groupMap[a][s].insert(i);
    groupMap[b][s].insert(i);
    splitGroups[i].insert({a, b});
    for (int k = 0; k < 5; ++k) {
      const float x = project(data.mSplitPoint, directionSets[s], k);
      const float lo = std::max(prism(a, s).mPlanes[k][0], prism(b, s).mPlanes[k][0]);
      const float hi = std::min(prism(a, s).mPlanes[k][1], prism(b, s).mPlanes[k][1]);
      // The box is the overlap of the two groups' prisms, stretched to hold the split point. With
      // disjoint prisms giving lo = 3 and hi = 1, a point at 2 yields [2, 2] and a point at 5
      // yields [3, 5]. A split therefore lies within its own box, which the point flood relies on.
      contactBoxes[i].mPlanes[k][0] = std::min(lo, x);
      contactBoxes[i].mPlanes[k][1] = std::max(hi, x);
    }
  }

  // Every real contact belongs to the split that separates its groups.
  for (std::uint32_t e = 0; e < mBuilder->getNoEdges(); ++e) {
    const auto& edge = mBuilder->getEdgeData(e);
    if (edge.mDistant) continue;
    const std::uint32_t o1 = mHierarchy->getOrderedIndexFromGroupId(edge.mGroupA);
    const std::uint32_t o2 = mHierarchy->getOrderedIndexFromGroupId(edge.mGroupB);
    std::uint32_t n = 0;
    // Walks down from the root until the two ordered indices fall on different sides of
    // secondStart. With secondStart = 4, indices 5 and 6 descend into the second child, while 2
    // and 6 are separated at this node. Reaching a leaf ends the walk without recording anything.
    for (;;) {
      const qzDisassemblyHierarchy::tTreeNode& node = mHierarchy->getNode(n);
      if (node.mFirstChild == kNone) break;
      const std::uint32_t secondStart = mHierarchy->getNode(node.mSecondChild).mFirstOrderedIndex;
      if (std::max(o1, o2) < secondStart) {
        n = node.mFirstChild;
      } else if (std::min(o1, o2) >= secondStart) {
        n = node.mSecondChild;
      } else {
        // A node left without contact pair is no split to align.
        if (mSplitData[n].hasContactPair()) {
          groupMap[edge.mGroupA][node.mSplitDirection].insert(n);
          groupMap[edge.mGroupB][node.mSplitDirection].insert(n);
          splitGroups[n].insert({edge.mGroupA, edge.mGroupB});
          splitEdges[n].push_back(e);
        }
        break;
      }
    }
  }

  // Compares plane pairs 1 to 4 only; pair 0 has no say. Boxes that merely touch count as
  // overlapping.
  const auto boxesOverlap = [&](std::uint32_t m, std::uint32_t x) {
    for (int k = 1; k < 5; ++k)
      if (contactBoxes[x].mPlanes[k][0] > contactBoxes[m].mPlanes[k][1] ||
          contactBoxes[m].mPlanes[k][0] > contactBoxes[x].mPlanes[k][1])
        return false;
    return true;
  };
  // Second chance for splits whose contact boxes miss each other: one real contact of each split
  // is enough if the prisms of all four groups share an interval in every compared plane pair.
  // Intervals [0, 4], [1, 5], [2, 6] and [3, 7] share [3, 4]. A split without recorded edges
  // cannot match here.
  const auto edgesOverlap = [&](std::uint32_t m, std::uint32_t x, std::uint32_t s) {
    for (std::uint32_t e : splitEdges[m])
      for (std::uint32_t f : splitEdges[x]) {
        const std::uint32_t four[4] = {
            mBuilder->getEdgeData(e).mGroupA, mBuilder->getEdgeData(e).mGroupB,
            mBuilder->getEdgeData(f).mGroupA, mBuilder->getEdgeData(f).mGroupB};
        bool common = true;
        for (int k = 1; k < 5 && common; ++k) {
          float lo = -kInf, hi = kInf;
          for (std::uint32_t g : four) {
            lo = std::max(lo, prism(g, s).mPlanes[k][0]);
            hi = std::min(hi, prism(g, s).mPlanes[k][1]);
          }
          common = !(lo > hi);
        }
        if (common) return true;
      }
    return false;
  };
  // The test is mutual: each point must lie in the other split's box. As each point also lies in
  // its own box, passing here implies boxesOverlap, so a point cluster never reaches beyond one
  // axis cluster and its members end up with the same axis.
  const auto pointsWithin = [&](std::uint32_t m, std::uint32_t x, std::uint32_t s) {
    for (int k = 1; k < 5; ++k) {
      if (!within(project(mSplitData[m].mSplitPoint, directionSets[s], k),
                  contactBoxes[x].mPlanes[k]))
        return false;
      if (!within(project(mSplitData[x].mSplitPoint, directionSets[s], k),
                  contactBoxes[m].mPlanes[k]))
        return false;
    }
    return true;
  };

  std::vector<std::uint32_t> axisCluster(slots, kNone), pointCluster(slots, kNone);
  std::uint32_t noClusters[2] = {0, 0};
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::uint32_t>& cluster = pass == 0 ? axisCluster : pointCluster;
    std::uint32_t counter = 0;
    // Each unassigned split seeds a new cluster, so the numbers run without gaps and no cluster is
    // empty.
    for (std::uint32_t j : splits) {
      if (cluster[j] != kNone) continue;
      const std::uint32_t s = direction(j);
      cluster[j] = counter;
      std::deque<std::uint32_t> queue{j};
      while (!queue.empty()) {
        const std::uint32_t m = queue.front();
        queue.pop_front();
        // Candidates are splits of the seed's direction that share a group with m. Acceptance is
        // transitive: two members may be linked only through a third and fail the test against
        // each other.
        for (std::uint32_t t : splitGroups[m]) {
          const auto found = groupMap[t].find(s);
          if (found == groupMap[t].end()) continue;
          for (std::uint32_t x : found->second) {
            if (cluster[x] != kNone) continue;
            const bool accept =
                pass == 0 ? boxesOverlap(m, x) || edgesOverlap(m, x, s) : pointsWithin(m, x, s);
            if (!accept) continue;
            // Marked when queued, not when taken out, so a split enters the queue only once.
            cluster[x] = counter;
            queue.push_back(x);
          }
        }
      }
      ++counter;
    }
    noClusters[pass] = counter;
  }

  // One axis per cluster: the normalised sum; a sum of zero keeps the axis
  // of the cluster's first split.
  std::vector<V3> sums(noClusters[0], V3(0.0f, 0.0f, 0.0f));
  std::vector<std::uint32_t> firstOfCluster(noClusters[0], kNone);
  for (std::uint32_t i : splits) {
    sums[axisCluster[i]] += mSplitData[i].mAxis;
    if (firstOfCluster[axisCluster[i]] == kNone) firstOfCluster[axisCluster[i]] = i;
  }
  for (std::uint32_t c = 0; c < noClusters[0]; ++c) {
    const float length = sums[c].Length();
    // Axes (1, 0, 0) and (0, 1, 0) sum to length 1.414 and give about (0.707, 0.707, 0). A sum
    // that is not finite also falls back to the first split's axis, which is still the original
    // one because the axes are overwritten only after this loop.
    sums[c] = length > 0.0f && std::isfinite(length) ? sums[c] / length
                                                     : mSplitData[firstOfCluster[c]].mAxis;
  }
  for (std::uint32_t i : splits) mSplitData[i].mAxis = sums[axisCluster[i]];

  std::vector<std::vector<std::uint32_t>> members(noClusters[1]);
  for (std::uint32_t i : splits) members[pointCluster[i]].push_back(i);
  for (const std::vector<std::uint32_t>& cluster : members) {
    const tOrthogonalDirectionSet& set = directionSets[direction(cluster.front())];
    // Splits whose ranges of the ordered index overlap share a line; ranges
    // that only meet at one index stay apart (the encoding makes the
    // touching ends disjoint).
    std::vector<qz::assembly::tInterval<std::uint32_t>> ranges;
    std::list<qz::assembly::tInterval<std::uint32_t>> merged;
    for (std::uint32_t i : cluster) {
      const std::uint32_t oa =
          mHierarchy->getOrderedIndexFromGroupId(mReferenceGroups[mSplitData[i].mFirstGroup]);
      const std::uint32_t ob =
          mHierarchy->getOrderedIndexFromGroupId(mReferenceGroups[mSplitData[i].mSecondGroup]);
      // Indices 1 and 4 become [3, 8] and indices 4 and 6 become [9, 12], which stay apart.
      // Indices 3 and 6 become [7, 12], which overlaps [3, 8].
      ranges.push_back({2 * std::min(oa, ob) + 1, 2 * std::max(oa, ob)});
      qz::assembly::insertSortedDisjoint(merged, ranges.back());
    }
    const std::vector<qz::assembly::tInterval<std::uint32_t>> entries(merged.begin(), merged.end());
    std::vector<std::size_t> subGroup(cluster.size());
    // Finds the merged interval that covers each split's own range. The lookups below need such an
    // interval to exist, since a miss would yield entries.size().
    for (std::size_t c = 0; c < cluster.size(); ++c)
      subGroup[c] = std::size_t(std::find_if(entries.begin(), entries.end(),
                                             [&](const auto& entry) {
                                               return entry.mLow <= ranges[c].mLow &&
                                                      ranges[c].mHigh <= entry.mHigh;
                                             }) -
                                entries.begin());

    // Starting unbounded, each box shrinks to the intersection of its members' contact boxes: [0,
    // 4] and [2, 8] leave [2, 4]. Pair 0 stays infinite and must not be used for a centre.
    std::vector<Box> boxes(entries.size());
    for (Box& box : boxes)
      for (auto& pair : box.mPlanes) {
        pair[0] = -kInf;
        pair[1] = kInf;
      }
    for (std::size_t c = 0; c < cluster.size(); ++c)
      for (int k = 1; k < 5; ++k) {
        boxes[subGroup[c]].mPlanes[k][0] =
            std::max(boxes[subGroup[c]].mPlanes[k][0], contactBoxes[cluster[c]].mPlanes[k][0]);
        boxes[subGroup[c]].mPlanes[k][1] =
            std::min(boxes[subGroup[c]].mPlanes[k][1], contactBoxes[cluster[c]].mPlanes[k][1]);
      }
    std::vector<float> deviations(entries.size(), kInf);
    std::vector<V3> representatives(entries.size());
    std::vector<bool> chosen(entries.size(), false);
    // Picks as representative the existing split point closest to the box centre, measured by its
    // largest distance over the four plane pairs. For [2, 4] the centre is 3, so a projection of
    // 2.5 deviates by 0.5. On a tie the earlier split stays.
    for (std::size_t c = 0; c < cluster.size(); ++c) {
      const V3& p = mSplitData[cluster[c]].mSplitPoint;
      const Box& box = boxes[subGroup[c]];
      float deviation = 0.0f;
      for (int k = 1; k < 5; ++k)
        deviation = std::max(deviation, std::fabs((box.mPlanes[k][0] + box.mPlanes[k][1]) / 2.0f -
                                                  project(p, set, k)));
      // The first split stands in when no deviation is finite.
      if (!chosen[subGroup[c]]) representatives[subGroup[c]] = p;
      chosen[subGroup[c]] = true;
      if (deviation < deviations[subGroup[c]]) {
        deviations[subGroup[c]] = deviation;
        representatives[subGroup[c]] = p;
      }
    }
    for (std::size_t c = 0; c < cluster.size(); ++c) {
      tSplitData& data = mSplitData[cluster[c]];
      const V3& r = representatives[subGroup[c]];
      // Keeps the point's position along the axis and takes the sideways position from the
      // representative: with r at the origin and axis (0, 0, 1), the point (1, 2, 5) moves to (0,
      // 0, 5). This needs a unit axis. The representatives are copies, so moving their own split
      // does not shift the line for later members.
      data.mSplitPoint = r + data.mAxis * (data.mSplitPoint - r).Dot(data.mAxis);
    }
  }
}
