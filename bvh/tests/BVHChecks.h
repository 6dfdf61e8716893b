#pragma once

// Structural checks of a built hierarchy, shared by the property tests and
// the builders' fuzz harness.

#include <qzCommonAddOns/qzGNode.h>
#include <qzCommonAddOns/qzGenericBVH.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace bvhtest {

/// Primitives given by their boxes.
struct BoxSource {
  std::vector<qzBBox> boxes;
  unsigned getQuantity() const { return unsigned(boxes.size()); }
  qzBBox getBBox(unsigned i) const { return boxes[i]; }
};

/// outer contains inner on every bound that is a number in both.
inline bool containsBounds(const qzBBox& outer, const qzBBox& inner) {
  for (int a = 0; a < 3; ++a) {
    const float lo = inner.getMinPoint()[a], hi = inner.getMaxPoint()[a];
    if (!std::isnan(lo) && !std::isnan(outer.getMinPoint()[a]) && lo < outer.getMinPoint()[a]) return false;
    if (!std::isnan(hi) && !std::isnan(outer.getMaxPoint()[a]) && hi > outer.getMaxPoint()[a]) return false;
  }
  return true;
}

/// Whether a leaf of this size at this depth is allowed.
using LeafRule = std::function<bool(const qzGenericBVH& bvh, const qzGNode& leaf, int depth)>;

/// Empty when the hierarchy over boxes is sound: every node reached once
/// from the root, right = left + 1, every primitive position in exactly one
/// leaf, the primitive array a permutation, boxes containing their children
/// and primitives, leaves allowed by the rule. Otherwise the first fault.
inline std::string checkHierarchy(const qzGenericBVH& bvh, const std::vector<qzBBox>& boxes, const LeafRule& rule) {
  std::ostringstream fault;
  const std::size_t n = boxes.size();
  if (bvh.getNoPrimitives() != int(n) || bvh.getPrimitives().size() < n) return "primitive count";
  if (bvh.getNoNodes() < 1 || std::size_t(bvh.getNoNodes()) > bvh.getNodes().size()) return "node count";
  std::vector<int> positionSeen(n, 0), primitiveSeen(n, 0), nodeSeen(std::size_t(bvh.getNoNodes()), 0);
  struct Item {
    unsigned node;
    int depth;
  };
  std::vector<Item> stack{{0, 0}};
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.node >= unsigned(bvh.getNoNodes())) return "child index beyond the nodes in use";
    if (nodeSeen[item.node]++) return "node reached twice";
    const qzGNode& node = bvh.getNode(item.node);
    if (node.isLeaf()) {
      const std::uint64_t start = node.getPrimStartIdx(), count = node.getNoPrimitives();
      if (start + count > n) return "leaf range beyond the primitives";
      if (!rule(bvh, node, item.depth)) {
        fault << "leaf of " << count << " at depth " << item.depth;
        return fault.str();
      }
      for (std::uint64_t p = start; p < start + count; ++p) {
        ++positionSeen[p];
        const unsigned primitive = bvh.getPrimitive(unsigned(p));
        if (primitive >= n) return "primitive index beyond the set";
        ++primitiveSeen[primitive];
        if (!containsBounds(node.getBBox(), boxes[primitive])) return "leaf box misses a primitive";
      }
      continue;
    }
    const unsigned left = node.getLeftChildIdx(), right = node.getRightChildIdx();
    if (right != left + 1) return "children not adjacent";
    if ((node.word1 >> 28) != 0) return "split position bits set";
    for (unsigned child : {left, right}) {
      if (child >= unsigned(bvh.getNoNodes())) return "child index beyond the nodes in use";
      if (!containsBounds(node.getBBox(), bvh.getNode(child).getBBox())) return "node box misses a child";
      stack.push_back({child, item.depth + 1});
    }
  }
  for (int seen : nodeSeen)
    if (seen != 1) return "node in use but not in the tree";
  for (std::size_t p = 0; p < n; ++p)
    if (positionSeen[p] != 1 || primitiveSeen[p] != 1) return "primitive not in exactly one leaf";
  return {};
}

} // namespace bvhtest
