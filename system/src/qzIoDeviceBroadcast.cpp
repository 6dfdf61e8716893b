#include <qzSystem/qzIoDeviceBroadcast.h>

#include "qzSystemCritical.h"

namespace qz {

qzIoDeviceBroadcast::qzIoDeviceBroadcast(const std::vector<qzIoDevice*>& targets)
    : mTargets(targets) {}

qzIoDeviceBroadcast::~qzIoDeviceBroadcast() = default;

std::uint64_t qzIoDeviceBroadcast::readBytes(char*, std::uint64_t) {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceBroadcast readBytes is not supported");
  return 0;
}

std::uint64_t qzIoDeviceBroadcast::writeBytes(const char* source, std::uint64_t count) {
  for (qzIoDevice* target : mTargets) {
    if (target->writeBytes(source, count) < count || target->hasError()) {
      mError = true;
      return 0;
    }
  }
  return hasError() ? 0 : count;
}

bool qzIoDeviceBroadcast::hasError() const {
  for (const qzIoDevice* target : mTargets) {
    if (target->hasError()) return true;
  }
  return mError;
}

bool qzIoDeviceBroadcast::atEnd() const {
  impl::LogSystemCritical("qzIoDeviceBroadcast atEnd is not supported");
  return false;
}

bool qzIoDeviceBroadcast::seekg(std::int64_t, SeekStart) {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceBroadcast seekg is not supported");
  return false;
}

bool qzIoDeviceBroadcast::seekp(std::int64_t offset, SeekStart start) {
  for (qzIoDevice* target : mTargets) {
    if (!target->seekp(offset, start)) mError = true;
  }
  return !hasError();
}

std::uint64_t qzIoDeviceBroadcast::tellg() {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceBroadcast tellg is not supported");
  return 0;
}

std::uint64_t qzIoDeviceBroadcast::tellp() {
  if (mTargets.empty()) return 0;
  const std::uint64_t position = mTargets.front()->tellp();
  for (qzIoDevice* target : mTargets) {
    if (target->tellp() != position) {
      mError = true;
      return 0;
    }
  }
  return position;
}

} // namespace qz
