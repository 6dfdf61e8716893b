/*
 * Re-emits each cameraChanged() call as a Qt signal that slots can connect to.
 */
#include <qzGlView/qzCameraListener.h>

namespace qz {

qzCameraListener::qzCameraListener(QObject* parent) : QObject(parent) {}
qzCameraListener::~qzCameraListener() = default;

void qzCameraListener::cameraChanged() { emit cameraChangedSignal(); }

} // namespace qz
