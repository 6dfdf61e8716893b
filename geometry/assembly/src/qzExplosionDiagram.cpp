/*
 * Lays out an exploded view: per split it picks two contact groups, an axis and the side that
 * moves, finds how far that side travels, and sums the travels into one translation per group.
 * Groups are compared through prisms of five slabs instead of through their vertices.
 * computeTranslationHierarchy runs the passes, which build on one another through the split data
 * and the per-split and per-group translations. Axes and mesh transforms are derived from these
 * results, so that call has to come first.
 */
#include <qzInverseKinematicsLib/qzExplosionDiagram.h>

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "qzExplosionDiagramPrisms.h"
#include "qzSortedIntervals.h"

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <list>
#include <set>
#include <utility>

namespace {

using V3 = Wm4::Vector3<float>;
using Node = qzDisassemblyHierarchy::tTreeNode;
using qz::assembly::lateralOverlap;
using qz::assembly::project;
constexpr std::uint32_t kOpposite = qzDisassemblyHierarchyBuilder::kOpposite;
constexpr float kInf = std::numeric_limits<float>::infinity();

// A slot that was not filled compares equal to a default-built node, so loops over the slots can
// skip it.
bool inUse(const Node& node) { return !(node == Node{}); }

/// What the translation passes read of one split.
struct SplitView {
  // The view holds references, so it is valid only while the hierarchy and mSplitData stay where
  // they are. n must have children, since both are looked up here.
  SplitView(const qzDisassemblyHierarchy& h, const qzExplosionDiagram::tSplitData& split,
            std::uint32_t n)
      : node(h.getNode(n)), data(split), first(h.getNode(node.mFirstChild)),
        second(h.getNode(node.mSecondChild)), s(node.mSplitDirection), a(split.mFirstGroup),
        b(split.mSecondGroup), axis(split.mAxis) {}
  // The declaration order counts twice: node must be initialised before the members that read it,
  // and the structured bindings in the translation passes name the members in this order.
  const Node& node;
  const qzExplosionDiagram::tSplitData& data;
  const Node& first;
  const Node& second;
  std::uint32_t s, a, b;
  const V3& axis;
};

/// The prism moved by t: pair k shifts by member k . t.
qzExplosionDiagram::tBoundingPlanesMinMax
shifted(const qzExplosionDiagram::tBoundingPlanesMinMax& prism,
        const qzExplosionDiagram::tOrthogonalDirectionSet& set, const V3& t) {
  // Both bounds of a slab get the same shift, so its width is kept: [2, 5] moved by 3 along its
  // member becomes [5, 8].
  qzExplosionDiagram::tBoundingPlanesMinMax out = prism;
  for (int k = 0; k < 5; ++k) {
    const float d = project(t, set, k);
    out.mPlanes[k][0] += d;
    out.mPlanes[k][1] += d;
  }
  return out;
}

/// The part of t across the axis, negated.
V3 lateralCorrection(const V3& t, const V3& axis) { return -(t - axis * t.Dot(axis)); }

/// The linear part of a transformation, its columns the images of the unit
/// vectors (rotation times scale in the rotation-scale form).
Wm4::Matrix3<float> linearPart(const qz::qzGenericTransformation<float>& transform) {
  return Wm4::Matrix3<float>(transform.ApplyForward(V3::UNIT_X, false),
                             transform.ApplyForward(V3::UNIT_Y, false),
                             transform.ApplyForward(V3::UNIT_Z, false), true);
}

} // namespace

// Both group fields hold numbers that are no group ids, which marks a node for which no contact
// pair has been stored.
qzExplosionDiagram::tSplitData qzExplosionDiagram::tSplitData::unset() {
  tSplitData data;
  data.mSplitPoint = V3(0.0f, 0.0f, 0.0f);
  data.mAxis = V3(0.0f, 0.0f, 0.0f);
  data.mFirstChildMoves = 1;
  data.mFirstGroup = 0x7FFFFFFFu;
  data.mSecondGroup = kNone;
  return data;
}

qzExplosionDiagram::qzExplosionDiagram(const qzDisassemblyHierarchyBuilder& builder)
    : mHierarchy(&builder.getHierarchy()), mBuilder(&builder),
      mContactDiagram(&builder.getContactDiagram()), mMeshGroups(&builder.getMeshGroups()),
      mGroupSet(builder.getMeshGroups().getNoGroups()),
      mReferenceGroups(builder.getMeshGroups().getNoGroups(), 0u),
      mFinalPerGroupTranslations(builder.getMeshGroups().getNoGroups(), V3(0.0f, 0.0f, 0.0f)),
      mGroupMinSplitDistances(builder.getMeshGroups().getNoGroups(), 0.0f) {
  // A binary tree with one leaf per group has 2 * groups - 1 nodes, for example 7 for 4 groups, so
  // this reserves enough for the largest hierarchy. The class keeps pointers into the builder,
  // which must outlive it.
  const std::size_t slots = 2 * std::size_t(mMeshGroups->getNoGroups()) - 1;
  mSplitData.reserve(slots);
  mPerSplitTranslations.reserve(slots);
}

