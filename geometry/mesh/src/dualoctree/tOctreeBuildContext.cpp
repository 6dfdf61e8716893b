/*
 * Builds the octree by recursion: subdivideNode fills the grid buffers (through sampleGrid, or
 * with infinity where the field reports no surface), placeCellVertices fits the cell, face and
 * edge vertices from them, and the cell then becomes a leaf or is split. One set of position,
 * potential and gradient buffers serves every level, so what a cell needs from its own grid has to
 * be used or stored before its first child is entered. The per-level lattices carry samples from a
 * split cell to its children and between siblings.
 */
#include "dualoctree/tOctreeBuildContext.h"

#include "core/qzFloatFlagBit.h"
#include "dualoctree/qzBlockVertexFit.h"
#include "dualoctree/tVertexTable.h"

#include <algorithm>
#include <limits>

namespace {

// Features 0 to 5 are the faces and 6 to 17 the edges; placeCellVertices decodes the index in that
// order.
constexpr std::uint32_t kFeatureCount = 18;

// A grid of n = 2 has only 8 points, fewer than a leaf's 18 features, hence the floor. The product
// is taken in 64 bits because n * n * n wraps in 32 from n = 1626 on.
std::uint64_t sampleRoom(std::uint32_t n) {
  return std::max<std::uint64_t>(std::uint64_t(n) * n * n, kFeatureCount);
}

/// z with bit 0 of its bit pattern set: a vertex placed by minimisation.
float marked(float z) { return qz::meshlib::withFlagBit(z, true); }

} // namespace

tOctreeBuildContext::tOctreeBuildContext(qzDualOctree& octree, const tField& field,
                                         tVertexTable& table, float precision,
                                         std::uint32_t maxLevel, std::uint32_t batchLevel,
                                         std::uint32_t n)
    : mOctree(octree), mField(field), mTable(table), mPrecision(precision), mMaxLevel(maxLevel),
      mBatchLevel(batchLevel), mN(n),
      mNormalisedTarget(field.getTargetPotentialValue() / octree.getHalfExtent()),
      mPositions(sampleRoom(n)), mPotentials(qz::meshlib::allocateAlignedFloats(sampleRoom(n))),
      mGradients(sampleRoom(n)), mPendingPositions(sampleRoom(n)),
      mPendingPotentials(qz::meshlib::allocateAlignedFloats(sampleRoom(n))),
      mPendingGradients(sampleRoom(n)) {}

Wm4::Vector3<float> tOctreeBuildContext::toWorld(const Wm4::Vector3<float>& p) const {
  return mOctree.getOffset() + p * mOctree.getHalfExtent();
}

// Either path writes entries 0 to count - 1 only; what lies beyond keeps older values.
void tOctreeBuildContext::sample(const tBatch& positions, std::uint32_t count,
                                 const qzBBox& worldBox, bool batched, float* potentials,
                                 tBatch& gradients) {
  if (batched) {
    mField.multisamplePotentialAndGradient(positions, count, worldBox, potentials, gradients);
    return;
  }
  Wm4::Vector3<float> gradient;
  for (std::uint32_t i = 0; i < count; ++i) {
    potentials[i] = mField.samplePotentialAndGradient(positions.get(i), gradient);
    gradients.set(i, gradient);
  }
}

tSharedSampleLattice* tOctreeBuildContext::lattice(std::uint32_t level) {
  if (mN > tSharedSampleLattice::kLargestN) return nullptr;
  if (mLattices.size() <= level) mLattices.resize(level + 1);
  if (!mLattices[level]) mLattices[level] = std::make_unique<tSharedSampleLattice>(mN);
  return mLattices[level].get();
}

