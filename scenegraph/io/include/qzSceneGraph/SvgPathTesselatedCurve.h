#pragma once

#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>
#include <vector>

namespace qz::svg {

/// A polyline; an empty one starts and ends at (0, 0).
class QZSCENEGRAPH_EXPORT SvgPathTesselatedCurve : public SvgPathPrimitiveInterface {
public:
  SvgPathTesselatedCurve();
  const Wm4::Vector2<float>& getStartPoint() const override;
  const Wm4::Vector2<float>& getEndPoint() const override;

  std::vector<Wm4::Vector2<float>> mPoints;
};

} // namespace qz::svg
