#pragma once

#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>

namespace qz::svg {

/// An elliptic arc from the start angle to the end angle (radians); a sweep
/// of a whole turn is a full ellipse.
class QZSCENEGRAPH_EXPORT SvgPathEllipse : public SvgPathPrimitiveInterface {
public:
  SvgPathEllipse(const Wm4::Vector2<float>& center, const Wm4::Vector2<float>& radii, float startAngle,
                 float endAngle);
  const Wm4::Vector2<float>& getStartPoint() const override { return mReversed ? mEndPoint : mStartPoint; }
  const Wm4::Vector2<float>& getEndPoint() const override { return mReversed ? mStartPoint : mEndPoint; }

  Wm4::Vector2<float> mCenter;
  Wm4::Vector2<float> mRadii;
  float mStartAngle;
  float mEndAngle;
  Wm4::Vector2<float> mStartPoint;
  Wm4::Vector2<float> mEndPoint;
};

} // namespace qz::svg
