#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <deque>
#include <utility>

namespace MultiPassSimplification {

/// The FIFO between the threads of a simplification pass: any thread
/// pushes, one or more consumers take. After `stop`, `take` answers false at
/// once, even with items left; what is left is dropped with the queue, so
/// the owner stops a queue only once nothing it must free is in it.
template <class T> class qzBlockingQueue {
public:
  qzBlockingQueue() = default;
  qzBlockingQueue(const qzBlockingQueue&) = delete;
  qzBlockingQueue& operator=(const qzBlockingQueue&) = delete;

  void push(T item) {
    mMutex.lock();
    mItems.push_back(std::move(item));
    mCondition.wakeAll();
    mMutex.unlock();
  }

  /// Waits without limit for the front item; false once stopped.
  bool take(T& item) {
    mMutex.lock();
    while (mRunning && mItems.empty()) mCondition.wait(&mMutex);
    if (!mRunning) {
      mMutex.unlock();
      return false;
    }
    item = std::move(mItems.front());
    mItems.pop_front();
    mMutex.unlock();
    return true;
  }

  /// Does not wait for the consumers: they see it at their next `take`.
  void stop() {
    mMutex.lock();
    mRunning = false;
    mCondition.wakeAll();
    mMutex.unlock();
  }

private:
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  std::deque<T> mItems;
  bool mRunning = true;
};

} // namespace MultiPassSimplification
