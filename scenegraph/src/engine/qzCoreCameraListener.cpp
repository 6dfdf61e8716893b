/*
 * Defines the camera listener's destructor and a change callback that does nothing.
 */
#include <qzSceneGraph/qzCoreCameraListener.h>

namespace qz {

qzCoreCameraListener::~qzCoreCameraListener() = default;
void qzCoreCameraListener::cameraChanged() {}

} // namespace qz