qzExplosionDiagram::~qzExplosionDiagram() = default;

// Can be run again with another margin: the split data and per-split translations are reset first,
// which matters because later passes flip the moving side and add to translations already stored.
void qzExplosionDiagram::computeTranslationHierarchy(float margin) {
  computeReferenceGroups();
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  const std::uint32_t slots = mHierarchy->getNoNodes();
  mMargin = margin;
  mGroupMinSplitDistances.assign(groups, -1.0f);
  mPerSplitTranslations.assign(slots, V3(0.0f, 0.0f, 0.0f));
  mSplitData.assign(slots, tSplitData::unset());

  tDirectionSets directionSets;
  tPrisms prisms;
  tPrisms moved(groups, tBoundingPlanesMinMax{});
  std::vector<float> extents(groups, 0.0f);
  computeBoundingPrisms(directionSets, prisms);
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  // The extent of a group is its widest slab over all directions, used later to break ties on
  // which side moves. A group without vertices has inverted infinite bounds, and starting from 0
  // gives it extent 0.
  for (std::uint32_t g = 0; g < groups && noDirections > 0; ++g)
    for (std::uint32_t i = 0; i < noDirections; ++i)
      for (const auto& pair : prisms[std::size_t(g) * noDirections + i].mPlanes)
        extents[g] = std::max(extents[g], pair[1] - pair[0]);

  // Without directions no node has a split to lay out.
  if (noDirections == 0 || slots == 0) return;
  // The steps depend on their order. The contact pairs must exist before the moving sides are
  // settled, and the sides before distances are assigned to them. The bottom-up pass sets the
  // per-split translations, computeFinalTranslations sums them per group, and the last pass
  // corrects both together.
  splitHierarchyIteration(0, directionSets, prisms, extents);
  computePerSplitMovingChild();
  fixTranslationAlignment(directionSets, prisms);
  translationHierarchyIterationBottomUp(0, directionSets, prisms, moved, margin);
  computeFinalTranslations(0, V3(0.0f, 0.0f, 0.0f));
  translationHierarchyIterationTopDown(0, directionSets, prisms, moved, margin);
}

// The first group in a leaf's order stands for the whole leaf. Groups of one leaf move as a unit,
// so per-leaf data elsewhere is stored under this group.
void qzExplosionDiagram::computeReferenceGroups() {
  mReferenceGroups.resize(mMeshGroups->getNoGroups(), 0u);
  for (std::uint32_t i = 0; i < mHierarchy->getNoNodes(); ++i) {
    const Node& node = mHierarchy->getNode(i);
    if (!inUse(node) || node.mFirstChild != kNone) continue;
    const std::uint32_t reference = mHierarchy->getGroupIdFromOrderedIndex(node.mFirstOrderedIndex);
    for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups;
         ++k)
      mReferenceGroups[mHierarchy->getGroupIdFromOrderedIndex(k)] = reference;
  }
}

// Prisms are stored group by group, with the directions of a group side by side, so group g and
// direction i are found at g * noDirections + i. Without directions both outputs stay empty, which
// the caller checks for.
void qzExplosionDiagram::computeBoundingPrisms(tDirectionSets& directionSets,
                                               tPrisms& prisms) const {
  const std::uint32_t noDirections = mContactDiagram->getNoDirections();
  if (noDirections == 0) return;
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  directionSets.resize(noDirections);
  for (std::uint32_t i = 0; i < noDirections; ++i) {
    const Wm4::Vector3<double>& member = mContactDiagram->getDirectionFromId(i);
    const V3 d{float(member[0]), float(member[1]), float(member[2])};
    // The helper is the x or y axis, whichever d leans on less, so that the cross product does not
    // vanish. For d = (1, 0, 0) it is y, giving p1 = (0, 0, 1) and p2 = (0, 1, 0).
    const V3 e = std::fabs(d[0]) > std::fabs(d[1]) ? V3(0.0f, 1.0f, 0.0f) : V3(1.0f, 0.0f, 0.0f);
    V3 p1 = d.Cross(e);
    p1.Normalize();
    const V3 p2 = p1.Cross(d);
    directionSets[i].mDirections[0] = d;
    // The four lateral members lie 45 degrees apart, at 0, 45, 90 and 135 degrees. The opposite
    // directions would give the same slabs, because each slab stores both a minimum and a maximum.
    for (int j = 0; j < 4; ++j) {
      const float angle = float(j) * 0.7853982f;
      directionSets[i].mDirections[j + 1] = p2 * std::cos(angle) + p1 * std::sin(angle);
    }
  }

  // The inverted infinite bounds let the first vertex replace both values. A group without
  // vertices keeps them.
  tBoundingPlanesMinMax empty;
  for (auto& pair : empty.mPlanes) {
    pair[0] = kInf;
    pair[1] = -kInf;
  }
  prisms.assign(std::size_t(groups) * noDirections, empty);
  for (std::uint32_t g = 0; g < groups; ++g)
    for (std::uint32_t m = 0; m < mMeshGroups->getGroupSize(g); ++m) {
      const qz::qzTriMesh* mesh = mMeshGroups->getMeshFromGroup(g, m);
      if (!mesh || !mesh->getVertexBuffer()) continue;
      const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
      for (int v = 0; v < vertices.GetVertexQuantity(); ++v) {
        const V3 p = vertices.Position3(v);
        for (std::uint32_t i = 0; i < noDirections; ++i) {
          tBoundingPlanesMinMax& prism = prisms[std::size_t(g) * noDirections + i];
          for (int k = 0; k < 5; ++k) {
            const float x = project(p, directionSets[i], k);
            prism.mPlanes[k][0] = std::min(prism.mPlanes[k][0], x);
            prism.mPlanes[k][1] = std::max(prism.mPlanes[k][1], x);
          }
        }
      }
    }
}