void tOctreeBuildContext::sampleGrid(const tCellFrame& cell, const qzBBox& worldBox,
                                     bool batched) {
  const std::uint32_t count = mN * mN * mN, level = cell.key.level;
  float* potentials = mPotentials.get();
  // The parent cleared its lattice, and filled it if it was sampled itself, before entering this
  // child. The root has no parent and is sampled in full.
  tSharedSampleLattice* shared = level > 0 ? lattice(level - 1) : nullptr;
  if (!shared) {
    sample(mPositions, count, worldBox, batched, potentials, mGradients);
    return;
  }
  // The octant is the lowest bit of each key coordinate: x = 5, y = 2, z = 3 gives 1 + 0 + 4 =
  // child 5.
  const unsigned child =
      (cell.key.x & 1u) | unsigned(cell.key.y & 1u) << 1 | unsigned(cell.key.z & 1u) << 2;
  mPending.clear();
  Wm4::Vector3<float> gradient;
  for (std::uint32_t i = 0; i < count; ++i) {
    // A hit writes the potential straight into its grid slot; a miss only notes the index for the
    // batch below.
    if (shared->find(shared->childPoint(child, i), mPositions.get(i), potentials[i], gradient))
      mGradients.set(i, gradient);
    else
      mPending.push_back(i);
  }
  const std::uint32_t pending = std::uint32_t(mPending.size());
  if (pending == count) {
    sample(mPositions, count, worldBox, batched, potentials, mGradients);
  } else if (pending > 0) {
    // The missing points are packed to the front so that one call samples them; mPending[j] leads
    // each result back to its grid slot.
    for (std::uint32_t j = 0; j < pending; ++j)
      mPendingPositions.set(j, mPositions.get(mPending[j]));
    sample(mPendingPositions, pending, worldBox, batched, mPendingPotentials.get(),
           mPendingGradients);
    for (std::uint32_t j = 0; j < pending; ++j) {
      potentials[mPending[j]] = mPendingPotentials.get()[j];
      mGradients.set(mPending[j], mPendingGradients.get(j));
    }
  }
  // Runs over found and new points alike, so later siblings find every point of this grid that
  // they share.
  for (std::uint32_t i = 0; i < count; ++i)
    shared->store(shared->childPoint(child, i), mPositions.get(i), potentials[i],
                  mGradients.get(i));
}

void tOctreeBuildContext::subdivideNode(const tCellFrame& cell, float start, float end) {
  const std::uint32_t level = cell.key.level;
  const float u = mOctree.getHalfExtent();
  const qzBBox world = qzBBox::Make(toWorld(cell.boxMin), toWorld(cell.boxMax));
  const std::uint32_t n = mN, count = n * n * n;
  // Without a surface in the box the field is not sampled: every potential becomes infinity, while
  // positions and gradients still hold an earlier cell's values.
  const bool sampled = mField.isosurfaceInsideBBox(world);
  if (sampled) {
    const float t = 1.0f / float(n - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
      // x runs fastest: with n = 3, i = 14 gives steps 2, 1, 1 and so s = (1, 0.5, 0.5).
      const float s[3] = {float(i % n) * t, float((i / n) % n) * t, float(i / (n * n)) * t};
      Wm4::Vector3<float> p;
      // Where s is 0 or 1 this form returns the box side exactly. The lattice compares positions
      // bit for bit, so another form of the interpolation could lose shared points.
      for (int a = 0; a < 3; ++a) p[a] = (1.0f - s[a]) * cell.boxMin[a] + s[a] * cell.boxMax[a];
      mPositions.set(i, toWorld(p));
    }
    sampleGrid(cell, world, level >= mBatchLevel);
  } else {
    std::fill_n(mPotentials.get(), count, std::numeric_limits<float>::infinity());
  }

  Wm4::Vector3<float> vertex;
  float w = 0.0f;
  const double error = placeCellVertices(cell, vertex, w);
  // A NaN error fails the first test, so such a cell is split until the maximum level stops it.
  if (double(mPrecision) > error || level >= mMaxLevel) {
    float value = w;
    // The negated test also catches NaN. The fitted w is then replaced by the field's value at the
    // vertex, divided by the half extent like the feature values below.
    if (!(error > 0.0)) {
      Wm4::Vector3<float> gradient;
      value = mField.samplePotentialAndGradient(toWorld(vertex), gradient) / u;
    }
    cell.node->setLeafCentroid(vertex, value);
    // The grid is no longer needed in a leaf, so its buffers take the 18 features. mFeatures still
    // points to this cell's records, as no child has been visited.
    for (std::uint32_t i = 0; i < kFeatureCount; ++i)
      mPositions.set(
          i, toWorld(Wm4::Vector3<float>(mFeatures[i]->x, mFeatures[i]->y, mFeatures[i]->z)));
    sample(mPositions, kFeatureCount, world, level >= mBatchLevel, mPotentials.get(), mGradients);
    for (std::uint32_t i = 0; i < kFeatureCount; ++i) {
      mFeatures[i]->value = mPotentials.get()[i] / u;
      mFeatures[i]->z = marked(mFeatures[i]->z);
    }
    mOctree.setProgressValue(end);
    return;
  }

  // The children's grids meet this cell's at every other point of theirs.
  if (tSharedSampleLattice* shared = lattice(level)) {
    // The lattice still holds the last cell split at this level. It is cleared even if this cell
    // was not sampled, or its children would search another cell's samples.
    shared->clear();
    if (sampled)
      for (std::uint32_t i = 0; i < count; ++i)
        shared->store(shared->ownPoint(i), mPositions.get(i), mPotentials.get()[i],
                      mGradients.get(i));
  }
  cell.node->setChildNodes(new qzDualOctreeNode[8]);
  // Each child gets an eighth of the range: from [0, 1] child 2 covers 0.25 to 0.375, and its own
  // children 1/64 each.
  const float step = (end - start) * 0.125f;
  float s = start;
  for (unsigned m = 0; m < 8; ++m) {
    subdivideNode(cell.getChildCell(m), s, s + step);
    s += step;
  }
}

