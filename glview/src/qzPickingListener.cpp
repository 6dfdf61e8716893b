#include <qzGlView/qzPickingListener.h>

// The picked records name spatials: complete for the meta-type machinery.
#include <qzSceneGraph/qzSpatial.h>

namespace qz {

qzPickingListener::qzPickingListener(QObject* parent) : QObject(parent) {
  // Under the names the signal declares: queued connections look them up.
  qRegisterMetaType<qzCoreGPUPickingListener::qzPickedVector>("qz::qzCoreGPUPickingListener::qzPickedVector");
}
qzPickingListener::~qzPickingListener() = default;

void qzPickingListener::onObjectPicked(const tPickedObjects& objects, int x, int y, void* userData) {
  emit objectPickedSignal(objects, x, y, userData);
}

} // namespace qz
