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

extern template Box3<float> ContAlignedBox<float>(int, const Vector3<float>*);
extern template Box3<double> ContAlignedBox<double>(int, const Vector3<double>*);
extern template Box3<float> ContOrientedBox<float>(int, const Vector3<float>*);
extern template Box3<double> ContOrientedBox<double>(int, const Vector3<double>*);

} // namespace Wm4
