/*
 * Gives the decompressors their common read-only behaviour: it stores the limit on compressed
 * bytes, turns forward seeks into skips and refuses writes and other moves.
 */
#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

#include "qzCompressLog.h"

namespace qz {

qzIoDeviceDeCompressorInterface::qzIoDeviceDeCompressorInterface(DelegableType type,
                                                                 const char* deviceName)
    : qzIoDeviceDelegable(DELEGABLE_READ, type), mDeviceName(deviceName) {}

qzIoDeviceDeCompressorInterface::~qzIoDeviceDeCompressorInterface() = default;

// Negative values all become -1, which means no limit, while 0 is a real limit that allows no
// compressed bytes at all.
bool qzIoDeviceDeCompressorInterface::setMaxCompressDataToRead(std::int64_t limit) {
  mLimit = limit < 0 ? -1 : limit;
  return true;
}

// Sets the error flag without a log line, unlike the moves that go through refuse().
std::uint64_t qzIoDeviceDeCompressorInterface::writeBytes(const char*, std::uint64_t) {
  setErrorFlag();
  return 0;
}

void qzIoDeviceDeCompressorInterface::refuse(const char* operation) {
  compress::Critical() << mDeviceName << ' ' << operation << " is not supported";
  setErrorFlag();
}

// A forward move succeeds only if the whole offset was skipped: when skipBytes returns 6 for an
// offset of 10, the result is false.
bool qzIoDeviceDeCompressorInterface::seekg(std::int64_t offset, SeekStart start) {
  if (start == FROM_CURRENT && offset >= 0)
    return skipBytes(static_cast<std::uint64_t>(offset)) == static_cast<std::uint64_t>(offset);
  refuse("seekp");
  return false;
}

bool qzIoDeviceDeCompressorInterface::seekp(std::int64_t, SeekStart) {
  refuse("seekp");
  return false;
}

std::uint64_t qzIoDeviceDeCompressorInterface::tellg() {
  refuse("tellg");
  return 0;
}

std::uint64_t qzIoDeviceDeCompressorInterface::tellp() {
  refuse("tellp");
  return 0;
}

} // namespace qz
