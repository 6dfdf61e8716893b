/*
 * Decodes an LZMA stream pulled from another device. The begin reads the stream's properties,
 * checks the dictionary size they name and allocates the decoder, whose memory comes from a pool
 * owned by the same private object. Reads and lends then go through the shared stream core, which
 * is handed that private object as its codec. Releasing the decoder returns its buffers to the
 * pool, where a later stream may pick them up. The settings for pool, storage and dictionary limit
 * are refused while a stream is active.
 */
#include <qzCompress/LzmaIoDeviceDeCompressor.h>

#include "qzCompressLog.h"
#include "qzStreamDecoderCore.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>

#include <LzmaDec.h>

#include <map>
#include <memory>

namespace qz::lzma {

namespace {

// The decoder's memory (its probability table and its dictionary): buffers
// of exactly the size asked for, kept after release for a later request of
// the same size, at most one per size. A trim keeps, when recycling, what
// the last stream used and gives the rest back.
class BufferPool {
public:
  // A kept buffer serves only a request of its exact size: with 64 KiB free, a request for 32 KiB
  // still makes a new entry.
  void* allocate(std::size_t size) {
    std::unique_ptr<Entry> entry;
    const auto free = mFree.find(size);
    if (free != mFree.end()) {
      entry = std::move(free->second);
      mFree.erase(free);
    } else {
      entry = std::make_unique<Entry>(size);
    }
    entry->mUsed = true;
    char* data = entry->mBuffer.editData();
    // The entry is still owned locally here, so a failed buffer is destroyed on return and never
    // enters the map.
    if (!data) return nullptr;
    mInUse[data] = std::move(entry);
    return data;
  }

  void release(void* address) {
    const auto found = mInUse.find(address);
    // An address the pool did not hand out, null included, is ignored.
    if (found == mInUse.end()) return;
    const std::uint64_t size = found->second->mBuffer.getCapacity();
    // Replaces a free buffer of the same size: when two of 64 KiB are released, one stays and the
    // other is destroyed.
    mFree[size] = std::move(found->second);
    mInUse.erase(found);
  }

  void trim(bool recycle) {
    for (auto it = mFree.begin(); it != mFree.end();) {
      if (recycle && it->second->mUsed) {
        // Clearing the mark gives the buffer one more stream to prove useful. If allocate does not
        // hand it out again before the next trim, that trim frees it.
        it->second->mUsed = false;
        ++it;
      } else {
        it = mFree.erase(it);
      }
    }
  }

  void clear() {
    mFree.clear();
    mInUse.clear();
  }

  // Counts free buffers as well as those the decoder currently holds.
  std::uint64_t bytes() const {
    std::uint64_t total = 0;
    for (const auto& [size, entry] : mFree) total += size;
    for (const auto& [address, entry] : mInUse) total += entry->mBuffer.getCapacity();
    return total;
  }

private:
  struct Entry {
    explicit Entry(std::uint64_t size) : mBuffer(size) {}
    qzFixedCapacityMemoryBuffer mBuffer;
    bool mUsed = false;
  };
  std::map<void*, std::unique_ptr<Entry>> mInUse;
  std::map<std::uint64_t, std::unique_ptr<Entry>> mFree;
};

} // namespace

struct LzmaIoDeviceDeCompressor::Private : compress::StreamCodec {
  // What the LZMA library sees as its allocator. mFace must stay the first member: the callbacks
  // receive its address and cast it back to the whole struct to reach the pool.
  struct Allocator {
    ISzAlloc mFace;
    BufferPool* mPool;
  };

  Private(std::uint64_t inputSize, std::uint64_t outputSize)
      : mCore(compress::Clamp(inputSize, 8 * compress::kKiB, 512 * compress::kMiB),
              compress::Clamp(outputSize, 16 * compress::kKiB, 512 * compress::kMiB)),
        mAllocator{{&Private::Allocate, &Private::Free}, &mPool} {
    // Nulls the decoder's pointers, so that the first allocation does not take leftover values for
    // buffers it already owns.
    LzmaDec_Construct(&mState);
  }

