#include <qzMeshDrivers/qzCompressedFileStream.h>

#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzPrefault.h>
#include <qzSystem/qzProgressNotifierGroupCloser.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace qz {

struct qzCompressedFileStream::Zlib {
  z_stream stream{};
  bool inflating = false;
  bool deflating = false;
};

namespace {

constexpr std::uint64_t kLengthBytes = 4;
// Deflate expands at most 1032 times (258-byte matches in 2 bits); inflate
// may also hold one match it has decoded but not yet written out.
constexpr std::uint64_t kMostInflation = 1032;
constexpr std::uint64_t kInflatePending = 258;
constexpr std::int32_t kSmallestBuffer = 64;
// What one zlib call is handed at most (its counts are 32-bit).
constexpr std::uint64_t kLargestStep = std::uint64_t(1) << 30;
// How far a count may run beyond the bytes inflated ahead when the base
// allocates for it: all but this much of a larger one is inflated first.
// Arrays up to it, most of any real scene's, are inflated straight into
// their destination, without the copy that reading ahead costs.
constexpr std::uint64_t kTrustedRequest = std::uint64_t(256) << 20;
constexpr std::uint64_t kFirstAhead = std::uint64_t(1) << 20;
// A large destination is inflated into this much at a time, its pages made
// present just before: only what the next step can write, so that a count
// the data does not fill maps no more than this beyond it.
constexpr std::uint64_t kDirectStep = std::uint64_t(8) << 20;

std::int32_t usableBufferSize(std::int32_t requested) {
  const std::int32_t size = std::max(requested - requested % 8, kSmallestBuffer);
  if (size != requested)
    std::cout << "Warning stream size has been truncated to be a multiple of 8 (qz::qzStream constructor)\n";
  return size;
}

} // namespace

qzCompressedFileStream::qzCompressedFileStream(std::int32_t bufferSize, std::int32_t compressionLevel,
                                               const qzCatalog<qzImage>* images)
    : qzStream(images), mBufferSize(usableBufferSize(bufferSize)), mLevel(compressionLevel),
      mData(new char[std::size_t(mBufferSize)]), mTransfer(new char[std::size_t(mBufferSize)]),
      mZlib(new Zlib) {
  mCursor = mFilled = mData.get();
}

qzCompressedFileStream::~qzCompressedFileStream() { cleanUp(); }

void qzCompressedFileStream::FreeAhead::operator()(char* block) const { std::free(block); }

void qzCompressedFileStream::cleanUp() {
  if (mZlib->inflating) inflateEnd(&mZlib->stream);
  if (mZlib->deflating) deflateEnd(&mZlib->stream);
  mZlib->stream = z_stream{};
  mZlib->inflating = mZlib->deflating = false;
  mCursor = mFilled = mData.get();
  mAhead.reset();
  mRemaining = 0;
  mLastInflate = Z_OK;
  mFinished = false;
  mReadDevice = mWriteDevice = nullptr;
  mLoadNotifier = nullptr;
}

std::uint64_t qzCompressedFileStream::getCurrentStreamOffset() const { return mCompressedLength - mRemaining; }

bool qzCompressedFileStream::Load(qzIoDevice& device, const std::string& name) {
  cleanUp();
  setFilenameToLoad(name);
  clearObjectMap();
  RemoveAllToLevel();
  clearStreamError();
  mBufferNext = 0;
  mCompressedLength = 0;
  mReadDevice = &device;

  // The base reports progress against the bytes left, which here are a
  // bound and not the file: this stream reports the compressed bytes read
  // itself, and sees cancellation there.
  qzProgressNotifierInterface* const notifier = getNotifierInterface();
  setNotifierInterface(nullptr);
  mLoadNotifier = notifier;

  bool loaded = false;
  if (device.good() && device.seekg(0, qzIoDevice::FROM_END)) {
    const std::uint64_t size = device.tellg();
    if (size >= kLengthBytes + std::uint64_t(qzStreamVersion::LENGTH_V6) &&
        device.seekg(std::int64_t(kLengthBytes), qzIoDevice::FROM_BEGIN) &&
        inflateInit(&mZlib->stream) == Z_OK) {
      mZlib->inflating = true;
      mRemaining = mCompressedLength = size - kLengthBytes;
      qzProgressNotifierGroupCloser closer;
      if (notifier) notifier->beginStepGroup(1, double(mCompressedLength), &closer);
      loaded = fill() && readHeader() && load() && mLastInflate == Z_STREAM_END &&
               mZlib->stream.avail_in == 0 && mRemaining == 0 && mCursor == mFilled;
    }
  }
  cleanUp();
  setNotifierInterface(notifier);
  if (!loaded) setStreamError();
  return loaded;
}

