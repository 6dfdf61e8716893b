#pragma once

// The minimal edge shared by four cells around an edge: the edge of the
// deepest of them (the first on equal levels), given by that cell's two
// corner keys at the ends along the axis and the key of its edge's centre.

#include "dualoctree/tMetaNodeWithNgbs.h"

struct tMinimalEdge {
  /// Index of the deepest cell.
  unsigned deepest = 0;
  tMetaNodeCommon::tVertexKey lower, upper, middle;

  /// False, leaving the record as it was, when one of the four is an inner
  /// node; axis 0, 1, 2 for x, y, z.
  bool find(unsigned axis, const tMetaNodeWithNgbs::tCompactMetaNode* const (&cells)[4]);

  /// The centre of the face between first and second, which differ on axis
  /// across (first the lower), taken on the strictly deeper of the two,
  /// else on second.
  static tMetaNodeCommon::tVertexKey faceCentre(const tMetaNodeCommon& first,
                                                const tMetaNodeCommon& second, unsigned across) {
    return first.level > second.level ? tMetaNodeCommon::getFaceCentreKey(first, 2 * across + 1)
                                       : tMetaNodeCommon::getFaceCentreKey(second, 2 * across);
  }
};
