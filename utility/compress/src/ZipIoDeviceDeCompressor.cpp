/*
 * Inflates a zlib, gzip or raw deflate stream pulled from another device. The begin sets up zlib
 * for the chosen container, and reads and lends then go through the shared stream core, which is
 * handed the private object as its codec. That object owns the zlib state, and its flag records
 * whether there is one to free.
 */
#include <qzCompress/ZipIoDeviceDeCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <zlib.h>

namespace qz::zip {

namespace {

// zlib's encoding of the format: 15 is the 32 KiB window with a zlib wrapper, 16 added to it
// selects gzip, and a negative value means raw deflate without header or check value.
int windowBits(ZipIoDeviceDeCompressor::ContainerType container) {
  switch (container) {
  case ZipIoDeviceDeCompressor::GZIP_CONTAINER:
    return 31;
  case ZipIoDeviceDeCompressor::RAW_DEFLATE:
    return -15;
  default:
    return 15;
  }
}

} // namespace

struct ZipIoDeviceDeCompressor::Private : compress::StreamCodec {
  Private(std::uint64_t inputSize, std::uint64_t outputSize)
      : mCore(compress::Clamp(inputSize, 8 * compress::kKiB, 512 * compress::kMiB),
              compress::Clamp(outputSize, 16 * compress::kKiB, 512 * compress::kMiB)) {}

  compress::DecodeStatus decode(const unsigned char* input, std::size_t inputSize,
                                std::size_t& used, unsigned char* output, std::size_t outputSize,
                                std::size_t& made, bool& outputFull, bool force) override {
    mZ.next_in = const_cast<Bytef*>(input);
    mZ.avail_in = static_cast<uInt>(inputSize);
    mZ.next_out = output;
    mZ.avail_out = static_cast<uInt>(outputSize);
    compress::DecodeStatus status = compress::DecodeStatus::Ok;
    bool called = false;
    // With force, inflate is called once even without input, since it may still hold output from
    // earlier bytes; `called` keeps that from looping forever.
    while (mZ.avail_out > 0 && (mZ.avail_in > 0 || (force && !called))) {
      called = true;
      const int result = inflate(&mZ, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        status = compress::DecodeStatus::StreamEnd;
        break;
      }
      // No progress is possible without more input: not a fault of the stream.
      if (result == Z_BUF_ERROR) break;
      // A stream that asks for a preset dictionary ends up here too, as Z_NEED_DICT is not Z_OK.
      if (result != Z_OK) {
        compress::Critical() << "ZipIoDeviceDeCompressor Inflate error";
        status = compress::DecodeStatus::Error;
        break;
      }
    }
    // Bytes behind the end of the stream are not counted as used: of 100 given with 30 left over,
    // 70 are reported.
    used = inputSize - mZ.avail_in;
    made = outputSize - mZ.avail_out;
    outputFull = mZ.avail_out == 0;
    return status;
  }

  // The flag makes repeated calls harmless and keeps inflateEnd away from a state that was never
  // set up.
  void release() override {
    if (mInitialised) inflateEnd(&mZ);
    mInitialised = false;
  }

  compress::StreamDecoderCore mCore;
  z_stream mZ{};
  bool mInitialised = false;
};

ZipIoDeviceDeCompressor::ZipIoDeviceDeCompressor(ContainerType container, std::uint64_t inputSize,
                                                 std::uint64_t outputSize)
    : qzIoDeviceDeCompressorInterface(kType, "ZipIoDeviceDeCompressor"),
      d(std::make_unique<Private>(inputSize, outputSize)), mContainer(container) {}

ZipIoDeviceDeCompressor::~ZipIoDeviceDeCompressor() { clearDelegation(); }

void ZipIoDeviceDeCompressor::setErrorFlag() { d->mCore.setError(); }

bool ZipIoDeviceDeCompressor::hasError() const { return d->mCore.hasError(); }

bool ZipIoDeviceDeCompressor::atEnd() const { return d->mCore.atEnd(); }

bool ZipIoDeviceDeCompressor::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || d->mCore.isActive()) {
    d->mCore.setError();
    return false;
  }
  d->release();
  d->mCore.start(delegate);
  // The old state has to be released before this overwrites it, or its memory would be lost.
  // Zeroed allocator fields make zlib use its own default functions.
  d->mZ = z_stream{};
  if (inflateInit2(&d->mZ, windowBits(mContainer)) != Z_OK) {
    compress::Critical() << "ZipIoDeviceDeCompressor init error";
    d->mCore.setError();
    return false;
  }
  d->mInitialised = true;
  return true;
}

std::uint64_t ZipIoDeviceDeCompressor::readBytes(char* destination, std::uint64_t count) {
  return d->mCore.read(destination, count, getLimit(), *d);
}

std::uint64_t ZipIoDeviceDeCompressor::lendBytes(const char*& data, std::uint64_t count) {
  return d->mCore.lend(data, count, getLimit(), *d);
}

bool ZipIoDeviceDeCompressor::endDelegation() {
  const bool ok = d->mCore.end(getLimit(), "ZipIoDeviceDeCompressor device finalization error", *d);
  // Comes after the end, which still needs the limit.
  resetLimit();
  return ok;
}

void ZipIoDeviceDeCompressor::clearDelegation() {
  d->release();
  d->mCore.reset();
}

} // namespace qz::zip
