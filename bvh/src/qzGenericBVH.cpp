/*
 * Moves, clears, measures and prints a binary hierarchy held in two arrays: nodes, with the root
 * at index 0, and primitives, the index list in which a leaf owns one contiguous range. Statistics
 * and printing both recurse from the root, left child first, so they need at least one node.
 * getBVHInfo and the stream operator share collectInfo for their leaf figures.
 */
#include <qzCommonAddOns/qzGenericBVH.h>

#include <iostream>
#include <string>
#include <utility>

qzGenericBVH::qzGenericBVH(qzGenericBVH&& other) noexcept
    : primitives(std::exchange(other.primitives, {})), nodes(std::exchange(other.nodes, {})),
      noPrimitives(other.noPrimitives), noNodes(other.noNodes) {}

qzGenericBVH& qzGenericBVH::operator=(qzGenericBVH&& other) noexcept {
  if (this != &other) {
    primitives = std::exchange(other.primitives, {});
    nodes = std::exchange(other.nodes, {});
    noPrimitives = other.noPrimitives;
    noNodes = other.noNodes;
  }
  return *this;
}

void qzGenericBVH::swapBVH(qzGenericBVH& other) {
  if (&other == this) return;
  std::swap(noPrimitives, other.noPrimitives);
  std::swap(noNodes, other.noNodes);
  primitives.swap(other.primitives);
  nodes.swap(other.nodes);
}

void qzGenericBVH::clearBVH() {
  noPrimitives = 0;
  noNodes = 0;
  // Swapping with a temporary releases the storage, which clear() would keep; getMemoryUsed counts
  // capacity and so drops to its constant 8 bytes.
  std::vector<std::uint32_t>().swap(primitives);
  std::vector<qzGNode>().swap(nodes);
}

std::uint64_t qzGenericBVH::getMemoryUsed() const {
  return std::uint64_t(nodes.capacity()) * sizeof(qzGNode) + std::uint64_t(primitives.capacity()) * 4u + 8u;
}

void qzGenericBVH::getBVHInfoIter(unsigned node, int depth, tInfo& info) const {
  const qzGNode& n = nodes[node];
  if (!n.isLeaf()) {
    getBVHInfoIter(n.getLeftChildIdx(), depth + 1, info);
    getBVHInfoIter(n.getRightChildIdx(), depth + 1, info);
    return;
  }
  const std::uint32_t count = n.getNoPrimitives();
  ++info.leaves;
  info.sum += count;
  if (count < info.minPrims) info.minPrims = count;
  // The strict comparison keeps the first of equally full leaves, and maxDepth is that leaf's
  // depth, not the tree's: leaves of 3, 5 and 5 primitives at depths 2, 4 and 6 give 4.
  if (count > info.maxPrims) {
    info.maxPrims = count;
    info.maxDepth = depth;
  }
}

qzGenericBVH::tInfo qzGenericBVH::collectInfo() const {
  tInfo info;
  getBVHInfoIter(0, 0, info);
  // Goes to std::cout whichever caller asked, so streaming a hierarchy elsewhere still prints this
  // line there.
  std::cout << "max at lvl:" << info.maxDepth << std::endl;
  return info;
}

void qzGenericBVH::getBVHInfo(int& nodeCount, int& leaves, int& minPrims, int& maxPrims, float& avgPrims) const {
  const tInfo info = collectInfo();
  // The stored count, not one taken during the walk.
  nodeCount = noNodes;
  leaves = info.leaves;
  minPrims = int(info.minPrims);
  maxPrims = int(info.maxPrims);
  avgPrims = float(info.sum / info.leaves);
}

std::ostream& operator<<(std::ostream& stream, const qzGenericBVH& bvh) {
  const qzGenericBVH::tInfo info = bvh.collectInfo();
  stream << bvh.noNodes << " nodes. " << info.leaves << "(" << int(info.maxPrims) << "," << int(info.minPrims) << ","
         << float(info.sum / info.leaves) << ") leaves (max, min, avg):";
  return stream;
}

void qzGenericBVH::print() const { printNode(0, 0); }

void qzGenericBVH::printNode(unsigned node, int depth) const {
  const qzGNode& n = nodes[node];
  const qzBBox& b = n.getBBox();
  // One bar per level, so the root has none.
  const std::string bars(std::size_t(depth), '|');
  std::cout << bars << (n.isLeaf() ? "L ID " : "N ID ") << node << " (" << b.xMin() << ',' << b.yMin() << ','
            << b.zMin() << ")(" << b.xMax() << ',' << b.yMax() << ',' << b.zMax() << ')' << std::endl;
  if (!n.isLeaf()) {
    printNode(n.getLeftChildIdx(), depth + 1);
    printNode(n.getRightChildIdx(), depth + 1);
    return;
  }
  std::cout << bars;
  const std::uint32_t start = n.getPrimStartIdx();
  // The range holds positions in primitives; the values printed are the primitive numbers stored
  // there.
  for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) std::cout << primitives[start + i] << ' ';
  std::cout << std::endl;
}
