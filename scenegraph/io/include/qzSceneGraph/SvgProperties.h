#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <string>

namespace qz::svg {

/// Presentation attributes of an element; each is written only when set
/// (widths above 0, opacities within 0 to 1, texts not empty).
struct QZSCENEGRAPH_EXPORT SvgProperties {
  float mStrokeWidth = -1.0f;
  float mStrokeOpacity = -1.0f;
  std::string mStroke;
  std::string mStrokeLinecap;
  std::string mFill;
  float mFillOpacity = -1.0f;
  bool mNonScalingStroke = false;

  /// Fill "none" and the given stroke; the opacities stay unset.
  static SvgProperties StrokeOnly(const std::string& stroke, float strokeWidth, bool nonScalingStroke,
                                  const std::string& lineCap);
  /// Appends the attributes: stroke-width, stroke, stroke-opacity,
  /// stroke-linecap, fill, fill-opacity, vector-effect. Texts are escaped.
  void generateXmlAttributes(std::string& text) const;
};

} // namespace qz::svg
