/*
 * Lets several threads report to one notifier by passing calls on under a mutex. Callbacks that
 * the wrapped notifier makes during such a call run with the mutex held, so a slow one delays the
 * other reporting threads. The wrapped pointer is used without a null check, so it must be valid
 * for as long as the proxy is in use.
 */
#include <qzSystem/qzProgressNotifierThreadSafeProxy.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>

namespace qz {

qzProgressNotifierThreadSafeProxy::qzProgressNotifierThreadSafeProxy(
    qzProgressNotifierInterface* wrapped)
    : mWrapped(wrapped), mMutex(std::make_unique<qzMutex>()) {}

qzProgressNotifierThreadSafeProxy::~qzProgressNotifierThreadSafeProxy() = default;

void qzProgressNotifierThreadSafeProxy::resetNotifier() {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->resetNotifier();
}

// Takes no lock, so polling for cancellation does not wait for a report in progress on another
// thread.
bool qzProgressNotifierThreadSafeProxy::shouldCancel() const { return mWrapped->shouldCancel(); }

void qzProgressNotifierThreadSafeProxy::setInternalCancelFlag(bool value) {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->setInternalCancelFlag(value);
}

void qzProgressNotifierThreadSafeProxy::beginStepGroupWeights(
    const std::vector<double>& weights, double firstStepMaximum,
    qzProgressNotifierGroupCloser* closer) {
  // Held across both steps, so no other thread can open or close a group between the closer's
  // release and the new group.
  qzMutexLocker locker(*mMutex, true);
  // The closer ends the group it held (through this proxy, so under the same
  // recursive lock) before the new group exists, and then holds the proxy.
  if (closer) closer->setNotifier(this);
  // The closer is withheld because the wrapped notifier would call setNotifier on it again: that
  // would end a group too many and leave the closer calling the wrapped notifier without the lock.
  mWrapped->beginStepGroupWeights(weights, firstStepMaximum, nullptr);
}

void qzProgressNotifierThreadSafeProxy::endStepGroup() {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->endStepGroup();
}

void qzProgressNotifierThreadSafeProxy::changeCurrentStep(double newStepMaximum,
                                                          std::uint64_t stepIndex) {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->changeCurrentStep(newStepMaximum, stepIndex);
}

void qzProgressNotifierThreadSafeProxy::setCurrentStepMaxProgress(double maximum) {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->setCurrentStepMaxProgress(maximum);
}

void qzProgressNotifierThreadSafeProxy::getCurrentStepProgress(double& progress, double& maximum) {
  // One lock covers both values, so the progress and the maximum belong to the same moment.
  qzMutexLocker locker(*mMutex, true);
  mWrapped->getCurrentStepProgress(progress, maximum);
}

void qzProgressNotifierThreadSafeProxy::setCurrentStepProgress(double progress) {
  qzMutexLocker locker(*mMutex, true);
  mWrapped->setCurrentStepProgress(progress);
}

void qzProgressNotifierThreadSafeProxy::incrementCurrentStepProgress(double delta) {
  // An increment reads and then writes the progress; without the lock, two threads could lose one
  // of their additions.
  qzMutexLocker locker(*mMutex, true);
  mWrapped->incrementCurrentStepProgress(delta);
}

float qzProgressNotifierThreadSafeProxy::getGlobalProgress() const {
  qzMutexLocker locker(*mMutex, true);
  return mWrapped->getGlobalProgress();
}

} // namespace qz
