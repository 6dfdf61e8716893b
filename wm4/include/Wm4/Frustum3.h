#pragma once

#include <Wm4/Vector3.h>

namespace Wm4 {

/// View frustum with apex Origin and the orthonormal frame DVector (viewing
/// direction), UVector (up), RVector (right, = D x U). It spans DMin <= d <=
/// DMax along D and, at distance DMin, |u| <= UBound and |r| <= RBound: a
/// frustum symmetric about its D axis.
///
/// Three derived terms used by the culling queries are cached: call Update
/// after changing a public field. A plain value; the default frustum looks
/// down -z with DMin 1, DMax 2 and bounds 1.
template <typename Real> class Frustum3 {
public:
  Frustum3()
      : DVector(Real(0), Real(0), Real(-1)), UVector(Vector3<Real>::UNIT_Y),
        RVector(Vector3<Real>::UNIT_X), DMin(Real(1)), DMax(Real(2)), UBound(Real(1)),
        RBound(Real(1)) {
    Update();
  }
  Frustum3(const Vector3<Real>& origin, const Vector3<Real>& dVector, const Vector3<Real>& uVector,
           const Vector3<Real>& rVector, Real dMin, Real dMax, Real uBound, Real rBound)
      : Origin(origin), DVector(dVector), UVector(uVector), RVector(rVector), DMin(dMin),
        DMax(dMax), UBound(uBound), RBound(rBound) {
    Update();
  }

  /// Recomputes the derived terms from the public fields.
  void Update() {
    mDRatio = DMax / DMin;
    mMTwoUF = Real(-2) * UBound * DMax;
    mMTwoRF = Real(-2) * RBound * DMax;
  }
  /// DMax / DMin.
  Real GetDRatio() const { return mDRatio; }
  /// -2 * UBound * DMax.
  Real GetMTwoUF() const { return mMTwoUF; }
  /// -2 * RBound * DMax.
  Real GetMTwoRF() const { return mMTwoRF; }

  Vector3<Real> Origin;
  Vector3<Real> DVector;
  Vector3<Real> UVector;
  Vector3<Real> RVector;
  Real DMin;
  Real DMax;
  Real UBound;
  Real RBound;

protected:
  Real mDRatio;
  Real mMTwoUF;
  Real mMTwoRF;
};

using Frustum3f = Frustum3<float>;
using Frustum3d = Frustum3<double>;

} // namespace Wm4
