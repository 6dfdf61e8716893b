#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/IntrRay3Triangle3.h>

namespace qz {

/// Ray-triangle intersection that can reject triangles seen from behind
/// (the ray direction along the front normal (V1 - V0) x (V2 - V0)). Only
/// hits with T >= 0 are found.
class QZSCENEGRAPH_EXPORT IntrRay3CullTriangle3f : public Wm4::IntrRay3Triangle3<float> {
public:
  IntrRay3CullTriangle3f(const Wm4::Ray3<float>& ray, const Wm4::Triangle3<float>& triangle, bool cullBackfaces)
      : Wm4::IntrRay3Triangle3<float>(ray, triangle), mCullBackfaces(cullBackfaces) {}
  bool Find() override;

  bool mCullBackfaces;
};

} // namespace qz
