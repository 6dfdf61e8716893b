#pragma once

#include <Wm4/Intersector.h>
#include <Wm4/Triangle3.h>

namespace Wm4 {

/// Whether two triangles share a point (separating axes). Referenced, not
/// copied.
template <typename Real> class IntrTriangle3Triangle3 : public Intersector<Real, Vector3<Real>> {
public:
  IntrTriangle3Triangle3(const Triangle3<Real>& triangle0, const Triangle3<Real>& triangle1)
      : mTriangle0(&triangle0), mTriangle1(&triangle1) {}

  bool Test() override;

private:
  const Triangle3<Real>* mTriangle0;
  const Triangle3<Real>* mTriangle1;
};

extern template class IntrTriangle3Triangle3<float>;
extern template class IntrTriangle3Triangle3<double>;

} // namespace Wm4
