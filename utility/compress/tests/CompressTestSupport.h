#pragma once

// Whole-stream helpers over the factory's devices.

#include "QzFilterTestSupport.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>

#include <gtest/gtest.h>

#include <string>

namespace qztest {

constexpr std::uint64_t kFactoryMemory = 3 * 1024 * 1024;

/// Compresses `plain` in writes of at most `piece` bytes.
inline std::string Compress(int type, const std::string& plain, int level = 5,
                            std::uint64_t piece = 1 << 20) {
  auto device = qz::qzIoDeviceCompressFactory::CreateCompressor(type, level, kFactoryMemory);
  StringDevice sink;
  EXPECT_TRUE(device->beginDelegation(&sink));
  for (std::uint64_t at = 0; at < plain.size(); at += piece) {
    const std::uint64_t size = std::min<std::uint64_t>(piece, plain.size() - at);
    EXPECT_EQ(device->writeBytes(plain.data() + at, size), size);
  }
  EXPECT_TRUE(device->endDelegation());
  return sink.bytes();
}

/// Reads the stream back in reads of `piece` bytes until the plain length
/// (or a short read); true when the reads and endDelegation succeeded.
/// Reads of at least 1 MiB or of the device's whole output buffer (three
/// quarters of `memory`) are decoded straight into the caller's memory.
inline bool Decompress(int type, const std::string& stream, std::size_t plainLength,
                       std::string& plain, std::int64_t limit = -1, std::size_t piece = 65536,
                       std::uint64_t memory = kFactoryMemory) {
  auto device = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, memory);
  StringDevice source(stream);
  plain.clear();
  if (!device->beginDelegation(&source)) return false;
  device->setMaxCompressDataToRead(limit);
  std::string buffer(piece, '\0');
  while (plain.size() < plainLength) {
    const std::size_t want = std::min(piece, plainLength - plain.size());
    const std::uint64_t got = device->readBytes(buffer.data(), want);
    plain.append(buffer.data(), got);
    if (got < want) break;
  }
  return device->endDelegation() && plain.size() == plainLength;
}

} // namespace qztest
