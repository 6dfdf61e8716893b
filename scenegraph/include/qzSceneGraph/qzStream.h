#pragma once

#include <qzSceneGraph/qzBaseStream.h>

#include <cstdint>
#include <string>

namespace qz {

class qzIoDevice;

/// The object stream over a byte device, behind the "QEB" header: the file
/// stream and the container stream derive from it and provide the device
/// operations; this class writes the header, routes every typed value
/// through readData and writeData, reports progress to the notifier and
/// honours its cancellation.
///
/// The position (GetBufferNext, GetImageBufferNext) counts bytes from the
/// start of the device's data, header included. Reads are bounded by
/// getStreamSize. Used by one thread; the device is not owned.
class QZSCENEGRAPH_EXPORT qzStream : public qzBaseStream {
public:
  explicit qzStream(const qzCatalog<qzImage>* catalog = nullptr);
  ~qzStream() override;

  using qzBaseStream::Load;
  using qzBaseStream::Save;
  /// The device streams implement these; here they answer false.
  virtual bool Load(qzIoDevice& device, const std::string& fileName);
  virtual bool Save(qzIoDevice& device, const std::string& fileName, bool continueWriting);

  /// Reads up to and including the next zero byte, at most capacity bytes,
  /// into text; length is the number of bytes read (the terminator included
  /// when one was found).
  virtual void readNullTerminatedString(int& length, char* text, int capacity) = 0;
  virtual void writeNullTerminatedString(int length, const char* text) = 0;
  /// Move count elements of elementSize bytes as they lie in the stream
  /// (little-endian; the stream converts); false when not all could be moved.
  virtual bool readData(int elementSize, int count, void* destination) = 0;
  virtual bool writeData(int elementSize, int count, const void* source) = 0;
  virtual void flushWriteBuffer() = 0;
  virtual bool hasRemainingData() = 0;
  virtual std::uint64_t getCurrentStreamOffset() const = 0;
  virtual std::uint64_t getStreamSize() const = 0;

  /// The position itself: it already counts the header.
  std::uint64_t GetImageBufferNext() const override;
  /// Reads and discards n bytes of the device; past the end sets the error.
  void Skip(std::uint64_t n) override;

  bool readle(int elementSize, int count, void* destination) {
    return readData(elementSize, count, destination);
  }
  bool writele(int elementSize, int count, const void* source) {
    return writeData(elementSize, count, source);
  }

protected:
  /// Reads the header and applies the reading rule: 9 or 28 bytes with their
  /// zero byte, a version that parses, is valid and is not above 6.32. Sets
  /// the version and returns true, or sets the stream error and returns false.
  bool readHeader();
  /// The device-independent half of reading, after readHeader.
  bool load();
  /// The device-independent half of writing (the caller has cleared the
  /// maps): registers, writes the header unless continueWriting (refusing
  /// versions below 6.0 with a CRITICAL "Too old version to save file
  /// stream"), writes the records and flushes.
  bool save(bool continueWriting);

  bool readElements(int elementSize, std::uint64_t count, void* destination,
                    const char* what) override;
  bool writeElements(int elementSize, std::uint64_t count, const void* source,
                     const char* what) override;
  std::uint64_t remainingBytes() const override;
  bool readsDevice() const override { return true; }
  bool hasMoreRecords() override;
  std::uint64_t currentOffset() const override { return getCurrentStreamOffset(); }
};

} // namespace qz
