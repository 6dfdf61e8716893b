/*
 * Writes a new location or new axes to a camera node and then tells the camera listeners. Values
 * not given as local are first brought into the space of the node's parent. While the updater is
 * disabled, moves are dropped and nobody is told.
 */
#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCameraNode.h>

#include "engine/qzCameraPlacement.h"

#include <algorithm>

namespace qz {

using V3 = Wm4::Vector3<float>;

qzBasicCameraUpdater::~qzBasicCameraUpdater() = default;

bool qzBasicCameraUpdater::removeCameraListener(qzCoreCameraListener* listener) {
  auto found = std::find(mListeners.begin(), mListeners.end(), listener);
  if (found == mListeners.end()) return false;
  mListeners.erase(found);
  return true;
}

void qzBasicCameraUpdater::cameraStateChanged() {
  // A copy: a listener may remove itself while it is told.
  const std::vector<qzCoreCameraListener*> listeners = mListeners;
  for (qzCoreCameraListener* listener : listeners) listener->cameraChanged();
}

void qzBasicCameraUpdater::setCameraLocation(qzCameraNode* node, const V3& location, bool local) {
  if (!mEnabled || !node) return;
  node->setLocalTranslate(local ? location : detail::toParentSpace(*node, location, true), true);
  cameraStateChanged();
}

// All three axes are written before the listeners are told, so none of them sees a half-turned
// camera.
void qzBasicCameraUpdater::setCameraAxes(qzCameraNode* node, const V3& d, const V3& u, const V3& r, bool local) {
  if (!mEnabled || !node) return;
  node->setLocalDVector(local ? d : detail::toParentSpace(*node, d, false), false);
  node->setLocalUVector(local ? u : detail::toParentSpace(*node, u, false), false);
  // The last write marks the node changed down and up.
  node->setLocalRVector(local ? r : detail::toParentSpace(*node, r, false), true);
  cameraStateChanged();
}

// The argument is ignored: the start and the end of a movement both just notify the listeners.
void qzBasicCameraUpdater::setCameraMoving(bool) {
  if (mEnabled && mEngine) cameraStateChanged();
}

} // namespace qz
