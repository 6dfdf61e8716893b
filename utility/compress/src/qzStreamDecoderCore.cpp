#include "qzStreamDecoderCore.h"

#include "qzCompressLog.h"

#include <algorithm>
#include <cstring>

namespace qz::compress {

namespace {

// Reads of at least this much are decoded in the caller's memory.
constexpr std::uint64_t kDirectRead = 1024 * 1024;

} // namespace

void StreamDecoderCore::reset() {
  mInput->setSize(0);
  mInputAt = 0;
  mOutput->setSize(0);
  mReadPosition = 0;
  mDelegate = nullptr;
  mConsumed = 0;
  mActive = false;
  mStreamEnd = false;
  mOutputWasFull = false;
}

void StreamDecoderCore::start(qzIoDevice* delegate) {
  reset();
  mError = false;
  mDelegate = delegate;
  mActive = true;
}

std::uint64_t StreamDecoderCore::readRaw(char* destination, std::uint64_t count) {
  const std::uint64_t got = mDelegate->readBytes(destination, count);
  mConsumed += static_cast<std::int64_t>(got);
  return got;
}

std::uint64_t StreamDecoderCore::read(char* destination, std::uint64_t count, std::int64_t limit,
                                      StreamCodec& codec) {
  if (mError) return 0;
  if (!mActive) {
    mError = true;
    return 0;
  }
  std::uint64_t delivered = 0;
  bool firstPass = true;
  for (;;) {
    const std::uint64_t held = mOutput->getSize() - mReadPosition;
    const std::uint64_t take = std::min(count - delivered, held);
    if (take > 0) {
      std::memcpy(destination + delivered, mOutput->getData() + mReadPosition, take);
      delivered += take;
      mReadPosition += take;
    }
    if (delivered == count || mError || mStreamEnd) break;
    // A caller who still wants a large piece (or at least a whole output
    // buffer) gets the decoded bytes straight into its memory, without the
    // copy through the output buffer. Smaller pieces cost the LZMA decoder
    // more in calls than the copy saves.
    const std::uint64_t wanted = count - delivered;
    const bool direct = wanted >= std::min(mOutput->getCapacity(), kDirectRead);
    std::uint64_t made = 0;
    if (!decodePass(direct ? destination + delivered : nullptr, wanted, firstPass, limit, codec, made))
      break;
    firstPass = false;
    delivered += made;
  }
  return hasError() ? 0 : delivered;
}

std::uint64_t StreamDecoderCore::lend(const char*& data, std::uint64_t count, std::int64_t limit,
                                      StreamCodec& codec) {
  data = nullptr;
  if (mError || count == 0) return 0;
  if (!mActive) {
    mError = true;
    return 0;
  }
  bool firstPass = true;
  while (mReadPosition >= mOutput->getSize() && !mStreamEnd) {
    std::uint64_t made = 0;
    if (!decodePass(nullptr, 0, firstPass, limit, codec, made)) break;
    firstPass = false;
  }
  const std::uint64_t n = std::min(count, mOutput->getSize() - mReadPosition);
  if (hasError() || n == 0) return 0;
  data = mOutput->getData() + mReadPosition;
  mReadPosition += n;
  return n;
}

bool StreamDecoderCore::decodePass(char* direct, std::uint64_t directSize, bool firstPass,
                                   std::int64_t limit, StreamCodec& codec, std::uint64_t& made) {
  made = 0;
  mOutput->setSize(0);
  mReadPosition = 0;
  char* input = mInput->editData();
  char* output = mOutput->editData();
  if (!input || !output) {
    mError = true;
    return false;
  }
  // Refill, unless the first pass still has compressed bytes to decode; the
  // bytes not decoded yet move to the front only then, not after every pass.
  bool exhausted = false;
  if (!(firstPass && mInput->getSize() > mInputAt)) {
    const bool limitUsed = limit >= 0 && mConsumed >= limit;
    if (mDelegate->atEnd() || limitUsed) {
      exhausted = true;
    } else {
      const std::uint64_t held = mInput->getSize() - mInputAt;
      if (mInputAt > 0 && held > 0) std::memmove(input, input + mInputAt, held);
      mInput->setSize(held);
      mInputAt = 0;
      const std::uint64_t room = mInput->getCapacity() - mInput->getSize();
      const std::uint64_t allowance =
          limit < 0 ? mInput->getCapacity() : static_cast<std::uint64_t>(limit - mConsumed);
      const std::uint64_t wanted = std::min(room, allowance);
      if (wanted > 0) {
        const std::uint64_t got = readRaw(input + mInput->getSize(), wanted);
        mInput->setSize(mInput->getSize() + got);
        // A delegate that gives nothing although it is not at its end has
        // nothing more to give: waiting for it would never end.
        if (got == 0) exhausted = true;
        if (mDelegate->hasError()) {
          codec.onSourceError();
          mError = true;
          return false;
        }
      }
    }
  }
  const std::uint64_t held = mInput->getSize() - mInputAt;
  if (held == 0 && !mOutputWasFull) {
    codec.onTruncated();
    mError = true;
    return false;
  }

  constexpr std::uint64_t kMaxDirect = std::uint64_t(1) << 30;
  char* target = direct ? direct : output;
  const std::uint64_t targetSize = direct ? std::min(directSize, kMaxDirect) : mOutput->getCapacity();
  std::size_t used = 0;
  std::size_t decoded = 0;
  bool outputFull = false;
  const DecodeStatus status = codec.decode(
      reinterpret_cast<const unsigned char*>(input + mInputAt), held, used,
      reinterpret_cast<unsigned char*>(target), targetSize, decoded, outputFull, mOutputWasFull);
  if (direct)
    made = decoded;
  else
    mOutput->setSize(decoded);
  const std::uint64_t left = held - used;
  mInputAt += used;
  if (left == 0) {
    mInput->setSize(0);
    mInputAt = 0;
  }
  mOutputWasFull = outputFull;
  if (status == DecodeStatus::Error) {
    mError = true;
    return false;
  }
  if (status == DecodeStatus::StreamEnd) {
    mStreamEnd = true;
    return true;
  }
  // A codec that neither took nor made anything while no more input can
  // come would make the next pass the same as this one.
  if (used == 0 && decoded == 0 && (exhausted || left == mInput->getCapacity())) {
    codec.onTruncated();
    mError = true;
    return false;
  }
  return true;
}

void StreamDecoderCore::releaseStorage() {
  mInput = std::make_unique<qzFixedCapacityMemoryBuffer>(mInput->getCapacity());
  mInputAt = 0;
  mOutput = std::make_unique<qzFixedCapacityMemoryBuffer>(mOutput->getCapacity());
}

bool StreamDecoderCore::end(std::int64_t limit, const char* message, StreamCodec& codec,
                            const char* unreadMessage) {
  if (!mActive) {
    mError = true;
    return false;
  }
  if (!hasError() && !fullyDelivered()) {
    char probe = 0;
    if (read(&probe, 1, limit, codec) == 1 && unreadMessage) {
      Critical() << unreadMessage;
      mError = true;
      message = nullptr;
    }
  }
  if (!fullyDelivered() || (limit >= 0 && mConsumed != limit)) {
    if (message) Critical() << message;
    mError = true;
  }
  const bool ok = !hasError();
  codec.release();
  reset();
  return ok;
}

bool WriteAll(qzIoDevice* delegate, const char* data, std::uint64_t size, std::uint64_t& written) {
  if (size == 0) return true;
  const std::uint64_t done = delegate->writeBytes(data, size);
  written += done;
  return done == size;
}

} // namespace qz::compress
