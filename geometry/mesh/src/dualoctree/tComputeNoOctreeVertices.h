/*
 * Supplies the dual-grid walk with a functor that keeps four running totals, complete only when
 * the walk has finished. Faces and edges go through two private helpers, since their axis plays no
 * part in the counting.
 */
#pragma once

// Counts a dual octree's vertices, minimal edges, minimal faces and voxels
// (elements on the root cube's boundary are not reached from the root).

#include "dualoctree/tDefaultProcessingFunctor.h"

#include <qzMeshLib/qzDualOctreeNode.h>

#include <cstdint>

// Walked from traverseVoxel, a root with eight leaf children gives 1 vertex, 6 edges, 12 faces and
// 8 voxels; a root that is itself a leaf gives 1 voxel and nothing else.
class tComputeNoOctreeVertices final : public tDefaultProcessingFunctor<qzDualOctreeNode> {
public:
  bool processVoxel(const qzDualOctreeNode& cell) override;
  bool processFaceX(const qzDualOctreeNode& lower, const qzDualOctreeNode& upper) override;
  bool processFaceY(const qzDualOctreeNode& lower, const qzDualOctreeNode& upper) override;
  bool processFaceZ(const qzDualOctreeNode& lower, const qzDualOctreeNode& upper) override;
  bool processEdgeX(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                    const qzDualOctreeNode& q2, const qzDualOctreeNode& q3) override;
  bool processEdgeY(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                    const qzDualOctreeNode& q2, const qzDualOctreeNode& q3) override;
  bool processEdgeZ(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                    const qzDualOctreeNode& q2, const qzDualOctreeNode& q3) override;
  bool processVertex(const qzDualOctreeNode& m0, const qzDualOctreeNode& m1,
                     const qzDualOctreeNode& m2, const qzDualOctreeNode& m3,
                     const qzDualOctreeNode& m4, const qzDualOctreeNode& m5,
                     const qzDualOctreeNode& m6, const qzDualOctreeNode& m7) override;

  // No callback resets the totals, so a second walk with the same object adds to them; use a fresh
  // one for each separate count.
  std::uint32_t mNoVertices = 0;
  std::uint32_t mNoEdges = 0;
  std::uint32_t mNoFaces = 0;
  std::uint32_t mNoVoxels = 0;

private:
  bool countFace(const qzDualOctreeNode& lower, const qzDualOctreeNode& upper);
  bool countEdge(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1, const qzDualOctreeNode& q2,
                 const qzDualOctreeNode& q3);
};
