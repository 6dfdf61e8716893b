/*
 * Records each minimal edge as two connected halves, or asks for further refinement by returning
 * true.
 */
#include "dualoctree/tEdgeSegmenter.h"

#include "dualoctree/tMinimalEdge.h"

bool tEdgeSegmenter::segment(unsigned axis, const tMeta& q0, const tMeta& q1, const tMeta& q2,
                             const tMeta& q3) {
  tMinimalEdge edge;
  if (!edge.find(axis, {&q0, &q1, &q2, &q3})) return true;
  if (mAppendForward) {
    mSegments.emplace_back(edge.lower, edge.middle);
    mSegments.emplace_back(edge.middle, edge.upper);
  } else {
    // Pushing the lower half first leaves upper-middle, then middle-lower at the front.
    mSegments.emplace_front(edge.middle, edge.lower);
    mSegments.emplace_front(edge.upper, edge.middle);
  }
  return false;
}
