#include <qzSystem/qzIoDeviceSignaler.h>

#include "qzSystemCritical.h"

namespace qz {

qzIoDeviceSignaler::qzIoDeviceSignaler(tSignal* signal, std::uint64_t periodInBytes)
    : mSignal(signal), mPeriod(periodInBytes) {}

qzIoDeviceSignaler::~qzIoDeviceSignaler() = default;

bool qzIoDeviceSignaler::beginDelegation(qzIoDevice* next) {
  clearDelegation();
  mDelegate = next;
  mError = false;
  return true;
}

bool qzIoDeviceSignaler::endDelegation() {
  const bool ok = !hasError();
  mDelegate = nullptr;
  return ok;
}

void qzIoDeviceSignaler::clearDelegation() { mDelegate = nullptr; }

std::uint64_t qzIoDeviceSignaler::writeBytes(const char* source, std::uint64_t count) {
  mSinceLastSignal += count;
  if (mSinceLastSignal >= mPeriod && mSignal) {
    // Taken out while it runs, so that what its handler writes through this
    // device does not signal again.
    tSignal* signal = mSignal;
    mSignal = nullptr;
    (*signal)(mDelegate);
    mSignal = signal;
    mSinceLastSignal = 0;
  }
  if (!mDelegate) return count;
  return mDelegate->writeBytes(source, count);
}

std::uint64_t qzIoDeviceSignaler::readBytes(char* destination, std::uint64_t count) {
  if (!mDelegate) {
    mError = true;
    return 0;
  }
  return mDelegate->readBytes(destination, count);
}

bool qzIoDeviceSignaler::seekg(std::int64_t, SeekStart) {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceSignaler seekg is not supported");
  return false;
}

bool qzIoDeviceSignaler::seekp(std::int64_t, SeekStart) {
  mError = true;
  impl::LogSystemCritical("qzIoDeviceSignaler seekp is not supported");
  return false;
}

std::uint64_t qzIoDeviceSignaler::tellg() { return mDelegate ? mDelegate->tellg() : 0; }

std::uint64_t qzIoDeviceSignaler::tellp() { return mDelegate ? mDelegate->tellp() : 0; }

bool qzIoDeviceSignaler::atEnd() const { return mDelegate ? mDelegate->atEnd() : true; }

bool qzIoDeviceSignaler::hasError() const { return mError || (mDelegate && mDelegate->hasError()); }

} // namespace qz
