#pragma once

// The vertex table of a dual octree: grid-point key to the sample or placed
// vertex stored there.

#include "dualoctree/qzHashTbl.h"
#include "dualoctree/tMetaNodeCommon.h"

#include <qzMeshLib/qzDualOctree.h>
#include <qzMeshLib/qzDualOctreeNode.h>

class tVertexTable
    : public qzHashTbl<tMetaNodeCommon::tVertexKey, qzDualOctreeNode::tLeafInternalData,
                       tDefaultHash<tMetaNodeCommon::tVertexKey>> {
public:
  /// The bucket count less one that every octree's table is made with.
  static constexpr std::uint64_t kSize = 16777216;

  explicit tVertexTable(std::uint64_t n = kSize) : qzHashTbl(n) {}
};

/// What the library reads of an octree beyond its face.
struct tDualOctreeAccess {
  /// The vertex table of the octree's last init, null before.
  static const tVertexTable* vertexTable(const qzDualOctree& octree) { return octree.mVertexTable; }
  /// The same table for the mesher, which adds the samples it takes.
  static tVertexTable* meshedVertexTable(const qzDualOctree& octree) { return octree.mVertexTable; }
};
