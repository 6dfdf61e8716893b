#include "dualoctree/tMinimalEdge.h"

bool tMinimalEdge::find(unsigned axis,
                        const tMetaNodeWithNgbs::tCompactMetaNode* const (&cells)[4]) {
  for (const auto* cell : cells)
    if (!cell->isLeafOrNull()) return false;
  unsigned a = 0;
  for (unsigned j = 1; j < 4; ++j)
    if (cells[j]->key.level > cells[a]->key.level) a = j;
  // Corners A and B of the deepest cell at the edge's ends, and its edge M
  // on the shared edge.
  static constexpr unsigned kCornerY[4] = {5, 4, 1, 0};
  unsigned cornerA, cornerB, middleEdge;
  if (axis == 0) {
    cornerA = 6 - 2 * a;
    cornerB = 7 - 2 * a;
    middleEdge = 3 - a;
  } else if (axis == 1) {
    cornerA = kCornerY[a];
    cornerB = kCornerY[a] + 2;
    middleEdge = 4 + (3 - a);
  } else {
    cornerA = 3 - a;
    cornerB = 7 - a;
    middleEdge = 8 + (3 - a);
  }
  const tMetaNodeCommon& key = cells[a]->key;
  deepest = a;
  lower = tMetaNodeCommon::getCornerKey(key, cornerA);
  upper = tMetaNodeCommon::getCornerKey(key, cornerB);
  middle = tMetaNodeCommon::getEdgeCentreKey(key, middleEdge);
  return true;
}
