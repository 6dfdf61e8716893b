/*
 * Reads bytes unchanged from a borrowed delegate, holding to the limit on bytes taken. Reads
 * advance mConsumed and mark the end, and endDelegation then checks both before it lets the
 * delegate go.
 */
#include <qzCompress/qzIoDeviceDummyDeCompressor.h>

#include "qzCompressLog.h"

#include <algorithm>

namespace qz {

qzIoDeviceDummyDeCompressor::qzIoDeviceDummyDeCompressor()
    : qzIoDeviceDeCompressorInterface(kType, "qzIoDeviceDummyDeCompressor") {}

qzIoDeviceDummyDeCompressor::~qzIoDeviceDummyDeCompressor() { clearDelegation(); }

bool qzIoDeviceDummyDeCompressor::hasError() const {
  return mError || (mDelegate && mDelegate->hasError());
}

bool qzIoDeviceDummyDeCompressor::atEnd() const {
  return mEnd || (mDelegate && mDelegate->atEnd());
}

// Leaves the limit alone, so one set before the begin applies to this delegation.
bool qzIoDeviceDummyDeCompressor::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || mActive) {
    mError = true;
    return false;
  }
  mDelegate = delegate;
  mConsumed = 0;
  mEnd = false;
  mError = false;
  mActive = true;
  return true;
}

std::uint64_t qzIoDeviceDummyDeCompressor::readBytes(char* destination, std::uint64_t count) {
  if (hasError()) return 0;
  if (!mActive) {
    mError = true;
    return 0;
  }
  const std::int64_t limit = getLimit();
  // A limit set below what was already taken leaves no allowance.
  const std::uint64_t allowance =
      limit > mConsumed ? static_cast<std::uint64_t>(limit - mConsumed) : 0;
  // With a limit of 10 and 7 bytes consumed, a request for 5 is cut to 3; that read brings
  // mConsumed to 10 and sets mEnd.
  const std::uint64_t wanted = limit < 0 ? count : std::min(count, allowance);
  const std::uint64_t got = wanted > 0 ? mDelegate->readBytes(destination, wanted) : 0;
  mConsumed += static_cast<std::int64_t>(got);
  if ((limit >= 0 && mConsumed >= limit) || mDelegate->atEnd()) mEnd = true;
  return hasError() ? 0 : got;
}

bool qzIoDeviceDummyDeCompressor::endDelegation() {
  if (!mActive) {
    mError = true;
    return false;
  }
  // Reaching the end is not enough when a limit is set: a source of 100 bytes under a limit of 103
  // is at its end but fails here.
  if (!atEnd() || (getLimit() >= 0 && mConsumed != getLimit())) {
    compress::Critical() << "Dummy device finalization error";
    mError = true;
  }
  // Read before clearDelegation() drops the delegate, whose error counts towards the result.
  const bool ok = !hasError();
  clearDelegation();
  // Keeps this delegation's limit from cutting short the next one.
  resetLimit();
  return ok;
}

void qzIoDeviceDummyDeCompressor::clearDelegation() {
  mActive = false;
  mEnd = false;
  mDelegate = nullptr;
}

} // namespace qz