bool qzCompressedFileStream::fill() {
  char* const data = mData.get();
  mCursor = mFilled = data;
  mAhead.reset();
  std::uint64_t produced = 0;
  const bool ok = inflateInto(data, std::uint64_t(mBufferSize), produced);
  mFilled = data + produced;
  return ok;
}

bool qzCompressedFileStream::inflateInto(char* target, std::uint64_t room, std::uint64_t& produced) {
  z_stream& z = mZlib->stream;
  z.next_out = reinterpret_cast<Bytef*>(target);
  z.avail_out = uInt(std::min<std::uint64_t>(room, kLargestStep));
  const uInt given = z.avail_out;
  bool ok = true;
  while (ok && z.avail_out > 0) {
    if (z.avail_in == 0) {
      if (mLastInflate == Z_STREAM_END || mRemaining == 0) break;
      const std::uint64_t part = std::min<std::uint64_t>(mRemaining, std::uint64_t(mBufferSize));
      // Bytes a device holds in memory are inflated where they lie; they
      // stay valid until the device is called again, once these are used up.
      const char* input = nullptr;
      std::uint64_t got = mReadDevice->lendBytes(input, part);
      if (got == 0) {
        input = mTransfer.get();
        got = mReadDevice->readBytes(mTransfer.get(), part);
      }
      if (got == 0 || (input == mTransfer.get() && got != part) || mReadDevice->hasError()) {
        ok = false;
        break;
      }
      mRemaining -= got;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input));
      z.avail_in = uInt(got);
      if (mLoadNotifier) {
        mLoadNotifier->setCurrentStepProgress(double(getCurrentStreamOffset()));
        ok = !mLoadNotifier->shouldCancel();
      }
      continue;
    }
    // Bytes after the end of the zlib stream: the file does not end there.
    if (mLastInflate == Z_STREAM_END) {
      ok = false;
      break;
    }
    mLastInflate = inflate(&z, Z_NO_FLUSH);
    // A preset dictionary is never written: Z_NEED_DICT is damage too.
    ok = (mLastInflate == Z_OK || mLastInflate == Z_STREAM_END) &&
         !(mLastInflate == Z_STREAM_END && (z.avail_in > 0 || mRemaining > 0));
  }
  produced = given - z.avail_out;
  if (!ok) setStreamError();
  return ok;
}

bool qzCompressedFileStream::readData(int elementSize, int count, void* destination) {
  if (!mReadDevice || elementSize < 0 || count < 0) return false;
  std::uint64_t bytes = std::uint64_t(elementSize) * std::uint64_t(count);
  auto* out = static_cast<char*>(destination);
  while (bytes > 0) {
    // A read of a buffer or more, with nothing buffered, inflates straight
    // into its destination.
    if (mCursor == mFilled && bytes >= std::uint64_t(mBufferSize)) {
      const std::uint64_t step = std::min(bytes, kDirectStep);
      prefaultForWriting(out, std::size_t(step));
      std::uint64_t produced = 0;
      if (!inflateInto(out, step, produced) || produced == 0) {
        setStreamError();
        return false;
      }
      out += produced;
      bytes -= produced;
      continue;
    }
    if (mCursor == mFilled && (!fill() || mCursor == mFilled)) {
      setStreamError();
      return false;
    }
    const std::uint64_t part = std::min<std::uint64_t>(bytes, std::uint64_t(mFilled - mCursor));
    std::memcpy(out, mCursor, part);
    mCursor += part;
    out += part;
    bytes -= part;
  }
  return true;
}

void qzCompressedFileStream::readNullTerminatedString(int& length, char* text, int capacity) {
  length = 0;
  while (length < capacity && mCursor < mFilled) {
    const char c = *mCursor++;
    text[length++] = c;
    if (c == '\0') return;
  }
}

bool qzCompressedFileStream::hasRemainingData() {
  if (!mReadDevice || isStreamError()) return false;
  if (mCursor == mFilled && mLastInflate != Z_STREAM_END) fill();
  return mCursor < mFilled;
}

std::uint64_t qzCompressedFileStream::remainingBytes() const {
  if (!mReadDevice) return 0;
  const std::uint64_t compressed = mRemaining + mZlib->stream.avail_in;
  const std::uint64_t later = mLastInflate == Z_STREAM_END ? 0 : compressed * kMostInflation + kInflatePending;
  return std::uint64_t(mFilled - mCursor) + later;
}

