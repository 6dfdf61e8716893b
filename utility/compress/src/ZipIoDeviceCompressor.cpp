#include <qzCompress/ZipIoDeviceCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace qz::zip {

namespace {

constexpr std::uint64_t kMaxWrite = std::uint64_t(1) << 30;
// Deflate's window: a piece compressed on its own is primed with the 32 KiB
// before it, so that it finds the same matches as one stream would.
constexpr std::size_t kWindow = 32 * 1024;
// Large writes are cut into pieces of this size, deflated side by side.
constexpr std::size_t kPiece = 4 * 1024 * 1024;

// The container's first bytes, as zlib itself writes them (RFC 1950 header
// with the level's flag; RFC 1952 header with no name, time or extra, OS 3).
std::string containerHeader(ZipIoDeviceCompressor::ContainerType container, int level) {
  switch (container) {
  case ZipIoDeviceCompressor::GZIP_CONTAINER: {
    const char flags = char(level == 9 ? 2 : level < 2 ? 4 : 0);
    return std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00", 8) + flags + '\x03';
  }
  case ZipIoDeviceCompressor::RAW_DEFLATE:
    return {};
  default: {
    const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = ((Z_DEFLATED + (7u << 4)) << 8) | (levelFlags << 6);
    header += 31 - header % 31;
    return {char(header >> 8), char(header & 0xff)};
  }
  }
}

// The check value of the container over `size` bytes, continuing `check`.
std::uint32_t updateCheck(ZipIoDeviceCompressor::ContainerType container, std::uint32_t check,
                          const char* data, std::size_t size) {
  const auto* bytes = reinterpret_cast<const Bytef*>(data);
  return container == ZipIoDeviceCompressor::GZIP_CONTAINER ? std::uint32_t(crc32_z(check, bytes, size))
                                                            : std::uint32_t(adler32_z(check, bytes, size));
}

std::uint32_t combineChecks(ZipIoDeviceCompressor::ContainerType container, std::uint32_t first,
                            std::uint32_t second, std::uint64_t secondSize) {
  return container == ZipIoDeviceCompressor::GZIP_CONTAINER
             ? std::uint32_t(crc32_combine(first, second, z_off_t(secondSize)))
             : std::uint32_t(adler32_combine(first, second, z_off_t(secondSize)));
}

std::uint32_t initialCheck(ZipIoDeviceCompressor::ContainerType container) {
  return container == ZipIoDeviceCompressor::GZIP_CONTAINER ? std::uint32_t(crc32_z(0, nullptr, 0))
                                                            : std::uint32_t(adler32_z(0, nullptr, 0));
}

/// One piece of a large write deflated on its own: raw deflate primed with
/// `dictionary`, ended on a byte boundary by a sync flush (no last block),
/// so that the pieces' outputs joined in order are one deflate stream.
struct Piece {
  const char* data = nullptr;
  std::size_t size = 0;
  const char* dictionary = nullptr;
  std::size_t dictionarySize = 0;
  std::string out;
  std::uint32_t check = 0;
  bool ok = false;
};

// Runs on a worker thread: a failure, memory included, leaves `ok` false.
void deflatePiece(Piece& piece, int level, ZipIoDeviceCompressor::ContainerType container) noexcept {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
  bool ok = piece.dictionarySize == 0 ||
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(piece.dictionary), uInt(piece.dictionarySize)) ==
                Z_OK;
  // The bound of one deflate call, and the few bytes of the sync flush.
  try {
    piece.out.resize(deflateBound(&z, uLong(piece.size)) + 16);
  } catch (const std::bad_alloc&) {
    deflateEnd(&z);
    return;
  }
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data));
  z.avail_in = uInt(piece.size);
  z.next_out = reinterpret_cast<Bytef*>(piece.out.data());
  z.avail_out = uInt(piece.out.size());
  ok = ok && deflate(&z, Z_SYNC_FLUSH) == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  piece.out.resize(piece.out.size() - z.avail_out);
  deflateEnd(&z);
  piece.check = updateCheck(container, initialCheck(container), piece.data, piece.size);
  piece.ok = ok;
}

unsigned pieceWorkers() { return std::max(1u, std::min(8u, std::thread::hardware_concurrency())); }

} // namespace

