/*
 * Turns the leaf cells, faces and edges reported by the dual walk into tetrahedra and shared
 * vertices. The process methods return true while one of their cells is still an inner node, so
 * that the walk goes finer, and false once the place is handled. meshEdge polygonizes around an
 * edge and queues segments in crossingBatch; processVoxel and face empty that queue before they
 * place vertices, because the placement reads the crossing records. The three timers' totals are
 * kept apart, with the flushes counted as edge time.
 */
#include "dualoctree/tOctreeMesherProcessingFunctor.h"

#include "dualoctree/tMinimalEdge.h"
#include "dualoctree/tSharedVertices.h"

#include <cassert>

// The octree's offset and half extent are copied here, so its frame must be final before the
// functor is made.
tOctreeMesherProcessingFunctor::tOctreeMesherProcessingFunctor(tMeshingContext& meshingContext,
                                                               const tField& meshedField)
    : context(&meshingContext), field(&meshedField), offset(meshingContext.octree->getOffset()),
      halfExtent(meshingContext.octree->getHalfExtent()),
      sharedVertexList(&meshingContext.sharedVertexList) {}

void tOctreeMesherProcessingFunctor::flushCrossings() {
  edgeTimer.snapTime();
  flushEdgeHermiteData(crossingBatch, *context);
  edgeTime += double(edgeTimer.getElapsedMs(true));
}

bool tOctreeMesherProcessingFunctor::processVoxel(const tMeta& cell) {
  if (!cell.node->isLeaf()) return true;
  // makeCellVertices looks up crossing records and marks them as shared; a crossing still in the
  // queue would be missing from its fit.
  flushCrossings();
  makeCellVertices(*this, cell);
  return false;
}

bool tOctreeMesherProcessingFunctor::face(unsigned axis, const tMeta& lower, const tMeta& upper) {
  if (!lower.node->isLeaf() || !upper.node->isLeaf()) return true;
  flushCrossings();
  // A minimal face belongs to the strictly deeper cell, else to the upper one: on axis 1 that is
  // face 3 of lower or face 2 of upper. This must agree with tMinimalEdge::faceCentre, or the face
  // vertex looked up here would not be the one meshEdge used.
  if (lower.key.level > upper.key.level)
    makeFaceVertices(*this, lower, 2 * axis + 1);
  else
    makeFaceVertices(*this, upper, 2 * axis);
  return false;
}

bool tOctreeMesherProcessingFunctor::processFaceX(const tMeta& lower, const tMeta& upper) {
  return face(0, lower, upper);
}
bool tOctreeMesherProcessingFunctor::processFaceY(const tMeta& lower, const tMeta& upper) {
  return face(1, lower, upper);
}
bool tOctreeMesherProcessingFunctor::processFaceZ(const tMeta& lower, const tMeta& upper) {
  return face(2, lower, upper);
}

namespace {
bool allLeaves(const tMetaNodeWithNgbs& q0, const tMetaNodeWithNgbs& q1,
               const tMetaNodeWithNgbs& q2, const tMetaNodeWithNgbs& q3) {
  return q0.node->isLeaf() && q1.node->isLeaf() && q2.node->isLeaf() && q3.node->isLeaf();
}
} // namespace

bool tOctreeMesherProcessingFunctor::processEdgeX(const tMeta& q0, const tMeta& q1,
                                                  const tMeta& q2, const tMeta& q3) {
  if (!allLeaves(q0, q1, q2, q3)) return true;
  meshEdgeX(q0, q1, q2, q3);
  return false;
}
bool tOctreeMesherProcessingFunctor::processEdgeY(const tMeta& q0, const tMeta& q1,
                                                  const tMeta& q2, const tMeta& q3) {
  if (!allLeaves(q0, q1, q2, q3)) return true;
  meshEdgeY(q0, q1, q2, q3);
  return false;
}
bool tOctreeMesherProcessingFunctor::processEdgeZ(const tMeta& q0, const tMeta& q1,
                                                  const tMeta& q2, const tMeta& q3) {
  if (!allLeaves(q0, q1, q2, q3)) return true;
  meshEdgeZ(q0, q1, q2, q3);
  return false;
}

