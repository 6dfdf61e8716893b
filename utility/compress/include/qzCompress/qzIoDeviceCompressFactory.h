#pragma once

#include <qzCompress/qzIoDeviceCompressorInterface.h>
#include <qzCompress/qzIoDeviceDeCompressorInterface.h>

#include <cstdint>
#include <memory>

namespace qz {

/// Makes the compression filter of a type code, as file headers and build
/// properties carry it: 257 pass-through, 258 deflate in the zlib container,
/// 259 LZMA, 260 Brotli, 261 deflate in the gzip container, 262 raw deflate.
/// Any other code gives null, without a log line. The caller owns the device.
/// Any thread.
class QZCOMPRESS_EXPORT qzIoDeviceCompressFactory {
public:
  qzIoDeviceCompressFactory() = delete;

  /// `memorySize` sizes the buffers of the deflate and LZMA compressors (LZMA:
  /// three quarters for the input, one for the output); the level is set on
  /// the new device, a level outside the kind's range giving its default.
  static std::unique_ptr<qzIoDeviceCompressorInterface>
  CreateCompressor(qzIoDeviceDelegable::DelegableType type, int level, std::uint64_t memorySize);

  /// Every kind but the pass-through gets a quarter of `memorySize` for its
  /// input buffer and three quarters for its output buffer.
  static std::unique_ptr<qzIoDeviceDeCompressorInterface>
  CreateDeCompressor(qzIoDeviceDelegable::DelegableType type, std::uint64_t memorySize);
};

} // namespace qz
