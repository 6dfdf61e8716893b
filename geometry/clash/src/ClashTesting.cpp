// The pair test is a best-first search over the two triangle hierarchies:
// node pairs wait in a priority order (overlapping boxes first, the ones
// that overlap most in proportion to the larger box first, then separate
// boxes nearest first), a pair whose key is not below the best distance
// found so far is never opened, and leaf pairs end in exact triangle
// distances. The node pairs a search reaches form a tree (each pair has one
// parent, the one whose split made it), so a heap holds each pair once.
#include <qzClashComputationLib/ClashComputationScheduler.h>
#include <qzClashComputationLib/ClashTesting.h>
#include <qzClashComputationLib/SharedBVH.h>

#include "ClashDetail.h"

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <Wm4/DistTriangle3Triangle3.h>
#include <Wm4/Triangle3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <queue>
#include <vector>

namespace clash {
namespace {

using V3 = Wm4::Vector3<float>;

struct NodePair {
  float key;
  std::uint32_t nodeA;
  std::uint32_t nodeB;
};

/// The heap's order: the smallest key first, then node of A, then node of B.
struct LaterPair {
  bool operator()(const NodePair& x, const NodePair& y) const {
    if (x.key != y.key) return x.key > y.key;
    if (x.nodeA != y.nodeA) return x.nodeA > y.nodeA;
    return x.nodeB > y.nodeB;
  }
};

/// Separate boxes: their distance. Touching or overlapping ones: minus the
/// overlap volume over the larger volume, both taken over the axes on which
/// both boxes have extent (touching boxes give -0, which equals 0).
float nodePairKey(const qzBBox& a, const qzBBox& b) {
  const float d = ClashTesting::BBoxDistance(a, b);
  if (d > 0.0f) return d;
  const qzBBox overlap = a.bboxIntersection(b);
  float overlapProduct = 1.0f, productA = 1.0f, productB = 1.0f;
  for (int i = 0; i < 3; ++i) {
    const float extentA = a.getMaxPoint()[i] - a.getMinPoint()[i];
    const float extentB = b.getMaxPoint()[i] - b.getMinPoint()[i];
    if (!(extentA > 0.0f && extentB > 0.0f)) continue;
    const float extent = overlap.getMaxPoint()[i] - overlap.getMinPoint()[i];
    overlapProduct *= extent < 0.0f ? 0.0f : extent;
    productA *= extentA;
    productB *= extentB;
  }
  return -(overlapProduct / std::max(productA, productB));
}

/// A box distance above the best distance by more than the rounding of its
/// float computation (a few units in the last place) rules a triangle pair
/// out.
constexpr float kBoxBoundMargin = 1.0f + 1e-5f;

/// Whether two boxes are at least `limit` apart along some axis: then no
/// point pair of theirs is closer than `limit`.
bool apartOnAnAxis(const qzBBox& a, const qzBBox& b, float limit) {
  for (int i = 0; i < 3; ++i) {
    const float gap = std::max(b.getMinPoint()[i] - a.getMaxPoint()[i], a.getMinPoint()[i] - b.getMaxPoint()[i]);
    if (gap >= limit) return true;
  }
  return false;
}

class PairSearch {
public:
  PairSearch(const qzGeometryData& a, const qzGeometryData& b, float clearance)
      : mA(a.mVertexBuffer, a.mIndexBuffer), mB(b.mVertexBuffer, b.mIndexBuffer),
        mBVHA(a.mTriangleBVH->mBVH), mBVHB(b.mTriangleBVH->mBVH), mBest(clearance) {}

