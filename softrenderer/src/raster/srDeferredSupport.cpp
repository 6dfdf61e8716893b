/*
 * Composes the inverse of the pixel mapping with the camera's inverse projection and broadcasts
 * the six entries that pixelToEye reads.
 */
#include "srDeferredSupport.h"

#include <qzSceneGraph/qzCamera.h>

namespace sr::impl {

tPixelToEye buildPixelToEye(std::uint32_t width, std::uint32_t height, const Wm4::Vector2<float>& offset,
                            const qz::qzCamera& camera) {
  const float sx = 1.0f / (float(width) * 0.5f), sy = 1.0f / (float(height) * 0.5f);
  // The translation is in the last row, as for row vectors: at width 4 and offset 0.5, pixel 2.5
  // maps to 0.5 * 2.5 - 1.25 = 0.
  const Wm4::Matrix4<float> a(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, -(sx * offset.X() + 1.0f),
                              -(sy * offset.Y() + 1.0f), -1, 1);
  const Wm4::Matrix4<float> m = a * camera.getProjectionInverse();
  tPixelToEye t;
  t.m00 = _mm_set1_ps(m(0, 0));
  t.m30 = _mm_set1_ps(m(3, 0));
  t.m11 = _mm_set1_ps(m(1, 1));
  t.m31 = _mm_set1_ps(m(3, 1));
  t.m22 = _mm_set1_ps(m(2, 2));
  t.m32 = _mm_set1_ps(m(3, 2));
  return t;
}

} // namespace sr::impl
