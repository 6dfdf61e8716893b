/*
 * Turns mouse positions into a rotation about one ring's axis. Hovering measures the pixel
 * distance to the visible half of each ring and stores the nearest axis in mPicked, which the
 * press then relies on. The press freezes a pivot and a starting point on the ring's plane, and
 * each move computes the whole angle from that start and applies it through the node. The release
 * applies the last position, optionally snaps the gizmo's own rotation, reports the result and
 * clears the pick.
 */
#include <qz3DManipulation/qzGizmoControllerRotate.h>

#include "qzGizmoScreen.h"
#include "qzListenerList.h"

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <Wm4/IntrLine3Plane3.h>
#include <Wm4/Line3.h>
#include <Wm4/Math.h>
#include <Wm4/Plane3.h>

#include <algorithm>
#include <cmath>

namespace qz {
namespace {

using tVector = Wm4::Vector3<float>;
// Half the side of the square around the projected pivot in which the mouse gives no usable
// direction.
constexpr float kDeadZonePixels = 1.6f;
// Drag angles advance in steps of pi / 36, which is 5 degrees.
constexpr float kStep = float(M_PI) / 36.0f;

// Places a circle point in the plane perpendicular to the axis by giving that axis a zero
// coordinate. For axis 1, (0, 1) becomes (0, 0, 1).
tVector ringPoint(unsigned axis, const Wm4::Vector2<float>& cs) {
  return axis == 0 ? tVector(0, cs.X(), cs.Y()) : axis == 1 ? tVector(cs.X(), 0, cs.Y()) : tVector(cs.X(), cs.Y(), 0);
}

bool ringPlaneHit(const qzCamera& camera, const Wm4::Vector2<float>& mouse, const tVector& normal, const tVector& c,
                  tVector& hit) {
  tVector origin, direction;
  camera.getPickRay(mouse.X(), mouse.Y(), origin, direction);
  const Wm4::Line3<float> line(origin, direction);
  const Wm4::Plane3<float> plane(normal, c);
  Wm4::IntrLine3Plane3<float> query(line, plane);
  // Find() fails when the pick ray runs parallel to the plane, as with a ring seen exactly
  // edge-on. hit is then left untouched, so callers must test the result.
  if (!query.Find()) return false;
  hit = origin + query.GetLineT() * direction;
  return true;
}

// Splits the direction into an elevation phi and an azimuth theta, rounds both to 5 degrees and
// rebuilds a unit vector. A column in the xy plane at 32 degrees gives floor(6.4 + 0.5) = 6 steps,
// so it ends at 30 degrees.
tVector snapColumn(const tVector& column) {
  const float x = column.X(), y = column.Y(), z = column.Z();
  const float rho = std::sqrt(x * x + y * y);
  // A column along z has rho = 0. The branch avoids dividing by it and picks plus or minus 90
  // degrees from the sign of z.
  const float phi = rho == 0.0f ? std::copysign(float(M_PI) / 2.0f, z) : std::atan(z / rho);
  const float cphi = std::cos(phi);
  const float theta = cphi == 0.0f ? 0.0f : std::atan2(y / cphi, x / cphi);
  const float phiSnapped = std::floor(phi * 36.0f / float(M_PI) + 0.5f) * float(M_PI) / 36.0f;
  const float thetaSnapped = std::floor(theta * 36.0f / float(M_PI) + 0.5f) * float(M_PI) / 36.0f;
  return tVector(std::cos(thetaSnapped) * std::cos(phiSnapped), std::sin(thetaSnapped) * std::cos(phiSnapped),
                 std::sin(phiSnapped));
}

bool inViewport(const Wm4::Vector2<float>& mouse) {
  return mouse.X() >= 0.0f && mouse.X() <= 1.0f && mouse.Y() >= 0.0f && mouse.Y() <= 1.0f;
}

} // namespace

qzGizmoControllerRotate::qzGizmoControllerRotate() {
  for (int k = 0; k < 40; ++k) {
    const float angle = float(k) * 2.0f * Wm4::Math<float>::WM4_PI / 40.0f;
    mCircle[k] = Wm4::Vector2<float>(cosf(angle), sinf(angle));
  }
  // Repeats the first point as entry 40, because the distance search can index one past entry 39.
  mCircle[40] = mCircle[0];
}

qzGizmoControllerRotate::~qzGizmoControllerRotate() = default;

bool qzGizmoControllerRotate::install3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  return gizmo::addUnique(mListeners, listener);
}

bool qzGizmoControllerRotate::uninstall3DManipulatorMotionListener(qz3DManipulatorMotionListener* listener) {
  return gizmo::removeFrom(mListeners, listener);
}

