#pragma once

// The vector and rotation rules shared by the navigation classes: the
// normalisation that turns a degenerate vector into zero, the rotation that
// takes one unit vector onto another, the spherical interpolation of camera
// moves, a sideways vector that stays defined when a view direction runs
// along the reference axis, and the step of a queued camera move.

#include <KalKernel/kalPendingMove.h>

#include <Wm4/Quaternion.h>
#include <Wm4/Vector3.h>

namespace qz {
class qzCameraNode;
}

namespace kal {

class KalGraphicsOrientation;

namespace nav {

using V3 = Wm4::Vector3<float>;
using Quat = Wm4::Quaternion<float>;

/// A copy of the vector at unit length; zero when its length is 0 or its
/// reciprocal is not finite.
inline V3 normalized(V3 v) {
  v.Normalize();
  return v;
}

inline bool isZero(const V3& v) { return v.X() == 0.0f && v.Y() == 0.0f && v.Z() == 0.0f; }

/// The shortest rotation taking unit vector `from` onto unit vector `to`;
/// for opposite vectors a half turn about an axis perpendicular to `from`.
Quat rotationOnto(const V3& from, const V3& to);

/// From q0 (t = 0) to q1 (t = 1) along the shorter arc; q0 when the two are
/// closer than the zero tolerance.
Quat slerpShorter(float t, const Quat& q0, Quat q1);

/// The nearest world axis (in the order +X, -X, +Y, -Y, +Z, -Z) when the
/// unit vector lies within 45 degrees of it, else the vector itself.
V3 snapToWorldAxis(const V3& v);

/// A unit right vector perpendicular to the unit direction d, for a camera
/// that must look along d but cannot take its right from d x axis (d runs
/// along the reference axis): the current right's part perpendicular to d
/// (the current up's when the right runs along d too), snapped to a world
/// axis, made perpendicular to d again.
V3 fallbackRight(const V3& d, const V3& currentRight, const V3& currentUp);

/// Up and right that complete the unit direction d with the right r into an
/// orthonormal frame (R = D x U).
void completeFrame(const V3& d, const V3& r, V3& up, V3& right);

/// Advances the move by the frame time (at most 100 ms a frame), places the
/// camera node at the interpolated frame (scene space) and tells the cube;
/// true when the move has reached its end. A move of no duration ends at
/// once, at its end frame.
bool advancePendingMove(PendingMove& move, float frameTimeMs, qz::qzCameraNode* node,
                        KalGraphicsOrientation* cube);

} // namespace nav
} // namespace kal