double tOctreeBuildContext::placeCellVertices(const tCellFrame& cell, Wm4::Vector3<float>& vertex,
                                              float& w) {
  const std::uint32_t b = mN - 1;
  tBlockSamples samples;
  samples.n = mN;
  samples.potentials = mPotentials.get();
  samples.gradients = &mGradients;
  samples.cellMin = cell.boxMin;
  samples.cellMax = cell.boxMax;
  samples.halfExtent = mOctree.getHalfExtent();
  samples.precision = mPrecision;
  samples.normalisedTarget = mNormalisedTarget;

  // The whole grid gives the cell vertex, fitted in double; the faces and edges below are fitted
  // in float.
  double error = fitBlockVertex<double>(tBlockRange{{0, 0, 0}, {b, b, b}}, samples, vertex, w);
  for (unsigned i = 0; i < kFeatureCount; ++i) {
    tBlockRange block{{0, 0, 0}, {b, b, b}};
    tMetaNodeCommon::tVertexKey key;
    if (i < 6) {
      const unsigned a = i >> 1;
      // Fixing one axis leaves a flat block: i = 3 is axis 1 with the odd bit set, so y stays at
      // b, the upper y face.
      block.lo[a] = block.hi[a] = (i & 1u) ? b : 0;
      key = tMetaNodeCommon::getFaceCentreKey(cell.key, i);
    } else {
      // Edges come four to an axis, and the two low bits choose the side on the other two axes: i
      // = 13 gives k = 7, axis 1, with both other axes at b.
      const unsigned k = i - 6, axis = k >> 2;
      const unsigned a1 = firstOtherAxis(axis), a2 = secondOtherAxis(axis);
      block.lo[a1] = block.hi[a1] = (k & 1u) * b;
      block.lo[a2] = block.hi[a2] = ((k >> 1) & 1u) * b;
      key = tMetaNodeCommon::getEdgeCentreKey(cell.key, k);
    }
    Wm4::Vector3<float> position;
    float featureW = 0.0f;
    error = std::max(error, fitBlockVertex<float>(block, samples, position, featureW));
    // Cells that share a face or edge form the same key and so address the same table entry. The
    // returned pointer lets a leaf write the sampled value later.
    mFeatures[i] = mTable.set(key, {position[0], position[1], marked(position[2]), featureW});
  }
  return error;
}
