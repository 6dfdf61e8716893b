#include "CompressTestSupport.h"
#include "QzLogCapture.h"

#include <qzCompress/BrotliIoDeviceCompressor.h>
#include <qzCompress/ZipIoDeviceCompressor.h>
#include <qzCompress/ZipIoDeviceDeCompressor.h>
#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzSystemUtils.h>

#include <gtest/gtest.h>

#include <zlib.h>

#include <new>

namespace {

using qz::qzIoDeviceCompressFactory;
using qztest::StringDevice;

const int kAllTypes[] = {257, 258, 259, 260, 261, 262};

TEST(CompressFactory, KnowsExactlyTheCodes257To262) {
  EXPECT_EQ(qzIoDeviceCompressFactory::CreateCompressor(256, 5, 1000), nullptr);
  EXPECT_EQ(qzIoDeviceCompressFactory::CreateCompressor(263, 5, 1000), nullptr);
  EXPECT_EQ(qzIoDeviceCompressFactory::CreateDeCompressor(256, 1000), nullptr);
  EXPECT_EQ(qzIoDeviceCompressFactory::CreateDeCompressor(263, 1000), nullptr);
  for (int type : kAllTypes) {
    auto compressor = qzIoDeviceCompressFactory::CreateCompressor(type, 5, 1000);
    auto decompressor = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1000);
    ASSERT_TRUE(compressor && decompressor) << type;
    // Deflate devices carry 258 whatever their container.
    const int expected = type >= 261 ? 258 : type;
    EXPECT_EQ(compressor->getType(), expected);
    EXPECT_EQ(decompressor->getType(), expected);
    EXPECT_EQ(compressor->getFlags(), qz::qzIoDeviceDelegable::DELEGABLE_WRITE);
    EXPECT_EQ(decompressor->getFlags(), qz::qzIoDeviceDelegable::DELEGABLE_READ);
  }
}

TEST(CompressFactory, LevelsOutsideTheKindsRangeGiveItsDefault) {
  struct Case {
    int type;
    int asked;
    int got;
  };
  const Case cases[] = {{258, 12, 5}, {258, -1, 5},  {258, 9, 9}, {258, 0, 0}, {259, 10, 5},
                        {260, 12, 9}, {260, 11, 11}, {260, 0, 0}, {257, 7, 0}, {262, 3, 3}};
  for (const Case& c : cases) {
    auto device = qzIoDeviceCompressFactory::CreateCompressor(c.type, c.asked, 1 << 20);
    EXPECT_EQ(device->getCompressionLevel(), c.got) << c.type << " " << c.asked;
  }
  // Constructed directly, a device keeps 5 until told otherwise.
  qz::brotli::BrotliIoDeviceCompressor brotli(false, 1 << 20);
  EXPECT_EQ(brotli.getCompressionLevel(), 5);
}

