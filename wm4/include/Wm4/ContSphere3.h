#pragma once

#include <Wm4/Sphere3.h>

namespace Wm4 {

/// The sphere through the corners of the points' axis-aligned box: centre
/// the box centre, radius half its diagonal. At least one point.
/// Instantiated for float and double.
template <typename Real> Sphere3<Real> ContSphereOfAABB(int quantity, const Vector3<Real>* points);

/// The sphere centred on the points' average that reaches the farthest
/// point. At least one point.
template <typename Real> Sphere3<Real> ContSphereAverage(int quantity, const Vector3<Real>* points);

/// Whether the point lies in the ball (its surface included).
template <typename Real> bool InSphere(const Vector3<Real>& point, const Sphere3<Real>& sphere);

/// The smallest sphere containing both spheres.
template <typename Real> Sphere3<Real> MergeSpheres(const Sphere3<Real>& sphere0, const Sphere3<Real>& sphere1);

} // namespace Wm4
