/*
 * Builds the coloured lines of the manipulators and looks up their plain or highlighted axis
 * colours.
 */
#include "qzGizmoKindSupport.h"

#include <qz3DManipulation/qzGizmoNode.h>

namespace qz::impl {

using tVector = Wm4::Vector3<float>;

qzPointer<qzLine> finishLine(qzLine* line, float width, const Wm4::ColorRGB& color) {
  line->setWidth(width);
  line->setColor(color);
  line->UpdateMS(true, false, -2);
  line->UpdateGS(true);
  return qzPointer<qzLine>(line);
}

// Runs from the origin to the unit tip, so its world length comes from the transforms above it.
qzPointer<qzLine> axisLine(unsigned axis, float width) {
  auto* line = new qzLine(2u);
  line->setVertexPosition(0, tVector::ZERO);
  line->setVertexPosition(1, qzGizmoNode::csAxes[axis]);
  line->setIndex(0, 0);
  line->setIndex(1, 1);
  return finishLine(line, width, qzGizmoNode::csColors[axis]);
}

const Wm4::ColorRGBA& axisColorFor(unsigned axis, int highlighted) {
  // Made on first use, after the node's colour tables are.
  static const Wm4::ColorRGBA colors[2][3] = {
      {opaque(qzGizmoNode::csColors[0]), opaque(qzGizmoNode::csColors[1]), opaque(qzGizmoNode::csColors[2])},
      {opaque(qzGizmoNode::csColorsHighlight[0]), opaque(qzGizmoNode::csColorsHighlight[1]),
       opaque(qzGizmoNode::csColorsHighlight[2])}};
  // A highlighted value of -1 matches no axis and so gives the plain colour; axis must be 0 to 2.
  return colors[int(axis) == highlighted ? 1 : 0][axis];
}

} // namespace qz::impl
