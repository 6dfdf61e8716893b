#pragma once

#include <qzSystem/qzSystemExport.h>

#include <memory>

namespace qz {

struct qzMutexData;

/// The ordinary in-process lock of every thread-safe class. Recursive: the
/// owning thread may lock it again and must unlock it as often, and only the
/// owner may unlock it. Not fair. Created after full initialisation of the
/// library; one made earlier works but logs a CRITICAL line.
class QZSYSTEM_EXPORT qzMutex {
public:
  qzMutex();
  virtual ~qzMutex();
  qzMutex(const qzMutex&) = delete;
  qzMutex& operator=(const qzMutex&) = delete;

  void lock();
  /// True when the lock was taken without waiting.
  bool tryLock();
  void unlock();

private:
  friend class qzWaitCondition;
  qzMutexData* getMutexData() { return mData.get(); }

  std::unique_ptr<qzMutexData> mData;
};

} // namespace qz
