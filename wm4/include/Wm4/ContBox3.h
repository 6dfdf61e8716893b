#pragma once

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

namespace Wm4 {

/// The smallest box with the world axes that holds the points: centre the
/// middle of the minimum and maximum, extents half their difference. At
/// least one point. Defined for float and double.
template <typename Real> Box3<Real> ContAlignedBox(int numPoints, const Vector3<Real>* points);

/// The box whose axes are the eigenvectors of the points' covariance (the
/// Gaussian fit) and that is the smallest with those axes holding every
/// point. At least one point. Defined for float and double.
template <typename Real> Box3<Real> ContOrientedBox(int numPoints, const Vector3<Real>* points);

/// Whether the point lies in the box (its faces included).
template <typename Real> bool InBox(const Vector3<Real>& point, const Box3<Real>& box);

/// A box containing both boxes, oriented halfway between their axes.
template <typename Real> Box3<Real> MergeBoxes(const Box3<Real>& box0, const Box3<Real>& box1);

extern template Box3<float> ContAlignedBox<float>(int, const Vector3<float>*);
extern template Box3<double> ContAlignedBox<double>(int, const Vector3<double>*);
extern template Box3<float> ContOrientedBox<float>(int, const Vector3<float>*);
extern template Box3<double> ContOrientedBox<double>(int, const Vector3<double>*);
extern template bool InBox<float>(const Vector3<float>&, const Box3<float>&);
extern template bool InBox<double>(const Vector3<double>&, const Box3<double>&);
extern template Box3<float> MergeBoxes<float>(const Box3<float>&, const Box3<float>&);
extern template Box3<double> MergeBoxes<double>(const Box3<double>&, const Box3<double>&);

} // namespace Wm4
