#pragma once

#include <qzSceneGraph/qzStream.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// The object stream inside a container whose header names the byte filters
/// (compression, ciphering, ...) that the payload went through.
///
/// Header, little-endian: "QUB" and a zero byte; version 1 (u32); payload
/// size (u64: the object stream's bytes before any filter, its header text
/// included); the number of filters (u8); their types (i32 each), the one
/// next to the object stream first. The encoded payload follows.
///
/// Filters (qzIoDeviceDelegable) are offered to the stream by the libraries
/// that own them and are resolved by type: flag 1 decodes (loading), flag 2
/// encodes (saving). One decoder and one encoder of a type, or one filter
/// doing both, may be registered. Unfiltered, the stream does no buffering of
/// its own: a device that lends its bytes is read where they lie.
/// One Load, Save or conversion at a time; filters are stateful while
/// stacked. Through filters the decoded payload is read ahead in blocks,
/// never past the payload's size.
class QZSCENEGRAPH_EXPORT qzUniversalStream : public qzStream {
public:
  using tDelegableType = qzIoDeviceDelegable::DelegableType;
  using tTypes = std::vector<tDelegableType>;
  using tChain = std::vector<qzIoDeviceDelegable*>;

  static constexpr std::uint32_t kContainerVersion = 1;
  static constexpr std::size_t kScratchSize = 32768;

  explicit qzUniversalStream(const qzCatalog<qzImage>* images = nullptr);
  ~qzUniversalStream() override;
  qzUniversalStream(const qzUniversalStream&) = delete;
  qzUniversalStream& operator=(const qzUniversalStream&) = delete;

  /// False for a filter already registered, or one of a type whose
  /// registered filter shares a flag bit with it. Filters are not owned.
  bool registerIoDeviceDelegable(qzIoDeviceDelegable* filter);
  bool unregisterIoDeviceDelegable(qzIoDeviceDelegable* filter);
  /// The filter types written into the header and stacked on saving.
  void setSaveDelegableChain(const tTypes& types) { mSaveChain = types; }
  const tTypes& getSaveDelegableChain() const { return mSaveChain; }

  using qzStream::Load;
  using qzStream::Save;
  bool Load(qzIoDevice& device, const std::string& name) override;
  /// Append is refused (false): a container cannot be continued, since its
  /// header and its filters' state cover the whole payload.
  bool Save(qzIoDevice& device, const std::string& name, bool append) override;
  void Skip(std::uint64_t count) override;

  /// Copies a container from input to output with another filter chain
  /// without decoding the objects: the input's types followed by types (or
  /// types alone with replace), repeated types dropped with removeDuplicates.
  /// The leading filters both chains share are not undone: those bytes are
  /// copied as they are.
  bool convertDelegableChain(qzIoDevice& input, qzIoDevice& output, tTypes types, bool replace,
                             bool removeDuplicates);

  /// The payload's bytes consumed, by the typed reads and by readle alike.
  std::uint64_t getCurrentStreamOffset() const override { return mPayloadSize - unconsumed(); }
  /// The payload size: from the header when loading, counted when saving.
  std::uint64_t getStreamSize() const override { return mPayloadSize; }

  static bool ReadQubHeader(qzIoDevice& device, tTypes& types, std::uint64_t& payloadSize);
  /// The position of the size field, or 0 when the chain has more than 255
  /// types or the device fails.
  static std::uint64_t WriteQubHeader(qzIoDevice& device, const tTypes& types, std::uint64_t payloadSize);

protected:
  /// The first registered filter of each type having every bit of flags;
  /// a missing one or one listed twice logs a CRITICAL line and fails.
  bool getDeviceChain(tChain& chain, const tTypes& types, qzIoDeviceDelegable::DelegableFlag flags) const;
  /// Begins delegation from the last filter (onto base) to the first; top is
  /// the first filter, or base for an empty chain.
  static bool InitializeDelegationChain(const tChain& chain, qzIoDevice& base, qzIoDevice*& top);
  /// Ends delegation from the first filter to the last; then whether the
  /// base device is still good.
  static bool FinalizeDelegationChain(const tChain& chain, qzIoDevice& base);

  void readNullTerminatedString(int& length, char* text, int capacity) override;
  void writeNullTerminatedString(int length, const char* text) override;
  bool readData(int elementSize, int count, void* destination) override;
  bool writeData(int elementSize, int count, const void* source) override;
  void flushWriteBuffer() override {}
  bool hasRemainingData() override { return unconsumed() > 0; }
  /// Through filters, or on a device that cannot be measured, the payload's
  /// length is only what the header claims: a large count is believed once
  /// its bytes have been decoded ahead.
  bool ensureReadable(std::uint64_t bytes) override;

private:
  /// Requests up to this size are read as they come.
  static constexpr std::uint64_t kTrustedRequest = 65536;
  /// Through filters, reads shorter than this are served from a block read
  /// ahead; longer ones go to the filter directly.
  static constexpr std::uint64_t kReadAheadBlock = 65536;

  /// Bytes from the decoded lookahead first, then from the read device.
  std::uint64_t pull(char* destination, std::uint64_t bytes);
  /// Reads the device, counts what it gave and keeps its error state: bytes
  /// served from the lookahead do not ask the filters again, and once a
  /// filter failed the typed reads no longer take them from the window.
  std::uint64_t readDevice(char* destination, std::uint64_t bytes);
  /// The lookahead holds [begin, end) of mAhead; the window opens on it
  /// unless a filter failed.
  void setAhead(const char* begin, const char* end);
  /// The payload's bytes not yet consumed: in the lookahead or still in the
  /// filters.
  std::uint64_t unconsumed() const { return mUnread + std::uint64_t(mAheadEnd - mWindow); }
  bool loadPayload(qzIoDevice& device);
  bool savePayload(qzIoDevice& device);

  tChain mFilters;
  tTypes mSaveChain;
  /// The payload's bytes that the read device has not delivered yet.
  std::uint64_t mUnread = 0;
  std::uint64_t mPayloadSize = 0;
  std::vector<char> mScratch;
  qzIoDevice* mReadDevice = nullptr;
  bool mFiltered = false;
  bool mReadAhead = false;
  bool mDeviceError = false;
  /// The lookahead's memory, kept from one load to the next while it is
  /// no larger than a read-ahead block; the unread part of the lookahead
  /// (in it, or in a device that lent an unfiltered payload) runs from
  /// mWindow to mAheadEnd.
  std::vector<char> mAhead;
  const char* mAheadEnd = nullptr;
  qzIoDevice* mWriteDevice = nullptr;
};

} // namespace qz
