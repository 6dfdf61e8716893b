#include <qzMeshLib/qzDualOctree.h>

#include "dualoctree/qzOctreeRoutines.h"
#include "dualoctree/tOctreeBuildContext.h"
#include "dualoctree/tVertexTable.h"

#include <algorithm>

namespace {

/// Releases a tree and its vertex table. The root node's destructor frees
/// its leaf record: once, whether the root is a leaf or not.
void releaseTree(qzDualOctreeNode*& root, tVertexTable*& table) {
  if (root) deleteSubtree(*root);
  delete root;
  root = nullptr;
  delete table;
  table = nullptr;
}

/// The deepest level a cell may take: the centres of a level-15 cell's
/// edges and faces would need the position code 2^16.
constexpr std::uint32_t kDeepestLevel = 14;

} // namespace

qzDualOctree::qzDualOctree(std::uint32_t maxLevel) : mMaxLevel(maxLevel) {}

qzDualOctree::qzDualOctree(const qzDualOctree& other)
    : qz::qzProgressMonitorable(other), mMaxLevel(other.mMaxLevel), mPrecision(other.mPrecision),
      mOffset(other.mOffset), mHalfExtent(other.mHalfExtent),
      mNoSamplesPerVoxelEdge(other.mNoSamplesPerVoxelEdge) {}

qzDualOctree& qzDualOctree::operator=(const qzDualOctree& other) {
  if (this == &other) return *this;
  releaseTree(mRootNode, mVertexTable);
  qz::qzProgressMonitorable::operator=(other);
  mMaxLevel = other.mMaxLevel;
  mPrecision = other.mPrecision;
  mOffset = other.mOffset;
  mHalfExtent = other.mHalfExtent;
  mNoSamplesPerVoxelEdge = other.mNoSamplesPerVoxelEdge;
  return *this;
}

qzDualOctree::~qzDualOctree() { releaseTree(mRootNode, mVertexTable); }

void qzDualOctree::init(const qzPotentialFieldInterface& field, const qzBBox& box,
                        std::uint32_t batchLevel) {
  releaseTree(mRootNode, mVertexTable);
  mMaxLevel = std::min(mMaxLevel, kDeepestLevel);
  mNoSamplesPerVoxelEdge = std::max<std::uint32_t>(mNoSamplesPerVoxelEdge, 2);
  mRootNode = new qzDualOctreeNode;
  qzBBox::tAxis axis;
  mHalfExtent = box.getMaxExtent(axis) * 0.5f;
  mOffset = (box.getMinPoint() + box.getMaxPoint()) * 0.5f;
  mVertexTable = new tVertexTable;

  tOctreeBuildContext context(*this, field, *mVertexTable, mPrecision, mMaxLevel, batchLevel,
                              mNoSamplesPerVoxelEdge);
  resetProgressValue();
  context.subdivideNode(tCellFrame::root(*mRootNode), 0.0f, 1.0f);
}
