/*
 * Moves the referenced objects along one gizmo axis. updateTranslateHover puts the nearest enabled
 * axis into mPicked, pressOnAxis freezes the frame and start point and chooses a drag plane, and
 * getProjectedPoint maps later mouse positions back onto the axis line. setMousePos applies the
 * offset since the press, and setMouseReleased ends the drag and clears the pick. Mouse positions
 * are fractions of the viewport from 0 to 1, which the hover tests convert to pixels.
 */
#include <qz3DManipulation/qzGizmoControllerTranslate.h>

#include "qzGizmoScreen.h"
#include "qzListenerList.h"

#include <Wm4/IntrLine3Plane3.h>
#include <Wm4/Line3.h>
#include <Wm4/Plane3.h>

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

using tVector = Wm4::Vector3<float>;

// The line runs both ways, so t is negative for a hit behind the origin. On false, t is left as it
// was.
bool intersect(const tVector& origin, const tVector& direction, const tVector& normal, const tVector& point,
               float& t) {
  const Wm4::Line3<float> line(origin, direction);
  const Wm4::Plane3<float> plane(normal, point);
  Wm4::IntrLine3Plane3<float> query(line, plane);
  if (!query.Find()) return false;
  t = query.GetLineT();
  return true;
}

// The world direction of axis i, scale included before normalising.
tVector worldAxis(const qzGizmoNode& node, unsigned i) {
  const qzGenericTransformation<float>& world = node.getWorldTransform();
  tVector axis = world.ApplyForward(qzGizmoNode::csAxes[i], false);
  axis.Normalize();
  return axis;
}

// Measures in pixels from the mouse to the projected segment between the gizmo's origin and the
// axis tip.
float axisDistance(const qzGizmoNode& node, const qzCamera& camera, const Wm4::Vector2<float>& pixel, unsigned i,
                   int width, int height) {
  const qzGenericTransformation<float>& world = node.getWorldTransform();
  return gizmo::distanceToSegment(pixel, gizmo::project(camera, world, tVector::ZERO, width, height),
                                  gizmo::project(camera, world, qzGizmoNode::csAxes[i], width, height));
}

Wm4::Vector2<float> toPixels(const Wm4::Vector2<float>& mouse, int width, int height) {
  return Wm4::Vector2<float>(float(width) * mouse.X(), float(height) * mouse.Y());
}

bool inViewport(const Wm4::Vector2<float>& mouse) {
  return mouse.X() >= 0.0f && mouse.X() <= 1.0f && mouse.Y() >= 0.0f && mouse.Y() <= 1.0f;
}

} // namespace

qzGizmoControllerTranslate::~qzGizmoControllerTranslate() = default;

Wm4::Vector3<float> qzGizmoControllerTranslate::getPickedWorldAxe() const {
  if (mPicked < 0 || !mNode) return tVector::ZERO;
  return worldAxis(*mNode, unsigned(mPicked));
}

bool qzGizmoControllerTranslate::install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  return gizmo::addUnique(mListeners, listener);
}

bool qzGizmoControllerTranslate::uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  return gizmo::removeFrom(mListeners, listener);
}

bool qzGizmoControllerTranslate::isOver(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                                        float tolerance, int width, int height) const {
  if (!node) return false;
  const unsigned char mask = node->getEnabledAxis(node->getMode());
  const Wm4::Vector2<float> pixel = toPixels(mouse, width, height);
  // Bit i of the mask enables axis i. The first axis within tolerance settles the answer, and
  // neither the pick nor the colours change.
  for (unsigned i = 0; i < 3; ++i)
    if ((mask >> i) & 1u && tolerance >= axisDistance(*node, camera, pixel, i, width, height)) return true;
  return false;
}

bool qzGizmoControllerTranslate::updateTranslateHover(qzGizmoNode* node, const qzCamera& camera,
                                                      const Wm4::Vector2<float>& mouse, float tolerance, int width,
                                                      int height) {
  if (!node) return false;
  return updateTranslateHover(node, camera, mouse, tolerance, width, height, node->getEnabledAxis(node->getMode()));
}

bool qzGizmoControllerTranslate::updateTranslateHover(qzGizmoNode* node, const qzCamera& camera,
                                                      const Wm4::Vector2<float>& mouse, float tolerance, int width,
                                                      int height, unsigned char mask) {
  const Wm4::Vector2<float> pixel = toPixels(mouse, width, height);
  int picked = -1;
  for (unsigned i = 0; i < 3; ++i) {
    if (!((mask >> i) & 1u)) continue;
    const float d = axisDistance(*node, camera, pixel, i, width, height);
    // Lowering the tolerance at each hit makes the nearest axis win: with tolerance 8 and
    // distances 6, 3 and 5, axis 1 is picked. On a tie the later axis wins.
    if (tolerance >= d) {
      picked = int(i);
      tolerance = d;
    }
  }
  if (picked >= 0) node->highlight(unsigned(picked));
  else node->applyDefaultColors();
  mPicked = picked;
  return picked >= 0;
}