  static void* Allocate(void* p, std::size_t size) {
    return static_cast<Allocator*>(p)->mPool->allocate(size);
  }
  static void Free(void* p, void* address) { static_cast<Allocator*>(p)->mPool->release(address); }

  compress::DecodeStatus decode(const unsigned char* input, std::size_t inputSize,
                                std::size_t& used, unsigned char* output, std::size_t outputSize,
                                std::size_t& made, bool& outputFull, bool) override {
    // Both lengths go in as the room available and come back as the bytes consumed and produced,
    // so they are reported even when the call fails.
    SizeT sourceLength = inputSize;
    SizeT outputLength = outputSize;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    const SRes result = LzmaDec_DecodeToBuf(&mState, output, &outputLength, input, &sourceLength,
                                            LZMA_FINISH_ANY, &status);
    used = sourceLength;
    made = outputLength;
    outputFull = false;
    if (result != SZ_OK) {
      compress::Critical() << "Lzma decompress error";
      return compress::DecodeStatus::Error;
    }
    // Only the end mark in the data ends the stream; running out of input merely asks for more.
    switch (status) {
    case LZMA_STATUS_FINISHED_WITH_MARK:
      return compress::DecodeStatus::StreamEnd;
    case LZMA_STATUS_NOT_FINISHED:
      // A completely filled output means that the decoder may hold more: 16384 bytes made into
      // 16384 sets the flag, 16000 does not.
      outputFull = outputLength == outputSize;
      return compress::DecodeStatus::Ok;
    case LZMA_STATUS_NEEDS_MORE_INPUT:
      return compress::DecodeStatus::Ok;
    default:
      compress::Critical() << "Lzma finish status error";
      return compress::DecodeStatus::Error;
    }
  }
  void onTruncated() override {
    compress::Critical() << "Lzma reach end of src device during decompress";
  }
  void onSourceError() override { compress::Critical() << "Lzma source device error"; }

  // May be called repeatedly: the flag lets only an allocated decoder be freed. The trim has to
  // follow the free, since only then are the stream's buffers back among the free ones.
  void release() override {
    if (mDecoderAllocated) {
      LzmaDec_Free(&mState, &mAllocator.mFace);
      mPool.trim(mRecycle);
    }
    mDecoderAllocated = false;
    LzmaDec_Construct(&mState);
  }

