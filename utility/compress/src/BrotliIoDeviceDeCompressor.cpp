/*
 * Fits the Brotli decoder to the shared stream decoding core. The core holds the active and error
 * state and does the reading, lending and ending; it is handed Private as the codec for each of
 * these calls. beginDelegation starts the core and creates the decoder, and clearDelegation
 * releases both.
 */
#include <qzCompress/BrotliIoDeviceDeCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <brotli/decode.h>

namespace qz::brotli {

struct BrotliIoDeviceDeCompressor::Private : compress::StreamCodec {
  Private(std::uint64_t inputSize, std::uint64_t outputSize)
      : mCore(compress::Clamp(inputSize, 8 * compress::kKiB, 512 * compress::kMiB),
              compress::Clamp(outputSize, 16 * compress::kKiB, 512 * compress::kMiB)) {}

  // Brotli reports what is left over, the core wants what was used: with 1000 bytes offered and
  // 200 left, used is 800. The same subtraction on the output side gives made.
  compress::DecodeStatus decode(const unsigned char* input, std::size_t inputSize,
                                std::size_t& used, unsigned char* output, std::size_t outputSize,
                                std::size_t& made, bool& outputFull, bool) override {
    std::size_t availableIn = inputSize;
    const std::uint8_t* nextIn = input;
    std::size_t availableOut = outputSize;
    std::uint8_t* nextOut = output;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        mDecoder, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
    used = inputSize - availableIn;
    made = outputSize - availableOut;
    // Needing input and needing output room both return Ok below; this flag is what tells them
    // apart.
    outputFull = result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      return compress::DecodeStatus::StreamEnd;
    case BROTLI_DECODER_RESULT_ERROR:
      compress::Critical() << "BrotliIoDeviceDeCompressor BrotliDecompressStream error";
      return compress::DecodeStatus::Error;
    default:
      return compress::DecodeStatus::Ok;
    }
  }

  // Nulling the pointer allows a repeated call, as when the destructor clears a device that was
  // already cleared.
  void release() override {
    if (mDecoder) BrotliDecoderDestroyInstance(mDecoder);
    mDecoder = nullptr;
  }

  compress::StreamDecoderCore mCore;
  BrotliDecoderState* mDecoder = nullptr;
};

BrotliIoDeviceDeCompressor::BrotliIoDeviceDeCompressor(std::uint64_t inputSize,
                                                       std::uint64_t outputSize)
    : qzIoDeviceDeCompressorInterface(kType, "BrotliIoDeviceDeCompressor"),
      d(std::make_unique<Private>(inputSize, outputSize)) {}

BrotliIoDeviceDeCompressor::~BrotliIoDeviceDeCompressor() { clearDelegation(); }

void BrotliIoDeviceDeCompressor::setErrorFlag() { d->mCore.setError(); }

bool BrotliIoDeviceDeCompressor::hasError() const { return d->mCore.hasError(); }

bool BrotliIoDeviceDeCompressor::atEnd() const { return d->mCore.atEnd(); }

bool BrotliIoDeviceDeCompressor::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || d->mCore.isActive()) {
    d->mCore.setError();
    return false;
  }
  d->mCore.start(delegate);
  d->mDecoder = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!d->mDecoder) {
    compress::Critical() << "BrotliDecoderCreateInstance failed";
    d->mCore.reset();
    // Set after the reset, so that the failure stands whatever the reset does to the core's state.
    d->mCore.setError();
    return false;
  }
  return true;
}

std::uint64_t BrotliIoDeviceDeCompressor::readBytes(char* destination, std::uint64_t count) {
  // The limit is passed with each call and not stored at begin, so one set after beginDelegation
  // still counts.
  return d->mCore.read(destination, count, getLimit(), *d);
}

std::uint64_t BrotliIoDeviceDeCompressor::lendBytes(const char*& data, std::uint64_t count) {
  return d->mCore.lend(data, count, getLimit(), *d);
}

bool BrotliIoDeviceDeCompressor::endDelegation() {
  // The limit takes part in the check of the end, so it may only be reset afterwards.
  const bool ok =
      d->mCore.end(getLimit(), "BrotliIoDeviceDeCompressor device finalization error", *d);
  resetLimit();
  return ok;
}

void BrotliIoDeviceDeCompressor::clearDelegation() {
  d->release();
  d->mCore.reset();
}

} // namespace qz::brotli
