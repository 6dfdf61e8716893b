/*
 * Stands in for a real compressor where data must stay as it is, keeping the caller's protocol and
 * byte counters the same. The delegate is borrowed, not owned.
 */
#pragma once

#include <qzCompress/qzIoDeviceCompressorInterface.h>

namespace qz {

/// The pass-through "compressor" (type code 257): bytes reach the delegate
/// unchanged; its only level is 0. See qzIoDeviceCompressorInterface.
class QZCOMPRESS_EXPORT qzIoDeviceDummyCompressor : public qzIoDeviceCompressorInterface {
public:
  static constexpr DelegableType kType = 257;

  qzIoDeviceDummyCompressor();
  ~qzIoDeviceDummyCompressor() override;

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  bool getBytesCount(std::uint64_t& compressedBytes, std::uint64_t& plainBytes) override;
  // The range is the single value 0, so setCompressionLevel turns any other level into 0.
  int getMinCompressionLevel() const override { return 0; }
  int getMaxCompressionLevel() const override { return 0; }
  int getDefaultCompressionLevel() const override { return 0; }

private:
  // A plain store without a lock, as the device serves one thread at a time.
  void setErrorFlag() override { mError = true; }

  qzIoDevice* mDelegate = nullptr;
  std::uint64_t mWritten = 0;
  std::uint64_t mReceived = 0;
  bool mActive = false;
  bool mError = false;
};

} // namespace qz
