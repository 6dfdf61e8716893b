#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <memory>

namespace qz {

/// An in-process lock that can be waited for with a time-out. Recursive for
/// the owning thread, which must unlock it as often as it locked it. Created
/// after full initialisation of the library; one made earlier works but logs a
/// CRITICAL line.
class QZSYSTEM_EXPORT qzMutex2 {
public:
  static constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;

  qzMutex2();
  virtual ~qzMutex2();
  qzMutex2(const qzMutex2&) = delete;
  qzMutex2& operator=(const qzMutex2&) = delete;

  void lock();
  /// True only when the lock was taken within the time: 0 tests without
  /// waiting, kInfinite waits without limit.
  bool tryLock(std::uint32_t milliseconds);
  void unlock();

private:
  struct Holder;
  std::unique_ptr<Holder> mHolder;
};

} // namespace qz
