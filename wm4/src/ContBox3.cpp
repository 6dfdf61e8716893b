#include <Wm4/ContBox3.h>

#include "Wm5Conversions.h"

#include <Wm5ContBox3.h>

#include <vector>

namespace Wm4 {

namespace {

template <typename Real> std::vector<Wm5::Vector3<Real>> toWm5Points(int numPoints, const Vector3<Real>* points) {
  std::vector<Wm5::Vector3<Real>> converted;
  converted.reserve(std::size_t(numPoints));
  for (int i = 0; i < numPoints; ++i) converted.push_back(wm5::toWm5(points[i]));
  return converted;
}

template <typename Real> Box3<Real> fromWm5(const Wm5::Box3<Real>& box) {
  Box3<Real> out;
  out.Center = Vector3<Real>(box.Center[0], box.Center[1], box.Center[2]);
  for (int i = 0; i < 3; ++i) {
    out.Axis[i] = Vector3<Real>(box.Axis[i][0], box.Axis[i][1], box.Axis[i][2]);
    out.Extent[i] = box.Extent[i];
  }
  return out;
}

} // namespace

template <typename Real> Box3<Real> ContAlignedBox(int numPoints, const Vector3<Real>* points) {
  const auto converted = toWm5Points(numPoints, points);
  return fromWm5(Wm5::ContAlignedBox(numPoints, converted.data()));
}

template <typename Real> Box3<Real> ContOrientedBox(int numPoints, const Vector3<Real>* points) {
  const auto converted = toWm5Points(numPoints, points);
  return fromWm5(Wm5::ContOrientedBox(numPoints, converted.data()));
}

template Box3<float> ContAlignedBox<float>(int, const Vector3<float>*);
template Box3<double> ContAlignedBox<double>(int, const Vector3<double>*);
template Box3<float> ContOrientedBox<float>(int, const Vector3<float>*);
template Box3<double> ContOrientedBox<double>(int, const Vector3<double>*);

} // namespace Wm4
