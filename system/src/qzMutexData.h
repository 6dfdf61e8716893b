#pragma once

#include <pthread.h>

namespace qz {

// What a qzMutex holds; wait conditions sleep on the same pthread mutex.
struct qzMutexData {
  pthread_mutex_t mutex;
};

} // namespace qz
