/*
 * Wraps a recursive pthread mutex, which is free again only after as many unlocks as locks.
 */
#include <qzSystem/qzMutex.h>

#include <qzSystem/qzInitState.h>

#include "qzMutexData.h"
#include "qzSystemCritical.h"

#include <cassert>

namespace qz {

qzMutex::qzMutex() : mData(std::make_unique<qzMutexData>()) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // qzLog needs this: installFileHandlerExUtf8 calls removeFileHandler, which locks again, while
  // already holding the lock.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mData->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
  impl::CheckCreatedAfterFullInit("Mutex created before full init of qzSystem");
}

qzMutex::~qzMutex() {
  CheckIfProcessForkAfterThreadSafeInit();
  pthread_mutex_destroy(&mData->mutex);
}

void qzMutex::lock() {
  [[maybe_unused]] const int result = pthread_mutex_lock(&mData->mutex);
  assert(result == 0);
}

// Also succeeds for the thread that holds the mutex, adding a hold that needs its own unlock.
bool qzMutex::tryLock() { return pthread_mutex_trylock(&mData->mutex) == 0; }

void qzMutex::unlock() {
  [[maybe_unused]] const int result = pthread_mutex_unlock(&mData->mutex);
  assert(result == 0);
}

} // namespace qz
