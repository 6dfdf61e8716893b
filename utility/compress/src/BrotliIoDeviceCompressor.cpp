/*
 * Compresses plain bytes into one Brotli stream per delegation and hands each chunk straight to
 * the delegate. The encoder instance exists only while a delegation is open, so a null mEncoder is
 * how the methods recognise a closed device. writeBytes and endDelegation both go through pump,
 * which reuses a single output buffer.
 */
#include <qzCompress/BrotliIoDeviceCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <brotli/encode.h>

namespace qz::brotli {

struct BrotliIoDeviceCompressor::Private {
  explicit Private(std::uint64_t capacity) : mBuffer(capacity) {}
  // Safe to repeat, because the pointer is nulled: endDelegation gets here through
  // clearDelegation, and the destructor does so again.
  void release() {
    if (mEncoder) BrotliEncoderDestroyInstance(mEncoder);
    mEncoder = nullptr;
  }
  BrotliEncoderState* mEncoder = nullptr;
  qzFixedCapacityMemoryBuffer mBuffer;
};

BrotliIoDeviceCompressor::BrotliIoDeviceCompressor(bool textMode, std::uint64_t bufferSize)
    : qzIoDeviceCompressorInterface(kType, "BrotliIoDeviceCompressor", true),
      d(std::make_unique<Private>(
          compress::Clamp(bufferSize, 8 * compress::kKiB, 512 * compress::kMiB))),
      mTextMode(textMode) {}

BrotliIoDeviceCompressor::~BrotliIoDeviceCompressor() { clearDelegation(); }

bool BrotliIoDeviceCompressor::hasError() const {
  return mError || (mDelegate && mDelegate->hasError());
}

bool BrotliIoDeviceCompressor::getBytesCount(std::uint64_t& compressedBytes,
                                             std::uint64_t& plainBytes) {
  compressedBytes = mWritten;
  plainBytes = mReceived;
  return true;
}

bool BrotliIoDeviceCompressor::beginDelegation(qzIoDevice* delegate) {
  // A second begin is refused but leaves the open encoder and delegate in place; the error flag
  // then makes the following writes return 0.
  if (!delegate || d->mEncoder) {
    mError = true;
    return false;
  }
  mWritten = 0;
  mReceived = 0;
  mError = false;
  d->mEncoder = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  const char* failure = nullptr;
  // Checking the buffer's storage here lets pump use the pointer without a test of its own.
  if (!d->mEncoder || !d->mBuffer.editData())
    failure = "BrotliEncoderCreateInstance failed";
  else if (!BrotliEncoderSetParameter(d->mEncoder, BROTLI_PARAM_MODE,
                                      mTextMode ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC))
    failure = "BrotliEncoderSetParameter failed when setting Mode";
  else if (!BrotliEncoderSetParameter(d->mEncoder, BROTLI_PARAM_QUALITY,
                                      static_cast<std::uint32_t>(getCompressionLevel())))
    failure = "BrotliEncoderSetParameter failed when setting Quality";
  if (failure) {
    compress::Critical() << failure;
    d->release();
    mError = true;
    return false;
  }
  mDelegate = delegate;
  return true;
}

// Runs the encoder over the input, handing each chunk it makes to the
// delegate, until it has taken everything and holds no more output (process)
// or has closed the stream (finish).
bool BrotliIoDeviceCompressor::pump(int operation, const unsigned char* data, std::size_t size) {
  const auto op = static_cast<BrotliEncoderOperation>(operation);
  char* buffer = d->mBuffer.editData();
  const std::size_t capacity = d->mBuffer.getCapacity();
  std::size_t availableIn = size;
  const std::uint8_t* nextIn = data;
  for (;;) {
    // Each round starts with an empty buffer, since the round before delivered all it made. With a
    // capacity of 8192 and 8000 left afterwards, 192 bytes go to the delegate.
    std::size_t availableOut = capacity;
    auto* nextOut = reinterpret_cast<std::uint8_t*>(buffer);
    if (!BrotliEncoderCompressStream(d->mEncoder, op, &availableIn, &nextIn, &availableOut,
                                     &nextOut, nullptr)) {
      compress::Critical() << (op == BROTLI_OPERATION_FINISH
                                   ? "BrotliEncoderCompressStream error during endDelegation()"
                                   : "BrotliEncoderCompressStream error");
      mError = true;
      return false;
    }
    if (!compress::WriteAll(mDelegate, buffer, capacity - availableOut, mWritten)) {
      mError = true;
      return false;
    }
    const bool more = BrotliEncoderHasMoreOutput(d->mEncoder);
    // Finishing may take several rounds with no input left, so only the encoder's own finished
    // state ends it. When processing, taking all input is not enough either: output that did not
    // fit the buffer would stay behind.
    if (op == BROTLI_OPERATION_FINISH) {
      if (BrotliEncoderIsFinished(d->mEncoder)) return true;
    } else if (availableIn == 0 && !more) {
      return true;
    }
  }
}

std::uint64_t BrotliIoDeviceCompressor::writeBytes(const char* source, std::uint64_t count) {
  if (hasError()) return 0;
  if (!d->mEncoder) {
    mError = true;
    return 0;
  }
  if (count == 0) return 0;
  pump(BROTLI_OPERATION_PROCESS, reinterpret_cast<const unsigned char*>(source), count);
  mReceived += count;
  // The result comes from hasError and not from pump, so an error reported by the delegate also
  // turns the write into 0.
  return hasError() ? 0 : count;
}

bool BrotliIoDeviceCompressor::endDelegation() {
  if (!d->mEncoder) {
    mError = true;
    return false;
  }
  if (!hasError()) pump(BROTLI_OPERATION_FINISH, nullptr, 0);
  // Must be read before clearDelegation, which nulls mDelegate and so drops the delegate's error
  // from the answer.
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

void BrotliIoDeviceCompressor::clearDelegation() {
  d->release();
  mDelegate = nullptr;
}

} // namespace qz::brotli
