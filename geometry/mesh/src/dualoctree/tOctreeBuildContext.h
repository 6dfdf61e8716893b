#pragma once

// One run of qzDualOctree::init: samples each visited cell on its n^3 grid,
// places the cell vertex and the 18 face and edge vertices, stores these in
// the vertex table and splits the cell while the largest of the 19 errors
// is not below the precision and the cell is above the maximum level.
// Children are visited depth first, 0 to 7; each cell's progress range is
// cut into eight equal parts and a leaf reports the end of its own. A grid
// point that the parent or an earlier sibling already sampled is taken
// from that sample (tSharedSampleLattice), not sampled again.
// Owns its sample buffers for the run; borrows the octree, field and table.

#include "dualoctree/qzAlignedFloats.h"
#include "dualoctree/tCellFrame.h"
#include "dualoctree/tSharedSampleLattice.h"

#include <qzMeshLib/qzDualOctree.h>

#include <cstdint>
#include <memory>
#include <vector>

class tOctreeBuildContext {
public:
  using tField = qzDualOctree::qzPotentialFieldInterface;
  using tBatch = tField::tSOAMultipleVector3f;

  /// n at least 2; the octree's frame already set for this run.
  tOctreeBuildContext(qzDualOctree& octree, const tField& field, tVertexTable& table,
                      float precision, std::uint32_t maxLevel, std::uint32_t batchLevel,
                      std::uint32_t n);

  /// Builds the subtree of the cell, reporting progress in [start, end].
  void subdivideNode(const tCellFrame& cell, float start, float end);

private:
  /// Fits the cell and its faces and edges, stores the 18 records in the
  /// table and in mFeatures; returns the largest of the 19 errors.
  double placeCellVertices(const tCellFrame& cell, Wm4::Vector3<float>& vertex, float& w);
  /// Samples points 0 to count - 1 of positions, batched or one by one.
  void sample(const tBatch& positions, std::uint32_t count, const qzBBox& worldBox, bool batched,
              float* potentials, tBatch& gradients);
  /// Samples the cell's grid in mPositions, taking what the parent's
  /// lattice holds, and enters the grid there for the later siblings.
  void sampleGrid(const tCellFrame& cell, const qzBBox& worldBox, bool batched);
  /// The lattice of the cells split at level; null when grids are not
  /// shared (n above tSharedSampleLattice::kLargestN).
  tSharedSampleLattice* lattice(std::uint32_t level);
  Wm4::Vector3<float> toWorld(const Wm4::Vector3<float>& p) const;

  qzDualOctree& mOctree;
  const tField& mField;
  tVertexTable& mTable;
  float mPrecision;
  std::uint32_t mMaxLevel;
  std::uint32_t mBatchLevel;
  std::uint32_t mN;
  float mNormalisedTarget;
  // Room for a cell's n^3 samples and a leaf's 18 feature vertices.
  tBatch mPositions;
  qz::meshlib::tAlignedFloats mPotentials;
  tBatch mGradients;
  qzDualOctreeNode::tLeafInternalData* mFeatures[18] = {};
  /// Per level, made when a cell of that level is first split.
  std::vector<std::unique_ptr<tSharedSampleLattice>> mLattices;
  /// The grid points still to sample, and their batch.
  std::vector<std::uint32_t> mPending;
  tBatch mPendingPositions;
  qz::meshlib::tAlignedFloats mPendingPotentials;
  tBatch mPendingGradients;
};
