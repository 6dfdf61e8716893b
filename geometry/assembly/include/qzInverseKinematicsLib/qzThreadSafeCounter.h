#pragma once

#include <qzInverseKinematicsLib/qzInverseKinematicsLibExport.h>

#include <qzSystem/qzMutex.h>

#include <cstdint>

/// An unsigned 32-bit value that several threads read and post-increment
/// under one mutex: the job counter of qzMiniThreadPool. getValue and
/// getAndIncrementValue may be called from any thread; setValue takes no
/// lock and is for the owner while no other thread uses the counter. The
/// increment does not check for wrapping.
class QZINVERSEKINEMATICSLIB_EXPORT qzThreadSafeCounter {
public:
  explicit qzThreadSafeCounter(std::uint32_t value = 0);
  virtual ~qzThreadSafeCounter();
  qzThreadSafeCounter(const qzThreadSafeCounter&) = delete;
  qzThreadSafeCounter& operator=(const qzThreadSafeCounter&) = delete;

  void getValue(std::uint32_t& value);
  /// value receives the current value, which then grows by 1.
  void getAndIncrementValue(std::uint32_t& value);
  void setValue(std::uint32_t value) { mValue = value; }

private:
  qz::qzMutex mMutex;
  std::uint32_t mValue;
};
