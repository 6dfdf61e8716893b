/*
 * Builds the translate gizmo, an axis line and an arrowhead for each of three axes, and later sets
 * their culling and colours in pairs. build must come first, because show and applyColors index
 * both vectors without checking their size.
 */
#include <qz3DManipulation/qzGizmoNodeTranslate.h>
#include <qz3DManipulation/qzGizmoNode.h>

#include "qzGizmoKindSupport.h"

namespace qz {

using namespace impl;
using tVector = Wm4::Vector3<float>;

void qzGizmoNodeTranslate::build(qzGizmoNode& gizmo) {
  mGizmo = &gizmo;
  // Half the width of an arrowhead 0.2 long, about 0.083; the two strokes meet at the tip at 45
  // degrees.
  const float h = 0.2f * std::tan(0.3926991f);
  for (unsigned i = 0; i < 3; ++i) {
    mAxes.push_back(axisLine(i, 2.5f));
    gizmo.attachChild(mAxes.back());
    auto* arrow = new qzLine(3u);
    arrow->setVertexPosition(0, tVector(-0.2f, h, 0));
    // The tip is the local origin, so the translation below puts it exactly on the axis end.
    arrow->setVertexPosition(1, tVector::ZERO);
    arrow->setVertexPosition(2, tVector(-0.2f, -h, 0));
    for (unsigned k = 0; k < 3; ++k) arrow->setIndex(k, k);
    mArrows.push_back(finishLine(arrow, 1.8f, qzGizmoNode::csColors[i]));
    mArrows.back()->editLocalTransform(true).SetTranslate(qzGizmoNode::csAxes[i]);
    gizmo.attachChild(mArrows.back());
  }
  mHighlightColor = Wm4::ColorRGBA(1, 1, 1, 1);
}

void qzGizmoNodeTranslate::show(bool shown) {
  for (unsigned i = 0; i < 3; ++i) {
    mAxes[i]->setCullingMode(cullingFor(shown && axisEnabled(i)));
    mArrows[i]->setCullingMode(cullingFor(shown && axisEnabled(i)));
  }
}

void qzGizmoNodeTranslate::applyColors(int highlighted) {
  for (unsigned i = 0; i < 3; ++i) {
    mAxes[i]->setColor(axisColorFor(i, highlighted));
    mArrows[i]->setColor(axisColorFor(i, highlighted));
  }
}

} // namespace qz
