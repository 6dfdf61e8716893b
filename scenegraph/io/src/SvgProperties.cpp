/*
 * Holds the presentation attributes of an SVG element and appends those that are set, already
 * escaped, to the XML text being built.
 */
#include <qzSceneGraph/SvgProperties.h>

#include <qzSystem/qzStringUtils.h>

#include "SvgXmlText.h"

namespace qz::svg {

using namespace impl;

SvgProperties SvgProperties::StrokeOnly(const std::string& stroke, float strokeWidth, bool nonScalingStroke,
                                        const std::string& lineCap) {
  SvgProperties properties;
  // The explicit none matters, because SVG fills a shape with black when fill is absent.
  properties.mFill = "none";
  properties.mNonScalingStroke = nonScalingStroke;
  properties.mStroke = stroke;
  properties.mStrokeWidth = strokeWidth;
  properties.mStrokeLinecap = lineCap;
  return properties;
}

void SvgProperties::generateXmlAttributes(std::string& text) const {
  if (mStrokeWidth > 0) attribute(text, "stroke-width", qzStringUtils::fromFloat(mStrokeWidth, 3, false));
  if (!mStroke.empty()) attribute(text, "stroke", mStroke);
  // An opacity outside 0 to 1 counts as unset: 0.5 is written, -1 leaves the attribute out, and so
  // does NaN because the comparisons fail.
  if (mStrokeOpacity >= 0 && mStrokeOpacity <= 1)
    attribute(text, "stroke-opacity", qzStringUtils::fromFloat(mStrokeOpacity, 2, true));
  if (!mStrokeLinecap.empty()) attribute(text, "stroke-linecap", mStrokeLinecap);
  if (!mFill.empty()) attribute(text, "fill", mFill);
  if (mFillOpacity >= 0 && mFillOpacity <= 1)
    attribute(text, "fill-opacity", qzStringUtils::fromFloat(mFillOpacity, 2, true));
  if (mNonScalingStroke) attribute(text, "vector-effect", "non-scaling-stroke");
}

} // namespace qz::svg
