/*
 * Scales the referenced objects about the drag centre while the mouse moves along one picked axis.
 * A press fixes the frame, start point and axis tip; each move builds the whole scale since the
 * press in mDrag and has the node apply it. A release applies the last position, drops the pick
 * and hands mDrag to the listeners. The pick must exist before the press, as this code only clears
 * it.
 */
#include <qz3DManipulation/qzGizmoControllerScale.h>

#include "qzListenerList.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cmath>

namespace qz {

qzGizmoControllerScale::~qzGizmoControllerScale() = default;

Wm4::Vector3<float> qzGizmoControllerScale::getResultingScale(float factor) const {
  if (mNode && mNode->shouldUseUniformScale()) return Wm4::Vector3<float>(factor, factor, factor);
  Wm4::Vector3<float> scale(1.0f, 1.0f, 1.0f);
  if (mPicked >= 0) scale[mPicked] = factor;
  return scale;
}

void qzGizmoControllerScale::setMouseScalePressed(qzGizmoNode* node, const qzCamera& camera,
                                                  const Wm4::Vector2<float>& mouse) {
  pressOnAxis(node, camera, mouse);
  if (node && mPicked >= 0) node->setActiveState(unsigned(mPicked), true);
  // Taken once at the press, so the axis length that moves are measured against stays fixed during
  // the drag.
  mTip = node && mPicked >= 0 ? node->getWorldTransform().ApplyForward(qzGizmoNode::csAxes[mPicked], true)
                              : Wm4::Vector3<float>::ZERO;
  // pressOnAxis returns before its own reset when there is no node or pick, and an old drag would
  // then reach the listeners on release.
  mDrag.MakeIdentity();
  if (node) node->setScaleReference(Wm4::Vector3<float>(1.0f, 1.0f, 1.0f));
  gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onScaleManipulatorStart(); });
}

void qzGizmoControllerScale::setMouseScalePos(qzGizmoNode* node, const qzCamera& camera,
                                              const Wm4::Vector2<float>& mouse) {
  if (mPicked < 0 || !node || mouse.X() < 0.0f || mouse.X() > 1.0f || mouse.Y() < 0.0f || mouse.Y() > 1.0f) return;
  Wm4::Vector3<float> point;
  float parameter = 0.0f;
  if (!getProjectedPoint(camera, mouse, node->shouldRestrictPositionBetweenNearFar(), point, parameter)) return;
  const Wm4::Vector3<float> c = mFrame.GetTranslate();
  const Wm4::Vector3<float> v = mTip - c;
  const float s = v.Dot(point - mStart) / v.Dot(v);
  // A gizmo shrunk to a point (zero pixel size) has no axis length to
  // measure against: no factor rather than NaN in the objects' transforms.
  if (!std::isfinite(s)) return;
  // s is the drag in axis lengths: 0.5 gives 1.5, -1 gives 0.5 and -3 gives 0.25. Both branches
  // meet at 1, and pulling backwards shrinks without mirroring.
  const float factor = s < 0.0f ? 1.0f / (1.0f - s) : 1.0f + s;
  if (!mFrame.IsRSMatrix()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "The gizmo must have an RS matrix (qzGizmoControllerScale::setMouseScalePos)";
    return;
  }
  const Wm4::Vector3<float> k = getResultingScale(factor);
  qzGizmoNode::ComputeHomotheticTransform(k, mFrame.GetRotate(), c, mDrag);
  node->applyWorldTransformForReferencedObjects(mDrag);
  node->setScaleReference(k);
}

void qzGizmoControllerScale::setMouseScaleReleased(qzGizmoNode* node, const qzCamera& camera,
                                                   const Wm4::Vector2<float>& mouse) {
  // Needs the axis index, so it must come before mPicked is cleared.
  if (node && mPicked >= 0) node->setActiveState(unsigned(mPicked), false);
  setMouseScalePos(node, camera, mouse);
  mPicked = -1;
  gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onScaleManipulatorEnd(mDrag); });
}

} // namespace qz