void qzGizmoControllerTranslate::pressOnAxis(qzGizmoNode* node, const qzCamera& camera,
                                             const Wm4::Vector2<float>& mouse) {
  if (!node) return;
  mNode = node;
  // The node is remembered even without a pick, but the frame and start transforms are taken only
  // when an axis is picked.
  if (mPicked < 0) return;
  tVector origin, direction;
  camera.getPickRay(mouse.X(), mouse.Y(), origin, direction);
  node->storeOriginalTransform();
  mFrame.MakeIdentity();
  mFrame.SetRotate(node->getWorldTransform().GetRotate());
  const tVector c = node->getCenterReferences();
  mFrame.SetTranslate(c);
  const tVector a = worldAxis(*node, unsigned(mPicked));
  const tVector first = worldAxis(*node, unsigned(mPicked + 1) % 3);
  const tVector second = worldAxis(*node, unsigned(mPicked + 2) % 3);
  // The normals of the two candidate planes are the other two axes, so with perpendicular axes the
  // picked one lies in both. The plane facing the ray more squarely is used, because on a grazing
  // plane a small mouse move becomes a huge jump. Dragging X while looking along Z gives 0 for the
  // Y plane and 1 for the Z plane, so the second is taken. Starting facing at -1 lets the second
  // plane win whenever the first is missed.
  float t = 0.0f, facing = -1.0f;
  bool met = false;
  if (intersect(origin, direction, first, c, t) && t >= 0.0f) {
    mSecondPlane = false;
    mStart = c + a.Dot(origin + t * direction - c) * a;
    facing = std::fabs(first.Dot(direction));
    met = true;
  }
  if (intersect(origin, direction, second, c, t) && t >= 0.0f) {
    met = true;
    if (std::fabs(second.Dot(direction)) > facing) {
      mSecondPlane = true;
      mStart = c + a.Dot(origin + t * direction - c) * a;
    }
  }
  // Without a plane there is no start point, so the pick is dropped and later moves do nothing.
  if (!met) mPicked = -1;
  mDrag.MakeIdentity();
}

void qzGizmoControllerTranslate::setMousePressed(qzGizmoNode* node, const qzCamera& camera,
                                                 const Wm4::Vector2<float>& mouse) {
  if (!node) return;
  // Read before pressOnAxis, which may clear the pick.
  const bool picked = mPicked >= 0;
  pressOnAxis(node, camera, mouse);
  if (!picked) return;
  gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onTranslateManipulatorStart(); });
}

// Needs a pick from 0 to 2. It reuses the plane chosen at the press, so point and mStart are
// measured the same way; parameter is the signed distance between them along the axis.
bool qzGizmoControllerTranslate::getProjectedPoint(const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                                                   bool restrict, Wm4::Vector3<float>& point,
                                                   float& parameter) const {
  tVector a = tVector::UNIT_X;
  if (mNode) {
    a = mNode->getWorldTransform().GetRotate() * qzGizmoNode::csAxes[mPicked];
    a.Normalize();
  }
  const tVector c = mFrame.GetTranslate();
  const unsigned planeAxis = unsigned(mPicked + (mSecondPlane ? 2 : 1)) % 3;
  const tVector normal = mNode ? worldAxis(*mNode, planeAxis) : qzGizmoNode::csAxes[planeAxis];
  tVector origin, direction;
  camera.getPickRay(mouse.X(), mouse.Y(), origin, direction);
  float t = 0.0f;
  if (!intersect(origin, direction, normal, c, t)) return false;
  point = c + a.Dot(origin + t * direction - c) * a;
  parameter = a.Dot(point - mStart);
  if (restrict) {
    const tVector& e = camera.GetLocation();
    const tVector& d = camera.GetDVector();
    float farT = 0.0f, nearT = 0.0f;
    if (intersect(mStart, a, d, e + camera.GetDMax() * d, farT) &&
        intersect(mStart, a, d, e + camera.GetDMin() * d, nearT)) {
      // An axis pointing towards the camera swaps the two limits, hence min and max. With planes
      // at depths 1 and 101, a start at depth 5 and the axis along the view, the range is -4 to
      // 96, so a drag of 120 stops at 96.
      const float low = std::min(farT, nearT), high = std::max(farT, nearT);
      if (low > parameter) {
        parameter = low;
        point = mStart + low * a;
      }
      if (high < parameter) {
        parameter = high;
        point = mStart + high * a;
      }
    }
  }
  return true;
}

Wm4::Vector3<float> qzGizmoControllerTranslate::getWorldOrientation(const Wm4::Vector3<float>& axis) const {
  if (!mNode) return axis;
  tVector world = mNode->getWorldTransform().GetRotate() * axis;
  world.Normalize();
  return world;
}

void qzGizmoControllerTranslate::setMousePos(qzGizmoNode* node, const qzCamera& camera,
                                             const Wm4::Vector2<float>& mouse) {
  if (mPicked < 0 || !node || !inViewport(mouse)) return;
  tVector point;
  float parameter = 0.0f;
  if (!getProjectedPoint(camera, mouse, node->shouldRestrictPositionBetweenNearFar(), point, parameter)) return;
  // Back at the start: the last move stays applied.
  if (parameter == 0.0f) return;
  mDrag.MakeIdentity();
  // This is the total offset since the press, because the node combines it with the stored start
  // transforms. Adding up steps here would count them twice.
  mDrag.SetTranslate(point - mStart);
  node->applyWorldTransformForReferencedObjects(mDrag);
}

void qzGizmoControllerTranslate::setMouseReleased(qzGizmoNode* node, const qzCamera& camera,
                                                  const Wm4::Vector2<float>& mouse) {
  // Must run before the pick is cleared, or the final position would be ignored. A release outside
  // the viewport leaves mDrag at the last applied move.
  setMousePos(node, camera, mouse);
  mPicked = -1;
  gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onTranslateManipulatorEnd(mDrag); });
}

} // namespace qz
