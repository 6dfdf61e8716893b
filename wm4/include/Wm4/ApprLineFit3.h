#pragma once

#include <Wm4/Line3.h>

namespace Wm4 {

/// The least-squares line of the points by orthogonal distances: its origin
/// is their average and its unit direction the eigenvector of the largest
/// eigenvalue of their covariance. At least one point. Defined for float
/// and double.
template <typename Real> Line3<Real> OrthogonalLineFit3(int numPoints, const Vector3<Real>* points);

extern template Line3<float> OrthogonalLineFit3<float>(int, const Vector3<float>*);
extern template Line3<double> OrthogonalLineFit3<double>(int, const Vector3<double>*);

} // namespace Wm4
