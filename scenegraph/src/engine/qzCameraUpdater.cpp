/*
 * Defines the camera updater's destructor, defaulted and out of line.
 */
#include <qzSceneGraph/qzCameraUpdater.h>

namespace qz {

qzCameraUpdater::~qzCameraUpdater() = default;

} // namespace qz
