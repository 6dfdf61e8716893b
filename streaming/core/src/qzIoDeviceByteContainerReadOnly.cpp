/*
 * Presents a block of memory as a read-only device with a movable position. The bytes are
 * borrowed, not copied, so the block has to outlive the device and the pointers it lends. Reading
 * stops short at the end without raising the error flag, while writing calls and seeks outside the
 * block do raise it. The position stays between 0 and the size, both included.
 */
#include <LiveGenCore/qzIoDeviceByteContainerReadOnly.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cstring>
#include <limits>

namespace qz {

namespace {

void refuse(const char* text) { qzLogObject(CRITICAL, "", qzLog::editPtr()) << text; }

} // namespace

qzIoDeviceByteContainerReadOnly::qzIoDeviceByteContainerReadOnly(const char* data, std::uint64_t size)
    // Positions are signed 64-bit: a larger buffer cannot exist in memory.
    : mData(data), mSize(size < std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? size : 0) {}

qzIoDeviceByteContainerReadOnly::~qzIoDeviceByteContainerReadOnly() = default;

std::uint64_t qzIoDeviceByteContainerReadOnly::readBytes(char* destination, std::uint64_t count) {
  const char* data = nullptr;
  // Lending already limits the count and advances the position, so only the copy remains.
  const std::uint64_t n = lendBytes(data, count);
  if (n > 0) std::memcpy(destination, data, n);
  return n;
}

std::uint64_t qzIoDeviceByteContainerReadOnly::lendBytes(const char*& data, std::uint64_t count) {
  data = nullptr;
  if (mPosition >= std::int64_t(mSize) || count == 0) return 0;
  const std::uint64_t left = mSize - std::uint64_t(mPosition);
  const std::uint64_t n = count < left ? count : left;
  data = mData + mPosition;
  mPosition += std::int64_t(n);
  return n;
}

std::uint64_t qzIoDeviceByteContainerReadOnly::writeBytes(const char*, std::uint64_t) {
  mError = true;
  refuse("qzIoDeviceByteContainerReadOnly writeBytes is not supported");
  return 0;
}

// A target outside the block moves the position to the nearer end and sets the error flag; the
// position just behind the last byte is still valid.
bool qzIoDeviceByteContainerReadOnly::seekg(std::int64_t offset, SeekStart start) {
  const std::int64_t size = std::int64_t(mSize);
  std::int64_t target = 0;
  bool overflow = false;
  switch (start) {
  case FROM_BEGIN: target = offset; break;
  case FROM_CURRENT: overflow = __builtin_add_overflow(mPosition, offset, &target); break;
  // The offset counts backwards from the end: size 10 and offset 3 give position 7.
  case FROM_END: overflow = __builtin_sub_overflow(size, offset, &target); break;
  // An unknown start leaves the position where it was.
  default: mError = true; return good();
  }
  if (overflow) {
    // Only a huge offset overflows: its sign tells which end it passed.
    target = (start == FROM_END) == (offset > 0) ? -1 : size + 1;
  }
  if (target < 0) {
    mError = true;
    mPosition = 0;
  } else if (target > size) {
    mError = true;
    mPosition = size;
  } else {
    mPosition = target;
  }
  return good();
}

bool qzIoDeviceByteContainerReadOnly::seekp(std::int64_t, SeekStart) {
  mError = true;
  refuse("qzIoDeviceByteContainerReadOnly seekp is not supported");
  return false;
}

std::uint64_t qzIoDeviceByteContainerReadOnly::tellp() {
  mError = true;
  refuse("qzIoDeviceByteContainerReadOnly tellp is not supported");
  return 0;
}

} // namespace qz
