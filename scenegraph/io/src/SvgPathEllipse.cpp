/*
 * Builds an elliptical arc, computing its end points once from the centre, radii and angles in
 * radians.
 */
#include <qzSceneGraph/SvgPathEllipse.h>

#include <cmath>

namespace qz::svg {

// Centre (1, 2), radii (3, 4) and start angle 0 give the start point (4, 2).
SvgPathEllipse::SvgPathEllipse(const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& radii,
                               float startAngle, float endAngle)
    : SvgPathPrimitiveInterface(PATH_ELLIPSE), mCenter(center), mRadii(radii), mStartAngle(startAngle),
      mEndAngle(endAngle),
      mStartPoint(center.X() + radii.X() * std::cos(startAngle), center.Y() + radii.Y() * std::sin(startAngle)),
      mEndPoint(center.X() + radii.X() * std::cos(endAngle), center.Y() + radii.Y() * std::sin(endAngle)) {}

} // namespace qz::svg
