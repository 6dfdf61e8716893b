/*
 * Hands written bytes unchanged to a borrowed delegate between beginDelegation and endDelegation
 * and counts them, so that storing without compression follows the same protocol as the real
 * codecs.
 */
#include <qzCompress/qzIoDeviceDummyCompressor.h>

namespace qz {

qzIoDeviceDummyCompressor::qzIoDeviceDummyCompressor()
    : qzIoDeviceCompressorInterface(kType, "qzIoDeviceDummyCompressor", false) {}

qzIoDeviceDummyCompressor::~qzIoDeviceDummyCompressor() { clearDelegation(); }

bool qzIoDeviceDummyCompressor::hasError() const {
  return mError || (mDelegate && mDelegate->hasError());
}

// The counts stay readable after endDelegation; the next successful beginDelegation sets them to
// zero.
bool qzIoDeviceDummyCompressor::getBytesCount(std::uint64_t& compressedBytes,
                                              std::uint64_t& plainBytes) {
  compressedBytes = mWritten;
  plainBytes = mReceived;
  return true;
}

bool qzIoDeviceDummyCompressor::beginDelegation(qzIoDevice* delegate) {
  // A second begin keeps the open delegation but puts it in error, so its later writes return 0
  // and its end fails.
  if (!delegate || mActive) {
    mError = true;
    return false;
  }
  mDelegate = delegate;
  mWritten = 0;
  mReceived = 0;
  mError = false;
  mActive = true;
  return true;
}

std::uint64_t qzIoDeviceDummyCompressor::writeBytes(const char* source, std::uint64_t count) {
  if (hasError()) return 0;
  if (!mActive) {
    mError = true;
    return 0;
  }
  if (mDelegate->writeBytes(source, count) != count) mError = true;
  mWritten += count;
  mReceived += count;
  return hasError() ? 0 : count;
}

bool qzIoDeviceDummyCompressor::endDelegation() {
  if (!mActive) {
    mError = true;
    return false;
  }
  // Must be taken before clearDelegation() nulls mDelegate, because hasError() then no longer sees
  // the delegate's own error.
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void qzIoDeviceDummyCompressor::clearDelegation() {
  mActive = false;
  mDelegate = nullptr;
}

} // namespace qz
