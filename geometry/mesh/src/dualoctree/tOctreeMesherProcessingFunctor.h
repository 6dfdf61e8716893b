#pragma once

// The functor of the meshing walk over the dual grid: a leaf voxel gets its
// cell vertices, a minimal face between two leaves its face vertices, and a
// minimal edge among four leaves is cut into tetrahedra (edge ends, edge
// vertex, the vertices of the faces around it and of the leaves), each
// polygonized at once; the edge's sign-changing segments are queued for
// their crossings, which are refined in batches before any face or cell
// vertex reads them (and by flushCrossings once the walk is over).
// Vertices are not visited. Borrows the context and
// the field for one run; the meshing thread only.

#include "dualoctree/tDefaultProcessingFunctor.h"
#include "dualoctree/tEdgeCrossingBatch.h"
#include "dualoctree/tMeshingContext.h"
#include "dualoctree/tMetaNodeWithNgbs.h"

#include <qzSystem/qzTimer.h>

#include <deque>

class tOctreeMesherProcessingFunctor final : public tDefaultProcessingFunctor<tMetaNodeWithNgbs> {
public:
  using tMeta = tMetaNodeWithNgbs;

  tOctreeMesherProcessingFunctor(tMeshingContext& context, const tField& field);

  bool processVoxel(const tMeta& cell) override;
  bool processFaceX(const tMeta& lower, const tMeta& upper) override;
  bool processFaceY(const tMeta& lower, const tMeta& upper) override;
  bool processFaceZ(const tMeta& lower, const tMeta& upper) override;
  bool processEdgeX(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override;
  bool processEdgeY(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override;
  bool processEdgeZ(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) override;
  bool processVertex(const tMeta&, const tMeta&, const tMeta&, const tMeta&, const tMeta&,
                     const tMeta&, const tMeta&, const tMeta&) override {
    return false;
  }

  /// Refines the queued crossings: before a face or cell vertex is placed,
  /// and once after the walk.
  void flushCrossings();

  /// Meshes the minimal edge along axis (0, 1, 2) among four leaves in edge
  /// order; returns the number of segment keys handed to the crossings.
  unsigned meshEdge(unsigned axis, const tMeta& q0, const tMeta& q1, const tMeta& q2,
                    const tMeta& q3);
  unsigned meshEdgeX(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) {
    return meshEdge(0, q0, q1, q2, q3);
  }
  unsigned meshEdgeY(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) {
    return meshEdge(1, q0, q1, q2, q3);
  }
  unsigned meshEdgeZ(const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3) {
    return meshEdge(2, q0, q1, q2, q3);
  }

  tMeshingContext* context;
  const tField* field;
  Wm4::Vector3<float> offset;
  float halfExtent;
  std::deque<Wm4::Vector3<float>>* sharedVertexList;
  qz::qzTimer edgeTimer{true}, faceTimer{true}, voxelTimer{true};
  double edgeTime = 0.0, faceTime = 0.0, voxelTime = 0.0;
  tEdgeCrossingBatch crossingBatch;
  tEdgeKey segmentKeys[tEdgeCrossingBatch::kCapacity] = {};

private:
  bool face(unsigned axis, const tMeta& lower, const tMeta& upper);
};
