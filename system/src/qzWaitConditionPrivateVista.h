#pragma once

#include "qzWaitConditionPrivate.h"

#include <pthread.h>

namespace qz {

// Sleeps on one platform condition variable, timed on the monotonic clock so
// that a change of the wall clock neither shortens nor stretches a time-out.
class qzWaitConditionPrivateVista final : public qzWaitConditionPrivate {
public:
  qzWaitConditionPrivateVista();
  ~qzWaitConditionPrivateVista() override;

  bool wait(qzMutexData* section, std::uint32_t milliseconds) override;
  void wakeAll() override;
  void wakeOne() override;

private:
  pthread_cond_t mCondition;
};

} // namespace qz
