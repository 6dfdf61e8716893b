/*
 * Holds a segment's two ends and swaps which one each getter returns while mReversed is set.
 */
#pragma once

#include <qzSceneGraph/SvgPathPrimitiveInterface.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Vector2.h>

namespace qz::svg {

/// A straight piece from its start to its end.
class QZSCENEGRAPH_EXPORT SvgPathLine : public SvgPathPrimitiveInterface {
public:
  SvgPathLine(const Wm4::Vector2<float>& start, const Wm4::Vector2<float>& end);
  const Wm4::Vector2<float>& getStartPoint() const override { return mReversed ? mEnd : mStart; }
  const Wm4::Vector2<float>& getEndPoint() const override { return mReversed ? mStart : mEnd; }

  // Not swapped by mReversed: with (0, 0) here and (5, 0) in mEnd, a reversed line starts at (5,
  // 0).
  Wm4::Vector2<float> mStart;
  Wm4::Vector2<float> mEnd;
};

} // namespace qz::svg
