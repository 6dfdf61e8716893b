/*
 * Builds rotations and orthonormal camera frames, with branches of their own for opposite,
 * parallel or equal input, and steps a queued camera move. advancePendingMove interpolates the
 * location linearly and the rotation with slerpShorter, then hands the same axes to the camera
 * node and the cube.
 */
#include "kalNavigationMath.h"

#include <KalKernel/KalGraphicsOrientation.h>

#include <qzGlView/qzGenericCameraController.h>

#include <qzSceneGraph/qzCameraNode.h>

#include <Wm4/Math.h>

#include <algorithm>
#include <cmath>

namespace kal::nav {

Quat rotationOnto(const V3& from, const V3& to) {
  // The half vector gives the quaternion without trigonometry: its dot with `from` is the cosine
  // of half the angle, its cross product the axis times the sine. From +X to +Y, w and axis.Z()
  // are both 0.7071.
  const V3 half = normalized(from + to);
  const float w = from.Dot(half);
  if (w == 0.0f) {
    // Opposite vectors: half a turn about an axis perpendicular to `from`.
    if (std::fabs(from.X()) >= std::fabs(from.Y())) {
      // X is at least as large as Y here, so X and Z of a unit vector cannot both be 0 and the
      // root is not 0.
      const float inv = 1.0f / std::sqrt(from.X() * from.X() + from.Z() * from.Z());
      return Quat(0.0f, -from.Z() * inv, 0.0f, from.X() * inv);
    }
    const float inv = 1.0f / std::sqrt(from.Y() * from.Y() + from.Z() * from.Z());
    return Quat(0.0f, 0.0f, from.Z() * inv, -from.Y() * inv);
  }
  const V3 axis = from.Cross(half);
  return Quat(w, axis.X(), axis.Y(), axis.Z());
}

Quat slerpShorter(float t, const Quat& q0, Quat q1) {
  // q and -q are the same rotation; a negative dot marks the longer way round.
  if (q0.Dot(q1) < 0.0f) q1 = -q1;
  const float dot = q0.Dot(q1);
  const float angle = dot <= -1.0f ? Wm4::Math<float>::PI : (dot >= 1.0f ? 0.0f : std::acos(dot));
  if (std::fabs(angle) < Wm4::Math<float>::ZERO_TOLERANCE) return q0;
  const float sinAngle = std::sin(angle);
  return (q0 * std::sin((1.0f - t) * angle) + q1 * std::sin(t * angle)) * (1.0f / sinAngle);
}

V3 snapToWorldAxis(const V3& v) {
  static const V3 axes[6] = {V3(1, 0, 0), V3(-1, 0, 0), V3(0, 1, 0), V3(0, -1, 0), V3(0, 0, 1), V3(0, 0, -1)};
  // The limit lies just under cos 45 degrees, so a vector halfway between two axes matches both
  // and takes the first: (0.7071, 0.7071, 0) gives +X.
  for (const V3& axis : axes)
    if (v.Dot(axis) > 0.707106f) return axis;
  return v;
}

V3 fallbackRight(const V3& d, const V3& currentRight, const V3& currentUp) {
  V3 r = currentRight - d * currentRight.Dot(d);
  if (r.Length() < 1e-4f) r = d.Cross(currentUp);
  if (r.Length() < 1e-4f) {
    // Nothing of the current frame helps: any axis away from d.
    const V3 away = std::fabs(d.X()) < 0.9f ? V3(1, 0, 0) : V3(0, 1, 0);
    r = away - d * away.Dot(d);
  }
  r = snapToWorldAxis(normalized(r));
  // Snapping tilts r by less than 45 degrees, so the axis cannot run along d and a perpendicular
  // part remains.
  r = normalized(r - d * r.Dot(d));
  return r;
}

void completeFrame(const V3& d, const V3& r, V3& up, V3& right) {
  up = normalized(r.Cross(d));
  right = normalized(d.Cross(up));
}

bool advancePendingMove(PendingMove& move, float frameTimeMs, qz::qzCameraNode* node, KalGraphicsOrientation* cube) {
  move.elapsed += std::min(frameTimeMs, 100.0f);
  // A move of no duration is over at its first frame (0 / 0 would leave a
  // NaN camera).
  const float t = move.duration > 0.0f ? std::min(move.elapsed / move.duration, 1.0f) : 1.0f;
  const V3 location = move.startFrame.mLocation + (move.endFrame.mLocation - move.startFrame.mLocation) * t;
  qz::qzCoreCameraFrame frame;
  frame.mLocation = location;
  frame.mRotation = slerpShorter(t, move.startFrame.mRotation, move.endFrame.mRotation);
  qz::qzGenericCameraController::setCameraLocation(node, location, false, false);
  V3 d, u, r;
  frame.getCamVectors(d, u, r);
  d = normalized(d);
  u = normalized(u - d * u.Dot(d));
  const V3 right = d.Cross(u);
  qz::qzGenericCameraController::setCameraAxes(node, d, u, right, false, true);
  if (cube) cube->setCameraOrientation(d, u, right);
  return move.elapsed >= move.duration;
}

} // namespace kal::nav
