#pragma once

#include <Wm4/Frustum3.h>
#include <Wm4/Intersector.h>
#include <Wm4/Sphere3.h>

namespace Wm4 {

/// Whether a ball and a view frustum share a point (the frustum's derived
/// terms must be up to date: Frustum3::Update). Referenced, not copied.
template <typename Real> class IntrSphere3Frustum3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrSphere3Frustum3(const Sphere3<Real>& sphere, const Frustum3<Real>& frustum)
      : mSphere(&sphere), mFrustum(&frustum) {}

  bool Test() override;

private:
  const Sphere3<Real>* mSphere;
  const Frustum3<Real>* mFrustum;
};

extern template class IntrSphere3Frustum3<float>;
extern template class IntrSphere3Frustum3<double>;

} // namespace Wm4
