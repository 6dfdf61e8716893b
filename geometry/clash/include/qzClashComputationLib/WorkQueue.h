#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzWaitCondition.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace clash {

/// The bounded queue between the threads of one clash computation: a ring
/// of 2^k item pointers under one mutex. Producers allocate items with new;
/// the consumer that pops one owns it and deletes it. A null item is the end
/// marker: a consumer that pops one stops and calls signalConsumerEnd once.
///
/// Any number of producers and consumers may use a queue at once; a producer
/// waits while the ring is full, a consumer while it is empty. Sleepers are
/// woken only when there is something for them: a push into an empty ring
/// wakes one consumer, and a consumer that leaves items behind wakes the
/// next; a pop from a full ring wakes one producer in the same way. Every
/// sleep also ends after kRecheckMs and looks again, so that a wake-up the
/// system's condition variable loses (glibc's can, under contention) costs
/// that period instead of stopping the computation for ever. Items still
/// queued when the queue is destroyed are not freed.
template <typename T> class WorkQueue {
public:
  explicit WorkQueue(std::uint32_t k) : mSlots(std::size_t(1) << k, nullptr), mK(k) {}
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void push(T* item) {
    qz::qzMutexLocker lock(mMutex);
    while (mCount == getCapacity()) {
      ++mWaitingProducers;
      mNotFull.wait(&mMutex, kRecheckMs);
      --mWaitingProducers;
    }
    mSlots[mWriteIndex] = item;
    mWriteIndex = (mWriteIndex + 1) & mask();
    if (mCount++ == 0 && mWaitingConsumers != 0) mNotEmpty.wakeOne();
    if (mCount < getCapacity() && mWaitingProducers != 0) mNotFull.wakeOne();
  }

  /// Waits for one item at least and moves up to maxItems (1 at least) into
  /// items, replacing what it held, in push order. A share of the queue is
  /// left to the consumers that wait, so that one pop does not take the work
  /// of several. An end marker ends the chunk; it is not put in items, and
  /// the answer is then true: the consumer stops after these items.
  bool popChunk(std::vector<T*>& items, std::uint32_t maxItems) {
    items.clear();
    qz::qzMutexLocker lock(mMutex);
    while (mCount == 0) {
      ++mWaitingConsumers;
      mNotEmpty.wait(&mMutex, kRecheckMs);
      --mWaitingConsumers;
    }
    const std::uint32_t share = (mCount + mWaitingConsumers) / (mWaitingConsumers + 1u);
    const std::uint32_t wanted = std::max(1u, std::min(maxItems, share));
    const bool wasFull = mCount == getCapacity();
    bool ended = false;
    while (!ended && items.size() < wanted) {
      T* item = mSlots[mReadIndex];
      mReadIndex = (mReadIndex + 1) & mask();
      --mCount;
      if (item != nullptr)
        items.push_back(item);
      else
        ended = true;
    }
    if (mCount != 0 && mWaitingConsumers != 0) mNotEmpty.wakeOne();
    if (wasFull && mWaitingProducers != 0) mNotFull.wakeOne();
    return ended;
  }

  /// One item, or null for the end marker.
  T* pop() {
    std::vector<T*> items;
    return popChunk(items, 1) ? nullptr : items.front();
  }

  /// A consumer's whole loop: pops chunks of up to maxItems until the end
  /// marker, hands each chunk to handle (a std::vector<T*>&; it then owns
  /// the items), then signals the consumer's end.
  template <typename F> void consumeUntilEnd(std::uint32_t maxItems, F&& handle) {
    std::vector<T*> items;
    for (bool ended = false; !ended;) {
      ended = popChunk(items, maxItems);
      handle(items);
    }
    signalConsumerEnd();
  }

  /// By a consumer, once, after it popped an end marker.
  void signalConsumerEnd() {
    qz::qzMutexLocker lock(mMutex);
    ++mEndedConsumers;
    mEnded.wakeAll();
  }

  /// Pushes n end markers and returns when n consumers have signalled
  /// their end.
  void closeAndWait(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) push(nullptr);
    qz::qzMutexLocker lock(mMutex);
    while (mEndedConsumers < n) mEnded.wait(&mMutex, kRecheckMs);
    mEndedConsumers -= n;
  }

  std::uint32_t getCapacity() const { return mask() + 1; }

private:
  static constexpr std::uint32_t kRecheckMs = 10;

  std::uint32_t mask() const { return (std::uint32_t(1) << mK) - 1u; }

  std::vector<T*> mSlots;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mNotEmpty;
  qz::qzWaitCondition mNotFull;
  qz::qzWaitCondition mEnded;
  std::uint32_t mReadIndex = 0;
  std::uint32_t mWriteIndex = 0;
  std::uint32_t mCount = 0;
  std::uint32_t mWaitingConsumers = 0;
  std::uint32_t mWaitingProducers = 0;
  std::uint32_t mEndedConsumers = 0;
  std::uint32_t mK;
};

} // namespace clash
