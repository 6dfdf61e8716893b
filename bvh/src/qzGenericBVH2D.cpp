/*
 * Gathers the leaf statistics of a 2D hierarchy by recursing from node 0, which must exist, and
 * adding each leaf's primitive count to one shared tInfo.
 */
#include <qzCommonAddOns/qzGenericBVH2D.h>

#include <algorithm>

void qzGenericBVH2D::getBVHInfoIter(unsigned node, tInfo& info) const {
  const qzGNode2D& n = nodes[node];
  if (!n.isLeaf()) {
    getBVHInfoIter(n.getLeftChildIdx(), info);
    getBVHInfoIter(n.getRightChildIdx(), info);
    return;
  }
  const std::uint32_t count = n.getNoPrimitives();
  ++info.leaves;
  info.sum += count;
  info.minPrims = std::min(info.minPrims, count);
  info.maxPrims = std::max(info.maxPrims, count);
}

void qzGenericBVH2D::getBVHInfo(int& nodeCount, int& leaves, int& minPrims, int& maxPrims, float& avgPrims) const {
  tInfo info;
  getBVHInfoIter(0, info);
  nodeCount = noNodes;
  leaves = info.leaves;
  minPrims = int(info.minPrims);
  maxPrims = int(info.maxPrims);
  // Dividing as floats keeps the fraction: 7 primitives in 2 leaves give 3.5.
  avgPrims = float(info.sum) / float(info.leaves);
}