TEST(CompressDevices, StreamsStartWithTheirContainersHeader) {
  const std::string plain = qztest::TextBytes(1000);
  const std::string zlib = qztest::Compress(258, plain);
  ASSERT_GE(zlib.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
  EXPECT_EQ((static_cast<unsigned char>(zlib[0]) * 256 + static_cast<unsigned char>(zlib[1])) % 31,
            0);
  const std::string gzip = qztest::Compress(261, plain);
  EXPECT_EQ(gzip.substr(0, 2), "\x1f\x8b");
  // Raw deflate: the first block header, then no trailer; zlib's raw
  // inflater takes it whole.
  const std::string raw = qztest::Compress(262, plain);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(plain.size(), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  EXPECT_EQ(out, plain);
  // The pass-through writes the bytes themselves.
  EXPECT_EQ(qztest::Compress(257, plain), plain);
}

TEST(CompressDevices, EveryKindRoundTripsInSmallAndLargePieces) {
  const std::string inputs[] = {"", "x", qztest::RandomBytes(300000, 7), qztest::TextBytes(400000)};
  for (int type : kAllTypes)
    for (const std::string& plain : inputs)
      for (std::uint64_t piece : {std::uint64_t(1000), std::uint64_t(1) << 20}) {
        const std::string stream = qztest::Compress(type, plain, 5, piece);
        std::string back;
        // The pass-through decompressor is only at its end when a read
        // reached the end of its delegate or its limit.
        const std::int64_t limit = type == 257 ? static_cast<std::int64_t>(stream.size()) : -1;
        EXPECT_TRUE(qztest::Decompress(type, stream, plain.size(), back, limit, 7777))
            << type << " size " << plain.size();
        EXPECT_TRUE(back == plain) << type << " size " << plain.size();
        // Reads smaller than the output buffer, large or not.
        EXPECT_TRUE(qztest::Decompress(type, stream, plain.size(), back, limit, 100000))
            << type << " size " << plain.size();
        EXPECT_TRUE(back == plain) << type << " size " << plain.size();
        // Whole reads larger than the output buffer, decoded in place.
        EXPECT_TRUE(qztest::Decompress(type, stream, plain.size(), back, limit,
                                       std::max<std::size_t>(plain.size(), 1), 64 * 1024))
            << type << " size " << plain.size();
        EXPECT_TRUE(back == plain) << type << " size " << plain.size();
      }
}

// Lent bytes mixed with reads give the same plain bytes as reads alone and
// keep the limit; a truncated stream lends nothing more and fails; the
// pass-through device lends nothing and takes nothing.
TEST(CompressDevices, LentBytesFollowTheStreamAndItsLimit) {
  const std::string plain = qztest::TextBytes(300000) + qztest::RandomBytes(200000, 5);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string block = qztest::Compress(type, plain);
    StringDevice source(block + "TRAILER");
    auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 16);
    ASSERT_TRUE(device->beginDelegation(&source));
    device->setMaxCompressDataToRead(static_cast<std::int64_t>(block.size()));
    std::string back;
    std::string piece(3000, '\0');
    for (bool lend = true;; lend = !lend) {
      const char* lent = nullptr;
      const std::uint64_t got =
          lend ? device->lendBytes(lent, 5000) : device->readBytes(piece.data(), piece.size());
      if (got == 0) break;
      ASSERT_LE(got, lend ? 5000u : piece.size()) << type;
      back.append(lend ? lent : piece.data(), got);
    }
    EXPECT_TRUE(back == plain) << type << " size " << back.size();
    EXPECT_TRUE(device->endDelegation()) << type;
    EXPECT_EQ(source.tellg(), block.size()) << type;

    StringDevice cut(block.substr(0, block.size() / 2));
    ASSERT_TRUE(device->beginDelegation(&cut));
    const char* lent = nullptr;
    std::uint64_t total = 0;
    while (const std::uint64_t got = device->lendBytes(lent, 1 << 20)) total += got;
    EXPECT_EQ(lent, nullptr) << type;
    EXPECT_LT(total, plain.size()) << type;
    EXPECT_TRUE(device->hasError()) << type;
    EXPECT_FALSE(device->endDelegation()) << type;
  }
  const std::string stored = qztest::Compress(257, plain);
  StringDevice source(stored);
  auto device = qzIoDeviceCompressFactory::CreateDeCompressor(257, 1 << 16);
  ASSERT_TRUE(device->beginDelegation(&source));
  const char* lent = nullptr;
  EXPECT_EQ(device->lendBytes(lent, 100), 0u);
  std::string back(plain.size(), '\0');
  EXPECT_EQ(device->readBytes(back.data(), back.size()), plain.size());
  EXPECT_TRUE(back == plain);
}

// Reads of 1 MiB, within the output buffer's size, are decoded in the
// caller's memory; the last one is short.
TEST(CompressDevices, LargeReadsWithinTheOutputBufferRoundTrip) {
  const std::string plain = qztest::TextBytes(3000000) + qztest::RandomBytes(500000, 9);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string stream = qztest::Compress(type, plain);
    std::string back;
    EXPECT_TRUE(qztest::Decompress(type, stream, plain.size(), back, -1, 1 << 20)) << type;
    EXPECT_TRUE(back == plain) << type;
  }
}

