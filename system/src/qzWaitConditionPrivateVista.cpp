/*
 * Maps wait and wake calls onto a POSIX condition variable, turning a relative time-out into the
 * absolute deadline that pthread_cond_timedwait expects.
 */
#include "qzWaitConditionPrivateVista.h"

#include "qzMutexData.h"

#include <qzSystem/qzWaitCondition.h>

#include <ctime>

namespace qz {

qzWaitConditionPrivateVista::qzWaitConditionPrivateVista() {
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Must name the clock that wait reads for its deadline, or the two times could not be compared.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&mCondition, &attributes);
  pthread_condattr_destroy(&attributes);
}

qzWaitConditionPrivateVista::~qzWaitConditionPrivateVista() { pthread_cond_destroy(&mCondition); }

bool qzWaitConditionPrivateVista::wait(qzMutexData* section, std::uint32_t milliseconds) {
  if (milliseconds == qzWaitCondition::kInfinite)
    return pthread_cond_wait(&mCondition, &section->mutex) == 0;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  // A tv_nsec of a billion or more is rejected as invalid. 1500 ms added to 0.7 s gives 1 s and
  // 1200000000 ns, carried to 2 s and 200000000 ns.
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  return pthread_cond_timedwait(&mCondition, &section->mutex, &deadline) == 0;
}

void qzWaitConditionPrivateVista::wakeAll() { pthread_cond_broadcast(&mCondition); }

void qzWaitConditionPrivateVista::wakeOne() { pthread_cond_signal(&mCondition); }

} // namespace qz
