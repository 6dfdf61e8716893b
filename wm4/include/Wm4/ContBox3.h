#pragma once

#include <Wm4/Box3.h>

namespace Wm4 {

/// The box around the points whose axes are those of the Gaussian fit of
/// the points (their covariance), and whose extents reach the farthest point
/// along each axis; the centre is the middle of those extremes. At least one
/// point. Instantiated for float and double.
template <typename Real> Box3<Real> ContOrientedBox(int quantity, const Vector3<Real>* points);

/// Whether the point lies in the box (its faces included).
template <typename Real> bool InBox(const Vector3<Real>& point, const Box3<Real>& box);

/// A box containing both boxes, oriented halfway between their axes.
template <typename Real> Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1);

} // namespace Wm4
