#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace qz {

/// A value shared between threads, such as a bearer token that one thread
/// renews while others read it before each request.
///
/// Copies of a holder share one context (the value, a change stamp and a
/// mutex); each copy keeps its own cached value and the stamp it was taken
/// at, and refreshes it under the mutex only when the shared stamp moved.
/// Give every thread its own copy: one holder object is used by one thread at
/// a time, while any number of copies may be used at once.
template <typename T> class qzMultithreadTemplateHolder {
public:
  explicit qzMultithreadTemplateHolder(const T& initial = T())
      : mContext(std::make_shared<Context>(initial)), mCached(initial) {}

  qzMultithreadTemplateHolder(const qzMultithreadTemplateHolder& other)
      : mContext(other.mContext), mCached(other.mCached), mCachedStamp(other.mCachedStamp) {}

  qzMultithreadTemplateHolder& operator=(const qzMultithreadTemplateHolder& other) {
    if (this != &other) {
      mContext = other.mContext;
      mCached = other.mCached;
      mCachedStamp = other.mCachedStamp;
    }
    return *this;
  }

  /// Replaces the shared value when it differs; every copy sees it at its
  /// next getValue.
  void setValue(const T& value) {
    std::lock_guard<std::mutex> lock(mContext->mutex);
    if (!(mContext->value == value)) {
      mContext->value = value;
      mContext->stamp.fetch_add(1, std::memory_order_release);
    }
    mCached = mContext->value;
    mCachedStamp = mContext->stamp.load(std::memory_order_relaxed);
  }

  /// This copy's value, refreshed first when the shared one changed. The
  /// reference stays valid until the next call on this object.
  const T& getValue() const {
    if (mContext->stamp.load(std::memory_order_acquire) != mCachedStamp) {
      std::lock_guard<std::mutex> lock(mContext->mutex);
      mCached = mContext->value;
      mCachedStamp = mContext->stamp.load(std::memory_order_relaxed);
    }
    return mCached;
  }

private:
  struct Context {
    explicit Context(const T& initial) : value(initial) {}
    std::mutex mutex;
    T value;
    std::atomic<std::uint64_t> stamp{0};
  };

  std::shared_ptr<Context> mContext;
  mutable T mCached;
  mutable std::uint64_t mCachedStamp = 0;
};

} // namespace qz
