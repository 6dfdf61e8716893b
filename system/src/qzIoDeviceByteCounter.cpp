#include <qzSystem/qzIoDeviceByteCounter.h>

#include "qzSystemCritical.h"

#include <algorithm>

namespace qz {

qzIoDeviceByteCounter::qzIoDeviceByteCounter() : qzIoDeviceDelegable(DELEGABLE_READ_WRITE, kType) {}

qzIoDeviceByteCounter::~qzIoDeviceByteCounter() = default;

bool qzIoDeviceByteCounter::beginDelegation(qzIoDevice* next) {
  clearDelegation();
  mDelegate = next;
  mWritePosition = 0;
  mWriteEnd = 0;
  mReadCount = 0;
  mError = false;
  return true;
}

bool qzIoDeviceByteCounter::endDelegation() {
  mWriteEnd = std::max(mWritePosition, mWriteEnd);
  const bool ok = !hasError();
  mDelegate = nullptr;
  return ok;
}

void qzIoDeviceByteCounter::clearDelegation() { mDelegate = nullptr; }

std::uint64_t qzIoDeviceByteCounter::writeBytes(const char* source, std::uint64_t count) {
  mWritePosition += static_cast<std::int64_t>(count);
  if (!mDelegate) return count;
  return mDelegate->writeBytes(source, count);
}

std::uint64_t qzIoDeviceByteCounter::readBytes(char* destination, std::uint64_t count) {
  if (!mDelegate) {
    mError = true;
    return 0;
  }
  const std::uint64_t got = mDelegate->readBytes(destination, count);
  mReadCount += got;
  return got;
}

bool qzIoDeviceByteCounter::seekp(std::int64_t offset, SeekStart start) {
  mWriteEnd = std::max(mWritePosition, mWriteEnd);
  switch (start) {
  case FROM_BEGIN:
    mWritePosition = std::max<std::int64_t>(0, offset);
    break;
  case FROM_CURRENT:
    mWritePosition = std::max<std::int64_t>(0, mWritePosition + offset);
    break;
  case FROM_END:
    mWritePosition = std::max<std::int64_t>(0, mWriteEnd + offset);
    break;
  }
  if (!good()) return false;
  return mDelegate ? mDelegate->seekp(offset, start) : true;
}

bool qzIoDeviceByteCounter::seekg(std::int64_t, SeekStart) {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceByteCounter seekg is not supported");
  return false;
}

std::uint64_t qzIoDeviceByteCounter::tellp() { return static_cast<std::uint64_t>(mWritePosition); }

std::uint64_t qzIoDeviceByteCounter::tellg() { return mReadCount; }

std::uint64_t qzIoDeviceByteCounter::getWrittenBytes() const {
  return static_cast<std::uint64_t>(std::max(mWritePosition, mWriteEnd));
}

bool qzIoDeviceByteCounter::atEnd() const { return mDelegate ? mDelegate->atEnd() : true; }

bool qzIoDeviceByteCounter::hasError() const {
  return mError || (mDelegate && mDelegate->hasError());
}

} // namespace qz
