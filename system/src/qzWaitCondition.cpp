/*
 * Gives each wait condition one of two implementations behind a common interface and forwards wait
 * and wake calls to it. The choice is a process-wide atomic read at construction, so a change
 * reaches conditions created later, while existing ones keep what they have. Until something
 * stores another choice, it is event emulation.
 */
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include "qzSystemCritical.h"
#include "qzWaitConditionChoice.h"
#include "qzWaitConditionPrivateEvent.h"
#include "qzWaitConditionPrivateVista.h"

#include <atomic>

namespace qz {
namespace {

// Chosen once at full initialisation, read by every thread that creates a
// wait condition.
std::atomic<impl::WaitConditionImplementation> sImplementation{
    impl::WaitConditionImplementation::EventEmulation};

std::unique_ptr<qzWaitConditionPrivate> createImplementation() {
  if (sImplementation.load() == impl::WaitConditionImplementation::ConditionVariable)
    return std::make_unique<qzWaitConditionPrivateVista>();
  return std::make_unique<qzWaitConditionPrivateEvent>();
}

} // namespace

qzWaitCondition::qzWaitCondition() : mImpl(createImplementation()) {
  impl::CheckCreatedAfterFullInit("WaitCondition created before full init of qzSystem");
}

qzWaitCondition::~qzWaitCondition() { CheckIfProcessForkAfterThreadSafeInit(); }

bool qzWaitCondition::wait(qzMutex* mutex, std::uint32_t milliseconds) {
  // The mutex must not be null and must be locked once by the caller: it is released for the sleep
  // and taken again before the return, after a time-out too.
  return mImpl->wait(mutex->getMutexData(), milliseconds);
}

void qzWaitCondition::wakeOne() { mImpl->wakeOne(); }

void qzWaitCondition::wakeAll() { mImpl->wakeAll(); }

void qzWaitCondition::FindBestImplementation() {
  // POSIX threads always offer condition variables.
  sImplementation.store(impl::WaitConditionImplementation::ConditionVariable);
}

namespace impl {

WaitConditionImplementation GetWaitConditionImplementation() { return sImplementation.load(); }

void SetWaitConditionImplementation(WaitConditionImplementation implementation) {
  sImplementation.store(implementation);
}

} // namespace impl
} // namespace qz
