#pragma once

#include <qzMeshDrivers/qzMeshDriversExport.h>
#include <qzSceneGraph/qzStream.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz {

class qzProgressNotifierInterface;

/// The object stream through zlib: a ".qez" file is a 4-byte little-endian
/// length (the object data's uncompressed size, low 32 bits; written last,
/// never trusted when reading) followed by one zlib stream whose inflated
/// bytes are the object stream, version header first.
///
/// Data passes through two buffers of the configured size, one of inflated
/// or to-be-deflated bytes, one of compressed bytes, so memory does not grow
/// with the file; a read of a buffer or more is inflated straight into its
/// destination, and the compressed bytes of a device that lends them
/// (qzIoDevice::lendBytes) are inflated where they lie. Loading accepts a
/// file only when the zlib stream ends exactly where the file ends; the
/// bytes left that count checks see are bounded by what the rest can
/// inflate to (deflate expands at most 1032 times), and all but 256 MiB of
/// a larger count is inflated ahead before the base allocates for it, so a
/// forged count allocates at most 256 MiB beyond what the data really
/// holds, however small the file. Progress of a load runs over the
/// compressed bytes read, one buffer at a time, and cancellation is seen
/// there.
///
/// Used by one thread for one Load or Save at a time; devices are borrowed
/// for the call only.
class QZMESHDRIVERS_EXPORT qzCompressedFileStream : public qzStream {
public:
  /// The size is rounded down to a multiple of 8 and raised to 64 at least;
  /// when it changes a warning line goes to standard output. level is
  /// zlib's (-1 its default, 0 to 9).
  qzCompressedFileStream(std::int32_t bufferSize, std::int32_t compressionLevel,
                         const qzCatalog<qzImage>* images = nullptr);
  ~qzCompressedFileStream() override;
  qzCompressedFileStream(const qzCompressedFileStream&) = delete;
  qzCompressedFileStream& operator=(const qzCompressedFileStream&) = delete;

  using qzStream::Load;
  using qzStream::Save;
  /// The name only labels failure messages.
  bool Load(qzIoDevice& device, const std::string& name) override;
  /// Without append the device must be at its start; with it the stream is
  /// written where the device stands (a complete file of its own, header
  /// and length included). False on any device or zlib failure.
  bool Save(qzIoDevice& device, const std::string& name, bool append) override;

  /// The compressed bytes of the file read so far, and their total (file
  /// size - 4), while loading.
  std::uint64_t getCurrentStreamOffset() const override;
  std::uint64_t getStreamSize() const override { return mCompressedLength; }
  std::int32_t getBufferSize() const { return mBufferSize; }

protected:
  /// From buffered data only: the header lies at the start of the first fill.
  void readNullTerminatedString(int& length, char* text, int capacity) override;
  void writeNullTerminatedString(int length, const char* text) override;
  bool readData(int elementSize, int count, void* destination) override;
  bool writeData(int elementSize, int count, const void* source) override;
  /// Ends the zlib stream (only the first call after a save began).
  void flushWriteBuffer() override;
  /// Whether another inflated byte follows; with an empty buffer it inflates
  /// ahead to know, since a stream can fill the buffer exactly before its end.
  bool hasRemainingData() override;
  std::uint64_t remainingBytes() const override;
  /// Inflates ahead, in doubling blocks, until all but 256 MiB of bytes are
  /// buffered or the data ends; false when it ends first.
  bool ensureReadable(std::uint64_t bytes) override;
  /// The inflated position, for messages and record checks.
  std::uint64_t currentOffset() const override { return mBufferNext; }

private:
  struct Zlib;

  /// Refills the data buffer; false on damage, a device failure or a
  /// cancellation (the stream error is set).
  bool fill();
  /// Inflates at most room bytes into target; produced says how many.
  bool inflateInto(char* target, std::uint64_t room, std::uint64_t& produced);
  /// Deflates the buffered bytes, or given ones, writing what comes out;
  /// finish ends the zlib stream.
  bool deflateData(bool finish);
  bool deflateFrom(const char* data, std::uint64_t size, bool finish);
  void put(const char* source, std::uint64_t bytes);
  void cleanUp();

  std::int32_t mBufferSize;
  std::int32_t mLevel;
  std::unique_ptr<char[]> mData;
  std::unique_ptr<char[]> mTransfer;
  /// What ensureReadable inflated ahead; the cursor and the end point into
  /// it until it is used up.
  struct FreeAhead {
    void operator()(char* block) const;
  };
  using Ahead = std::unique_ptr<char, FreeAhead>;
  Ahead mAhead;
  std::unique_ptr<Zlib> mZlib;
  char* mCursor = nullptr;
  char* mFilled = nullptr;
  std::uint64_t mRemaining = 0;
  std::uint64_t mCompressedLength = 0;
  int mLastInflate = 0;
  bool mFinished = false;
  qzIoDevice* mReadDevice = nullptr;
  qzIoDevice* mWriteDevice = nullptr;
  qzProgressNotifierInterface* mLoadNotifier = nullptr;
};

} // namespace qz
