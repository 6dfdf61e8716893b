#pragma once

#include <Wm4/Box2.h>
#include <Wm4/Intersector.h>
#include <Wm4/Segment2.h>

namespace Wm4 {

/// Segment-rectangle intersection in the plane. With `solid` the rectangle
/// is the filled area, and Find computes the part of the segment inside it
/// (one point or two); otherwise only its outline counts, and Find computes
/// where the segment crosses the outline. Instantiated for float and double.
///
/// The segment and box are referenced, not copied (see Intersector).
template <typename Real> class IntrSegment2Box2 : public Intersector<Real, Vector2<Real>> {
public:
  IntrSegment2Box2(const Segment2<Real>& segment, const Box2<Real>& box, bool solid)
      : mSegment(&segment), mBox(&box), mSolid(solid) {}

  const Segment2<Real>& GetSegment() const { return *mSegment; }
  const Box2<Real>& GetBox() const { return *mBox; }

  bool Test() override;
  /// On a hit: IT_POINT (one point) or IT_SEGMENT (two points, the
  /// segment's order kept); on a miss IT_EMPTY and no point.
  bool Find() override;

  int GetQuantity() const { return mQuantity; }
  /// Point i < GetQuantity() of the last Find.
  const Vector2<Real>& GetPoint(int i) const { return mPoint[i]; }

private:
  const Segment2<Real>* mSegment;
  const Box2<Real>* mBox;
  bool mSolid;
  int mQuantity = 0;
  Vector2<Real> mPoint[2];
};

extern template class IntrSegment2Box2<float>;
extern template class IntrSegment2Box2<double>;

} // namespace Wm4
