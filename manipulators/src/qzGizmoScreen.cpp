/*
 * Works in pixels: project maps a point from a local frame to the viewport, and distanceToSegment
 * measures how far a pixel position is from a line between two such points.
 */
#include "qzGizmoScreen.h"

#include <Wm4/Math.h>
#include <Wm4/Matrix4.h>

namespace qz::gizmo {

Wm4::Vector2<float> project(const qzCamera& camera, const qzGenericTransformation<float>& frame,
                            const Wm4::Vector3<float>& point, int width, int height) {
  const Wm4::Vector3<float> q = frame.ApplyForward(point, true);
  const float* m = static_cast<const float*>(camera.getViewProjection());
  const float x = q.X(), y = q.Y(), z = q.Z();
  // The matrix is read column by column, with translation in elements 12 to 15. After the division
  // by w, -1..1 maps to 0..width: x = 0.1 at width 200 gives 110.
  const float w = m[3] * x + m[7] * y + m[11] * z + m[15];
  return Wm4::Vector2<float>(((m[0] * x + m[4] * y + m[8] * z + m[12]) / w + 1.0f) * 0.5f * float(width),
                             ((m[1] * x + m[5] * y + m[9] * z + m[13]) / w + 1.0f) * 0.5f * float(height));
}

float distanceToSegment(const Wm4::Vector2<float>& p, const Wm4::Vector2<float>& a, const Wm4::Vector2<float>& b) {
  Wm4::Vector2<float> direction = b - a;
  const float length = direction.Length();
  if (length < Wm4::Math<float>::ZERO_TOLERANCE) return (p - a).Length();
  direction /= length;
  // With a unit direction this is a length in pixels along a-b, comparable with length. For a =
  // (0, 0), b = (10, 0), p = (13, 4) it is 13, past b, so the result is the distance to b, 5.
  const float along = direction.Dot(p - a);
  if (along <= 0.0f) return (p - a).Length();
  if (along >= length) return (p - b).Length();
  return (p - (a + along * direction)).Length();
}

} // namespace qz::gizmo