TEST(CompressDevices, CountsAndRepeatedDelegations) {
  auto device = qzIoDeviceCompressFactory::CreateCompressor(258, 5, 1 << 16);
  for (int round = 0; round < 3; ++round) {
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    const std::string plain = qztest::TextBytes(5000 + round);
    EXPECT_EQ(device->writeBytes(plain.data(), plain.size()), plain.size());
    EXPECT_TRUE(device->endDelegation());
    std::uint64_t compressed = 0;
    std::uint64_t received = 0;
    EXPECT_TRUE(device->getBytesCount(compressed, received));
    EXPECT_EQ(compressed, sink.bytes().size());
    EXPECT_EQ(received, plain.size());
  }
}

TEST(CompressDevices, ProtocolMisuseFailsAndSetsTheErrorFlag) {
  for (int type : kAllTypes) {
    auto compressor = qzIoDeviceCompressFactory::CreateCompressor(type, 5, 1 << 16);
    EXPECT_FALSE(compressor->endDelegation()) << type;
    EXPECT_TRUE(compressor->hasError()) << type;
    EXPECT_FALSE(compressor->beginDelegation(nullptr)) << type;
    StringDevice sink;
    ASSERT_TRUE(compressor->beginDelegation(&sink)) << type;
    EXPECT_FALSE(compressor->hasError()) << type;
    // A second begin is refused and leaves the open delegation in error.
    EXPECT_FALSE(compressor->beginDelegation(&sink)) << type;
    EXPECT_EQ(compressor->writeBytes("abc", 3), 0u) << type;
    EXPECT_FALSE(compressor->endDelegation()) << type;

    auto decompressor = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 16);
    char byte;
    EXPECT_EQ(decompressor->readBytes(&byte, 1), 0u) << type;
    EXPECT_TRUE(decompressor->hasError()) << type;
    EXPECT_FALSE(decompressor->endDelegation()) << type;
  }
}

TEST(CompressDevices, ZeroAndHugeWrites) {
  auto device = qzIoDeviceCompressFactory::CreateCompressor(258, 5, 1 << 16);
  StringDevice sink;
  ASSERT_TRUE(device->beginDelegation(&sink));
  EXPECT_EQ(device->writeBytes("", 0), 0u);
  EXPECT_FALSE(device->hasError());
  // The size is refused before any byte is looked at.
  char byte = 0;
  EXPECT_EQ(device->writeBytes(&byte, std::uint64_t(1) << 30), 0u);
  EXPECT_TRUE(device->hasError());
  EXPECT_FALSE(device->endDelegation());
}

TEST(CompressDevices, PositioningAndUnsupportedDirections) {
  qztest::LogCapture log;
  auto compressor = qzIoDeviceCompressFactory::CreateCompressor(258, 5, 1 << 16);
  EXPECT_TRUE(compressor->seekg(0, qz::qzIoDevice::FROM_CURRENT));
  EXPECT_FALSE(compressor->hasError());
  EXPECT_TRUE(compressor->atEnd());
  EXPECT_FALSE(compressor->seekg(4, qz::qzIoDevice::FROM_CURRENT));
  EXPECT_EQ(log.count("ZipIoDeviceCompressor seekp is not supported"), 1);
  EXPECT_EQ(compressor->tellp(), 0u);
  EXPECT_EQ(log.count("ZipIoDeviceCompressor tellp is not supported"), 1);
  char byte;
  EXPECT_EQ(compressor->readBytes(&byte, 1), 0u);
  EXPECT_EQ(log.count("ZipIoDeviceCompressor readBytes is not supported"), 1);
  EXPECT_TRUE(compressor->hasError());

  auto dummy = qzIoDeviceCompressFactory::CreateCompressor(257, 5, 0);
  log.clear();
  EXPECT_EQ(dummy->readBytes(&byte, 1), 0u);
  EXPECT_TRUE(dummy->hasError());
  EXPECT_TRUE(log.lines().empty());

  // A decompressor skips by reading; other moves are refused.
  const std::string plain = "0123456789abcdef";
  const std::string stream = qztest::Compress(261, plain);
  auto decompressor = qzIoDeviceCompressFactory::CreateDeCompressor(261, 1 << 16);
  StringDevice source(stream);
  ASSERT_TRUE(decompressor->beginDelegation(&source));
  EXPECT_TRUE(decompressor->seekg(10, qz::qzIoDevice::FROM_CURRENT));
  char rest[6];
  EXPECT_EQ(decompressor->readBytes(rest, 6), 6u);
  EXPECT_EQ(std::string(rest, 6), "abcdef");
  EXPECT_TRUE(decompressor->endDelegation());
  log.clear();
  EXPECT_EQ(decompressor->writeBytes("a", 1), 0u);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(decompressor->seekg(0, qz::qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(log.count("ZipIoDeviceDeCompressor seekp is not supported"), 1);
  EXPECT_EQ(decompressor->tellg(), 0u);
  EXPECT_EQ(log.count("ZipIoDeviceDeCompressor tellg is not supported"), 1);
}

// Every cut of a valid stream fails cleanly, never hangs, and reads nothing
// beyond the cut.
TEST(CompressDevices, TruncatedStreamsFailAtEveryLength) {
  const std::string plain = qztest::TextBytes(3000) + qztest::RandomBytes(500, 3);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string stream = qztest::Compress(type, plain, 1);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      std::string back;
      EXPECT_FALSE(qztest::Decompress(type, stream.substr(0, cut), plain.size(), back))
          << type << " cut " << cut;
      EXPECT_FALSE(qztest::Decompress(type, stream.substr(0, cut), plain.size(), back, -1,
                                      plain.size(), 64 * 1024))
          << type << " cut " << cut;
    }
  }
}

