#pragma once

// Conversions from the Wm4 value types to Wild Magic 5's, for the queries
// that run on Wild Magic 5. Private to the layer: nothing outside wm4/ sees a
// Wild Magic 5 header.

#include <Wm4/Box2.h>
#include <Wm4/Box3.h>
#include <Wm4/Line2.h>
#include <Wm4/Line3.h>
#include <Wm4/Ray3.h>
#include <Wm4/Segment2.h>
#include <Wm4/Segment3.h>
#include <Wm4/Sphere3.h>
#include <Wm4/Triangle3.h>

#include <Wm5Box2.h>
#include <Wm5Box3.h>
#include <Wm5Line2.h>
#include <Wm5Line3.h>
#include <Wm5Ray3.h>
#include <Wm5Segment2.h>
#include <Wm5Segment3.h>
#include <Wm5Sphere3.h>
#include <Wm5Triangle3.h>
#include <Wm5Vector2.h>
#include <Wm5Vector3.h>

#include <vector>

namespace Wm4::wm5 {

template <typename Real> Wm5::Vector3<Real> toWm5(const Vector3<Real>& v) {
  return Wm5::Vector3<Real>(v[0], v[1], v[2]);
}

template <typename Real> Wm5::Vector2<Real> toWm5(const Vector2<Real>& v) { return Wm5::Vector2<Real>(v[0], v[1]); }

template <typename Real> Vector2<Real> fromWm5(const Wm5::Vector2<Real>& v) { return Vector2<Real>(v[0], v[1]); }

template <typename Real> Wm5::Line2<Real> toWm5(const Line2<Real>& line) {
  return Wm5::Line2<Real>(toWm5(line.Origin), toWm5(line.Direction));
}

template <typename Real> Wm5::Segment2<Real> toWm5(const Segment2<Real>& segment) {
  return Wm5::Segment2<Real>(toWm5(segment.Origin), toWm5(segment.Direction), segment.Extent);
}

template <typename Real> Wm5::Box2<Real> toWm5(const Box2<Real>& box) {
  return Wm5::Box2<Real>(toWm5(box.Center), toWm5(box.Axis[0]), toWm5(box.Axis[1]), box.Extent[0], box.Extent[1]);
}

template <typename Real> Wm5::Ray3<Real> toWm5(const Ray3<Real>& ray) {
  return Wm5::Ray3<Real>(toWm5(ray.Origin), toWm5(ray.Direction));
}

template <typename Real> Wm5::Triangle3<Real> toWm5(const Triangle3<Real>& triangle) {
  return Wm5::Triangle3<Real>(toWm5(triangle.V[0]), toWm5(triangle.V[1]), toWm5(triangle.V[2]));
}

/// The corners widened (or kept) to double and multiplied by scale, for
/// queries that run in double (a power of two scales exactly).
template <typename Real> Wm5::Triangle3<double> toWm5Double(const Triangle3<Real>& triangle, double scale = 1.0) {
  const auto corner = [&triangle, scale](int i) {
    return Wm5::Vector3<double>(double(triangle.V[i][0]) * scale, double(triangle.V[i][1]) * scale,
                                double(triangle.V[i][2]) * scale);
  };
  return Wm5::Triangle3<double>(corner(0), corner(1), corner(2));
}

template <typename Real> Wm5::Line3<Real> toWm5(const Line3<Real>& line) {
  return Wm5::Line3<Real>(toWm5(line.Origin), toWm5(line.Direction));
}

/// Both keep the centre, the unit direction and the half length.
template <typename Real> Wm5::Segment3<Real> toWm5(const Segment3<Real>& segment) {
  return Wm5::Segment3<Real>(toWm5(segment.Origin), toWm5(segment.Direction), segment.Extent);
}

template <typename Real> Wm5::Box3<Real> toWm5(const Box3<Real>& box) {
  return Wm5::Box3<Real>(toWm5(box.Center), toWm5(box.Axis[0]), toWm5(box.Axis[1]), toWm5(box.Axis[2]),
                         box.Extent[0], box.Extent[1], box.Extent[2]);
}

template <typename Real> Wm5::Sphere3<Real> toWm5(const Sphere3<Real>& sphere) {
  return Wm5::Sphere3<Real>(toWm5(sphere.Center), sphere.Radius);
}

template <typename Real> Vector3<Real> fromWm5(const Wm5::Vector3<Real>& v) { return Vector3<Real>(v[0], v[1], v[2]); }

template <typename Real> Box3<Real> fromWm5(const Wm5::Box3<Real>& box) {
  return Box3<Real>(fromWm5(box.Center), fromWm5(box.Axis[0]), fromWm5(box.Axis[1]), fromWm5(box.Axis[2]),
                    box.Extent[0], box.Extent[1], box.Extent[2]);
}

template <typename Real> Sphere3<Real> fromWm5(const Wm5::Sphere3<Real>& sphere) {
  return Sphere3<Real>(fromWm5(sphere.Center), sphere.Radius);
}

/// The points converted into a buffer of the calling thread, reused by its
/// next call: the fits run once per node of large trees, so the copy must
/// not cost an allocation each time. Valid until the thread converts again.
template <typename Real>
const std::vector<Wm5::Vector3<Real>>& toWm5Points(int quantity, const Vector3<Real>* points) {
  thread_local std::vector<Wm5::Vector3<Real>> converted;
  converted.clear();
  converted.reserve(std::size_t(quantity > 0 ? quantity : 0));
  for (int i = 0; i < quantity; ++i) converted.push_back(toWm5(points[i]));
  return converted;
}

} // namespace Wm4::wm5
