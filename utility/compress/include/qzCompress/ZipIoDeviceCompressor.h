#pragma once

#include <qzCompress/qzIoDeviceCompressorInterface.h>

#include <memory>

namespace qz::zip {

/// Deflate (zlib) compressor in one of three containers: the zlib wrapper
/// (RFC 1950), the gzip wrapper (RFC 1952) or raw deflate (RFC 1951).
/// Levels 0 to 9, default 5. Every container reports the type code 258.
/// A single write must be below 1 GiB. A write of 8 MiB or more is deflated
/// in pieces of 4 MiB by several threads (each primed with the 32 KiB before
/// it) that join one stream, which any inflater reads as usual. See
/// qzIoDeviceCompressorInterface for the protocol, ownership and threading.
class QZCOMPRESS_EXPORT ZipIoDeviceCompressor : public qzIoDeviceCompressorInterface {
public:
  enum ContainerType : std::int32_t { ZLIB_CONTAINER = 0, GZIP_CONTAINER = 1, RAW_DEFLATE = 2 };
  static constexpr DelegableType kType = 258;

  /// The output buffer holds `bufferSize` bytes, within 8 KiB and 512 MiB.
  ZipIoDeviceCompressor(ContainerType container, std::uint64_t bufferSize);
  ~ZipIoDeviceCompressor() override;

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;

  bool beginDelegation(qzIoDevice* delegate) override;
  bool endDelegation() override;
  void clearDelegation() override;

  bool getBytesCount(std::uint64_t& compressedBytes, std::uint64_t& plainBytes) override;
  int getMinCompressionLevel() const override { return 0; }
  int getMaxCompressionLevel() const override { return 9; }
  int getDefaultCompressionLevel() const override { return 5; }

  ContainerType getContainerType() const { return mContainer; }

private:
  void setErrorFlag() override { mError = true; }
  bool writeHeader();
  bool drainStream(int flush);
  void writeInPieces(const char* source, std::uint64_t count);
  void writeTrailer();

  struct Stream;
  std::unique_ptr<Stream> mStream;
  ContainerType mContainer;
  qzIoDevice* mDelegate = nullptr;
  std::uint64_t mWritten = 0;
  std::uint64_t mReceived = 0;
  bool mActive = false;
  bool mError = false;
};

} // namespace qz::zip