TEST(CompressDevices, TruncationLogsOnlyTheFinalizationError) {
  qztest::LogCapture log;
  const std::string plain = qztest::TextBytes(5000);
  const std::string stream = qztest::Compress(258, plain);
  std::string back;
  EXPECT_FALSE(qztest::Decompress(258, stream.substr(0, stream.size() / 2), plain.size(), back));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].message, "ZipIoDeviceDeCompressor device finalization error");
  EXPECT_EQ(log.lines()[0].type, qz::CRITICAL);
}

TEST(CompressDevices, CorruptStreamsFailWithTheCodecsMessage) {
  qztest::LogCapture log;
  std::string back;
  const std::string garbage = qztest::RandomBytes(2000, 11);
  EXPECT_FALSE(qztest::Decompress(258, garbage, 100, back));
  EXPECT_EQ(log.count("ZipIoDeviceDeCompressor Inflate error"), 1);
  EXPECT_FALSE(qztest::Decompress(260, garbage, 100, back));
  EXPECT_EQ(log.count("BrotliIoDeviceDeCompressor BrotliDecompressStream error"), 1);
}

// A compressed block inside a larger stream: the limit keeps the device from
// reading past the block; it must be met exactly.
TEST(CompressDevices, LimitOfCompressedBytes) {
  const std::string plain = qztest::TextBytes(20000);
  for (int type : {257, 258, 259, 260, 261, 262}) {
    const std::string block = qztest::Compress(type, plain);
    const std::string file = block + "TRAILER";
    const auto size = static_cast<std::int64_t>(block.size());
    std::string back;
    auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 16);
    StringDevice source(file);
    ASSERT_TRUE(device->beginDelegation(&source));
    EXPECT_TRUE(device->setMaxCompressDataToRead(size));
    back.resize(plain.size());
    EXPECT_EQ(device->readBytes(back.data(), back.size()), plain.size()) << type;
    EXPECT_EQ(back, plain) << type;
    EXPECT_TRUE(device->endDelegation()) << type;
    EXPECT_EQ(source.tellg(), block.size()) << type;

    // A limit past the block's end fails at the end; one inside it fails
    // while reading, without waiting for bytes it may not take.
    EXPECT_FALSE(qztest::Decompress(type, block, plain.size(), back, size + 3)) << type;
    EXPECT_FALSE(qztest::Decompress(type, file, plain.size(), back, size - 3)) << type;
    // The limit does not outlive the delegation.
    EXPECT_TRUE(qztest::Decompress(type, block, plain.size(), back, type == 257 ? size : -1));
  }
}

