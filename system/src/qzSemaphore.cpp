#include <qzSystem/qzSemaphore.h>

namespace qz {

qzSemaphore::qzSemaphore(std::uint32_t resources) : mResources(resources) {}

qzSemaphore::~qzSemaphore() = default;

void qzSemaphore::acquire(std::uint32_t n) {
  mMutex.lock();
  while (mResources.load(std::memory_order_relaxed) < n) mCondition.wait(&mMutex);
  mResources.fetch_sub(n, std::memory_order_relaxed);
  mMutex.unlock();
}

void qzSemaphore::release(std::uint32_t n) {
  if (n == 0) return;
  mMutex.lock();
  mResources.fetch_add(n, std::memory_order_relaxed);
  // Every waiter re-checks its own need, so all of them are woken.
  mCondition.wakeAll();
  mMutex.unlock();
}

} // namespace qz