// Needs four leaves, as the process methods ensure. A leaf larger than the edge may fill two
// neighbouring places; its data pointer is then equal in both, which the tests below use to drop
// the missing face and the repeated segments.
unsigned tOctreeMesherProcessingFunctor::meshEdge(unsigned axis, const tMeta& q0, const tMeta& q1,
                                                  const tMeta& q2, const tMeta& q3) {
  edgeTimer.snapTime();
  const tMeta* q[4] = {&q0, &q1, &q2, &q3};
  const tSample* L[4];
  for (unsigned i = 0; i < 4; ++i) L[i] = q[i]->node->getLeafData();
  const tMetaNodeWithNgbs::tCompactMetaNode compact[4] = {
      {q0.key, q0.node}, {q1.key, q1.node}, {q2.key, q2.node}, {q3.key, q3.node}};
  tMinimalEdge edge;
  edge.find(axis, {&compact[0], &compact[1], &compact[2], &compact[3]});
  const tSample* sM = getVertexSample(*context, edge.middle);
  const tSample* sA = getExactVertexSample(*context, edge.lower);
  const tSample* sB = getExactVertexSample(*context, edge.upper);
  // At most 2 + 4 * 5 + 4 * 3 = 34 keys are written, so kCapacity must not be smaller.
  unsigned n = 0;
  segmentKeys[n++] = makeEdgeKey(sA, sM);
  segmentKeys[n++] = makeEdgeKey(sB, sM);

  const unsigned a1 = firstOtherAxis(axis), a2 = secondOtherAxis(axis);
  // Two cells that meet in a face around the edge: i is the lower one on axis across, as
  // faceCentre expects.
  struct tPair {
    unsigned i, j, across;
    // P to Q runs q0 -> q1 -> q3 -> q2 -> q0 around the edge.
    unsigned p, q;
  };
  const tPair pairs[4] = {{0, 1, a1, 0, 1}, {2, 3, a1, 3, 2}, {0, 2, a2, 2, 0}, {1, 3, a2, 1, 3}};
  // Around y the cells are ordered by x, then z, which turns the opposite way to y, z around x and
  // x, y around z. Swapping the ends keeps the orientation of the tetrahedra the same for all
  // axes.
  const tSample* E1 = axis == 1 ? sB : sA;
  const tSample* E2 = axis == 1 ? sA : sB;
  for (unsigned f = 0; f < 4; ++f) {
    const tPair& pair = pairs[f];
    // One leaf on both sides means there is no face between them, and a pair of level 0 cells is
    // left out as well.
    if (L[pair.i] == L[pair.j] || (q[pair.i]->key.level == 0 && q[pair.j]->key.level == 0))
      continue;
    const tSample* sF = getVertexSample(
        *context, tMinimalEdge::faceCentre(q[pair.i]->key, q[pair.j]->key, pair.across));
    const tSample* P = L[pair.p];
    const tSample* Q = L[pair.q];
    // These are the same four tetrahedra as in the general branch, but a mirrored one is expressed
    // by the order of its corners instead of by the last argument, and the calls come in another
    // order.
    if (axis == 2 && f == 0) {
      polygonizeTetrahedron(*context, sA, sM, sF, L[0], false);
      polygonizeTetrahedron(*context, sA, sM, L[1], sF, false);
      polygonizeTetrahedron(*context, sM, sB, sF, L[0], false);
      polygonizeTetrahedron(*context, sM, sB, L[1], sF, false);
    } else {
      polygonizeTetrahedron(*context, E1, sM, sF, P, false);
      polygonizeTetrahedron(*context, E1, sM, sF, Q, true);
      polygonizeTetrahedron(*context, E2, sM, sF, Q, false);
      polygonizeTetrahedron(*context, E2, sM, sF, P, true);
    }
    segmentKeys[n++] = makeEdgeKey(sA, sF);
    segmentKeys[n++] = makeEdgeKey(sB, sF);
    segmentKeys[n++] = makeEdgeKey(sM, sF);
    segmentKeys[n++] = makeEdgeKey(L[pair.i], sF);
    segmentKeys[n++] = makeEdgeKey(L[pair.j], sF);
  }
  // Level 0 cells add no segments to their own vertex, and a leaf in two neighbouring places adds
  // them once: if L[1] equals L[0], only q0 queues them.
  const bool leafKeys[4] = {q0.key.level >= 1, q1.key.level >= 1 && L[1] != L[0],
                            q2.key.level >= 1 && L[2] != L[0],
                            q3.key.level >= 1 && L[3] != L[1] && L[3] != L[2]};
  for (unsigned i = 0; i < 4; ++i) {
    if (!leafKeys[i]) continue;
    segmentKeys[n++] = makeEdgeKey(sA, L[i]);
    segmentKeys[n++] = makeEdgeKey(sB, L[i]);
    segmentKeys[n++] = makeEdgeKey(sM, L[i]);
  }
  assert(n <= tEdgeCrossingBatch::kCapacity);
  // The count handed over, and returned, includes segments without a sign change.
  computeEdgeHermiteData(segmentKeys, crossingBatch, n, *context);
  edgeTime += double(edgeTimer.getElapsedMs(true));
  return n;
}
