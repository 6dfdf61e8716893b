#include <qzSystem/qzProgressNotifierGroupCloser.h>

#include <qzSystem/qzProgressNotifierInterface.h>

namespace qz {

qzProgressNotifierGroupCloser::qzProgressNotifierGroupCloser() = default;

qzProgressNotifierGroupCloser::~qzProgressNotifierGroupCloser() { forgiveNotifier(true); }

void qzProgressNotifierGroupCloser::setNotifier(qzProgressNotifierInterface* notifier) {
  forgiveNotifier(true);
  mNotifier = notifier;
}

void qzProgressNotifierGroupCloser::forgiveNotifier(bool close) {
  // Cleared before the call, so that a notifier ending its group cannot come
  // back here and end a second one.
  qzProgressNotifierInterface* held = mNotifier;
  mNotifier = nullptr;
  if (held && close) held->endStepGroup();
}

} // namespace qz