struct ZipIoDeviceCompressor::Stream {
  explicit Stream(std::uint64_t capacity) : mBuffer(capacity) {}
  z_stream mZ{};
  bool mInitialised = false;
  qzFixedCapacityMemoryBuffer mBuffer;
  int mLevel = 0;
  bool mHeaderWritten = false;
  // The container's check value over every byte received.
  std::uint32_t mCheck = 0;
  // The last bytes received, up to the window: the dictionary of the first
  // piece of a large write.
  std::string mTail;

  void keepTail(const char* data, std::uint64_t size) {
    if (size >= kWindow) {
      mTail.assign(data + size - kWindow, kWindow);
      return;
    }
    mTail.append(data, std::size_t(size));
    if (mTail.size() > kWindow) mTail.erase(0, mTail.size() - kWindow);
  }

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
  // Raw deflate inside a container written here: the header, then the
  // deflate stream, then the check value (and size) at the end. Pieces of a
  // large write deflated side by side join that stream, their check values
  // combined.
  if (deflateInit2(&mStream->mZ, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK ||
      !mStream->mBuffer.editData()) {
    compress::Critical() << "ZipIoDeviceCompressor init error";
    mStream->mInitialised = false;
    mError = true;
    return false;
  }
  mStream->mInitialised = true;
  mStream->mLevel = level;
  mStream->mCheck = initialCheck(mContainer);
  mStream->mTail.clear();
  mStream->mHeaderWritten = false;
  mDelegate = delegate;
  mActive = true;
  return true;
}

// The container's header goes out with the first bytes of the stream, as
// deflate's own wrapper writes it: nothing reaches the delegate before.
bool ZipIoDeviceCompressor::writeHeader() {
  if (mStream->mHeaderWritten) return true;
  mStream->mHeaderWritten = true;
  const std::string header = containerHeader(mContainer, mStream->mLevel);
  if (compress::WriteAll(mDelegate, header.data(), header.size(), mWritten)) return true;
  mError = true;
  return false;
}

// One deflate call after the other over the whole output buffer, each call's
// output going to the delegate at once, until deflate has taken all input
// (no flush), has flushed all it holds (sync flush) or has written the end of
// the stream (finish).
bool ZipIoDeviceCompressor::drainStream(int flush) {
  z_stream& z = mStream->mZ;
  char* buffer = mStream->mBuffer.editData();
  const auto capacity = static_cast<uInt>(mStream->mBuffer.getCapacity());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = capacity;
    const int result = deflate(&z, flush);
    // A flush right after another, with nothing new, has nothing to do.
    if (result == Z_BUF_ERROR && flush == Z_SYNC_FLUSH && z.avail_in == 0) return true;
    if (result != Z_OK && result != Z_STREAM_END) {
      compress::Critical() << "ZipIoDeviceCompressor deflate error";
      mError = true;
      return false;
    }
    if (!compress::WriteAll(mDelegate, buffer, capacity - z.avail_out, mWritten)) {
      mError = true;
      return false;
    }
    // A flush is complete once deflate left room in the buffer.
    if (flush == Z_FINISH ? result == Z_STREAM_END
                          : z.avail_in == 0 && (flush == Z_NO_FLUSH || z.avail_out > 0))
      return true;
  }
}

std::uint64_t ZipIoDeviceCompressor::writeBytes(const char* source, std::uint64_t count) {
  if (hasError()) return 0;
  if (!mActive || count >= kMaxWrite) {
    mError = true;
    return 0;
  }
  if (count == 0) return 0;
  if (!writeHeader()) return 0;
  if (count >= 2 * kPiece && pieceWorkers() > 1) {
    writeInPieces(source, count);
  } else {
    mStream->mZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source));
    mStream->mZ.avail_in = static_cast<uInt>(count);
    drainStream(Z_NO_FLUSH);
    mStream->mZ.next_in = nullptr;
    mStream->mZ.avail_in = 0;
    mStream->mCheck = updateCheck(mContainer, mStream->mCheck, source, std::size_t(count));
  }
  mStream->keepTail(source, count);
  mReceived += count;
  return hasError() ? 0 : count;
}