// Fills the split data of the subtree under n. It recurses into the first child and loops on into
// the second, which saves one level of recursion per split.
void qzExplosionDiagram::splitHierarchyIteration(std::uint32_t n,
                                                 const tDirectionSets& directionSets,
                                                 const tPrisms& prisms,
                                                 const std::vector<float>& extents) {
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  const auto prism = [&](std::uint32_t group, std::uint32_t s) -> const tBoundingPlanesMinMax& {
    return prisms[std::size_t(group) * noDirections + s];
  };
  for (;;) {
    const Node& node = mHierarchy->getNode(n);
    if (node.mFirstChild == kNone) return;
    const Node& first = mHierarchy->getNode(node.mFirstChild);
    const Node& second = mHierarchy->getNode(node.mSecondChild);
    const std::uint32_t s = node.mSplitDirection;
    const tOrthogonalDirectionSet& set = directionSets[s];
    // The range from this node's first edge to its first child's first edge is taken as the edges
    // crossing the split, so it relies on the builder numbering the edges in that order.
    const std::uint32_t edgeBegin = mBuilder->getNodeMetadata(n).mFirstEdge;
    const std::uint32_t edgeEnd = mBuilder->getNodeMetadata(node.mFirstChild).mFirstEdge;
    const auto orderedIndex = [this](std::uint32_t g) {
      return mHierarchy->getOrderedIndexFromGroupId(g);
    };

    V3 axis = set.mDirections[0];
    V3 point(0.0f, 0.0f, 0.0f);
    std::uint32_t a = kNone, b = kNone;

    bool contactPath = false;
    // One edge that is not distant is enough to choose the pair from the contacts instead of from
    // the prisms.
    for (std::uint32_t e = edgeBegin; e < edgeEnd && !contactPath; ++e)
      contactPath = !mBuilder->getEdgeData(e).mDistant;
    if (!contactPath) {
      // No real contact across the split: the closest pair of prisms, from
      // the groups the reference split touched where it touched both sides.
      mGroupSet.clear(false);
      // mGroupSet marks the groups allowed into the search below. The reference node must have
      // children, because its edge range is delimited in the same way as this node's.
      const std::uint32_t r = mBuilder->getNodeMetadata(n).mReferenceNode;
      std::uint32_t markedFirst = 0, markedSecond = 0;
      if (r != kNone) {
        const std::uint32_t rBegin = mBuilder->getNodeMetadata(r).mFirstEdge;
        const std::uint32_t rEnd =
            mBuilder->getNodeMetadata(mHierarchy->getNode(r).mFirstChild).mFirstEdge;
        for (std::uint32_t e = rBegin; e < rEnd; ++e) {
          const auto& edge = mBuilder->getEdgeData(e);
          if (edge.mDistant) continue;
          mGroupSet.setTrue(edge.mGroupA);
          mGroupSet.setTrue(edge.mGroupB);
        }
        for (std::uint32_t k = first.mFirstOrderedIndex;
             k < first.mFirstOrderedIndex + first.mNoGroups; ++k)
          markedFirst += mGroupSet.getVar(mHierarchy->getGroupIdFromOrderedIndex(k));
        for (std::uint32_t k = second.mFirstOrderedIndex;
             k < second.mFirstOrderedIndex + second.mNoGroups; ++k)
          markedSecond += mGroupSet.getVar(mHierarchy->getGroupIdFromOrderedIndex(k));
      }
      // A side without a marked group is opened up completely, so that the search has candidates
      // on both sides.
      if (r == kNone || markedFirst == 0)
        for (std::uint32_t k = first.mFirstOrderedIndex;
             k < first.mFirstOrderedIndex + first.mNoGroups; ++k)
          mGroupSet.setTrue(mHierarchy->getGroupIdFromOrderedIndex(k));
      if (r == kNone || markedSecond == 0)
        for (std::uint32_t k = second.mFirstOrderedIndex;
             k < second.mFirstOrderedIndex + second.mNoGroups; ++k)
          mGroupSet.setTrue(mHierarchy->getGroupIdFromOrderedIndex(k));

      // Two winners are tracked: the best pair overall, and the best among pairs whose slabs along
      // the split direction overlap too. The second is preferred if it exists. Strict comparisons
      // keep the earlier pair on a tie.
      float bestAny = -kInf, bestAlong = -kInf;
      std::uint32_t anyA = kNone, anyB = kNone, alongA = kNone, alongB = kNone;
      for (std::uint32_t i = first.mFirstOrderedIndex;
           i < first.mFirstOrderedIndex + first.mNoGroups; ++i) {
        const std::uint32_t ga = mHierarchy->getGroupIdFromOrderedIndex(i);
        if (!mGroupSet.getVar(ga)) continue;
        const tBoundingPlanesMinMax& P = prism(ga, s);
        for (std::uint32_t j = second.mFirstOrderedIndex;
             j < second.mFirstOrderedIndex + second.mNoGroups; ++j) {
          const std::uint32_t gb = mHierarchy->getGroupIdFromOrderedIndex(j);
          if (!mGroupSet.getVar(gb)) continue;
          const tBoundingPlanesMinMax& Q = prism(gb, s);
          // The score is the smallest overlap over the four lateral slabs. P = [0, 4] and Q = [3,
          // 9] overlap by 1; a negative value is a gap, so the largest score is also the nearest
          // miss if nothing overlaps.
          float overlap = kInf;
          for (int k = 1; k < 5; ++k)
            overlap = std::min(overlap, std::min(Q.mPlanes[k][1] - P.mPlanes[k][0],
                                                 P.mPlanes[k][1] - Q.mPlanes[k][0]));
          if (overlap > bestAny) {
            bestAny = overlap;
            anyA = ga;
            anyB = gb;
          }
          const bool along = Q.mPlanes[0][0] < P.mPlanes[0][1] && Q.mPlanes[0][1] > P.mPlanes[0][0];
          if (along && overlap > bestAlong) {
            bestAlong = overlap;
            alongA = ga;
            alongB = gb;
          }
        }
      }
      a = alongA != kNone ? alongA : anyA;
      b = alongA != kNone ? alongB : anyB;
      if (a != kNone) {
        // The point closest in the least-squares sense to the middles of the
        // two prisms' common slabs.
        const tBoundingPlanesMinMax& P = prism(a, s);
        const tBoundingPlanesMinMax& Q = prism(b, s);
        // These are the normal equations of five plane conditions, m . x = middle. Common slabs of
        // [0, 4] and [3, 9] have their middle at 3.5, while for [0, 1] and [3, 9] it is 2, the
        // middle of the gap.
        Wm4::Matrix3<double> normal;
        Wm4::Vector3<double> rhs(0.0, 0.0, 0.0);
        for (int k = 0; k < 5; ++k) {
          const V3& m = set.mDirections[k];
          const double middle = (double(std::max(P.mPlanes[k][0], Q.mPlanes[k][0])) +
                                 double(std::min(P.mPlanes[k][1], Q.mPlanes[k][1]))) /
                                2.0;
          for (int r0 = 0; r0 < 3; ++r0) {
            for (int c0 = 0; c0 < 3; ++c0) normal(r0, c0) += double(m[r0]) * double(m[c0]);
            rhs[r0] += double(m[r0]) * middle;
          }
        }
        // The scale brings the average diagonal entry to 1 before inverting, 0.6 for five unit
        // members with a trace of 5. It is applied to both sides and so cancels out of the
        // solution.
        const double scale = 3.0 / (normal(0, 0) + normal(1, 1) + normal(2, 2));
        const Wm4::Vector3<double> x = (normal * scale).Inverse() * (rhs * scale);
        point = V3(float(x[0]), float(x[1]), float(x[2]));
      } else if (edgeBegin < edgeEnd) {
        // This happens when no pair of prisms could be scored, for instance because a side has no
        // vertices. The edges here are all distant, so the branch below takes the groups of the
        // first edge and leaves the point and axis at their defaults.
        contactPath = true;
      }
    }
    if (contactPath) {
      const auto& firstEdge = mBuilder->getEdgeData(edgeBegin);
      // The ordered range of the first child comes before that of the second, so the group with
      // the lower ordered index is on the first side. This keeps a on the first side and b on the
      // second.
      const bool aFirst = orderedIndex(firstEdge.mGroupA) < orderedIndex(firstEdge.mGroupB);
      a = aFirst ? firstEdge.mGroupA : firstEdge.mGroupB;
      b = aFirst ? firstEdge.mGroupB : firstEdge.mGroupA;
      float best = -kInf;
      for (std::uint32_t e = edgeBegin; e < edgeEnd; ++e) {
        const auto& edge = mBuilder->getEdgeData(e);
        if (edge.mDistant) continue;
        const bool edgeAFirst = orderedIndex(edge.mGroupA) < orderedIndex(edge.mGroupB);
        const std::uint32_t ea = edgeAFirst ? edge.mGroupA : edge.mGroupB;
        const std::uint32_t eb = edgeAFirst ? edge.mGroupB : edge.mGroupA;
        // The score is how far b would have to travel along the split direction to clear a: with a
        // reaching up to 5 and b starting at 2 it is 3. The contact with the longest way out wins,
        // and the first one on a tie.
        const float score = prism(ea, s).mPlanes[0][1] - prism(eb, s).mPlanes[0][0];
        if (!(score > best)) continue;
        best = score;
        a = ea;
        b = eb;
        point = V3(edge.mContactPoint[0], edge.mContactPoint[1], edge.mContactPoint[2]);
        // Looks for the edge's own copy of the split direction. A set kOpposite bit means it was
        // stored reversed, so it is negated to point from the first side to the second like the
        // default axis.
        for (std::size_t j = 0; j < edge.mDirections.size() && j < edge.mIdsOrPenalties.size();
             ++j) {
          const std::uint32_t id = edge.mIdsOrPenalties[j];
          if ((id & ~kOpposite) != s) continue;
          const Wm4::Vector3<double>& d = edge.mDirections[j];
          axis = V3(float(d[0]), float(d[1]), float(d[2]));
          if (id & kOpposite) axis = -axis;
          break;
        }
      }
    }

    // The side with fewer groups moves. On equal counts it is the side whose largest group is
    // smaller, and if that ties as well, the second side.
    bool firstMoves = first.mNoGroups < second.mNoGroups;
    if (first.mNoGroups == second.mNoGroups) {
      float largestFirst = -1.0f, largestSecond = -1.0f;
      for (std::uint32_t k = first.mFirstOrderedIndex;
           k < first.mFirstOrderedIndex + first.mNoGroups; ++k)
        largestFirst = std::max(largestFirst, extents[mHierarchy->getGroupIdFromOrderedIndex(k)]);
      for (std::uint32_t k = second.mFirstOrderedIndex;
           k < second.mFirstOrderedIndex + second.mNoGroups; ++k)
        largestSecond = std::max(largestSecond, extents[mHierarchy->getGroupIdFromOrderedIndex(k)]);
      firstMoves = largestFirst < largestSecond;
    }

    tSplitData& data = mSplitData[n];
    data.mSplitPoint = point;
    data.mAxis = axis;
    data.mFirstChildMoves = firstMoves ? 1u : 0u;
    // The mask keeps the low 31 bits, the range that unset() uses for this field.
    data.mFirstGroup = a & 0x7FFFFFFFu;
    data.mSecondGroup = b;
    // Without a contact pair the descent ends, so the nodes below keep their unset data and the
    // later passes leave them out.
    if (a == kNone || b == kNone) return;
    splitHierarchyIteration(node.mFirstChild, directionSets, prisms, extents);
    n = node.mSecondChild;
  }
}

