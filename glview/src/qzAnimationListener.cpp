/*
 * Relays animation callbacks as Qt signals, passing the animation pointer through unchanged.
 */
#include <qzGlView/qzAnimationListener.h>

namespace qz {

qzAnimationListener::qzAnimationListener(QObject* parent) : QObject(parent) {
  // Queued connections look the argument type up by name, so it is registered with its namespace.
  qRegisterMetaType<qzAnimationInterface*>("qz::qzAnimationInterface*");
}
qzAnimationListener::~qzAnimationListener() = default;

void qzAnimationListener::animationStateChanged(qzAnimationInterface::State state, qzAnimationInterface* animation) {
  emit animationStateChangedSignal(static_cast<int>(state), animation);
}

void qzAnimationListener::frameChanged(unsigned int frameIndex, qzAnimationInterface* animation) {
  emit frameChangedSignal(frameIndex, animation);
}

} // namespace qz
