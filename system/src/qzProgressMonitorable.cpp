/*
 * Forwards progress reports to a notifier when one is set and drops them silently otherwise, so
 * the reporting code needs no check of its own.
 */
#include <qzSystem/qzProgressMonitorable.h>

#include <qzSystem/qzProgressNotifierInterface.h>

namespace qz {

qzProgressMonitorable::qzProgressMonitorable() = default;

qzProgressMonitorable::~qzProgressMonitorable() = default;

void qzProgressMonitorable::setProgressValue(float value) {
  if (mProgressNotifier) mProgressNotifier->setCurrentStepProgress(static_cast<double>(value));
}

void qzProgressMonitorable::resetProgressValue() {
  if (mProgressNotifier) mProgressNotifier->resetNotifier();
}

} // namespace qz
