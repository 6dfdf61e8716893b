/*
 * Reports a polyline's end points, swapped while it is reversed, so that ReorderContourPath
 * continues from the correct end.
 */
#include <qzSceneGraph/SvgPathTesselatedCurve.h>

namespace qz::svg {

SvgPathTesselatedCurve::SvgPathTesselatedCurve() : SvgPathPrimitiveInterface(PATH_TESSELATED_CURVE) {}

namespace {
// Static because the getters return a reference to it for a curve without points.
const Wm4::Vector2<float> kOrigin(0.0f, 0.0f);
}

const Wm4::Vector2<float>& SvgPathTesselatedCurve::getStartPoint() const {
  if (mPoints.empty()) return kOrigin;
  return mReversed ? mPoints.back() : mPoints.front();
}

const Wm4::Vector2<float>& SvgPathTesselatedCurve::getEndPoint() const {
  if (mPoints.empty()) return kOrigin;
  return mReversed ? mPoints.front() : mPoints.back();
}

} // namespace qz::svg
