#pragma once

// What the store's tests see of its state: blocks, the memory list, the
// write position and the saver's progress, read under the store's mutex
// where the saver shares them.

#include "qzFbxPeripheralData.h"

#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

class qzFbxPeripheralAccess {
public:
  explicit qzFbxPeripheralAccess(qzFbxPeripheral& store) : mStore(qzFbxPeripheral::tData::Of(store)) {}

  std::size_t blockCount() const { return mStore.mBlocks.size(); }
  std::size_t inMemoryCount() const { return mStore.mInMemory.size(); }
  bool inMemory(std::size_t block) const { return mStore.mBlocks.at(block)->buffer != nullptr; }
  std::uint64_t writePosition() const { return mStore.mWritePosition; }
  std::uint32_t writeOffset() const { return mStore.mWriteOffset; }
  bool saved(std::size_t block) {
    qz::qzMutexLocker lock(mStore.mMutex);
    return mStore.mBlocks.at(block)->saved;
  }
  bool queued(std::size_t block) {
    qz::qzMutexLocker lock(mStore.mMutex);
    return mStore.mBlocks.at(block)->queued;
  }
  std::uint64_t writeFailures() {
    qz::qzMutexLocker lock(mStore.mMutex);
    return mStore.mWriteFailures;
  }
  /// Waits, at most `limitMs`, until the block is saved.
  bool waitUntilSaved(std::size_t block, std::int64_t limitMs = 10000) {
    return waitFor([&] { return mStore.mBlocks.at(block)->saved; }, limitMs);
  }
  /// Waits, at most `limitMs`, until the saver has nothing left to do.
  bool waitUntilIdle(std::int64_t limitMs = 10000) {
    return waitFor([&] { return mStore.mSaveQueue.empty() && !mStore.mSaving; }, limitMs);
  }

private:
  template <class F> bool waitFor(F done, std::int64_t limitMs) {
    const std::int64_t deadline = qz::qzSystemUtils::GetTimeBaseMs() + limitMs;
    qz::qzMutexLocker lock(mStore.mMutex);
    while (!done()) {
      const std::int64_t left = deadline - qz::qzSystemUtils::GetTimeBaseMs();
      if (left <= 0) return false;
      mStore.mCondition.wait(&mStore.mMutex, static_cast<std::uint32_t>(std::min<std::int64_t>(left, 50)));
    }
    return true;
  }

  qzFbxPeripheral::tData& mStore;
};
