/*
 * Runs the LZMA encoder on the device's own thread and steers it through mState. The caller's side
 * sets BEGIN_REQUESTED, FINISHING, IDLE and SHUTTING_DOWN; the worker answers with RUNNING and
 * FINISHED. A good delegation thus goes from IDLE through these states and back, with bytes
 * passing from writeBytes to requestInput, through the encoder to deliverOutput, and from there to
 * the delegate in drain. The encoder object is kept for the next stream unless a run fails.
 */
#include <qzCompress/LzmaIoDeviceCompressor.h>

#include "qzCompressLog.h"

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>
#include <qzSystem/qzMutexLocker.h>

#include <LzmaEnc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Hand-over between the caller's thread and the worker: the caller copies
// plain bytes into the input staging buffer and drains the output staging
// buffer to the delegate; the worker runs the encoder, whose input callback
// takes from the input staging buffer and whose output callback fills the
// output staging buffer. Everything both threads touch is guarded by mMutex;
// the encoder itself runs with the mutex released. The caller waits on
// mProgress, the worker on mWork, and each side signals the other after every
// change the other may wait for. Every wait is inside a loop over its
// predicate, checked under the mutex, so no signal is lost.

namespace qz::lzma {

namespace {

void* heapAlloc(void*, std::size_t size) { return std::malloc(size); }
void heapFree(void*, void* address) { std::free(address); }
ISzAlloc gHeap = {&heapAlloc, &heapFree};

} // namespace

struct LzmaIoDeviceCompressor::Buffers {
  Buffers(std::uint64_t inputSize, std::uint64_t outputSize)
      : mInput(compress::Clamp(inputSize, 16 * compress::kKiB, 512 * compress::kMiB)),
        mOutput(compress::Clamp(outputSize, 8 * compress::kKiB, 512 * compress::kMiB)) {}
  // Staged input runs from mInputStart to the buffer's size, so that taking
  // from the front moves nothing; the rest moves forward only when the caller
  // needs the room.
  qzFixedCapacityMemoryBuffer mInput;
  std::uint64_t mInputStart = 0;
  qzFixedCapacityMemoryBuffer mOutput;
};

struct LzmaIoDeviceCompressor::Encoder {
  // mFace must stay the first member: the encoder passes back a pointer to it, which Read and
  // Write cast to the enclosing struct to find the device.
  struct InStream {
    ISeqInStream mFace;
    LzmaIoDeviceCompressor* mDevice;
  };
  struct OutStream {
    ISeqOutStream mFace;
    LzmaIoDeviceCompressor* mDevice;
  };

  explicit Encoder(LzmaIoDeviceCompressor* device)
      : mIn{{&Encoder::Read}, device}, mOut{{&Encoder::Write}, device} {
    mHandle = LzmaEnc_Create(&gHeap);
  }
  ~Encoder() {
    if (mHandle) LzmaEnc_Destroy(mHandle, &gHeap, &gHeap);
  }
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  static SRes Read(void* p, void* buffer, std::size_t* size) {
    return static_cast<InStream*>(p)->mDevice->requestInput(buffer, size);
  }
  static std::size_t Write(void* p, const void* data, std::size_t size) {
    return static_cast<OutStream*>(p)->mDevice->deliverOutput(data, size);
  }

