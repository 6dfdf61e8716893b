#pragma once

#include <qzSystem/qzIoDeviceDelegable.h>

#include <vector>

namespace qz {

/// Turns a read filter (a decompressor, a decipherer) into a write filter:
/// bytes written here are buffered, the read filter reads them back through
/// this device, and what it delivers is written to the target.
///
/// The read filter is only begun once enough input is buffered (2202009
/// bytes, 2.1 times the 1 MiB output buffer), so that a filter that reads a
/// header first finds it complete; endDelegation drains everything. Seeking
/// and telling are not supported (CRITICAL line, no error flag).
///
/// Neither the read filter nor the target is owned.
class QZSYSTEM_EXPORT qzIoDeviceWriteStreamModifier : public qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 769;
  static constexpr std::uint64_t kInputReserve = 5 * 1024 * 1024;
  static constexpr std::uint64_t kOutputSize = 1024 * 1024;

  explicit qzIoDeviceWriteStreamModifier(qzIoDeviceDelegable* readFilter);
  ~qzIoDeviceWriteStreamModifier() override;

  /// Called by the read filter: hands out the buffered input.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  /// False when a target is already set.
  bool beginDelegation(qzIoDevice* target) override;
  bool endDelegation() override;
  void clearDelegation() override;

private:
  static std::uint64_t beginThreshold() {
    return static_cast<std::uint64_t>(static_cast<double>(kOutputSize) * 2.1);
  }
  std::uint64_t bufferedInput() const { return mInput.size() - mInputStart; }
  void processPendingData();

  qzIoDeviceDelegable* mReadFilter;
  qzIoDevice* mTarget = nullptr;
  // Consumed input is skipped by mInputStart and dropped in bulk, so that
  // handing out bytes from the front never moves the whole buffer.
  std::vector<char> mInput;
  std::uint64_t mInputStart = 0;
  std::vector<char> mOutput;
  std::uint64_t mThreshold = 0;
  bool mBeginPending = true;
  bool mError = false;
};

} // namespace qz