Wm4::Vector3<float> qzGizmoControllerRotate::getWorldNormal(const qzGizmoNode& node, unsigned axis) const {
  const qzGenericTransformation<float>& world = node.getWorldTransform();
  // The rotation part can be read only while the matrix is kept as rotation and scale. Otherwise
  // the problem is logged and a zero vector is returned, which callers receive in place of a unit
  // normal.
  if (!world.IsRSMatrix()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "The gizmo must have an RS matrix (qzGizmoControllerRotate::getWorldNormal)";
    return tVector::ZERO;
  }
  tVector normal = world.GetRotate() * qzGizmoNode::csAxes[axis];
  normal.Normalize();
  return normal;
}

Wm4::Vector3<float> qzGizmoControllerRotate::getPickedWorldAxe() const {
  if (mPicked < 0 || !mNode) return tVector::ZERO;
  return getWorldNormal(*mNode, unsigned(mPicked));
}

float qzGizmoControllerRotate::getNearestDistCirclePoint(const qzGizmoNode& node, unsigned axis,
                                                         const qzCamera& camera, const Wm4::Vector2<float>& pixel,
                                                         int width, int height) const {
  const qzGenericTransformation<float>& t = node.getWorldTransform();
  tVector mean = tVector::ZERO;
  for (int k = 0; k < 40; ++k) mean += ringPoint(axis, mCircle[k]);
  // The factor 0.025 is 1/40, which turns the sum of the 40 points into their mean, the ring's
  // centre.
  const tVector c = t.ApplyForward(mean * 0.025f, true);
  tVector v = c - camera.GetLocation();
  v.Normalize();
  auto faces = [&](int k) {
    tVector offset = t.ApplyForward(ringPoint(axis, mCircle[k]), true) - c;
    offset.Normalize();
    // Accepts points on the camera's side of the centre and rejects the far half of the ring. The
    // small positive limit keeps a ring seen face-on pickable all round, where the dot products
    // lie near zero.
    return offset.Dot(v) <= 0.01f;
  };
  auto projected = [&](int k) { return gizmo::project(camera, t, ringPoint(axis, mCircle[k]), width, height); };
  // Skips to the first point on the near side, so that the search starts from a visible
  // projection. If no segment gets measured, MAX_REAL is returned and the ring fails any ordinary
  // tolerance.
  int w = 0;
  while (w < 39 && !faces(w)) ++w;
  const int a = w + 1;
  Wm4::Vector2<float> last = projected(w);
  float best = Wm4::Math<float>::MAX_REAL;
  for (int k = a; k <= 39; ++k) {
    const Wm4::Vector2<float> prev = last;
    if (faces(k)) {
      last = projected(k);
      best = std::min(best, gizmo::distanceToSegment(pixel, prev, last));
    }
  }
  const Wm4::Vector2<float> prev = last;
  if (faces(a)) {
    last = projected(a);
    best = std::min(best, gizmo::distanceToSegment(pixel, prev, last));
  }
  return best;
}

bool qzGizmoControllerRotate::pickCircle(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& pixel,
                                         float tolerance, int width, int height) {
  mPicked = -1;
  const unsigned char mask = node->getEnabledAxis(GIZMO_ROTATE);
  for (unsigned i = 0; i < 3; ++i) {
    if (!((mask >> i) & 1u)) continue;
    const float d = getNearestDistCirclePoint(*node, i, camera, pixel, width, height);
    if (tolerance >= d) {
      mPicked = int(i);
      // Lowering the tolerance to the best distance so far makes the nearest ring win. With a
      // tolerance of 8 and distances 5, 3 and 6, ring 1 is picked; on a tie the later axis wins.
      tolerance = d;
    }
  }
  return mPicked != -1;
}

// Applies the same distance test as pickCircle() but stops at the first ring within reach, and
// changes neither mPicked nor the colours.
bool qzGizmoControllerRotate::isOver(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                                     float tolerance, int width, int height) const {
  if (!node) return false;
  const Wm4::Vector2<float> pixel(float(width) * mouse.X(), float(height) * mouse.Y());
  const unsigned char mask = node->getEnabledAxis(GIZMO_ROTATE);
  for (unsigned i = 0; i < 3; ++i)
    if ((mask >> i) & 1u && tolerance >= getNearestDistCirclePoint(*node, i, camera, pixel, width, height)) return true;
  return false;
}

bool qzGizmoControllerRotate::updateRotateHover(qzGizmoNode* node, const qzCamera& camera,
                                                const Wm4::Vector2<float>& mouse, float tolerance, int width,
                                                int height) {
  if (!node) return false;
  // The mouse arrives in the 0..1 range, while ring distances and the tolerance are in pixels.
  const Wm4::Vector2<float> pixel(float(width) * mouse.X(), float(height) * mouse.Y());
  const bool picked = pickCircle(node, camera, pixel, tolerance, width, height);
  if (picked) node->highlight(unsigned(mPicked));
  else node->applyDefaultColors();
  return picked;
}

