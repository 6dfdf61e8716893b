// Decodes arbitrary bytes with the decompressor the first byte picks, with or
// without a limit, in reads of a size the second byte picks. Whatever the
// input, the device must end (no hang), deliver no more than it can hold and
// never read past its limit. The LZMA dictionary is kept small so that the
// fuzzer's memory limit is not what it finds.

#include "QzFilterTestSupport.h"

#include <qzCompress/LzmaIoDeviceDeCompressor.h>
#include <qzCompress/qzIoDeviceCompressFactory.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int type = 257 + data[0] % 6;
  const std::size_t piece = 1 + data[1] * 97;
  const std::string stream(reinterpret_cast<const char*>(data) + 2, size - 2);
  auto device = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, 64 * 1024);
  if (type == 259)
    static_cast<qz::lzma::LzmaIoDeviceDeCompressor*>(device.get())->setMaxDictionarySize(1 << 20);
  qztest::StringDevice source(stream);
  if (!device->beginDelegation(&source)) return 0;
  const std::int64_t limit = (data[0] & 0x80) ? static_cast<std::int64_t>(stream.size() / 2) : -1;
  device->setMaxCompressDataToRead(limit);
  std::string buffer(piece, '\0');
  std::uint64_t total = 0;
  // Deflate can expand about 1000 times: stop well past anything real. (The
  // LZMA header is read before the limit is set, hence the 5 below.)
  while (total < 64u * 1024 * 1024) {
    const std::uint64_t got = device->readBytes(buffer.data(), piece);
    if (got > piece) std::abort();
    total += got;
    if (got < piece) break;
  }
  if (limit >= 5 && source.tellg() > static_cast<std::uint64_t>(limit)) std::abort();
  device->endDelegation();
  return 0;
}