  CLzmaEncHandle mHandle = nullptr;
  InStream mIn;
  OutStream mOut;
  // The settings last applied to the handle; encodeOneStream sets the properties again only when
  // they differ.
  bool mApplied = false;
  std::int32_t mLevel = -10;
  bool mMultiThread = false;
};

LzmaIoDeviceCompressor::LzmaIoDeviceCompressor(std::uint64_t inputSize, std::uint64_t outputSize,
                                               bool multiThread)
    : qzIoDeviceCompressorInterface(kType, "LzmaIoDeviceCompressor", false),
      mBuffers(std::make_unique<Buffers>(inputSize, outputSize)), mMultiThread(multiThread) {
  // Started last, when the buffers and the state that run uses are already built.
  startThread("Lzma device");
}

LzmaIoDeviceCompressor::~LzmaIoDeviceCompressor() {
  clearDelegation();
  {
    qzMutexLocker lock(mMutex);
    mState = SHUTTING_DOWN;
    mWork.wakeAll();
  }
  // Waited for without the lock, because the worker needs the mutex to wake up and see
  // SHUTTING_DOWN.
  waitThread(kInfinite);
}

void LzmaIoDeviceCompressor::setErrorFlag() {
  qzMutexLocker lock(mMutex);
  mError = true;
}

bool LzmaIoDeviceCompressor::hasError() const {
  qzMutexLocker lock(mMutex);
  return mError || (mDelegate && mDelegate->hasError());
}

bool LzmaIoDeviceCompressor::getBytesCount(std::uint64_t& compressedBytes,
                                           std::uint64_t& plainBytes) {
  qzMutexLocker lock(mMutex);
  compressedBytes = mWritten;
  plainBytes = mReceived;
  return true;
}

bool LzmaIoDeviceCompressor::beginDelegation(qzIoDevice* delegate) {
  qzMutexLocker lock(mMutex);
  if (!delegate || mState != IDLE) {
    mError = true;
    return false;
  }
  mError = false;
  mLevel = getCompressionLevel();
  mWritten = 0;
  mReceived = 0;
  mBuffers->mInput.setSize(0);
  mBuffers->mInputStart = 0;
  mBuffers->mOutput.setSize(0);
  mDelegate = delegate;
  mState = BEGIN_REQUESTED;
  mWork.wakeAll();
  while (mState == BEGIN_REQUESTED) mProgress.wait(&mMutex);
  // The worker keeps the mutex from setting RUNNING until the property bytes are staged or the
  // set-up has failed, so a set-up failure is already in mError here. The state is then still
  // RUNNING, and endDelegation or clearDelegation must close the delegation before another begin
  // is accepted.
  if (mState != RUNNING) mError = true;
  return !mError;
}

// Call with mMutex held. The buffer is emptied even when the delegate fails, so that a worker
// waiting for room wakes up and meets the error. If 600 of 1000 bytes are accepted, mWritten grows
// by 600 and the error is set.
void LzmaIoDeviceCompressor::drain() {
  qzFixedCapacityMemoryBuffer& output = mBuffers->mOutput;
  if (output.getSize() == 0) return;
  if (mDelegate) {
    const std::uint64_t done = mDelegate->writeBytes(output.getData(), output.getSize());
    mWritten += done;
    if (done != output.getSize() || mDelegate->hasError()) mError = true;
  } else {
    mError = true;
  }
  output.setSize(0);
  mWork.wakeAll();
}

std::uint64_t LzmaIoDeviceCompressor::writeBytes(const char* source, std::uint64_t count) {
  qzMutexLocker lock(mMutex);
  if (mError) return 0;
  qzFixedCapacityMemoryBuffer& input = mBuffers->mInput;
  std::uint64_t copied = 0;
  for (;;) {
    if (mState == RUNNING) {
      // Moves the staged bytes to the front only if the rest of the write does not fit behind
      // them. With capacity 100, size 90, start 60 and 30 bytes to add, the room is 10; moving the
      // 30 staged bytes makes it 70.
      if (input.getCapacity() - input.getSize() < count - copied && mBuffers->mInputStart > 0) {
        const std::uint64_t staged = input.getSize() - mBuffers->mInputStart;
        std::memmove(input.editData(), input.getData() + mBuffers->mInputStart, staged);
        input.setSize(staged);
        mBuffers->mInputStart = 0;
      }
      const std::uint64_t room = input.getCapacity() - input.getSize();
      const std::uint64_t take = std::min(room, count - copied);
      if (take > 0) {
        char* data = input.editData();
        if (!data) {
          mError = true;
          break;
        }
        std::memcpy(data + input.getSize(), source + copied, take);
        input.setSize(input.getSize() + take);
        copied += take;
        mReceived += take;
        mWork.wakeAll();
      }
      // Needed in every round: the worker may be waiting for output room and would take no more
      // input, while this thread waits for input room.
      drain();
    } else {
      mError = true;
    }
    if (copied == count || mError) break;
    mProgress.wait(&mMutex);
  }
  // Success means that the bytes are staged, not yet compressed; a later encoder failure shows in
  // the calls that follow.
  return mError ? 0 : count;
}

void LzmaIoDeviceCompressor::processLzma() {
  qzMutexLocker lock(mMutex);
  drain();
}

// Call with mMutex held and the state not IDLE; returns in IDLE with the delegate forgotten.
void LzmaIoDeviceCompressor::finishDelegation() {
  if (mState != RUNNING) mError = true;
  mState = FINISHING;
  mWork.wakeAll();
  for (;;) {
    // Drained before the state is tested, under the same lock, so when FINISHED is seen the last
    // bytes of the stream have already been handed over.
    drain();
    if (mState == FINISHED) break;
    mProgress.wait(&mMutex);
  }
  mState = IDLE;
  mDelegate = nullptr;
}

bool LzmaIoDeviceCompressor::endDelegation() {
  qzMutexLocker lock(mMutex);
  if (mState == IDLE) {
    mError = true;
    return false;
  }
  finishDelegation();
  return !mError;
}

void LzmaIoDeviceCompressor::clearDelegation() {
  qzMutexLocker lock(mMutex);
  if (mState != IDLE) finishDelegation();
}

bool LzmaIoDeviceCompressor::clearLzmaCompressorMemory() {
  qzMutexLocker lock(mMutex);
  // The worker's callbacks hold references into the buffers across their waits, so these may only
  // be replaced between delegations.
  if (mState != IDLE) return false;
  mBuffers =
      std::make_unique<Buffers>(mBuffers->mInput.getCapacity(), mBuffers->mOutput.getCapacity());
  return true;
}

// The encoder's input callback. It may return fewer bytes than asked for, but an empty read means
// the end of the input, so while RUNNING it waits for data.
int LzmaIoDeviceCompressor::requestInput(void* buffer, std::size_t* size) {
  qzMutexLocker lock(mMutex);
  qzFixedCapacityMemoryBuffer& input = mBuffers->mInput;
  for (;;) {
    if (mError || (mState != RUNNING && mState != FINISHING)) {
      mError = true;
      mProgress.wakeAll();
      *size = 0;
      return SZ_ERROR_READ;
    }
    // Tested before FINISHING, so that staged bytes are still encoded: with 500 staged and reads
    // of 300, the encoder gets 300, 200 and then 0.
    const std::uint64_t staged = input.getSize() - mBuffers->mInputStart;
    if (staged > 0) {
      const std::uint64_t take = std::min<std::uint64_t>(*size, staged);
      std::memcpy(buffer, input.getData() + mBuffers->mInputStart, take);
      mBuffers->mInputStart += take;
      if (mBuffers->mInputStart == input.getSize()) {
        input.setSize(0);
        mBuffers->mInputStart = 0;
      }
      *size = take;
      mProgress.wakeAll();
      return SZ_OK;
    }
    if (mState == FINISHING) {
      // No more input will come: an empty read ends the encoder's input.
      *size = 0;
      mProgress.wakeAll();
      return SZ_OK;
    }
    mWork.wait(&mMutex);
  }
}

// The encoder's output callback. Data larger than the free room goes over in parts: 20 KiB through
// an empty 8 KiB buffer takes 8, 8 and 4, with a drain by the caller between them. A result below
// size makes the encoder stop with a write error.
std::size_t LzmaIoDeviceCompressor::deliverOutput(const void* data, std::size_t size) {
  qzMutexLocker lock(mMutex);
  qzFixedCapacityMemoryBuffer& output = mBuffers->mOutput;
  std::size_t copied = 0;
  for (;;) {
    const std::uint64_t take =
        std::min<std::uint64_t>(output.getCapacity() - output.getSize(), size - copied);
    char* staging = output.editData();
    if (!staging) mError = true;
    if (take > 0 && staging) {
      std::memcpy(staging + output.getSize(), static_cast<const char*>(data) + copied, take);
      output.setSize(output.getSize() + take);
      copied += take;
    }
    if (copied == size || mError) break;
    mProgress.wakeAll();
    mWork.wait(&mMutex);
  }
  mProgress.wakeAll();
  return mError ? 0 : copied;
}

// One delegation on the worker, entered and left with the mutex held.
// Returns whether the stream was finished.
bool LzmaIoDeviceCompressor::encodeOneStream() {
  if (!mEncoder) mEncoder = std::make_unique<Encoder>(this);
  if (!mEncoder->mHandle) {
    // Dropped so that the next delegation tries to create the encoder again.
    mEncoder.reset();
    return false;
  }
  Encoder& encoder = *mEncoder;
  if (!encoder.mApplied || encoder.mLevel != mLevel || encoder.mMultiThread != mMultiThread) {
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = mLevel;
    properties.writeEndMark = 1;
    properties.numThreads = mMultiThread ? 2 : 1;
    encoder.mApplied = LzmaEnc_SetProps(encoder.mHandle, &properties) == SZ_OK;
    if (!encoder.mApplied) {
      compress::Critical() << "Lzma fail to set properties";
      return false;
    }
    encoder.mLevel = mLevel;
    encoder.mMultiThread = mMultiThread;
  }
  Byte header[LZMA_PROPS_SIZE];
  SizeT headerSize = LZMA_PROPS_SIZE;
  char* staging = mBuffers->mOutput.editData();
  if (LzmaEnc_WriteProperties(encoder.mHandle, header, &headerSize) != SZ_OK ||
      headerSize != LZMA_PROPS_SIZE || !staging) {
    compress::Critical() << "Lzma fail to write properties";
    return false;
  }
  // The properties must lead the stream, so they are staged before the encoder runs.
  // beginDelegation emptied the buffer, which holds at least 8 KiB, so they fit.
  std::memcpy(staging + mBuffers->mOutput.getSize(), header, LZMA_PROPS_SIZE);
  mBuffers->mOutput.setSize(mBuffers->mOutput.getSize() + LZMA_PROPS_SIZE);
  mProgress.wakeAll();

  // The callbacks lock mMutex themselves, and the caller needs it to feed and drain. It is locked
  // again before returning because the locker in run still counts on it.
  mMutex.unlock();
  const SRes result = LzmaEnc_Encode(encoder.mHandle, &encoder.mOut.mFace, &encoder.mIn.mFace,
                                     nullptr, &gHeap, &gHeap);
  mMutex.lock();
  // Only FINISHING lets requestInput report the end of the input, so a success in another state
  // does not count as a finished stream.
  if (result == SZ_OK && mState == FINISHING) return true;
  if (mState == FINISHING)
    compress::Critical() << "Lzma compression error";
  else
    compress::Critical() << "Lzma internal error";
  // An encoder stopped half-way is not trusted with the next stream.
  mEncoder.reset();
  return false;
}

void LzmaIoDeviceCompressor::run() {
  qzMutexLocker lock(mMutex);
  for (;;) {
    // The third condition serves a run that failed while RUNNING: its encoder is gone, yet
    // finishDelegation will still wait for FINISHED.
    while (mState != BEGIN_REQUESTED && mState != SHUTTING_DOWN &&
           !(mRunStopped && mState == FINISHING))
      mWork.wait(&mMutex);
    if (mState == SHUTTING_DOWN) break;
    if (mState == FINISHING) {
      mRunStopped = false;
      mState = FINISHED;
      mProgress.wakeAll();
      continue;
    }
    mState = RUNNING;
    mProgress.wakeAll();
    if (encodeOneStream()) {
      mState = FINISHED;
    } else {
      mError = true;
      // If the caller is already finishing, it gets its answer now. Otherwise the state stays
      // RUNNING and mRunStopped makes the loop answer once FINISHING is requested.
      if (mState == FINISHING)
        mState = FINISHED;
      else
        mRunStopped = true;
    }
    mProgress.wakeAll();
  }
}

} // namespace qz::lzma
