/*
 * Answers the box containment queries by handing them to Wild Magic 5: arguments are converted to
 * its types, its function runs, and a resulting box is converted back. No state is kept between
 * calls.
 */
#include <Wm4/ContBox3.h>

#include "Wm5Conversions.h"

#include <Wm5ContBox3.h>

namespace Wm4 {

template <typename Real> Box3<Real> ContAlignedBox(int numPoints, const Vector3<Real>* points) {
  // A named local keeps the converted points alive while Wild Magic 5 reads them through data().
  const auto converted = wm5::toWm5Points(numPoints, points);
  return wm5::fromWm5(Wm5::ContAlignedBox(numPoints, converted.data()));
}

template <typename Real> Box3<Real> ContOrientedBox(int numPoints, const Vector3<Real>* points) {
  const auto converted = wm5::toWm5Points(numPoints, points);
  return wm5::fromWm5(Wm5::ContOrientedBox(numPoints, converted.data()));
}

// The answer is a bool, so only the arguments need converting.
template <typename Real> bool InBox(const Vector3<Real>& point, const Box3<Real>& box) {
  return Wm5::InBox(wm5::toWm5(point), wm5::toWm5(box));
}

template <typename Real> Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1) {
  return wm5::fromWm5(Wm5::MergeBoxes(wm5::toWm5(box0), wm5::toWm5(box1)));
}

// The template bodies stand in a source file, so these lines emit the float and double code that
// other files link to.
template Box3<float> ContAlignedBox<float>(int, const Vector3<float>*);
template Box3<double> ContAlignedBox<double>(int, const Vector3<double>*);
template Box3<float> ContOrientedBox<float>(int, const Vector3<float>*);
template Box3<double> ContOrientedBox<double>(int, const Vector3<double>*);
template bool InBox<float>(const Vector3<float>&, const Box3<float>&);
template bool InBox<double>(const Vector3<double>&, const Box3<double>&);
template Box3<float> MergeBoxes<float>(const Box3<float>&, const Box3<float>&);
template Box3<double> MergeBoxes<double>(const Box3<double>&, const Box3<double>&);

} // namespace Wm4
