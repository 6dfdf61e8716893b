#pragma once

// The reading engine that the decompressors share: it keeps the compressed
// input and the decoded output in two fixed buffers, refills the input from
// the delegate within the byte limit and hands decoded bytes to the caller.
// Each decompressor supplies its codec through StreamCodec.

#include <qzSystem/qzFixedCapacityMemoryBuffer.h>
#include <qzSystem/qzIoDevice.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qz::compress {

enum class DecodeStatus { Ok, StreamEnd, Error };

class StreamCodec {
public:
  virtual ~StreamCodec() = default;
  /// Decodes from `input` into `output`; reports the bytes taken and made and
  /// whether the output space was filled (the codec may hold more). With
  /// `force` the codec is called even without input, so it can hand out what
  /// it still holds. Logs its own failures.
  virtual DecodeStatus decode(const unsigned char* input, std::size_t inputSize, std::size_t& used,
                              unsigned char* output, std::size_t outputSize, std::size_t& made,
                              bool& outputFull, bool force) = 0;
  /// The compressed data ended (delegate at its end or limit used up) before
  /// the stream did.
  virtual void onTruncated() {}
  /// The delegate reported an error while it was read.
  virtual void onSourceError() {}
  /// Drops the codec state of the delegation.
  virtual void release() = 0;
};

class StreamDecoderCore {
public:
  StreamDecoderCore(std::uint64_t inputCapacity, std::uint64_t outputCapacity)
      : mInput(std::make_unique<qzFixedCapacityMemoryBuffer>(inputCapacity)),
        mOutput(std::make_unique<qzFixedCapacityMemoryBuffer>(outputCapacity)) {}

  /// Empties both buffers and resets the flags and counts of a delegation;
  /// the storage stays.
  void reset();
  /// Starts a delegation on `delegate` (the caller has checked it).
  void start(qzIoDevice* delegate);

  /// Reads from the delegate straight into `destination`, counting the bytes
  /// against the limit; for headers that precede the coded data.
  std::uint64_t readRaw(char* destination, std::uint64_t count);

  /// The pass loop of readBytes: delivers up to `count` decoded bytes.
  std::uint64_t read(char* destination, std::uint64_t count, std::int64_t limit,
                     StreamCodec& codec);
  /// lendBytes: up to `count` decoded bytes where they lie in the output
  /// buffer, decoding a new buffer when none are held; 0 with `data` null at
  /// the stream end or on failure. The bytes stay valid until the next read,
  /// lend or end.
  std::uint64_t lend(const char*& data, std::uint64_t count, std::int64_t limit, StreamCodec& codec);

  /// endDelegation: decodes on to the stream end when the caller read
  /// exactly the plain length (a stream of zero bytes included); fails,
  /// logging `message`, unless the stream end was handed out and a set limit
  /// was met exactly; then releases the codec and closes the delegation.
  /// Plain bytes left unread log `unreadMessage` instead when it is given.
  /// False without an open delegation.
  bool end(std::int64_t limit, const char* message, StreamCodec& codec,
           const char* unreadMessage = nullptr);

  /// The stream end was decoded and every decoded byte handed out.
  bool fullyDelivered() const { return mStreamEnd && mReadPosition >= mOutput->getSize(); }
  bool atEnd() const { return mError || fullyDelivered(); }
  bool hasError() const { return mError || (mDelegate && mDelegate->hasError()); }

  std::int64_t getConsumed() const { return mConsumed; }
  bool isActive() const { return mActive; }
  void setError() { mError = true; }
  bool getErrorFlag() const { return mError; }
  qzIoDevice* getDelegate() const { return mDelegate; }
  void clearErrorFlag() { mError = false; }

  /// Gives the buffers' storage back (it is allocated again on next use);
  /// only between delegations.
  void releaseStorage();

private:
  /// One pass of the loop: refills the input (unless the first pass of a
  /// call still holds compressed bytes) and decodes, into `direct` (at most
  /// `directSize` bytes, counted in `made`) when it is given, else into the
  /// emptied output buffer. False when the reading must stop.
  bool decodePass(char* direct, std::uint64_t directSize, bool firstPass, std::int64_t limit,
                  StreamCodec& codec, std::uint64_t& made);

  std::unique_ptr<qzFixedCapacityMemoryBuffer> mInput;
  // Where the compressed bytes not decoded yet start in mInput.
  std::uint64_t mInputAt = 0;
  std::unique_ptr<qzFixedCapacityMemoryBuffer> mOutput;
  std::uint64_t mReadPosition = 0;
  qzIoDevice* mDelegate = nullptr;
  std::int64_t mConsumed = 0;
  bool mActive = false;
  bool mStreamEnd = false;
  bool mError = false;
  bool mOutputWasFull = false;
};

/// Writes all bytes to the delegate and counts them; false on a short write.
bool WriteAll(qzIoDevice* delegate, const char* data, std::uint64_t size, std::uint64_t& written);

} // namespace qz::compress
