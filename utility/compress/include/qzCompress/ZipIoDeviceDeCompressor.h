#pragma once

#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

#include <memory>

namespace qz::zip {

/// Inflates a deflate stream in the zlib, gzip or raw container. A stream
/// that asks for a preset dictionary is refused as corrupt. See
/// qzIoDeviceDeCompressorInterface for the protocol and the limit.
class QZCOMPRESS_EXPORT ZipIoDeviceDeCompressor : public qzIoDeviceDeCompressorInterface {
public:
  enum ContainerType : std::int32_t { ZLIB_CONTAINER = 0, GZIP_CONTAINER = 1, RAW_DEFLATE = 2 };
  static constexpr DelegableType kType = 258;

  /// Input buffer within 8 KiB and 512 MiB, output buffer within 16 KiB and
  /// 512 MiB.
  ZipIoDeviceDeCompressor(ContainerType container, std::uint64_t inputSize,
                          std::uint64_t outputSize);
  ~ZipIoDeviceDeCompressor() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// Lends the decoded bytes from the output buffer (valid until the next
  /// read, lend or end of the delegation).
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  ContainerType getContainerType() const { return mContainer; }

private:
  void setErrorFlag() override;

  struct Private;
  std::unique_ptr<Private> d;
  ContainerType mContainer;
};

} // namespace qz::zip
