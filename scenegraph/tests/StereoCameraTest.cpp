#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzStereoCamera.h>

#include <gtest/gtest.h>

namespace {

using qztest::expectNear;
using qztest::tVec;

/// A camera at (1, 2, 3) looking down -Z with up +Y and right +X, 60
/// degrees high, aspect 2, from 0.5 to 100.
qz::qzPointer<qz::qzCamera> source() {
  qz::qzPointer<qz::qzCamera> camera = new qz::qzCamera();
  camera->SetFrame(tVec(1, 2, 3), tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
  camera->SetFrustum(60.0f, 2.0f, 0.5f, 100.0f);
  return camera;
}

/// Where the centre line of a camera's frustum crosses its near plane.
tVec nearCentre(const qz::qzCamera& camera) {
  const float rightMiddle = (camera.GetRMin() + camera.GetRMax()) / 2.0f;
  const float upMiddle = (camera.GetUMin() + camera.GetUMax()) / 2.0f;
  return camera.GetLocation() + camera.GetDVector() * camera.GetDMin() + camera.GetRVector() * rightMiddle +
         camera.GetUVector() * upMiddle;
}

TEST(StereoCamera, OffAxisPairAroundTheSource) {
  const auto camera = source();
  struct Case {
    float eyes;
    float focal;
  };
  for (const Case c : {Case{0.0f, 1.0f}, Case{0.1f, 0.5f}, Case{0.4f, 10.0f}}) {
    SCOPED_TRACE(c.eyes);
    qz::qzStereoCamera stereo;
    stereo.setIntraocularDistance(c.eyes);
    stereo.setFocalDistancePoint(c.focal);
    stereo.updateCameras(camera.get());
    const qz::qzCamera& left = stereo.getLeftCamera();
    const qz::qzCamera& right = stereo.getRightCamera();
    // The left camera on the +R side, the right one on the -R side.
    expectNear(left.GetLocation(), camera->GetLocation() + tVec(c.eyes / 2, 0, 0));
    expectNear(right.GetLocation(), camera->GetLocation() - tVec(c.eyes / 2, 0, 0));
    for (const qz::qzCamera* eye : {&left, &right}) {
      expectNear(eye->GetDVector(), camera->GetDVector());
      expectNear(eye->GetUVector(), camera->GetUVector());
      EXPECT_FLOAT_EQ(eye->GetUMax(), camera->GetUMax());
      EXPECT_FLOAT_EQ(eye->GetDMin(), camera->GetDMin());
      EXPECT_FLOAT_EQ(eye->GetDMax(), camera->GetDMax());
      EXPECT_NEAR(eye->GetRMax() - eye->GetRMin(), camera->GetRMax() - camera->GetRMin(), 1e-5f);
      // Both centre lines meet the source's view axis at the focal distance.
      const tVec centre = nearCentre(*eye);
      const tVec along = (centre - eye->GetLocation()) * (c.focal / eye->GetDMin()) + eye->GetLocation();
      expectNear(along, camera->GetLocation() + camera->GetDVector() * c.focal, 1e-4f);
    }
    if (c.eyes == 0.0f) {
      EXPECT_FLOAT_EQ(left.GetRMin(), camera->GetRMin());
      EXPECT_FLOAT_EQ(right.GetRMax(), camera->GetRMax());
    }
    if (c.focal == camera->GetDMin()) {
      // Converging at the near plane: both near-plane centres on the axis.
      expectNear(nearCentre(left), nearCentre(*camera));
      expectNear(nearCentre(right), nearCentre(*camera));
    }
  }
}

TEST(StereoCamera, KeepsItsCamerasForUnusableSources) {
  qz::qzStereoCamera stereo;
  stereo.updateCameras(nullptr);
  qz::qzPointer<qz::qzCamera> sheared = new qz::qzCamera();
  sheared->SetFrame(tVec(5, 5, 5), tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
  sheared->SetFrustum(-1.0f, 2.0f, -1.0f, 1.0f, 1.0f, 10.0f);
  stereo.updateCameras(sheared.get());
  expectNear(stereo.getLeftCamera().GetLocation(), qz::qzCamera().GetLocation(), 0.0f);

  // No convergence at distance 0: the shear would be infinite (or 0 / 0).
  for (float intraocular : {0.1f, 0.0f}) {
    qz::qzStereoCamera unfocused;
    unfocused.setFocalDistancePoint(0.0f);
    unfocused.setIntraocularDistance(intraocular);
    unfocused.updateCameras(source().get());
    for (const qz::qzCamera* camera : {&unfocused.getLeftCamera(), &unfocused.getRightCamera()}) {
      expectNear(camera->GetLocation(), qz::qzCamera().GetLocation(), 0.0f);
      EXPECT_EQ(camera->GetRMin(), qz::qzCamera().GetRMin()) << intraocular;
    }
  }
}

} // namespace
