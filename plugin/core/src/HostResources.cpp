/*
 * Tells how many threads and how much memory to count on, preferring a stored value over what the
 * system reports. Zero stands for "not set" and the setters clamp negatives to it, so storing 0
 * brings detection back.
 */
#include <LumerisPlugin/HostResources.h>

#include <qzSystem/qzSystemUtils.h>

#include <QThread>

#include <algorithm>
#include <atomic>

namespace kv {

namespace {

std::atomic<int> gThreadCount{0};
std::atomic<std::int64_t> gRamBytes{0};

} // namespace

int HostResources::getIdealThreadCount() {
  const int set = gThreadCount.load();
  return set > 0 ? set : std::max(1, QThread::idealThreadCount());
}

std::int64_t HostResources::getInstalledRamBytes() {
  const std::int64_t set = gRamBytes.load();
  return set > 0 ? set : qz::qzSystemUtils::GetRamQuantityInBytes();
}

void HostResources::setIdealThreadCount(int count) { gThreadCount.store(std::max(0, count)); }

void HostResources::setInstalledRamBytes(std::int64_t bytes) { gRamBytes.store(std::max<std::int64_t>(0, bytes)); }

} // namespace kv
