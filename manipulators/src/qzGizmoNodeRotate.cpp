/*
 * Builds the three rings of the rotate gizmo and changes their visibility, colour and draw method
 * afterwards. build must run first: it fills mRings, which the other methods index from 0 to 2
 * without checking its size. The same line objects are children of the gizmo node, so a change
 * made here reaches the scene directly.
 */
#include <qz3DManipulation/qzGizmoNodeRotate.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include "qzGizmoKindSupport.h"

namespace qz {

using namespace impl;
using tVector = Wm4::Vector3<float>;

void qzGizmoNodeRotate::build(qzGizmoNode& gizmo, unsigned ringVertices) {
  mGizmo = &gizmo;
  for (unsigned i = 0; i < 3; ++i) {
    auto* ring = new qzLine(ringVertices);
    for (unsigned j = 0; j < ringVertices; ++j) {
      const double a = double(j) * 2.0 * M_PI / double(ringVertices);
      const float c = float(std::cos(a)), s = float(std::sin(a));
      // Ring i is a unit circle in the plane perpendicular to axis i, and its vertex 0 lies on
      // axis (i + 1) % 3. Ring 2, for example, starts at (1, 0, 0) and runs towards (0, 1, 0).
      const tVector point = i == 0 ? tVector(0, c, s) : i == 1 ? tVector(s, 0, c) : tVector(c, s, 0);
      ring->setVertexPosition(j, point);
      ring->setIndex(j, j);
    }
    // The strip closes on the first vertex in place of drawing the last one.
    ring->setIndex(ringVertices - 1, 0);
    ring->setDrawMethod(qzLine::DM_BACK_FACED);
    mRings.push_back(finishLine(ring, 2.0f, qzGizmoNode::csColors[i]));
    gizmo.attachChild(mRings.back());
  }
  mHighlightColor = Wm4::ColorRGBA(1, 1, 1, 1);
}

void qzGizmoNodeRotate::show(bool shown) {
  for (unsigned i = 0; i < 3; ++i) mRings[i]->setCullingMode(cullingFor(shown && axisEnabled(i)));
}

void qzGizmoNodeRotate::applyColors(int highlighted) {
  for (unsigned i = 0; i < 3; ++i) mRings[i]->setColor(axisColorFor(i, highlighted));
}

void qzGizmoNodeRotate::setActiveState(unsigned axis, bool active) {
  // A -1 converted to unsigned fails the range test, so it changes no ring.
  if (axis < 3 && axisEnabled(axis)) mRings[axis]->setDrawMethod(active ? qzLine::DM_PLAIN : qzLine::DM_BACK_FACED);
}

} // namespace qz