// The stream so far is ended on a byte boundary (sync flush), the pieces
// follow, deflated by several threads, and the stream goes on primed with
// the last window of the write, as deflate allows after a flush. The pieces
// are written in order by this thread as they are done, while the workers
// deflate the next ones: at most `ahead` pieces past the last one written,
// each into the buffer of its slot, so that the outputs held stay bounded
// and their memory serves one piece after the other.
void ZipIoDeviceCompressor::writeInPieces(const char* source, std::uint64_t count) {
  if (!drainStream(Z_SYNC_FLUSH)) return;
  const std::size_t pieces = std::size_t((count + kPiece - 1) / kPiece);
  const unsigned workers = pieceWorkers();
  const std::size_t ahead = std::min(std::size_t(workers) * 2, pieces);
  std::vector<Piece> slots(ahead);
  const auto deflateOne = [&](std::size_t index) {
    const std::uint64_t at = std::uint64_t(index) * kPiece;
    Piece& piece = slots[index % ahead];
    piece.data = source + at;
    piece.size = std::size_t(std::min<std::uint64_t>(kPiece, count - at));
    if (at == 0) {
      piece.dictionary = mStream->mTail.data();
      piece.dictionarySize = mStream->mTail.size();
    } else {
      piece.dictionarySize = std::size_t(std::min<std::uint64_t>(kWindow, at));
      piece.dictionary = source + at - piece.dictionarySize;
    }
    piece.ok = false;
    deflatePiece(piece, mStream->mLevel, mContainer);
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::uint8_t> done(pieces, 0);
  std::size_t claimed = 0;
  std::size_t written = 0;
  bool stop = false;
  const auto work = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || claimed == pieces || claimed < written + ahead; });
      if (stop || claimed == pieces) return;
      const std::size_t index = claimed++;
      lock.unlock();
      deflateOne(index);
      lock.lock();
      done[index] = 1;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  // A thread the system refuses leaves its share to the ones running; with
  // none running this thread deflates each piece before it writes it.
  try {
    for (unsigned t = 0; t < std::min<std::size_t>(workers, pieces); ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
  }
  const auto writePieces = [&] {
    for (std::size_t index = 0; index < pieces && !hasError(); ++index) {
      if (threads.empty()) {
        deflateOne(index);
      } else {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return done[index] != 0; });
      }
      const Piece& piece = slots[index % ahead];
      if (!piece.ok) {
        compress::Critical() << "ZipIoDeviceCompressor deflate error";
        mError = true;
      } else if (!compress::WriteAll(mDelegate, piece.out.data(), piece.out.size(), mWritten)) {
        mError = true;
      } else {
        mStream->mCheck = combineChecks(mContainer, mStream->mCheck, piece.check, piece.size);
      }
      {
        const std::lock_guard<std::mutex> lock(mutex);
        written = index + 1;
      }
      changed.notify_all();
    }
  };
  // The workers are stopped and joined on every way out of the writes, an
  // exception from the delegate included: a running thread's destruction
  // would end the process.
  const auto stopWorkers = [&] {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stop = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    writePieces();
  } catch (...) {
    stopWorkers();
    mError = true;
    throw;
  }
  stopWorkers();
  if (hasError()) return;
  const std::size_t window = std::size_t(std::min<std::uint64_t>(kWindow, count));
  if (deflateSetDictionary(&mStream->mZ, reinterpret_cast<const Bytef*>(source + count - window), uInt(window)) !=
      Z_OK) {
    compress::Critical() << "ZipIoDeviceCompressor deflate error";
    mError = true;
  }
}

bool ZipIoDeviceCompressor::endDelegation() {
  if (!mActive) {
    mError = true;
    return false;
  }
  if (!hasError() && writeHeader() && drainStream(Z_FINISH)) writeTrailer();
  const bool ok = !hasError();
  clearDelegation();
  return ok;
}

// zlib: the Adler-32 value, most significant byte first; gzip: the CRC-32
// and the size modulo 2^32, least significant byte first; raw: nothing.
void ZipIoDeviceCompressor::writeTrailer() {
  const std::uint32_t check = mStream->mCheck;
  const auto size = std::uint32_t(mReceived);
  std::string trailer;
  if (mContainer == ZLIB_CONTAINER) {
    for (int shift = 24; shift >= 0; shift -= 8) trailer += char((check >> shift) & 0xff);
  } else if (mContainer == GZIP_CONTAINER) {
    for (int shift = 0; shift < 32; shift += 8) trailer += char((check >> shift) & 0xff);
    for (int shift = 0; shift < 32; shift += 8) trailer += char((size >> shift) & 0xff);
  }
  if (!compress::WriteAll(mDelegate, trailer.data(), trailer.size(), mWritten)) mError = true;
}

void ZipIoDeviceCompressor::clearDelegation() {
  mStream->release();
  mActive = false;
  mDelegate = nullptr;
}

} // namespace qz::zip
