#pragma once

#include <qzCompress/qzIoDeviceCompressorInterface.h>

#include <memory>

namespace qz::brotli {

/// Brotli (RFC 7932) compressor, qualities 0 to 11, default 9; type code 260.
/// The encoder instance exists only while a delegation is open. See
/// qzIoDeviceCompressorInterface for the protocol, ownership and threading.
class QZCOMPRESS_EXPORT BrotliIoDeviceCompressor : public qzIoDeviceCompressorInterface {
public:
  static constexpr DelegableType kType = 260;

  /// `textMode` tunes the encoder for UTF-8 text; the output buffer holds
  /// `bufferSize` bytes, within 8 KiB and 512 MiB.
  BrotliIoDeviceCompressor(bool textMode, std::uint64_t bufferSize);
  ~BrotliIoDeviceCompressor() override;

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  bool getBytesCount(std::uint64_t& compressedBytes, std::uint64_t& plainBytes) override;
  int getMinCompressionLevel() const override { return 0; }
  int getMaxCompressionLevel() const override { return 11; }
  int getDefaultCompressionLevel() const override { return 9; }

private:
  void setErrorFlag() override { mError = true; }
  bool pump(int operation, const unsigned char* data, std::size_t size);

  struct Private;
  std::unique_ptr<Private> d;
  qzIoDevice* mDelegate = nullptr;
  std::uint64_t mWritten = 0;
  std::uint64_t mReceived = 0;
  bool mTextMode;
  bool mError = false;
};

} // namespace qz::brotli
