#include <qzGlView/qzPickingListener.h>

namespace qz {

qzPickingListener::qzPickingListener(QObject* parent) : QObject(parent) {}
qzPickingListener::~qzPickingListener() = default;

void qzPickingListener::onObjectPicked(const tPickedObjects& objects, int x, int y, void* userData) {
  emit objectPickedSignal(objects, x, y, userData);
}

qzAnimationListener::qzAnimationListener(QObject* parent) : QObject(parent) {}
qzAnimationListener::~qzAnimationListener() = default;

void qzAnimationListener::animationStateChanged(qzAnimationInterface::State state, qzAnimationInterface* animation) {
  emit animationStateChangedSignal(static_cast<int>(state), animation);
}

void qzAnimationListener::frameChanged(unsigned int frameIndex, qzAnimationInterface* animation) {
  emit frameChangedSignal(frameIndex, animation);
}

} // namespace qz
