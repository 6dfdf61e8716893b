#include <qzCompress/ZipIoDeviceCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <zlib.h>

namespace qz::zip {

namespace {

int windowBits(ZipIoDeviceCompressor::ContainerType container) {
  switch (container) {
  case ZipIoDeviceCompressor::GZIP_CONTAINER:
    return 31;
  case ZipIoDeviceCompressor::RAW_DEFLATE:
    return -15;
  default:
    return 15;
  }
}

constexpr std::uint64_t kMaxWrite = std::uint64_t(1) << 30;

} // namespace

struct ZipIoDeviceCompressor::Stream {
  explicit Stream(std::uint64_t capacity) : mBuffer(capacity) {}
  z_stream mZ{};
  bool mInitialised = false;
  qzFixedCapacityMemoryBuffer mBuffer;

  void release() {
    if (mInitialised) deflateEnd(&mZ);
    mInitialised = false;
  }
};

ZipIoDeviceCompressor::ZipIoDeviceCompressor(ContainerType container, std::uint64_t bufferSize)
    : qzIoDeviceCompressorInterface(kType, "ZipIoDeviceCompressor", true),
      mStream(std::make_unique<Stream>(
          compress::Clamp(bufferSize, 8 * compress::kKiB, 512 * compress::kMiB))),
      mContainer(container) {}

ZipIoDeviceCompressor::~ZipIoDeviceCompressor() { clearDelegation(); }

bool ZipIoDeviceCompressor::hasError() const {
  return mError || (mDelegate && mDelegate->hasError());
}

bool ZipIoDeviceCompressor::getBytesCount(std::uint64_t& compressedBytes,
                                          std::uint64_t& plainBytes) {
  compressedBytes = mWritten;
  plainBytes = mReceived;
  return true;
}

bool ZipIoDeviceCompressor::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || mActive) {
    mError = true;
    return false;
  }
  mStream->release();
  mWritten = 0;
  mReceived = 0;
  mError = false;
  mStream->mZ = z_stream{};
  const int level = getCompressionLevel() < 9 ? getCompressionLevel() : 9;
  if (deflateInit2(&mStream->mZ, level, Z_DEFLATED, windowBits(mContainer), 8,
                   Z_DEFAULT_STRATEGY) != Z_OK ||
      !mStream->mBuffer.editData()) {
    compress::Critical() << "ZipIoDeviceCompressor init error";
    mStream->mInitialised = false;
    mError = true;
    return false;
  }
  mStream->mInitialised = true;
  mDelegate = delegate;
  mActive = true;
  return true;
}

// One deflate call after the other over the whole output buffer, each call's
// output going to the delegate at once, until deflate has taken all input
// (no flush) or has written the end of the stream (finish).
bool ZipIoDeviceCompressor::drainStream(int flush) {
  z_stream& z = mStream->mZ;
  char* buffer = mStream->mBuffer.editData();
  const auto capacity = static_cast<uInt>(mStream->mBuffer.getCapacity());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = capacity;
    const int result = deflate(&z, flush);
    if (result != Z_OK && result != Z_STREAM_END) {
      compress::Critical() << "ZipIoDeviceCompressor deflate error";
      mError = true;
      return false;
    }
    if (!compress::WriteAll(mDelegate, buffer, capacity - z.avail_out, mWritten)) {
      mError = true;
      return false;
    }
    if (flush == Z_FINISH ? result == Z_STREAM_END : z.avail_in == 0) return true;
  }
}

std::uint64_t ZipIoDeviceCompressor::writeBytes(const char* source, std::uint64_t count) {
  if (hasError()) return 0;
  if (!mActive || count >= kMaxWrite) {
    mError = true;
    return 0;
  }
  if (count == 0) return 0;
  mStream->mZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source));
  mStream->mZ.avail_in = static_cast<uInt>(count);
  drainStream(Z_NO_FLUSH);
  mStream->mZ.next_in = nullptr;
  mStream->mZ.avail_in = 0;
  mReceived += count;
  return hasError() ? 0 : count;
}

bool ZipIoDeviceCompressor::endDelegation() {
  if (!mActive) {
    mError = true;
    return false;
  }
  if (!hasError()) drainStream(Z_FINISH);
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void ZipIoDeviceCompressor::clearDelegation() {
  mStream->release();
  mActive = false;
  mDelegate = nullptr;
}

} // namespace qz::zip
