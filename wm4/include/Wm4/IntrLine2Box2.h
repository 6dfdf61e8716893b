#pragma once

#include <Wm4/Box2.h>
#include <Wm4/Intersector.h>
#include <Wm4/Line2.h>

namespace Wm4 {

/// Line-rectangle intersection in the plane, the rectangle being the filled
/// area: Find computes the part of the line inside it, one point (a corner
/// touched) or two, in the order of the line parameter. Instantiated for
/// float and double.
///
/// The line and box are referenced, not copied (see Intersector).
template <typename Real> class IntrLine2Box2 : public Intersector<Real, Vector2<Real>> {
public:
  IntrLine2Box2(const Line2<Real>& line, const Box2<Real>& box) : mLine(&line), mBox(&box) {}

  const Line2<Real>& GetLine() const { return *mLine; }
  const Box2<Real>& GetBox() const { return *mBox; }

  bool Test() override;
  /// On a hit: IT_POINT (one point) or IT_SEGMENT (two points); on a miss
  /// IT_EMPTY and no point.
  bool Find() override;

  int GetQuantity() const { return mQuantity; }
  /// Point i < GetQuantity() of the last Find.
  const Vector2<Real>& GetPoint(int i) const { return mPoint[i]; }

private:
  const Line2<Real>* mLine;
  const Box2<Real>* mBox;
  int mQuantity = 0;
  Vector2<Real> mPoint[2];
};

extern template class IntrLine2Box2<float>;
extern template class IntrLine2Box2<double>;

} // namespace Wm4