bool qzGizmoControllerRotate::onCentre(const qzCamera& camera, const Wm4::Vector2<float>& mouse, int width,
                                       int height) const {
  const Wm4::Vector2<float> centre =
      gizmo::project(camera, qzGenericTransformation<float>(), mFrame.GetTranslate(), width, height);
  return std::fabs(centre.X() - float(width) * mouse.X()) < kDeadZonePixels &&
         std::fabs(centre.Y() - float(height) * mouse.Y()) < kDeadZonePixels;
}

void qzGizmoControllerRotate::setMousePressed(qzGizmoNode* node, const qzCamera& camera,
                                              const Wm4::Vector2<float>& mouse, int width, int height) {
  if (mPicked < 0 || mPicked > 2 || !node) return;
  mNode = node;
  // Captured before the first rotation, since every later move is applied relative to this state.
  node->storeOriginalTransform();
  mFrame.MakeIdentity();
  mFrame.SetRotate(node->getWorldTransform().GetRotate());
  // The pivot is frozen here for the whole drag, so both the starting point and later hits are
  // measured from the same centre.
  mFrame.SetTranslate(node->getCenterRotationPosition());
  if (onCentre(camera, mouse, width, height)) {
    // Cancelling the pick turns the following moves and the release into no-ops, so a drag that
    // never started reports no end.
    mPicked = -1;
    return;
  }
  tVector hit;
  if (!ringPlaneHit(camera, mouse, getWorldNormal(*node, unsigned(mPicked)), mFrame.GetTranslate(), hit)) {
    mPicked = -1;
    return;
  }
  mStart = hit;
  node->setActiveState(unsigned(mPicked), true);
  mDrag.MakeIdentity();
  gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onRotateManipulatorStart(); });
}

void qzGizmoControllerRotate::setMousePos(qzGizmoNode* node, const qzCamera& camera, const Wm4::Vector2<float>& mouse,
                                          int width, int height) {
  // Positions outside the viewport are ignored and the objects keep the last rotation applied.
  if (mPicked < 0 || !node || !inViewport(mouse)) return;
  mNode = node;
  const tVector c = mFrame.GetTranslate();
  // Close to the pivot a tiny mouse movement would swing the direction wildly, so the rotation
  // stays as it was.
  if (onCentre(camera, mouse, width, height)) return;
  const tVector n = getWorldNormal(*node, unsigned(mPicked));
  tVector hit;
  if (!ringPlaneHit(camera, mouse, n, c, hit)) return;
  tVector q = hit - c, p = mStart - c;
  q.Normalize();
  p.Normalize();
  // Gives the signed angle from p to q about n, between -pi and pi. With n = (0, 0, 1), p = (1, 0,
  // 0) and q = (0, 1, 0) it is atan2(1, 0), or 90 degrees. Going past 180 degrees is harmless: 190
  // comes out as -170, which is the same rotation.
  const float angle = atan2f(n.Dot(p.Cross(q)), p.Dot(q));
  // Rounds to the nearest step: 12 degrees is 2.4 steps and becomes 10, while 13 is 2.6 steps and
  // becomes 15.
  const float snapped = roundf(angle / kStep) * kStep;
  qzGizmoNode::ComputeRotation(n, snapped, c, mDrag);
  node->applyWorldTransformForReferencedObjects(mDrag);
}

void qzGizmoControllerRotate::setMouseReleased(qzGizmoNode* node, const qzCamera& camera,
                                               const Wm4::Vector2<float>& mouse, int width, int height) {
  if (mPicked != -1) {
    // The release position may differ from the last move, so it is applied before the drag is
    // closed.
    setMousePos(node, camera, mouse, width, height);
    onEndPos(node);
    if (node) node->setActiveState(unsigned(mPicked), false);
    // Sent before mPicked and mNode are reset, so a listener can still ask which axis was turned.
    gizmo::notifyEach(mListeners, [&](qz3DManipulatorMotionListener* listener) { listener->onRotateManipulatorEnd(mDrag); });
  }
  mPicked = -1;
  mNode = nullptr;
}

void qzGizmoControllerRotate::onEndPos(qzGizmoNode* node) {
  if (mPicked == -1 || !node || !node->shouldSnapRotationToAxis()) return;
  // Snapping edits the gizmo node's own local transform; it does not go through the reference
  // objects or change the mDrag that is reported.
  qzGenericTransformation<float>& local = node->editLocalTransform(true);
  if (!local.IsRSMatrix()) {
    qzLogObject(CRITICAL, nullptr, qzLog::editPtr())
        << "The gizmo must have an RS matrix (qzGizmoControllerRotate::onEndPos)";
  } else {
    const tVector c0 = snapColumn(local.GetRotate().GetColumn(0));
    const tVector c1 = snapColumn(local.GetRotate().GetColumn(1));
    local.SetRotate(Wm4::Matrix3<float>(c0, c1, c0.Cross(c1), true));
  }
  // The local transform was edited directly, so the node is told to update what depends on it.
  node->UpdateGS_Flags();
}

} // namespace qz
