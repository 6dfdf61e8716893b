#pragma once

// The key of a segment between two samples of the dual-octree mesher: the
// addresses of its two end records, the lower address first, so that a
// segment has one key whichever end it is reached from. The records are
// borrowed from the vertex table or the octree's leaves, which keep them at
// their addresses.

#include <qzMeshLib/qzDefaultHash.h>
#include <qzMeshLib/qzDualOctreeNode.h>

#include <cstdint>
#include <functional>

struct tEdgeKey {
  const qzDualOctreeNode::tLeafInternalData* first = nullptr;
  const qzDualOctreeNode::tLeafInternalData* second = nullptr;

  static tEdgeKey make(const qzDualOctreeNode::tLeafInternalData* a,
                       const qzDualOctreeNode::tLeafInternalData* b) {
    if (std::less<const void*>()(b, a)) return tEdgeKey{b, a};
    return tEdgeKey{a, b};
  }
  bool operator==(const tEdgeKey& other) const {
    return first == other.first && second == other.second;
  }
};

static_assert(sizeof(tEdgeKey) == 16, "an edge key is two pointers");

/// Hash of the key's sixteen bytes in memory order, in four groups of four.
template <> struct tDefaultHash<tEdgeKey> {
  static unsigned int hash(const tEdgeKey& key);
  /// hash(key) modulo n (n > 0).
  static unsigned int hash(const tEdgeKey& key, std::uint64_t n);
};
