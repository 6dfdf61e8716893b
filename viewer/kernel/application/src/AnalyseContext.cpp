/*
 * Gathers the nearest and farthest depth of the spheres seen by one camera and turns them into a
 * near and far pair. `init` must come first for each pass, because it empties the range and stores
 * the camera and its plane; `addSphere` then widens the range and `computeNearFar` reads it
 * without altering it. Without a camera the range stays empty.
 */
#include <KalKernel/AnalyseContext.h>

#include <KalKernel/qzDMIApplication.h>

#include "kalNearFarFit.h"

#include <qzSceneGraph/qzCamera.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal {

using impl::fitNearFar;
using impl::hasDepths;

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kCameraSphereDivisor = 50.0f;

} // namespace

AnalyseContext::AnalyseContext(qzDMIApplication* application)
    : mDMManager(application ? application->getDMManager() : nullptr), mNear(kLargest) {}

AnalyseContext::~AnalyseContext() = default;

void AnalyseContext::init(const qz::qzCamera* camera) {
  mNear = kLargest;
  mFar = 0.0f;
  mCamera = camera;
  SetCamera(camera);
  if (!camera) return;
  const Wm4::Vector3<float> eye = camera->GetLocation();
  const Wm4::Vector3<float> view = camera->GetDVector();
  mCameraPlane = Wm4::Plane3<float>(view, view.Dot(eye));
  mCameraSphere = Wm4::Sphere3<float>(eye, camera->GetDMax() / kCameraSphereDivisor);
}

// Depths are measured along the view direction and clamped at the eye: a sphere of radius 2
// centred 10 straight ahead gives 8 and 12. An eye inside the sphere forces near to 0, which the
// later fit replaces.
void AnalyseContext::addSphere(const Wm4::Vector3<float>& center, float radius) {
  if (!mCamera) return;
  const Wm4::Vector3<float> eye = mCamera->GetLocation();
  const Wm4::Vector3<float> view = mCamera->GetDVector();
  float distance = (center - eye).Length();
  if (!std::isfinite(1.0f / distance)) distance = 0.0f;
  const Wm4::Vector3<float> p1 = center - radius * view;
  const Wm4::Vector3<float> p2 = center + radius * view;
  const float d1 = std::max(mCameraPlane.Normal.Dot(p1) - mCameraPlane.Constant, 0.0f);
  const float d2 = std::max(mCameraPlane.Normal.Dot(p2) - mCameraPlane.Constant, 0.0f);
  if (radius > distance)
    mNear = 0.0f;
  else
    mNear = std::min({mNear, d1, d2});
  mFar = std::max({mFar, d1, d2});
}

// With nothing gathered the outputs still hold 0.01 and 1. A near of 0 with far 1000 and no
// positive default becomes 2.
bool AnalyseContext::computeNearFar(float& nearValue, float& farValue, float defaultNear) const {
  nearValue = 0.01f;
  farValue = 1.0f;
  if (!hasDepths(mNear, mFar)) return false;
  farValue = mFar;
  nearValue = mNear;
  fitNearFar(nearValue, farValue, defaultNear);
  return true;
}

} // namespace kal
