#pragma once

// The worker-thread getters of CouchDB and Elasticsearch share their life
// cycle: the same members, the same start, stop, idle and wait rules.

#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <algorithm>
#include <memory>

namespace qz::http::impl {

struct GetterOps {
  /// max(threads, 1) workers; both thread-data callbacks or none.
  template <class Worker, class Getter> static void Start(Getter& g, unsigned int threads) {
    if ((g.mCreateThreadData == nullptr) != (g.mDeleteThreadData == nullptr)) {
      g.mCreateThreadData = nullptr;
      g.mDeleteThreadData = nullptr;
    }
    for (unsigned int i = 0; i < std::max(threads, 1u); ++i) {
      g.mWorkers.push_back(std::make_unique<Worker>(&g));
      g.mWorkers.back()->startThread();
    }
  }

  template <class Getter> static void Stop(Getter& g) {
    for (auto& worker : g.mWorkers) {
      g.mMutex->lock();
      __atomic_store_n(&worker->mStop, true, __ATOMIC_RELAXED); // also read outside the lock
      g.mCondition->wakeAll();
      g.mMutex->unlock();
      worker->waitThread(qz::qzThread::kInfinite);
      worker.reset();
    }
  }

  /// Only while idle.
  template <class Getter, class Callback>
  static bool SetCallback(Getter& g, Callback callback, void* userData) {
    g.mMutex->lock();
    const bool idle = g.mQueuedCount == g.mDoneCount;
    if (idle) {
      g.mCallback = callback;
      g.mUserData = userData;
    }
    g.mMutex->unlock();
    return idle;
  }

  /// Until idle, in 150 ms waits; a set cancel flag cancels. Runs `locked`
  /// under the lock at the end and returns whether the getter was not
  /// cancelled.
  template <class Getter, class Locked>
  static bool Wait(Getter& g, const bool* cancel, Locked locked) {
    for (bool idle = false; !idle;) {
      g.mMutex->lock();
      idle = g.mQueuedCount == g.mDoneCount;
      if (!idle) g.mCondition->wait(g.mMutex.get(), 150);
      g.mMutex->unlock();
      if (qz::qzCancelFlag::IsRaised(cancel)) g.cancel();
    }
    g.mMutex->lock();
    const bool cancelled = g.mCancelled;
    locked();
    g.mMutex->unlock();
    return !cancelled;
  }
};

} // namespace qz::http::impl
