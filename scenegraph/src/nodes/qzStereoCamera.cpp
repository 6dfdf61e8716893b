// Off-axis stereo: both frusta keep the source's near plane height and are
// sheared by s = (intra-ocular / 2) * near / focal, so that their centre
// lines cross at the focal distance.

#include <qzSceneGraph/qzStereoCamera.h>

#include <cmath>

namespace qz {

qzStereoCamera::qzStereoCamera() : mLeft(new qzCamera()), mRight(new qzCamera()) {}
qzStereoCamera::~qzStereoCamera() = default;

void qzStereoCamera::updateCameras(const qzCamera* source) {
  if (!source) return;
  float fov = 0.0f, aspect = 0.0f, nearPlane = 0.0f, farPlane = 0.0f;
  if (!source->GetFrustum(fov, aspect, nearPlane, farPlane)) return;
  const float h = float(std::tan(double(fov * 0.5f * 0.0174532925f))) * nearPlane;
  const float s = (mIntraocularDistance * 0.5f * nearPlane) / mFocalDistancePoint;
  // A focal distance of 0 gives no shear to draw with.
  if (!std::isfinite(s)) return;
  const Wm4::Vector3<float>& e = source->GetLocation();
  const Wm4::Vector3<float>& d = source->GetDVector();
  const Wm4::Vector3<float>& u = source->GetUVector();
  const Wm4::Vector3<float>& r = source->GetRVector();
  const Wm4::Vector3<float> side = r * (mIntraocularDistance / 2.0f);

  mLeft->SetAxes(d, u, r);
  mLeft->SetFrustum(-aspect * h - s, aspect * h - s, -h, h, nearPlane, farPlane);
  mLeft->SetLocation(e + side);
  mRight->SetAxes(d, u, r);
  mRight->SetFrustum(-aspect * h + s, aspect * h + s, -h, h, nearPlane, farPlane);
  mRight->SetLocation(e - side);
}

} // namespace qz
