#pragma once

#include <qzSystem/qzIoDeviceDelegable.h>

namespace qz {

/// A filter that passes everything through and counts it. Without a next
/// device it still accepts writes, so it can measure a stream that goes
/// nowhere. Seeking for reading is not supported (CRITICAL line).
class QZSYSTEM_EXPORT qzIoDeviceByteCounter : public qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 770;

  qzIoDeviceByteCounter();
  ~qzIoDeviceByteCounter() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  /// Moves the counted write position (never below 0) and forwards the seek.
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  bool beginDelegation(qzIoDevice* next) override;
  bool endDelegation() override;
  void clearDelegation() override;

  /// The extent written: the highest write position reached.
  std::uint64_t getWrittenBytes() const;
  std::uint64_t getReadBytes() const { return mReadCount; }

private:
  std::int64_t mWritePosition = 0;
  std::int64_t mWriteEnd = 0;
  std::uint64_t mReadCount = 0;
  qzIoDevice* mDelegate = nullptr;
  bool mError = false;
};

} // namespace qz
