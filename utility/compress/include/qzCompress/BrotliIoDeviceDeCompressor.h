#pragma once

#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

#include <memory>

namespace qz::brotli {

/// Brotli (RFC 7932) decompressor; type code 260. See
/// qzIoDeviceDeCompressorInterface for the protocol and the limit.
class QZCOMPRESS_EXPORT BrotliIoDeviceDeCompressor : public qzIoDeviceDeCompressorInterface {
public:
  static constexpr DelegableType kType = 260;

  /// Input buffer within 8 KiB and 512 MiB, output buffer within 16 KiB and
  /// 512 MiB.
  BrotliIoDeviceDeCompressor(std::uint64_t inputSize = 1024 * 1024,
                             std::uint64_t outputSize = 4 * 1024 * 1024);
  ~BrotliIoDeviceDeCompressor() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// Lends the decoded bytes from the output buffer (valid until the next
  /// read, lend or end of the delegation).
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

private:
  void setErrorFlag() override;

  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace qz::brotli
