// The qzMeshUtils steps of the shadow and lighting passes: cameras placed
// at lights, light volumes tested against the view, light boxes.

#include <qzSceneGraph/qzMeshUtils.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzLight.h>

#include <Wm4/IntrSphere3Frustum3.h>
#include <Wm4/IntrTriangle3Triangle3.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace qz {

using tVector = Wm4::Vector3<float>;

namespace {

// Corners 0-3 on the near face, 4-7 on the far face, 8 the apex.
std::array<tVector, 9> frustumPoints(const Wm4::Frustum3<float>& f, const tVector& apex) {
  std::array<tVector, 9> p;
  const tVector nearCenter = f.Origin + f.DVector * f.DMin;
  const tVector u = f.UVector * f.UBound, r = f.RVector * f.RBound;
  p[0] = nearCenter - u - r;
  p[1] = nearCenter - u + r;
  p[2] = nearCenter + u + r;
  p[3] = nearCenter + u - r;
  for (int k = 4; k < 8; ++k) p[std::size_t(k)] = f.Origin + (p[std::size_t(k - 4)] - f.Origin) * (f.DMax / f.DMin);
  p[8] = apex;
  return p;
}

// The four sides from the apex to the far face, and the far face.
std::array<Wm4::Triangle3<float>, 6> pyramidTriangles(const std::array<tVector, 9>& p) {
  static constexpr int kTriangles[6][3] = {{8, 7, 4}, {8, 6, 7}, {8, 5, 6}, {8, 4, 5}, {7, 6, 5}, {7, 5, 4}};
  std::array<Wm4::Triangle3<float>, 6> out;
  for (std::size_t t = 0; t < 6; ++t)
    out[t] = Wm4::Triangle3<float>(p[std::size_t(kTriangles[t][0])], p[std::size_t(kTriangles[t][1])],
                                   p[std::size_t(kTriangles[t][2])]);
  return out;
}

tVector unit(const tVector& v) {
  const float length = v.Length();
  return length > 0.0f ? v / length : tVector(0.0f, 0.0f, 0.0f);
}

} // namespace

void qzMeshUtils::setToLightCamera(const qzLight* light, qzCamera* camera, const qzCamera* viewCamera, float aspect,
                                   float farScale) {
  if (!light || !camera || !viewCamera) return;
  const float nearDistance = light->isShadowNearForced() ? light->getForcedShadowNear() : viewCamera->GetDMin();
  const bool farOn = light->getFarOn() != 0.0f;
  const float scaledFar = farOn ? farScale * light->getFarAttenuationEnd() : viewCamera->GetDMax();
  switch (light->getType()) {
  case qzLight::LT_DIRECTIONAL: {
    camera->setPerspective(false);
    const float farDistance = farOn ? std::max(nearDistance, light->getFarAttenuationEnd()) : viewCamera->GetDMax();
    const float f = light->getFalloff();
    camera->SetFrustum(-f, f, -f, f, nearDistance, farDistance);
    camera->SetFrame(light->getPosition(), light->getDVector(), light->getUVector(), light->getRVector());
    break;
  }
  case qzLight::LT_SPOT:
    // The falloff is the vertical field of view; the view's own near
    // distance, whatever the forced one.
    camera->SetFrustum(light->getFalloff(), aspect, viewCamera->GetDMin(), scaledFar);
    camera->SetFrame(light->getPosition(), light->getDVector(), light->getUVector(), light->getRVector());
    break;
  case qzLight::LT_POINT:
    camera->SetFrustum(90.0f, aspect, nearDistance, scaledFar);
    camera->SetLocation(light->getPosition());
    break;
  default:
    break;
  }
  camera->updateMatrices();
}

bool qzMeshUtils::intersectionLightCamera(const qzLight* light, const Wm4::Frustum3<float>& viewFrustum,
                                          const qzCamera* viewCamera, float rangeScale, bool clampToVisibleDepth) {
  if (!light) return false;
  float range = rangeScale * light->getFarAttenuationEnd();
  if (clampToVisibleDepth) range = std::min(range, light->getMaxVisibleDepth());
  if (light->getFarOn() == 0.0f && !clampToVisibleDepth) return true;
  if (light->getType() == qzLight::LT_POINT) {
    const Wm4::Sphere3<float> sphere(light->getPosition(), range);
    return Wm4::IntrSphere3Frustum3<float>(sphere, viewFrustum).Test();
  }
  if (light->getType() != qzLight::LT_SPOT || !viewCamera) return true;

  const float bound = std::tan(light->getAngle()) * 0.01f;
  const Wm4::Frustum3<float> lightFrustum(light->getPosition(), light->getDVector(), light->getUVector(),
                                          light->getRVector(), 0.01f, range, bound, bound);
  const tVector eye = viewCamera->GetLocation();
  const std::array<tVector, 9> view = frustumPoints(viewFrustum, eye);
  const std::array<tVector, 9> lit = frustumPoints(lightFrustum, light->getPosition());
  const std::array<Wm4::Triangle3<float>, 6> viewTriangles = pyramidTriangles(view);
  const std::array<Wm4::Triangle3<float>, 6> litTriangles = pyramidTriangles(lit);
  for (const Wm4::Triangle3<float>& v : viewTriangles)
    for (const Wm4::Triangle3<float>& l : litTriangles)
      if (Wm4::IntrTriangle3Triangle3<float>(v, l).Test()) return true;

  // No faces meet: one pyramid may still hold the other's apex.
  const tVector toLight = light->getPosition() - eye;
  const float lightDistance = toLight.Length();
  const tVector d = unit(toLight);
  const tVector viewD = viewCamera->GetDVector();
  if (viewD.Dot(d) >= viewD.Dot(unit(view[7] - eye)) && lightDistance <= (view[7] - eye).Length()) return true;
  const tVector lightD = light->getDVector();
  return lightD.Dot(-d) >= lightD.Dot(unit(lit[7] - light->getPosition())) &&
         lightDistance <= (lit[7] - light->getPosition()).Length();
}

bool qzMeshUtils::computeqzLightOBB(const qzLight* light, Wm4::Box3<float>& box) {
  if (!light || light->getFarOn() == 0.0f) return false;
  const float end = light->getFarAttenuationEnd();
  if (light->getType() == qzLight::LT_POINT) {
    box.Center = light->getPosition();
    box.Axis[0] = tVector::UNIT_X;
    box.Axis[1] = tVector::UNIT_Y;
    box.Axis[2] = tVector::UNIT_Z;
    box.Extent[0] = box.Extent[1] = box.Extent[2] = end;
    return true;
  }
  if (light->getType() != qzLight::LT_SPOT) return false;
  box.Axis[0] = light->getDVector();
  box.Axis[1] = light->getUVector();
  box.Axis[2] = light->getRVector();
  box.Extent[0] = end / 2.0f;
  box.Extent[1] = box.Extent[2] = std::tan(light->getAngle()) * end;
  box.Center = light->getPosition() + light->getDVector() * (end / 2.0f);
  return true;
}

void qzMeshUtils::CopyCamera(qzCamera* target, const qzCamera* source) {
  if (!target || !source) return;
  target->SetFrame(source->GetLocation(), source->GetDVector(), source->GetUVector(), source->GetRVector());
  target->SetFrustum(source->GetFrustum());
}

} // namespace qz
