#pragma once

#include <qzSceneGraph/qzCoreCameraFrame.h>

#include <Wm4/Vector3.h>

namespace kal {

/// One animated camera move: where the orbit centre goes, how long the move
/// lasts and how far it has gone (milliseconds), and the camera frames it
/// runs between. A plain value.
struct PendingMove {
  Wm4::Vector3<float> centerOfInterest{0.0f, 0.0f, 0.0f};
  float duration = 0.0f;
  float elapsed = 0.0f;
  qz::qzCoreCameraFrame startFrame;
  qz::qzCoreCameraFrame endFrame;
};

} // namespace kal
