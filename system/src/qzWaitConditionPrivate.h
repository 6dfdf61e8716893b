#pragma once

#include <cstdint>

namespace qz {

struct qzMutexData;

// One implementation of qzWaitCondition. `wait` is handed the pthread mutex of
// the caller's qzMutex, locked once by the calling thread.
class qzWaitConditionPrivate {
public:
  virtual ~qzWaitConditionPrivate() = default;
  virtual bool wait(qzMutexData* section, std::uint32_t milliseconds) = 0;
  virtual void wakeAll() = 0;
  virtual void wakeOne() = 0;
};

} // namespace qz
