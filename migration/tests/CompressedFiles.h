#pragma once

// Compressed files written by the steps, read back through qzCompress.

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace steptest {

/// The content of a compressed file, decompressed with `type`; false when
/// it is not a complete stream of that type.
inline bool Decompress(const std::string& path, std::uint32_t type, std::string& content) {
  content.clear();
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  qz::qzIoDeviceStdStreamProxy input(&file, nullptr);
  auto decompressor = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, 1u << 20);
  if (!decompressor || !decompressor->beginDelegation(&input)) return false;
  char buffer[65536];
  while (const std::uint64_t got = decompressor->readBytes(buffer, sizeof buffer))
    content.append(buffer, got);
  return decompressor->endDelegation();
}

} // namespace steptest