// Treats splits as links between two reference groups and has each one claim a group as its mover.
// If splits 0 and 3 both want group 4, split 0 takes it and split 3 switches to its other group,
// which in turn brings in the splits listed for that group.
void qzExplosionDiagram::computePerSplitMovingChild() {
  const std::uint32_t groups = mMeshGroups->getNoGroups();
  std::vector<std::vector<std::uint32_t>> lists(groups);
  std::set<std::uint32_t> pending;
  for (std::uint32_t i = 0; i < std::uint32_t(mSplitData.size()); ++i) {
    const tSplitData& data = mSplitData[i];
    if (!data.hasContactPair()) continue;
    lists[mReferenceGroups[data.mFirstGroup]].push_back(i);
    lists[mReferenceGroups[data.mSecondGroup]].push_back(i);
    pending.insert(i);
  }
  // Each reference group should be the moving contact of one split only:
  // splits sharing a reference group are settled together, and a split
  // whose mover is taken moves its other side instead.
  std::vector<bool> taken(groups, false);
  std::deque<std::uint32_t> queue;
  while (!pending.empty()) {
    // Starting with the lowest pending index makes the result independent of anything but the tree
    // and its contact pairs.
    queue.push_back(*pending.begin());
    pending.erase(pending.begin());
    while (!queue.empty()) {
      const std::uint32_t u = queue.front();
      queue.pop_front();
      tSplitData& data = mSplitData[u];
      const std::uint32_t firstRef = mReferenceGroups[data.mFirstGroup];
      const std::uint32_t secondRef = mReferenceGroups[data.mSecondGroup];
      std::uint32_t w = data.mFirstChildMoves ? firstRef : secondRef;
      if (taken[w]) {
        // The flag and the claimed group have to change together, since later passes use the flag
        // to decide which child is translated.
        data.mFirstChildMoves ^= 1u;
        w = w == firstRef ? secondRef : firstRef;
      }
      taken[w] = true;
      // Splits touching the group just claimed are settled next, while the conflict is known.
      // Erasing from pending first makes sure that a split is queued once.
      for (std::uint32_t node : lists[w])
        if (pending.erase(node)) queue.push_back(node);
    }
  }
}

