/*
 * Lets Qt code write through the QIODevice interface into a qzIoDevice; reading is refused with
 * -1.
 */
#include <LumerisPlugin/qzQIoDevice.h>

#include <qzSystem/qzIoDevice.h>

qzQIoDevice::qzQIoDevice(qz::qzIoDevice* device) : mDevice(device) {}

qzQIoDevice::~qzQIoDevice() { close(); }

qint64 qzQIoDevice::readData(char*, qint64) { return -1; }

qint64 qzQIoDevice::readLineData(char*, qint64) { return -1; }

qint64 qzQIoDevice::writeData(const char* data, qint64 size) {
  if (!mDevice || size < 0) return -1;
  const std::uint64_t written = mDevice->writeBytes(data, static_cast<std::uint64_t>(size));
  // A short write counts as a failure too, so the result is either `size` or -1.
  if (mDevice->hasError() || written != static_cast<std::uint64_t>(size)) return -1;
  return size;
}
