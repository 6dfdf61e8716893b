#include <LumerisPlugin/AssetChangeWatcher.h>

#include <algorithm>

namespace kv {

AssetChangeWatcher::AssetChangeWatcher(KevranePlugin*, int periodSeconds)
    : mPeriodSeconds(std::max(1, periodSeconds)) {
  mSinceLastCheck.start();
}

AssetChangeWatcher::~AssetChangeWatcher() = default;

void AssetChangeWatcher::onCheckDone() {
  mCheckPending = false;
  mSinceLastCheck.restart();
}

void AssetChangeWatcher::onFrameUpdate() {
  if (mCheckPending || mSinceLastCheck.elapsed() < qint64(mPeriodSeconds) * 1000) return;
  mCheckPending = true;
  emit checkDue();
}

void AssetChangeWatcher::cancelTreatment() {
  mCheckPending = false;
  mSinceLastCheck.restart();
}

} // namespace kv