bool qzCompressedFileStream::ensureReadable(std::uint64_t bytes) {
  std::uint64_t size = std::uint64_t(mFilled - mCursor);
  if (!mReadDevice || bytes <= kTrustedRequest || size >= bytes - kTrustedRequest) return true;
  // Doubled as the bytes arrive, never straight to the claimed size; the
  // rest of the count is inflated into its destination as usual.
  bytes -= kTrustedRequest;
  // realloc moves large blocks by remapping their pages, not by copying.
  std::uint64_t capacity = std::min(bytes, std::max(size, kFirstAhead));
  Ahead ahead(static_cast<char*>(std::malloc(std::size_t(capacity))));
  if (!ahead) return false;
  std::memcpy(ahead.get(), mCursor, std::size_t(size));
  bool complete = !isStreamError();
  while (complete && size < bytes) {
    if (size == capacity) {
      capacity = std::min(bytes, 2 * capacity);
      char* const grown = static_cast<char*>(std::realloc(ahead.get(), std::size_t(capacity)));
      if (grown == nullptr) return false;
      ahead.release();
      ahead.reset(grown);
    }
    std::uint64_t produced = 0;
    complete = inflateInto(ahead.get() + size, capacity - size, produced) && produced == capacity - size;
    size += produced;
  }
  mAhead = std::move(ahead);
  mCursor = mAhead.get();
  mFilled = mCursor + size;
  return complete;
}

bool qzCompressedFileStream::Save(qzIoDevice& device, const std::string& name, bool append) {
  cleanUp();
  setFilenameToLoad(name);
  clearObjectMap();
  clearStreamError();
  mCompressedLength = 0;
  const std::uint64_t start = device.tellp();
  if (!append && start != 0) return false;
  if (!device.good() || deflateInit(&mZlib->stream, mLevel) != Z_OK) {
    setStreamError();
    return false;
  }
  mZlib->deflating = true;
  mWriteDevice = &device;

  const char placeholder[kLengthBytes] = {};
  bool saved = device.writeBytes(placeholder, kLengthBytes) == kLengthBytes && device.good() && save(false) &&
               mFinished && !isStreamError();
  if (saved) {
    // Everything the base wrote, header included: what GetDiskUsed promised.
    const auto length = std::uint32_t(mBufferNext);
    const unsigned char bytes[kLengthBytes] = {std::uint8_t(length), std::uint8_t(length >> 8),
                                               std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
    saved = device.seekp(std::int64_t(start), qzIoDevice::FROM_BEGIN) &&
            device.writeBytes(reinterpret_cast<const char*>(bytes), kLengthBytes) == kLengthBytes &&
            device.seekp(0, qzIoDevice::FROM_END) && device.good();
  }
  cleanUp();
  if (!saved) setStreamError();
  return saved;
}

void qzCompressedFileStream::put(const char* source, std::uint64_t bytes) {
  char* const end = mData.get() + mBufferSize;
  while (bytes > 0 && !isStreamError()) {
    // A buffer or more, with nothing buffered, is deflated where it lies.
    if (mCursor == mData.get() && bytes >= std::uint64_t(mBufferSize)) {
      const std::uint64_t part = std::min<std::uint64_t>(bytes, kLargestStep);
      deflateFrom(source, part, false);
      source += part;
      bytes -= part;
      continue;
    }
    const std::uint64_t part = std::min<std::uint64_t>(bytes, std::uint64_t(end - mCursor));
    std::memcpy(mCursor, source, part);
    mCursor += part;
    source += part;
    bytes -= part;
    if (mCursor == end) deflateData(false);
  }
}

bool qzCompressedFileStream::writeData(int elementSize, int count, const void* source) {
  if (!mWriteDevice || mFinished || elementSize < 0 || count < 0) return false;
  put(static_cast<const char*>(source), std::uint64_t(elementSize) * std::uint64_t(count));
  return !isStreamError();
}

void qzCompressedFileStream::writeNullTerminatedString(int length, const char* text) {
  if (mWriteDevice && !mFinished && length > 0) put(text, std::uint64_t(length));
}

void qzCompressedFileStream::flushWriteBuffer() {
  // Finished even when the buffer is empty: data filling the buffer exactly
  // still needs the stream's end.
  if (!mWriteDevice || mFinished || isStreamError()) return;
  mFinished = deflateData(true);
}

bool qzCompressedFileStream::deflateData(bool finish) {
  const std::uint64_t size = std::uint64_t(mCursor - mData.get());
  mCursor = mData.get();
  return deflateFrom(mData.get(), size, finish);
}

bool qzCompressedFileStream::deflateFrom(const char* data, std::uint64_t size, bool finish) {
  z_stream& z = mZlib->stream;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = uInt(size);
  int result = Z_OK;
  do {
    z.next_out = reinterpret_cast<Bytef*>(mTransfer.get());
    z.avail_out = uInt(mBufferSize);
    result = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
    const std::uint64_t produced = std::uint64_t(mBufferSize) - z.avail_out;
    if (result == Z_STREAM_ERROR ||
        (produced > 0 && (mWriteDevice->writeBytes(mTransfer.get(), produced) != produced || !mWriteDevice->good()))) {
      setStreamError();
      return false;
    }
  } while (finish ? result != Z_STREAM_END : z.avail_out == 0);
  return true;
}

} // namespace qz
