#pragma once

#include <qzSceneGraph/qzStream.h>

#include <cstdint>
#include <string>

namespace qz {

/// The object stream over any byte device through one buffer of its own,
/// used for reading or for writing: ".qeb" files and their kin.
///
/// Loading measures the device (its end position), fills the buffer and
/// never reads past the measured size; every read is checked against the
/// bytes left before anything is copied. Saving fills the buffer and writes
/// it whole each time it is full, then the rest; with append no header is
/// written, so the objects continue a stream already on the device. Data is
/// written little-endian (this machine's order), never swapped.
///
/// The buffer size is a multiple of 8 and at least 8. Used by one thread for
/// one Load or Save at a time; the device is not owned and is held only
/// during the call.
class QZSCENEGRAPH_EXPORT qzFileStream : public qzStream {
public:
  /// A size that is not a multiple of 8 is rounded down (below 8 it becomes
  /// 8) and a line says so on standard output. Without a buffer, one of that
  /// size is allocated and owned; a given buffer (of at least bufferSize
  /// bytes) is used and never freed.
  explicit qzFileStream(std::int32_t bufferSize, const qzCatalog<qzImage>* images = nullptr,
                        char* buffer = nullptr);
  ~qzFileStream() override;
  qzFileStream(const qzFileStream&) = delete;
  qzFileStream& operator=(const qzFileStream&) = delete;

  using qzStream::Load;
  using qzStream::Save;
  bool Load(qzIoDevice& device, const std::string& name) override;
  bool Save(qzIoDevice& device, const std::string& name, bool append) override;
  /// Whole buffers are skipped by moving the device's read position.
  void Skip(std::uint64_t count) override;

  std::uint64_t getCurrentStreamOffset() const override { return mStreamSize - mRemaining; }
  /// The measured size while loading, 0 while saving.
  std::uint64_t getStreamSize() const override { return mStreamSize; }
  std::int32_t getBufferSize() const { return mBufferSize; }

protected:
  void readNullTerminatedString(int& length, char* text, int capacity) override;
  void writeNullTerminatedString(int length, const char* text) override;
  bool readData(int elementSize, int count, void* destination) override;
  bool writeData(int elementSize, int count, const void* source) override;
  void flushWriteBuffer() override;
  bool hasRemainingData() override { return mRemaining > 0; }

private:
  bool refill();
  bool copyOut(char* destination, std::uint64_t bytes);
  void put(const char* source, std::uint64_t bytes);
  void resetCounters();

  char* mBuffer = nullptr;
  std::int32_t mBufferSize = 0;
  std::uint64_t mRemaining = 0;
  std::uint64_t mUnread = 0;
  std::uint64_t mStreamSize = 0;
  char* mCursor = nullptr;
  /// The end of the valid bytes in the buffer while loading (a short last
  /// refill leaves a stale tail behind it).
  char* mFilled = nullptr;
  char* mBufferEnd = nullptr;
  qzIoDevice* mReadDevice = nullptr;
  qzIoDevice* mWriteDevice = nullptr;
  bool mOwnsBuffer = false;
};

} // namespace qz
