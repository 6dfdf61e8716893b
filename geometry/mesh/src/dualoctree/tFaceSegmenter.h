#pragma once

// Collects the segments that cut the boundary of one leaf cell into
// triangle fans, one per minimal face on it: for every minimal edge on the
// boundary its two halves, and for each minimal face beside it that lies
// inside one of the cell's faces, centre to edge end and centre to edge
// midpoint. A face's four sides so give its centre a fan of eight
// triangles.

#include "dualoctree/tSegmenterBase.h"

#include <cstdint>

class tFaceSegmenter final : public tSegmenterBase<tFaceSegmenter> {
public:
  /// For the leaf cell of that compact meta node.
  explicit tFaceSegmenter(const tMeta& cell);

  bool processFaceX(const tMeta& lower, const tMeta& upper) override {
    return refinesFace(lower, upper);
  }
  bool processFaceY(const tMeta& lower, const tMeta& upper) override {
    return refinesFace(lower, upper);
  }
  bool processFaceZ(const tMeta& lower, const tMeta& upper) override {
    return refinesFace(lower, upper);
  }

  /// The segments of one minimal edge along axis and of the faces beside
  /// it; true (nothing recorded) while one of the four cells is inner.
  bool segment(unsigned axis, const tMeta& q0, const tMeta& q1, const tMeta& q2, const tMeta& q3);

  /// The point lies on one of the cell's faces, off its edges and corners.
  bool isOnCellFace(const tMetaNodeCommon::tVertexKey& key) const;

  /// The cell's face planes in [0, 1]: x low, x high, y low, y high, z low, z high.
  float mFacePositions[6];
  /// Their position codes, in the same order.
  std::int32_t mFaceCodes[6];

private:
  static bool refinesFace(const tMeta& lower, const tMeta& upper) {
    return !lower.isLeafOrNull() || !upper.isLeafOrNull();
  }
};