// A limit lowered below what the device already took lets it take nothing
// more: the remaining allowance is never negative.
TEST(CompressDevices, LimitLoweredBelowTheConsumedBytesStopsReading) {
  const std::string plain = qztest::RandomBytes(100000, 21);
  for (int type : kAllTypes) {
    const std::string stream = qztest::Compress(type, plain) + "TRAILER";
    auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 16);
    StringDevice source(stream);
    ASSERT_TRUE(device->beginDelegation(&source));
    std::string back(1000, '\0');
    ASSERT_EQ(device->readBytes(back.data(), back.size()), back.size()) << type;
    const std::uint64_t taken = source.tellg();
    EXPECT_TRUE(device->setMaxCompressDataToRead(1));
    back.resize(plain.size());
    device->readBytes(back.data(), back.size());
    EXPECT_EQ(source.tellg(), taken) << type;
    EXPECT_FALSE(device->endDelegation()) << type;
  }
}

TEST(CompressDevices, AFailingDelegateFailsTheCompressor) {
  const std::string plain = qztest::RandomBytes(200000, 5);
  for (int type : kAllTypes) {
    auto device = qzIoDeviceCompressFactory::CreateCompressor(type, 1, 1 << 16);
    qztest::ShortWriteDevice sink(1000);
    ASSERT_TRUE(device->beginDelegation(&sink));
    std::uint64_t total = 0;
    for (int i = 0; i < 20; ++i) total += device->writeBytes(plain.data(), plain.size());
    EXPECT_LT(total, 20 * plain.size()) << type;
    EXPECT_TRUE(device->hasError()) << type;
    EXPECT_FALSE(device->endDelegation()) << type;
  }
}

// A source that gives at most `step` bytes a read and fails for good once
// `failAt` bytes were taken; it lends nothing, so the device reads it.
class TrickleDevice : public StringDevice {
public:
  TrickleDevice(std::string bytes, std::uint64_t step, std::uint64_t failAt = UINT64_MAX)
      : StringDevice(std::move(bytes)), mStep(step), mFailAt(failAt) {}
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    if (mFailed) return 0;
    const std::uint64_t at = tellg();
    std::uint64_t n = std::min(count, mStep);
    if (at + n > mFailAt) {
      n = mFailAt > at ? mFailAt - at : 0;
      mFailed = true;
    }
    return n == 0 ? 0 : StringDevice::readBytes(destination, n);
  }
  std::uint64_t lendBytes(const char*& data, std::uint64_t) override {
    data = nullptr;
    return 0;
  }
  bool hasError() const override { return mFailed || StringDevice::hasError(); }
  bool atEnd() const override { return !mFailed && StringDevice::atEnd(); }

private:
  std::uint64_t mStep;
  std::uint64_t mFailAt;
  bool mFailed = false;
};

// Reads of every size around the output buffer and the 1 MiB mark, lends
// between them and a source that hands out the compressed bytes in small
// pieces (so that undecoded bytes wait in the input buffer) give the plain
// bytes once each, within the limit.
TEST(CompressDevices, ReadsAndLendsOfEverySizeAroundTheBufferSizes) {
  const std::string plain = qztest::TextBytes(2500000) + qztest::RandomBytes(1800000, 7);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string block = qztest::Compress(type, plain);
    for (std::uint64_t memory : {std::uint64_t(1) << 18, std::uint64_t(6) << 20})
      for (std::uint64_t step : {std::uint64_t(1) << 30, std::uint64_t(777)}) {
        SCOPED_TRACE(std::to_string(type) + " memory " + std::to_string(memory) + " step " +
                     std::to_string(step));
        TrickleDevice source(block + "TRAILER", step);
        auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, memory);
        ASSERT_TRUE(device->beginDelegation(&source));
        device->setMaxCompressDataToRead(static_cast<std::int64_t>(block.size()));
        const std::uint64_t output = memory * 3 / 4;
        const std::uint64_t mib = 1 << 20;
        const std::uint64_t sizes[] = {0, 1,       output - 1, 1, output,  output + 1,
                                       0, mib - 1, mib,        3, mib + 1, plain.size()};
        std::string back;
        for (std::size_t i = 0; i < std::size(sizes); ++i) {
          if (i % 3 == 2) {
            const char* lent = nullptr;
            const std::uint64_t got = device->lendBytes(lent, sizes[i] + 7);
            if (got > 0) back.append(lent, got);
          }
          std::string buffer(sizes[i], '\0');
          back.append(buffer.data(), device->readBytes(buffer.data(), buffer.size()));
        }
        EXPECT_TRUE(back == plain) << back.size();
        EXPECT_TRUE(device->endDelegation());
        EXPECT_EQ(source.tellg(), block.size());
      }
  }
}

