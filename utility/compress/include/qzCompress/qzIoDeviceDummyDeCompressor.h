#pragma once

#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

namespace qz {

/// The pass-through "decompressor" (type code 257): reads the delegate's
/// bytes unchanged, within the limit. See qzIoDeviceDeCompressorInterface.
class QZCOMPRESS_EXPORT qzIoDeviceDummyDeCompressor : public qzIoDeviceDeCompressorInterface {
public:
  static constexpr DelegableType kType = 257;

  qzIoDeviceDummyDeCompressor();
  ~qzIoDeviceDummyDeCompressor() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

private:
  void setErrorFlag() override { mError = true; }

  qzIoDevice* mDelegate = nullptr;
  std::int64_t mConsumed = 0;
  bool mActive = false;
  bool mEnd = false;
  bool mError = false;
};

} // namespace qz
