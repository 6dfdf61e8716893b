#pragma once

#include <qzGLText/qzGLTextExport.h>

#include <cstdint>

namespace qz::annotation {

/// The sizes of annotation layout: text of relative height 1 em is the
/// default point size; margins and spacings are given in points and kept in
/// 1/64 pixel for the render target's resolution. A plain value.
class QZGLTEXT_EXPORT AnnotationRenderMetrics {
public:
  /// 12 pt text, 3 pt margins, 0.25 pt segment and 0.75 pt line spacing at
  /// 96 dpi: margins of 4 px, spacings of 1 px.
  AnnotationRenderMetrics() : AnnotationRenderMetrics(12.0f, 3.0f, 0.25f, 0.75f, 96.0f) {}
  /// Lengths in points; the spacings are at least 1 px (64).
  AnnotationRenderMetrics(float defaultPointSize, float margin, float segmentSpacing, float lineSpacing, float dpi);

  float getDefaultPointSize() const { return mDefaultPointSize; }
  unsigned int getMarginSize64thPx() const { return mMargin; }
  unsigned int getSegmentSpacing64thPx() const { return mSegmentSpacing; }
  unsigned int getLineSpacing64thPx() const { return mLineSpacing; }
  float getRenderTargetDpi() const { return mDpi; }

  /// floor(points x 64 x dpi / 72 + 0.5), truncated to 16 bits.
  static unsigned int PointsTo64thPx(float points, float dpi);

private:
  float mDefaultPointSize;
  unsigned int mMargin;
  unsigned int mSegmentSpacing;
  unsigned int mLineSpacing;
  float mDpi;
};

} // namespace qz::annotation