  bool run(V3& pointA, V3& pointB, float& distance) {
    const float clearance = mBest;
    std::vector<NodePair> storage;
    storage.reserve(64);
    std::priority_queue<NodePair, std::vector<NodePair>, LaterPair> open(LaterPair(), std::move(storage));
    open.push({-1.0f, 0u, 0u});
    while (!open.empty()) {
      const NodePair top = open.top();
      if (!(top.key < mBest)) break;
      open.pop();
      const qzGNode& nodeA = mBVHA.getNode(top.nodeA);
      const qzGNode& nodeB = mBVHB.getNode(top.nodeB);
      if (nodeA.isLeaf() && nodeB.isLeaf()) {
        testLeafPair(nodeA, nodeB);
        // Nothing comes closer than 0: the pairs still open (overlapping
        // boxes) cannot change the answer.
        if (mBest <= 0.0f) break;
        continue;
      }
      bool splitA;
      if (nodeA.isLeaf())
        splitA = false;
      else if (nodeB.isLeaf())
        splitA = true;
      else {
        qzBBox::tAxis axis;
        splitA = nodeA.getBBox().getMaxExtent(axis) > nodeB.getBBox().getMaxExtent(axis);
      }
      if (splitA) {
        for (const std::uint32_t child : {nodeA.getLeftChildIdx(), nodeA.getRightChildIdx()}) {
          const float key = nodePairKey(mBVHA.getNode(child).getBBox(), nodeB.getBBox());
          if (key < mBest) open.push({key, child, top.nodeB});
        }
      } else {
        for (const std::uint32_t child : {nodeB.getLeftChildIdx(), nodeB.getRightChildIdx()}) {
          const float key = nodePairKey(nodeA.getBBox(), mBVHB.getNode(child).getBBox());
          if (key < mBest) open.push({key, top.nodeA, child});
        }
      }
    }
    if (!(mBest < clearance)) return false;
    pointA = mPointA;
    pointB = mPointB;
    distance = mBest;
    return true;
  }

private:
  void testLeafPair(const qzGNode& leafA, const qzGNode& leafB) {
    Wm4::Triangle3<float> triangleA, triangleB;
    for (std::uint32_t i = 0; i < leafA.getNoPrimitives(); ++i) {
      if (!mA.get(mBVHA.getPrimitive(leafA.getPrimStartIdx() + i), triangleA.V)) continue;
      const qzBBox boxA = qzBBox(triangleA.V[0]).selfExpand(triangleA.V[1]).selfExpand(triangleA.V[2]);
      for (std::uint32_t j = 0; j < leafB.getNoPrimitives(); ++j) {
        if (!mB.get(mBVHB.getPrimitive(leafB.getPrimStartIdx() + j), triangleB.V)) continue;
        // A pair whose boxes are the best distance apart cannot come strictly
        // closer: the exact query is left out.
        const qzBBox boxB = qzBBox(triangleB.V[0]).selfExpand(triangleB.V[1]).selfExpand(triangleB.V[2]);
        if (!apartOnAnAxis(boxA, boxB, mBest) && !(ClashTesting::BBoxDistance(boxA, boxB) > mBest * kBoxBoundMargin)) {
          Wm4::DistTriangle3Triangle3<float> query(triangleA, triangleB);
          const float d = query.Get();
          if (d < mBest) {
            mBest = d;
            mPointA = triangleA.V[0] * query.GetTriangleBary0(0) + triangleA.V[1] * query.GetTriangleBary0(1) +
                      triangleA.V[2] * query.GetTriangleBary0(2);
            mPointB = triangleB.V[0] * query.GetTriangleBary1(0) + triangleB.V[1] * query.GetTriangleBary1(1) +
                      triangleB.V[2] * query.GetTriangleBary1(2);
          }
        }
        if (mBest <= 0.0f) return;
      }
    }
  }

  detail::TriangleSource mA;
  detail::TriangleSource mB;
  const qzGenericBVH& mBVHA;
  const qzGenericBVH& mBVHB;
  float mBest;
  V3 mPointA = V3(0.0f, 0.0f, 0.0f);
  V3 mPointB = V3(0.0f, 0.0f, 0.0f);
};

/// A placement still to be made is made first (or waited for).
bool hasTriangleTree(const qzGeometryData& g) {
  return g.mTriangleBVH != nullptr &&
         g.mTriangleBVH->place(g.mVertexBuffer, g.mIndexBuffer, true) == SharedBVH::Placement::Placed &&
         g.mTriangleBVH->mBVH.getNoNodes() > 0 &&
         detail::TriangleSource(g.mVertexBuffer, g.mIndexBuffer).isValid();
}

} // namespace

ClashTesting::tClashParameters ClashTesting::MakeDefaultClashParameters() {
  return tClashParameters{0.0f, 4u, 6000000u, 1000000u};
}

float ClashTesting::BBoxDistance(const qzBBox& a, const qzBBox& b) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float gap =
        std::max(std::max(b.getMinPoint()[i] - a.getMaxPoint()[i], a.getMinPoint()[i] - b.getMaxPoint()[i]), 0.0f);
    sum += gap * gap;
  }
  return std::sqrt(sum);
}

bool ClashTesting::TestInstances(const qzGeometryData& a, const qzGeometryData& b, Wm4::Vector3<float>& pointA,
                                 Wm4::Vector3<float>& pointB, float& distance, float clearance) {
  // A geometry without triangles has no hierarchy node to start from.
  if (!hasTriangleTree(a) || !hasTriangleTree(b)) return false;
  return PairSearch(a, b, detail::effectiveClearance(clearance)).run(pointA, pointB, distance);
}

bool ClashTesting::ComputeConflictsBetweenGroups(const InstanceDBInterface& instances,
                                                 SrcGeometryLoaderInterface& loader,
                                                 const std::vector<std::uint32_t>& groupA,
                                                 const std::vector<std::uint32_t>& groupB,
                                                 const tClashParameters& parameters,
                                                 std::list<ConflictData>& conflicts,
                                                 qz::qzProgressNotifierInterface* notifier) {
  std::unique_ptr<qz::qzProgressNotifierThreadSafeProxy> proxy;
  if (notifier != nullptr) proxy = std::make_unique<qz::qzProgressNotifierThreadSafeProxy>(notifier);
  bool result;
  {
    ClashComputationScheduler scheduler(&instances, &loader);
    scheduler.setClearanceValue(detail::effectiveClearance(parameters.clearance));
    scheduler.setNoWorkers(std::max(parameters.noWorkers, 1u));
    scheduler.setMaxNoTrianglesPerBatch(parameters.maxNoTrianglesPerBatch);
    scheduler.setMaxNoTrianglesInCache(parameters.maxNoTrianglesInCache);
    scheduler.setProgressNotifier(proxy.get());
    result = scheduler.computeConflictsBetweenGroups(groupA, groupB, conflicts);
  }
  return result;
}

} // namespace clash