// A source that fails in the middle of the stream fails the device whether
// it is lent from, read in small pieces or read in the caller's memory.
TEST(CompressDevices, AFailingDelegateFailsTheDecompressor) {
  const std::string plain = qztest::TextBytes(300000) + qztest::RandomBytes(300000, 8);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string block = qztest::Compress(type, plain);
    for (std::uint64_t failAt : {block.size() / 3, block.size() - 1})
      for (const std::uint64_t piece :
           {std::uint64_t(0), std::uint64_t(1000), std::uint64_t(2) << 20}) {
        SCOPED_TRACE(std::to_string(type) + " fail at " + std::to_string(failAt) + " piece " +
                     std::to_string(piece));
        TrickleDevice source(block, 4096, failAt);
        auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 16);
        ASSERT_TRUE(device->beginDelegation(&source));
        std::string buffer(piece, '\0');
        std::uint64_t total = 0;
        for (;;) {
          const char* lent = nullptr;
          const std::uint64_t got = piece == 0 ? device->lendBytes(lent, 1 << 20)
                                               : device->readBytes(buffer.data(), piece);
          if (got == 0) break;
          total += got;
        }
        EXPECT_TRUE(device->hasError());
        EXPECT_LT(total, plain.size());
        EXPECT_FALSE(device->endDelegation());
      }
  }
}

// Every cut of a stream handed out a byte at a time fails through lends too.
TEST(CompressDevices, TruncatedStreamsFailAtEveryLengthThroughLends) {
  const std::string plain = qztest::TextBytes(3000) + qztest::RandomBytes(500, 3);
  for (int type : {258, 259, 260, 261, 262}) {
    const std::string stream = qztest::Compress(type, plain, 1);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      TrickleDevice source(stream.substr(0, cut), 1);
      auto device = qzIoDeviceCompressFactory::CreateDeCompressor(type, 1 << 14);
      if (!device->beginDelegation(&source)) continue;
      std::string back;
      const char* lent = nullptr;
      while (const std::uint64_t got = device->lendBytes(lent, 100)) back.append(lent, got);
      EXPECT_TRUE(device->hasError()) << type << " cut " << cut;
      EXPECT_FALSE(device->endDelegation()) << type << " cut " << cut;
    }
  }
}

TEST(CompressLibrary, RegistersTheLoadedZlibVersion) {
  const auto& versions = qz::qzSystemUtils::GetThirdPartyLibVersionInfo();
  const auto found = versions.find("zlib");
  ASSERT_NE(found, versions.end());
  EXPECT_EQ(found->second.toString(), zlibVersion());
  // Nested pairs: only the outermost acts.
  qz::initializeCompress();
  qz::terminateCompress();
  EXPECT_NE(qz::qzSystemUtils::GetThirdPartyLibVersionInfo().find("zlib"),
            qz::qzSystemUtils::GetThirdPartyLibVersionInfo().end());
  EXPECT_STREQ(qzCompress::Version::GetDescStringMajorMinorReleaseRevisionDate(),
               "3.0.0.30 2026-6");
}

} // namespace

namespace {

/// The plain bytes of a stream as zlib's own inflater reads it whole.
std::string inflateWhole(const std::string& stream, int windowBits) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, windowBits), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  std::string out;
  std::string chunk(1 << 20, '\0');
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk.data());
    z.avail_out = static_cast<uInt>(chunk.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.append(chunk.data(), chunk.size() - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the stream";
  inflateEnd(&z);
  return out;
}

} // namespace