// Sums the per-split translations from n down to the leaves, so the result is relative to n's
// parent and not yet final. An explicit stack replaces recursion, and entries of groups outside
// the subtree are left untouched.
void qzExplosionDiagram::computeBakedTranslations(std::uint32_t n,
                                                  std::vector<Wm4::Vector3<float>>& baked) const {
  std::vector<std::pair<std::uint32_t, V3>> stack{{n, mPerSplitTranslations[n]}};
  while (!stack.empty()) {
    // The entry is copied, so it remains usable after the pop and while new entries are pushed.
    const auto [m, accumulated] = stack.back();
    stack.pop_back();
    const Node& node = mHierarchy->getNode(m);
    if (node.mFirstChild == kNone) {
      for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups;
           ++k)
        baked[mHierarchy->getGroupIdFromOrderedIndex(k)] = accumulated;
      continue;
    }
    stack.push_back({node.mFirstChild, accumulated + mPerSplitTranslations[node.mFirstChild]});
    stack.push_back({node.mSecondChild, accumulated + mPerSplitTranslations[node.mSecondChild]});
  }
}

// Writes the prisms of the groups under n, moved by their translations, for the direction of this
// split only; the next split overwrites them. With baked given, the translations come from the
// subtree alone, otherwise from the final ones. The returned lateral part is already in the prisms
// of the second side, so callers must add it to the translation they store.
Wm4::Vector3<float>
qzExplosionDiagram::computeMovedPrisms(std::uint32_t n, const tDirectionSets& directionSets,
                                       const tPrisms& prisms, tPrisms& moved,
                                       std::vector<Wm4::Vector3<float>>* baked) const {
  const Node& node = mHierarchy->getNode(n);
  const tSplitData& data = mSplitData[n];
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  const std::uint32_t s = node.mSplitDirection;
  if (baked) computeBakedTranslations(n, *baked);
  const std::vector<V3>& translations = baked ? *baked : mFinalPerGroupTranslations;
  const auto translation = [&](std::uint32_t g) { return translations[g]; };
  // The second side follows the first across the axis, so that the contact
  // groups stay face to face.
  const V3 lateral =
      lateralCorrection(translation(data.mSecondGroup) - translation(data.mFirstGroup), data.mAxis);
  // The second child's groups follow the first child's in the ordered range, so one comparison
  // tells the sides apart.
  const std::uint32_t secondStart = mHierarchy->getNode(node.mSecondChild).mFirstOrderedIndex;
  for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups;
       ++k) {
    const std::uint32_t g = mHierarchy->getGroupIdFromOrderedIndex(k);
    V3 t = translation(g);
    if (k >= secondStart) t += lateral;
    moved[g] = shifted(prisms[std::size_t(g) * noDirections + s], directionSets[s], t);
  }
  return lateral;
}

