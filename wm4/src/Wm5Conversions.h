#pragma once

// Conversions from the Wm4 value types to Wild Magic 5's, for the queries
// that run on Wild Magic 5. Private to the layer: nothing outside wm4/ sees a
// Wild Magic 5 header.

#include <Wm4/Ray3.h>
#include <Wm4/Triangle3.h>

#include <Wm5Box3.h>
#include <Wm5Ray3.h>
#include <Wm5Triangle3.h>
#include <Wm5Vector3.h>

namespace Wm4::wm5 {

template <typename Real> Wm5::Vector3<Real> toWm5(const Vector3<Real>& v) {
  return Wm5::Vector3<Real>(v[0], v[1], v[2]);
}

template <typename Real> Wm5::Ray3<Real> toWm5(const Ray3<Real>& ray) {
  return Wm5::Ray3<Real>(toWm5(ray.Origin), toWm5(ray.Direction));
}

template <typename Real> Wm5::Triangle3<Real> toWm5(const Triangle3<Real>& triangle) {
  return Wm5::Triangle3<Real>(toWm5(triangle.V[0]), toWm5(triangle.V[1]), toWm5(triangle.V[2]));
}

} // namespace Wm4::wm5