// Writes of 8 MiB and more are deflated in pieces by several threads: the
// pieces, primed with the window before them, join one stream with the
// container's check values, which zlib reads whole and which compresses as
// well as the same bytes written in small pieces. The plain bytes repeat a
// random block of 20 KiB, so a piece that lost its window would cost some
// 20 KiB more.
TEST(CompressDevices, LargeWritesDeflatedInPiecesMakeOneStream) {
  const std::string block = qztest::RandomBytes(20 * 1024, 3);
  std::string plain;
  while (plain.size() < 30u * 1024 * 1024 + 1000) plain += block;
  plain.resize(30u * 1024 * 1024 + 1000);
  struct Case {
    int type;
    int windowBits;
  };
  for (const Case& c : {Case{258, 15}, Case{261, 31}, Case{262, -15}}) {
    SCOPED_TRACE(c.type);
    auto device = qzIoDeviceCompressFactory::CreateCompressor(c.type, 6, qztest::kFactoryMemory);
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    // A small write first (the first piece's window), then writes of 9 MiB
    // back to back, then the rest.
    std::uint64_t at = 0;
    for (std::uint64_t size : {std::uint64_t(1000), std::uint64_t(9) << 20, std::uint64_t(9) << 20,
                               std::uint64_t(9) << 20, plain.size() - 1000 - (std::uint64_t(27) << 20)}) {
      ASSERT_EQ(device->writeBytes(plain.data() + at, size), size);
      at += size;
    }
    ASSERT_TRUE(device->endDelegation());
    const std::string stream = sink.bytes();
    EXPECT_TRUE(inflateWhole(stream, c.windowBits) == plain);
    std::string back;
    EXPECT_TRUE(qztest::Decompress(c.type, stream, plain.size(), back));
    EXPECT_TRUE(back == plain);
    const std::string small = qztest::Compress(c.type, plain, 6, 1 << 20);
    EXPECT_LT(stream.size(), small.size() + 4096) << "small writes: " << small.size();
  }
}

// The workers deflate ahead of the piece being written by a bounded number
// of pieces, in buffers that serve one piece after the other: a write of
// many more pieces than that (25 here) still joins them in order, and the
// same bytes give the same stream whatever the threads' timing.
TEST(CompressDevices, AWriteOfManyPiecesJoinsThemInOrder) {
  const std::string block = qztest::RandomBytes(20 * 1024, 5);
  std::string plain;
  while (plain.size() < 100u * 1024 * 1024 + 3) plain += block;
  plain.resize(100u * 1024 * 1024 + 3);
  std::string first;
  for (int run = 0; run < 2; ++run) {
    auto device = qzIoDeviceCompressFactory::CreateCompressor(258, 1, qztest::kFactoryMemory);
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    ASSERT_EQ(device->writeBytes(plain.data(), plain.size()), plain.size());
    ASSERT_TRUE(device->endDelegation());
    if (run == 0) {
      first = sink.bytes();
      EXPECT_TRUE(inflateWhole(first, 15) == plain);
    } else {
      EXPECT_TRUE(sink.bytes() == first);
    }
  }
}

namespace {

// A delegate that runs out of memory once it holds `limit` bytes.
class ThrowingDevice : public StringDevice {
public:
  explicit ThrowingDevice(std::uint64_t limit) : mLimit(limit) {}
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    if (bytes().size() + count > mLimit) throw std::bad_alloc();
    return StringDevice::writeBytes(source, count);
  }

private:
  std::uint64_t mLimit;
};

} // namespace

