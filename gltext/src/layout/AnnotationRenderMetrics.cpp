/*
 * Converts the layout lengths from points to 1/64 pixel once, at construction.
 */
#include <qzGLText/AnnotationRenderMetrics.h>

#include <algorithm>
#include <cmath>

namespace qz::annotation {

// The result wraps at 16 bits: 1000 points at 96 dpi is 85333, stored as 19797.
unsigned int AnnotationRenderMetrics::PointsTo64thPx(float points, float dpi) {
  const double value = std::floor(double(points) * 64.0 * double(dpi) / 72.0 + 0.5);
  if (!(value >= 0.0)) return 0;
  return unsigned(std::uint16_t(std::uint64_t(std::min(value, 1e18))));
}

// Both spacings are at least one pixel (64); the margin may be 0.
AnnotationRenderMetrics::AnnotationRenderMetrics(float defaultPointSize, float margin, float segmentSpacing,
                                                 float lineSpacing, float dpi)
    : mDefaultPointSize(defaultPointSize), mMargin(PointsTo64thPx(margin, dpi)),
      mSegmentSpacing(std::max(PointsTo64thPx(segmentSpacing, dpi), 64u)),
      mLineSpacing(std::max(PointsTo64thPx(lineSpacing, dpi), 64u)), mDpi(dpi) {}

} // namespace qz::annotation
