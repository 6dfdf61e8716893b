/*
 * Gives the compressors their common write-only behaviour: it picks a valid level and answers
 * reads and positioning with the error flag and a neutral result.
 */
#include <qzCompress/qzIoDeviceCompressorInterface.h>

#include "qzCompressLog.h"

namespace qz {

qzIoDeviceCompressorInterface::qzIoDeviceCompressorInterface(DelegableType type,
                                                             const char* deviceName,
                                                             bool logRefusedRead)
    : qzIoDeviceDelegable(DELEGABLE_WRITE, type), mDeviceName(deviceName),
      mLogRefusedRead(logRefusedRead) {}

qzIoDeviceCompressorInterface::~qzIoDeviceCompressorInterface() = default;

// A level out of range is replaced by the default, not moved to the nearest bound: with a range of
// 0 to 9 and a default of 5, asking for 12 gives 5.
void qzIoDeviceCompressorInterface::setCompressionLevel(int level) {
  mCompressionLevel = (level < getMinCompressionLevel() || level > getMaxCompressionLevel())
                          ? getDefaultCompressionLevel()
                          : level;
}

void qzIoDeviceCompressorInterface::refuse(const char* operation) {
  compress::Critical() << mDeviceName << ' ' << operation << " is not supported";
  setErrorFlag();
}

// Switching off mLogRefusedRead drops only the log line; the error flag is set either way.
std::uint64_t qzIoDeviceCompressorInterface::readBytes(char*, std::uint64_t) {
  if (mLogRefusedRead) compress::Critical() << mDeviceName << " readBytes is not supported";
  setErrorFlag();
  return 0;
}

bool qzIoDeviceCompressorInterface::seekg(std::int64_t offset, SeekStart start) {
  // Skipping nothing is the one move a write-only stream can make.
  if (start == FROM_CURRENT && offset == 0) return true;
  refuse("seekp");
  return false;
}

bool qzIoDeviceCompressorInterface::seekp(std::int64_t, SeekStart) {
  refuse("seekp");
  return false;
}

// The 0 is not a position; only the error flag tells the caller that the call was refused.
std::uint64_t qzIoDeviceCompressorInterface::tellg() {
  refuse("tellg");
  return 0;
}

std::uint64_t qzIoDeviceCompressorInterface::tellp() {
  refuse("tellp");
  return 0;
}

} // namespace qz
