/*
 * Answers the dual-grid walk's refinement questions from leaf status: while some cell around an
 * element is not a leaf, the callback returns true and the walk descends; once all are leaves, it
 * adds one to a total and returns false. The face and edge callbacks of the three axes feed the
 * same two totals. The walk reaches each element once at its finest level, so no check for
 * duplicates is needed.
 */
#include "dualoctree/tComputeNoOctreeVertices.h"

#include <initializer_list>

bool tComputeNoOctreeVertices::processVoxel(const qzDualOctreeNode& cell) {
  // An empty node is no leaf either, and the walk lets it stand for itself, so the tree must hold
  // none or the refinement would not end.
  if (!cell.isLeaf()) return true;
  ++mNoVoxels;
  return false;
}

bool tComputeNoOctreeVertices::countFace(const qzDualOctreeNode& lower,
                                         const qzDualOctreeNode& upper) {
  // One refined side is enough to go on: a leaf beside a cell with eight leaf children ends as
  // four faces, the leaf repeated in each.
  if (!lower.isLeaf() || !upper.isLeaf()) return true;
  ++mNoFaces;
  return false;
}

bool tComputeNoOctreeVertices::countEdge(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                                         const qzDualOctreeNode& q2, const qzDualOctreeNode& q3) {
  // The same leaf may fill two of the four places, where the edge lies inside a larger cell's
  // face.
  if (!q0.isLeaf() || !q1.isLeaf() || !q2.isLeaf() || !q3.isLeaf()) return true;
  ++mNoEdges;
  return false;
}

bool tComputeNoOctreeVertices::processFaceX(const qzDualOctreeNode& lower,
                                            const qzDualOctreeNode& upper) {
  return countFace(lower, upper);
}
bool tComputeNoOctreeVertices::processFaceY(const qzDualOctreeNode& lower,
                                            const qzDualOctreeNode& upper) {
  return countFace(lower, upper);
}
bool tComputeNoOctreeVertices::processFaceZ(const qzDualOctreeNode& lower,
                                            const qzDualOctreeNode& upper) {
  return countFace(lower, upper);
}
bool tComputeNoOctreeVertices::processEdgeX(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                                            const qzDualOctreeNode& q2,
                                            const qzDualOctreeNode& q3) {
  return countEdge(q0, q1, q2, q3);
}
bool tComputeNoOctreeVertices::processEdgeY(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                                            const qzDualOctreeNode& q2,
                                            const qzDualOctreeNode& q3) {
  return countEdge(q0, q1, q2, q3);
}
bool tComputeNoOctreeVertices::processEdgeZ(const qzDualOctreeNode& q0, const qzDualOctreeNode& q1,
                                            const qzDualOctreeNode& q2,
                                            const qzDualOctreeNode& q3) {
  return countEdge(q0, q1, q2, q3);
}

bool tComputeNoOctreeVertices::processVertex(const qzDualOctreeNode& m0, const qzDualOctreeNode& m1,
                                             const qzDualOctreeNode& m2, const qzDualOctreeNode& m3,
                                             const qzDualOctreeNode& m4, const qzDualOctreeNode& m5,
                                             const qzDualOctreeNode& m6,
                                             const qzDualOctreeNode& m7) {
  // On true the walk replaces inner cells by their children at the same point and asks again, so a
  // point adds one at most.
  for (const qzDualOctreeNode* m : {&m0, &m1, &m2, &m3, &m4, &m5, &m6, &m7})
    if (!m->isLeaf()) return true;
  ++mNoVertices;
  return false;
}
