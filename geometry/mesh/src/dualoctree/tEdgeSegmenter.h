#pragma once

// Collects the outline of one leaf face: every minimal edge along the
// face's sides, walked from its lower to its upper end, adds its two
// halves (end to midpoint, midpoint to other end). With mAppendForward the
// halves are appended in walk order; without, the reversed chain is put in
// front of the list, so that four side walks with the right flags give one
// closed loop.

#include "dualoctree/tSegmenterBase.h"

class tEdgeSegmenter final : public tSegmenterBase<tEdgeSegmenter> {
public:
  bool processFaceX(const tMeta&, const tMeta&) override { return true; }
  bool processFaceY(const tMeta&, const tMeta&) override { return true; }
  bool processFaceZ(const tMeta&, const tMeta&) override { return true; }

  /// The segments of one minimal edge along axis; true (nothing recorded)
  /// while one of the four cells is an inner node.
  bool segment(unsigned axis, const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3);

  bool mAppendForward = true;
};
