#pragma once

#include <qzSystem/qzSystemExport.h>

namespace qz {

class qzMutex;

/// Holds a qzMutex for a scope. `lock` and `unlock` do nothing when the locker
/// already is in that state, so the destructor releases the mutex exactly once
/// when, and only when, this locker holds it. Used by one thread.
class QZSYSTEM_EXPORT qzMutexLocker {
public:
  qzMutexLocker(qzMutex& mutex, bool lockNow = true);
  ~qzMutexLocker();
  qzMutexLocker(const qzMutexLocker&) = delete;
  qzMutexLocker& operator=(const qzMutexLocker&) = delete;

  void lock();
  void unlock();
  bool isLocked() const { return mLocked; }

private:
  qzMutex* mMutex;
  bool mLocked = false;
};

} // namespace qz