// A split comes after those below it, so a caller walking the list finds the translations inside
// both sides already settled. Nodes without a contact pair are not listed.
void qzExplosionDiagram::listSplitsChildrenFirst(std::uint32_t n,
                                                 std::vector<std::uint32_t>& splits) const {
  const Node& node = mHierarchy->getNode(n);
  if (node.mFirstChild == kNone) return;
  listSplitsChildrenFirst(node.mFirstChild, splits);
  listSplitsChildrenFirst(node.mSecondChild, splits);
  if (mSplitData[n].hasContactPair()) splits.push_back(n);
}

// Finds for each split the smallest move along the axis that brings facing groups of the two sides
// at least the margin apart, given the moves already chosen inside both sides. It compares each
// group of one side with each of the other.
void qzExplosionDiagram::translationHierarchyIterationBottomUp(std::uint32_t n,
                                                               const tDirectionSets& directionSets,
                                                               const tPrisms& prisms,
                                                               tPrisms& moved, float margin) {
  std::vector<std::uint32_t> splits;
  listSplitsChildrenFirst(n, splits);
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  std::vector<V3> baked(mMeshGroups->getNoGroups());
  for (std::uint32_t split : splits) {
    const SplitView view(*mHierarchy, mSplitData[split], split);
    const auto& [node, data, first, second, s, a, b, axis] = view;
    const V3 lateral = computeMovedPrisms(split, directionSets, prisms, moved, &baked);

    // Starting at 0 means this pass does not pull the sides together. With P reaching up to 5, Q
    // starting at 4 and a margin of 2, the pair needs 2 - (4 - 5) = 3.
    float need = 0.0f;
    for (std::uint32_t i = first.mFirstOrderedIndex; i < first.mFirstOrderedIndex + first.mNoGroups;
         ++i) {
      const tBoundingPlanesMinMax& P = moved[mHierarchy->getGroupIdFromOrderedIndex(i)];
      for (std::uint32_t j = second.mFirstOrderedIndex;
           j < second.mFirstOrderedIndex + second.mNoGroups; ++j) {
        const tBoundingPlanesMinMax& Q = moved[mHierarchy->getGroupIdFromOrderedIndex(j)];
        if (lateralOverlap(P, Q))
          need = std::max(need, margin - (Q.mPlanes[0][0] - P.mPlanes[0][1]));
      }
    }
    const V3 T = axis * need + lateral;
    // Moving the first side by -T separates the two sides exactly as moving the second by T would,
    // so only one child gets a translation and the other stays at zero.
    mPerSplitTranslations[node.mFirstChild] = data.mFirstChildMoves ? -T : V3(0.0f, 0.0f, 0.0f);
    mPerSplitTranslations[node.mSecondChild] = data.mFirstChildMoves ? V3(0.0f, 0.0f, 0.0f) : T;

    const Node& leafA = mHierarchy->getNode(mHierarchy->getLeafNodeIndexFromGroupId(a));
    const Node& leafB = mHierarchy->getNode(mHierarchy->getLeafNodeIndexFromGroupId(b));
    // The distance between the two contact leaves is measured on the unmoved prisms, as the way
    // needed to clear each other in the assembled state plus the margin.
    float distance = -kInf;
    for (std::uint32_t i = leafA.mFirstOrderedIndex; i < leafA.mFirstOrderedIndex + leafA.mNoGroups;
         ++i) {
      const tBoundingPlanesMinMax& P =
          prisms[std::size_t(mHierarchy->getGroupIdFromOrderedIndex(i)) * noDirections + s];
      for (std::uint32_t j = leafB.mFirstOrderedIndex;
           j < leafB.mFirstOrderedIndex + leafB.mNoGroups; ++j) {
        const tBoundingPlanesMinMax& Q =
            prisms[std::size_t(mHierarchy->getGroupIdFromOrderedIndex(j)) * noDirections + s];
        distance = std::max(distance, P.mPlanes[0][1] + mMargin - Q.mPlanes[0][0]);
      }
    }
    // Stored under the reference group of the moving contact, where the key-frame clamping reads
    // it as the least movement at that group's own step.
    mGroupMinSplitDistances[mReferenceGroups[data.mFirstChildMoves ? a : b]] = distance;
  }
}

