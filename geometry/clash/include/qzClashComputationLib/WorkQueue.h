#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzSemaphore.h>

#include <cstdint>
#include <vector>

namespace clash {

/// The bounded queue between the threads of one clash computation: a ring
/// of 2^k item pointers guarded by a filled-slots and a free-slots
/// semaphore. Producers allocate items with new; the consumer that pops one
/// owns it and deletes it. A null item is the end marker: a consumer that
/// pops one stops and calls signalConsumerEnd once.
///
/// Any number of producers and consumers may use a queue at once: producers
/// serialise on one mutex, consumers on another; a producer waits while the
/// ring is full, a consumer while it is empty. Items still queued when the
/// queue is destroyed are not freed.
template <typename T> class WorkQueue {
public:
  explicit WorkQueue(std::uint32_t k)
      : mSlots(std::size_t(1) << k, nullptr), mFreeSlots(std::uint32_t(1) << k), mK(k) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void push(T* item) {
    mFreeSlots.acquire(1);
    {
      qz::qzMutexLocker lock(mProducerMutex);
      mSlots[mWriteIndex] = item;
      mWriteIndex = (mWriteIndex + 1) & mask();
    }
    mFilledSlots.release(1);
  }

  T* pop() {
    mFilledSlots.acquire(1);
    T* item;
    {
      qz::qzMutexLocker lock(mConsumerMutex);
      item = mSlots[mReadIndex];
      mReadIndex = (mReadIndex + 1) & mask();
    }
    mFreeSlots.release(1);
    return item;
  }

  /// By a consumer, once, after it popped an end marker.
  void signalConsumerEnd() { mEndedConsumers.release(1); }

  /// Pushes n end markers and returns when n consumers have signalled
  /// their end.
  void closeAndWait(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) push(nullptr);
    mEndedConsumers.acquire(n);
  }

  std::uint32_t getCapacity() const { return mask() + 1; }

private:
  std::uint32_t mask() const { return (std::uint32_t(1) << mK) - 1u; }

  std::vector<T*> mSlots;
  qz::qzSemaphore mFilledSlots{0};
  qz::qzSemaphore mFreeSlots;
  qz::qzSemaphore mEndedConsumers{0};
  qz::qzMutex mConsumerMutex;
  qz::qzMutex mProducerMutex;
  std::uint32_t mReadIndex = 0;
  std::uint32_t mWriteIndex = 0;
  std::uint32_t mK;
};

} // namespace clash
