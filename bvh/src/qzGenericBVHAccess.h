#pragma once

// The hierarchy's private side, for the library's builders and its tests:
// the counts a build hands over and the node array's growth rule.

#include <qzCommonAddOns/qzGenericBVH.h>

#include <cstdint>

struct qzGenericBVHAccess {
  static void setCounts(qzGenericBVH& bvh, std::int32_t nodes, std::int32_t primitives) {
    bvh.noNodes = nodes;
    bvh.noPrimitives = primitives;
  }
  static qzGNode& getOrCreateNode(qzGenericBVH& bvh, unsigned i) { return bvh.getOrCreateNode(i); }
};