// Adds up the per-split translations along the path from the root, so groups of one leaf get the
// same total. The values are overwritten and not added to, so a repeated call gives the same
// result.
void qzExplosionDiagram::computeFinalTranslations(std::uint32_t n,
                                                  const Wm4::Vector3<float>& accumulated) {
  const V3 total = accumulated + mPerSplitTranslations[n];
  const Node& node = mHierarchy->getNode(n);
  if (node.mFirstChild != kNone) {
    computeFinalTranslations(node.mFirstChild, total);
    computeFinalTranslations(node.mSecondChild, total);
    return;
  }
  for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups; ++k)
    mFinalPerGroupTranslations[mHierarchy->getGroupIdFromOrderedIndex(k)] = total;
}

// Corrects the distances using the final translations. The splits are still visited children
// first, so a parent sees the corrected positions inside both of its sides.
void qzExplosionDiagram::translationHierarchyIterationTopDown(std::uint32_t n,
                                                              const tDirectionSets& directionSets,
                                                              const tPrisms& prisms, tPrisms& moved,
                                                              float margin) {
  std::vector<std::uint32_t> splits;
  listSplitsChildrenFirst(n, splits);
  const std::uint32_t noDirections = std::uint32_t(directionSets.size());
  for (std::uint32_t split : splits) {
    const SplitView view(*mHierarchy, mSplitData[split], split);
    const auto& [node, data, first, second, s, a, b, axis] = view;
    const std::uint32_t direction = s; // clang 14 lambdas capture no structured binding
    const auto prism = [&](std::uint32_t g) -> const tBoundingPlanesMinMax& {
      return prisms[std::size_t(g) * noDirections + direction];
    };
    const V3 lateral = computeMovedPrisms(split, directionSets, prisms, moved, nullptr);

    // The contact groups go exactly the margin apart, unless parts of the two
    // sides that face each other would then meet: those push the split at
    // least as far as they need, and the moves at which any two would overlap
    // are forbidden.
    float w = margin - (moved[b].mPlanes[0][0] - moved[a].mPlanes[0][1]);
    // Holds, as sorted ranges that do not overlap, the moves along the axis at which some pair
    // would come closer than the margin.
    std::list<qz::assembly::tInterval<float>> forbidden;
    for (std::uint32_t i = first.mFirstOrderedIndex; i < first.mFirstOrderedIndex + first.mNoGroups;
         ++i) {
      const std::uint32_t p = mHierarchy->getGroupIdFromOrderedIndex(i);
      const tBoundingPlanesMinMax& P = moved[p];
      for (std::uint32_t j = second.mFirstOrderedIndex;
           j < second.mFirstOrderedIndex + second.mNoGroups; ++j) {
        const std::uint32_t q = mHierarchy->getGroupIdFromOrderedIndex(j);
        const tBoundingPlanesMinMax& Q = moved[q];
        if (!lateralOverlap(P, Q)) continue;
        // Only pairs that already faced each other in the assembled state, with p starting below
        // the top of q, force a larger move. Other pairs merely forbid a range, so the split may
        // stop short of them.
        if (lateralOverlap(prism(p), prism(q)) && prism(p).mPlanes[0][0] < prism(q).mPlanes[0][1])
          w = std::max(w, margin - (Q.mPlanes[0][0] - P.mPlanes[0][1]));
        // For P = [0, 5], Q = [6, 8] and a margin of 1 the range is -9 to 0: below -9 Q has passed
        // P entirely, above 0 it is clear on the far side.
        qz::assembly::insertSortedDisjoint(forbidden, {P.mPlanes[0][0] - Q.mPlanes[0][1] - margin,
                                                       P.mPlanes[0][1] - Q.mPlanes[0][0] + margin});
      }
    }
    for (const auto& interval : forbidden)
      if (interval.mHigh >= w) {
        // Only the first range ending at or beyond w can contain it. If w lies inside, it moves up
        // to the end of the range, so the sides end further apart rather than closer: with the
        // range -9 to 0, a w of -3 becomes 0.
        if (w > interval.mLow) w = interval.mHigh;
        break;
      }

    const V3 T = axis * w + lateral;
    const Node& mover = data.mFirstChildMoves ? first : second;
    const float sign = data.mFirstChildMoves ? -1.0f : 1.0f;
    // The same amount goes to the moving child and to the final translation of each group under
    // it, which keeps a final translation equal to the sum along its path from the root.
    mPerSplitTranslations[data.mFirstChildMoves ? node.mFirstChild : node.mSecondChild] += T * sign;
    for (std::uint32_t k = mover.mFirstOrderedIndex; k < mover.mFirstOrderedIndex + mover.mNoGroups;
         ++k)
      mFinalPerGroupTranslations[mHierarchy->getGroupIdFromOrderedIndex(k)] += T * sign;
  }
}