  compress::StreamDecoderCore mCore;
  BufferPool mPool;
  Allocator mAllocator;
  CLzmaDec mState;
  std::uint64_t mMaxDictionary = kDefaultMaxDictionarySize;
  bool mDecoderAllocated = false;
  bool mRecycle = false;
};

LzmaIoDeviceDeCompressor::LzmaIoDeviceDeCompressor(std::uint64_t inputSize,
                                                   std::uint64_t outputSize)
    : qzIoDeviceDeCompressorInterface(kType, "LzmaIoDeviceDeCompressor"),
      d(std::make_unique<Private>(inputSize, outputSize)) {}

// The decoder is released first, while the pool it returns its buffers to still exists; the pool
// is emptied after that.
LzmaIoDeviceDeCompressor::~LzmaIoDeviceDeCompressor() {
  clearDelegation();
  d->mPool.clear();
}

void LzmaIoDeviceDeCompressor::setErrorFlag() { d->mCore.setError(); }

bool LzmaIoDeviceDeCompressor::hasError() const { return d->mCore.hasError(); }

bool LzmaIoDeviceDeCompressor::atEnd() const { return d->mCore.atEnd(); }

// A null delegate or a begin during an active stream fails and sets the error, but leaves the
// running decoder alone.
bool LzmaIoDeviceDeCompressor::beginDelegation(qzIoDevice* delegate) {
  if (!delegate || d->mCore.isActive()) {
    d->mCore.setError();
    return false;
  }
  d->release();
  d->mCore.start(delegate);
  Byte properties[LZMA_PROPS_SIZE];
  // A limit set before the begin bounds the properties too.
  const std::int64_t limit = getLimit();
  // A limit of 3 allows 3 bytes, so the comparison below fails and so does the begin; a negative
  // limit means none.
  const std::uint64_t allowed = limit >= 0 && limit < LZMA_PROPS_SIZE
                                    ? static_cast<std::uint64_t>(limit)
                                    : std::uint64_t(LZMA_PROPS_SIZE);
  if (d->mCore.readRaw(reinterpret_cast<char*>(properties), allowed) != LZMA_PROPS_SIZE) {
    compress::Critical() << "Lzma device init source device does not contains enougth data";
    clearDelegation();
    // Set after the clear, so that the core's reset cannot undo it.
    d->mCore.setError();
    return false;
  }
  // The properties come from outside: the dictionary they name is checked
  // before the decoder allocates it.
  CLzmaProps decoded;
  SRes result = LzmaProps_Decode(&decoded, properties, LZMA_PROPS_SIZE);
  // A dictionary exactly as large as the maximum is still accepted.
  if (result == SZ_OK && decoded.dicSize > d->mMaxDictionary) result = SZ_ERROR_MEM;
  if (result == SZ_OK)
    result = LzmaDec_Allocate(&d->mState, properties, LZMA_PROPS_SIZE, &d->mAllocator.mFace);
  if (result != SZ_OK) {
    compress::Critical() << "Lzma device init error " << result;
    clearDelegation();
    d->mCore.setError();
    return false;
  }
  // Set only once the allocation succeeded, as release relies on it. The init then resets the
  // decoder for a new stream and needs the allocated memory.
  d->mDecoderAllocated = true;
  LzmaDec_Init(&d->mState);
  return true;
}

std::uint64_t LzmaIoDeviceDeCompressor::readBytes(char* destination, std::uint64_t count) {
  return d->mCore.read(destination, count, getLimit(), *d);
}

std::uint64_t LzmaIoDeviceDeCompressor::lendBytes(const char*& data, std::uint64_t count) {
  return d->mCore.lend(data, count, getLimit(), *d);
}

bool LzmaIoDeviceDeCompressor::endDelegation() {
  const bool ok = d->mCore.end(getLimit(), "Lzma device finalization error", *d,
                               "Lzma device finalization error, unread data detected");
  // The limit is dropped only after the end has used it, and also when the end failed.
  resetLimit();
  return ok;
}

void LzmaIoDeviceDeCompressor::clearDelegation() {
  d->release();
  d->mCore.reset();
}

// Switching recycling off empties the pool at once, handed-out buffers included, hence the refusal
// during a stream.
bool LzmaIoDeviceDeCompressor::setRecycleMemory(bool recycle) {
  if (d->mCore.isActive()) return false;
  d->mRecycle = recycle;
  if (!recycle) d->mPool.clear();
  return true;
}

// Gives up the core's storage only; pooled decoder buffers stay until recycling is switched off.
bool LzmaIoDeviceDeCompressor::clearLzmaDecompressorMemory() {
  if (d->mCore.isActive()) return false;
  d->mCore.releaseStorage();
  return true;
}

// Takes effect at the next begin, where the properties are checked against it.
bool LzmaIoDeviceDeCompressor::setMaxDictionarySize(std::uint64_t bytes) {
  if (d->mCore.isActive()) return false;
  d->mMaxDictionary = bytes;
  return true;
}

std::uint64_t LzmaIoDeviceDeCompressor::getMaxDictionarySize() const { return d->mMaxDictionary; }

std::uint64_t LzmaIoDeviceDeCompressor::getPooledBytes() const { return d->mPool.bytes(); }

} // namespace qz::lzma
