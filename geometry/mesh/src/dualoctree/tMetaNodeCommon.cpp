/*
 * Converts between cell coordinates, position codes and positions, and builds the keys of a cell's
 * corners, edge centres and face centres. Codes do not depend on the level, so neighbouring cells
 * of different sizes reach the same vertex-table entry for a shared point.
 */
#include "dualoctree/tMetaNodeCommon.h"

#include "dualoctree/qzOctreeRoutines.h"

#include <qzMeshLib/qzDualOctreeNode.h>

tMetaNodeCommon tMetaNodeCommon::childKey(unsigned i) const {
  tMetaNodeCommon child;
  // With x = 2 and i = 5, bit 0 is set and the child's x is 5.
  child.x = std::uint16_t(2u * x + (i & 1u));
  child.y = std::uint16_t(2u * y + ((i >> 1) & 1u));
  child.z = std::uint16_t(2u * z + ((i >> 2) & 1u));
  child.level = std::uint16_t(level + 1u);
  return child;
}

std::uint32_t tMetaNodeCommon::positionCode(std::uint32_t j, unsigned level) {
  const std::uint32_t cells = 1u << level;
  return j == cells ? 1u : cornerPositionCode(cells - 1u + j);
}

float tMetaNodeCommon::codePosition(std::uint32_t code) {
  if (code < 2) return float(code);
  std::uint32_t f = 1;
  while (f < code) f <<= 1;
  // Code 3 gives f = 4 and (6 - 4 - 1) / 4 = 0.25; code 4 gives 0.75.
  return float(2u * code - f - 1u) / float(f);
}

tMetaNodeCommon::tVertexKey tMetaNodeCommon::getCornerKey(const tMetaNodeCommon& cell,
                                                          unsigned corner) {
  std::uint32_t codes[3];
  for (unsigned a = 0; a < 3; ++a)
    codes[a] = positionCode(cell.coordinate(a) + ((corner >> a) & 1u), cell.level);
  return tVertexKey::make(codes[0], codes[1], codes[2]);
}

tMetaNodeCommon::tVertexKey tMetaNodeCommon::getEdgeCentreKey(const tMetaNodeCommon& cell,
                                                              unsigned edge) {
  // Edge 6 runs along y (6 >> 2 = 1), on the low x side and the high z side.
  const unsigned k = edge >> 2, a1 = firstOtherAxis(k), a2 = secondOtherAxis(k);
  std::uint32_t codes[3];
  // A cell's middle is no grid point of its own level, so it is named one level deeper: cell 1 of
  // level 1 has its middle at 3/4.
  codes[k] = positionCode(2u * cell.coordinate(k) + 1u, cell.level + 1u);
  codes[a1] = positionCode(cell.coordinate(a1) + (edge & 1u), cell.level);
  codes[a2] = positionCode(cell.coordinate(a2) + ((edge >> 1) & 1u), cell.level);
  return tVertexKey::make(codes[0], codes[1], codes[2]);
}

tMetaNodeCommon::tVertexKey tMetaNodeCommon::getFaceCentreKey(const tMetaNodeCommon& cell,
                                                              unsigned face) {
  const unsigned k = face >> 1;
  std::uint32_t codes[3];
  for (unsigned a = 0; a < 3; ++a)
    codes[a] = a == k ? positionCode(cell.coordinate(a) + (face & 1u), cell.level)
                      : positionCode(2u * cell.coordinate(a) + 1u, cell.level + 1u);
  return tVertexKey::make(codes[0], codes[1], codes[2]);
}