// An axis joins the split point as carried along by each of the two contact groups, so it spans
// the gap the split opened. The list is rebuilt from the current final translations and must be
// baked again after they change.
void qzExplosionDiagram::bakeAxes() {
  mAxes.clear();
  for (std::uint32_t i = 0; i < std::uint32_t(mSplitData.size()); ++i) {
    const Node& node = mHierarchy->getNode(i);
    const tSplitData& data = mSplitData[i];
    if (!inUse(node) || node.mFirstChild == kNone || !data.hasContactPair()) continue;
    mAxes.push_back({data.mSplitPoint + mFinalPerGroupTranslations[data.mFirstGroup],
                     data.mSplitPoint + mFinalPerGroupTranslations[data.mSecondGroup],
                     data.mFirstGroup, data.mSecondGroup});
  }
}

// Each call adds the translations to the mesh transforms again, so it should be paired with one
// unbakeTranslations call.
void qzExplosionDiagram::bakeTranslations() const { applyTranslations(1.0f); }

// Restores the transforms only if the final translations and the parents' transforms are the same
// as when they were baked.
void qzExplosionDiagram::unbakeTranslations() const { applyTranslations(-1.0f); }

// The method is const for the diagram but does change the meshes. All meshes of a group get the
// same world-space translation, each expressed in the space its local transform lives in.
void qzExplosionDiagram::applyTranslations(float sign) const {
  for (std::uint32_t g = 0; g < mMeshGroups->getNoGroups(); ++g)
    for (std::uint32_t m = 0; m < mMeshGroups->getGroupSize(g); ++m) {
      qz::qzTriMesh* mesh = mMeshGroups->editMeshFromGroup(g, m);
      if (!mesh) continue;
      qz::qzGenericTransformation<float>& local = mesh->editLocalTransform(true);
      // The world linear part is the parent's times the local one, so local times inverse world is
      // the inverse of the parent's. Under a parent scaled by 2, a world translation of (4, 0, 0)
      // becomes a local change of (2, 0, 0). The world transform must be up to date and
      // invertible.
      const Wm4::Matrix3<float> worldInverse = linearPart(mesh->getWorldTransform()).Inverse();
      const V3 change = linearPart(local) * (worldInverse * mFinalPerGroupTranslations[g]);
      local.SetTranslate(local.GetTranslate() + change * sign);
    }
}
