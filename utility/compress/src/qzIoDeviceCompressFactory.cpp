/*
 * Turns a numeric device type into a compressor or decompressor that the caller owns through a
 * unique_ptr. Both functions accept 257 to 262 and answer another code with nullptr, so callers
 * must test the result. Codes 258, 261 and 262 share one class per direction and differ in the
 * container passed to it. Where a device takes separate buffer sizes, quarters() divides the
 * memory budget between them.
 */
#include <qzCompress/BrotliIoDeviceCompressor.h>
#include <qzCompress/BrotliIoDeviceDeCompressor.h>
#include <qzCompress/LzmaIoDeviceCompressor.h>
#include <qzCompress/LzmaIoDeviceDeCompressor.h>
#include <qzCompress/ZipIoDeviceCompressor.h>
#include <qzCompress/ZipIoDeviceDeCompressor.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzCompress/qzIoDeviceDummyCompressor.h>
#include <qzCompress/qzIoDeviceDummyDeCompressor.h>

namespace qz {

namespace {

// The fraction is cut off: for a size of 1001 one quarter is 250 and three are 750, so the shares
// can add up to slightly less than the budget.
std::uint64_t quarters(std::uint64_t size, int count) {
  return static_cast<std::uint64_t>(static_cast<double>(size) * count / 4.0);
}

} // namespace

std::unique_ptr<qzIoDeviceCompressorInterface>
qzIoDeviceCompressFactory::CreateCompressor(qzIoDeviceDelegable::DelegableType type, int level,
                                            std::uint64_t memorySize) {
  std::unique_ptr<qzIoDeviceCompressorInterface> device;
  switch (type) {
  case 257:
    device = std::make_unique<qzIoDeviceDummyCompressor>();
    break;
  case 258:
    device = std::make_unique<zip::ZipIoDeviceCompressor>(
        zip::ZipIoDeviceCompressor::ZLIB_CONTAINER, memorySize);
    break;
  case 259:
    device = std::make_unique<lzma::LzmaIoDeviceCompressor>(quarters(memorySize, 3),
                                                            quarters(memorySize, 1), true);
    break;
  case 260:
    // The memory budget has no effect on this kind; its size argument is fixed.
    device = std::make_unique<brotli::BrotliIoDeviceCompressor>(false, 1024 * 1024);
    break;
  case 261:
    device = std::make_unique<zip::ZipIoDeviceCompressor>(
        zip::ZipIoDeviceCompressor::GZIP_CONTAINER, memorySize);
    break;
  case 262:
    device = std::make_unique<zip::ZipIoDeviceCompressor>(zip::ZipIoDeviceCompressor::RAW_DEFLATE,
                                                          memorySize);
    break;
  default:
    // Must leave here, since the level is set below through a pointer that would still be null.
    return nullptr;
  }
  // A level outside the kind's range becomes that kind's default: 12 turns into 5 for type 258 but
  // into 9 for type 260.
  device->setCompressionLevel(level);
  return device;
}

std::unique_ptr<qzIoDeviceDeCompressorInterface>
qzIoDeviceCompressFactory::CreateDeCompressor(qzIoDeviceDelegable::DelegableType type,
                                              std::uint64_t memorySize) {
  // A budget of 65536 gives 16384 bytes for compressed input and 49152 for decoded output.
  const std::uint64_t input = quarters(memorySize, 1);
  const std::uint64_t output = quarters(memorySize, 3);
  using Zip = zip::ZipIoDeviceDeCompressor;
  switch (type) {
  case 257:
    return std::make_unique<qzIoDeviceDummyDeCompressor>();
  case 258:
    return std::make_unique<Zip>(Zip::ZLIB_CONTAINER, input, output);
  case 259:
    return std::make_unique<lzma::LzmaIoDeviceDeCompressor>(input, output);
  case 260:
    return std::make_unique<brotli::BrotliIoDeviceDeCompressor>(input, output);
  case 261:
    return std::make_unique<Zip>(Zip::GZIP_CONTAINER, input, output);
  case 262:
    return std::make_unique<Zip>(Zip::RAW_DEFLATE, input, output);
  default:
    return nullptr;
  }
}

} // namespace qz