// A delegate that fails while the pieces of a large write go out, in the
// first piece's output, in the middle or near the end: the write and the
// end fail, nothing follows the failure, and the device serves a new
// delegation (its workers are gone, none waits on a piece). One that
// throws passes the exception to the caller once the workers are joined.
TEST(CompressDevices, AFailingDelegateStopsAWriteInPieces) {
  const std::string plain = qztest::RandomBytes(40u * 1024 * 1024 + 5, 9);
  for (std::uint64_t limit : {std::uint64_t(100) << 10, std::uint64_t(20) << 20, plain.size() - 4096}) {
    SCOPED_TRACE(limit);
    auto device = qzIoDeviceCompressFactory::CreateCompressor(258, 1, qztest::kFactoryMemory);
    qztest::ShortWriteDevice failing(limit);
    ASSERT_TRUE(device->beginDelegation(&failing));
    EXPECT_EQ(device->writeBytes(plain.data(), plain.size()), 0u);
    EXPECT_TRUE(device->hasError());
    EXPECT_FALSE(device->endDelegation());
    EXPECT_LE(failing.bytes().size(), limit);
    ThrowingDevice throwing(limit);
    ASSERT_TRUE(device->beginDelegation(&throwing));
    EXPECT_THROW(device->writeBytes(plain.data(), plain.size()), std::bad_alloc);
    EXPECT_TRUE(device->hasError());
    EXPECT_FALSE(device->endDelegation());
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    ASSERT_EQ(device->writeBytes(plain.data(), plain.size()), plain.size());
    ASSERT_TRUE(device->endDelegation());
    EXPECT_TRUE(inflateWhole(sink.bytes(), 15) == plain);
  }
}

// Large writes joined with small ones in any order, at the levels whose
// deflate paths differ (stored, fast, slow), in every container: the whole
// is one stream that zlib reads to its end, check value included.
TEST(CompressDevices, LargeAndSmallWritesInAnyOrderMakeOneStream) {
  const std::string block = qztest::RandomBytes(20 * 1024, 8);
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Case {
    int type;
    int windowBits;
    int level;
    std::vector<std::uint64_t> writes;
  };
  const Case cases[] = {
      {258, 15, 6, {8 * kMiB}},                              // the first write large, the least that is cut
      {261, 31, 1, {12 * kMiB + 1, 5, 16 * kMiB}},           // a last piece of one byte; whole pieces
      {262, -15, 9, {8 * kMiB - 1, 8 * kMiB + 1, 3}},        // one below the cut, one above
      {258, 15, 0, {100, 8 * kMiB, 8 * kMiB, 70000, 9 * kMiB}}, // stored blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " level " + std::to_string(c.level));
    std::uint64_t total = 0;
    for (std::uint64_t size : c.writes) total += size;
    std::string plain;
    while (plain.size() < total) plain += block;
    plain.resize(total);
    auto device = qzIoDeviceCompressFactory::CreateCompressor(c.type, c.level, qztest::kFactoryMemory);
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    std::uint64_t at = 0;
    for (std::uint64_t size : c.writes) {
      ASSERT_EQ(device->writeBytes(plain.data() + at, size), size);
      at += size;
    }
    ASSERT_TRUE(device->endDelegation());
    EXPECT_TRUE(inflateWhole(sink.bytes(), c.windowBits) == plain);
  }
}

// Nothing reaches the delegate before the first bytes: a delegate that
// refuses every byte fails the first write (the container's header), not the
// beginning, and the device begins again afterwards.
TEST(CompressDevices, TheHeaderGoesOutWithTheFirstBytes) {
  const std::string plain = qztest::TextBytes(5000);
  for (int type : {258, 261}) {
    SCOPED_TRACE(type);
    auto device = qzIoDeviceCompressFactory::CreateCompressor(type, 5, 1 << 16);
    qztest::ShortWriteDevice refusing(0);
    ASSERT_TRUE(device->beginDelegation(&refusing));
    std::uint64_t compressed = 1;
    std::uint64_t received = 1;
    device->getBytesCount(compressed, received);
    EXPECT_EQ(compressed, 0u);
    EXPECT_EQ(received, 0u);
    EXPECT_EQ(device->writeBytes(plain.data(), plain.size()), 0u);
    EXPECT_FALSE(device->endDelegation());
    StringDevice sink;
    ASSERT_TRUE(device->beginDelegation(&sink));
    ASSERT_EQ(device->writeBytes(plain.data(), plain.size()), plain.size());
    ASSERT_TRUE(device->endDelegation());
    std::string back;
    EXPECT_TRUE(qztest::Decompress(type, sink.bytes(), plain.size(), back));
    EXPECT_TRUE(back == plain);
  }
}
