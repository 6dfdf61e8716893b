#include <qzSystem/qzInitState.h>
#include <qzSystem/qzMutex2.h>

#include "qzSystemCritical.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qz {

// A recursive lock with an owner and a depth, waited for on the monotonic
// clock: a change of the wall clock does not stretch or cut a time-out.
struct qzMutex2::Holder {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  unsigned depth = 0; // guarded by `mutex`
};

qzMutex2::qzMutex2() : mHolder(std::make_unique<Holder>()) {
  impl::CheckCreatedAfterFullInit("Mutex created before full init of qzSystem");
}

qzMutex2::~qzMutex2() { CheckIfProcessForkAfterThreadSafeInit(); }

void qzMutex2::lock() { tryLock(kInfinite); }

bool qzMutex2::tryLock(std::uint32_t milliseconds) {
  Holder& h = *mHolder;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(h.mutex);
  if (h.depth > 0 && h.owner == self) {
    ++h.depth;
    return true;
  }
  const auto free = [&h] { return h.depth == 0; };
  if (milliseconds == kInfinite) {
    h.released.wait(lock, free);
  } else if (!h.released.wait_for(lock, std::chrono::milliseconds(milliseconds), free)) {
    return false;
  }
  h.owner = self;
  h.depth = 1;
  return true;
}

void qzMutex2::unlock() {
  Holder& h = *mHolder;
  std::lock_guard<std::mutex> lock(h.mutex);
  assert(h.depth > 0 && h.owner == std::this_thread::get_id());
  if (--h.depth == 0) {
    h.owner = std::thread::id();
    h.released.notify_one();
  }
}

} // namespace qz
