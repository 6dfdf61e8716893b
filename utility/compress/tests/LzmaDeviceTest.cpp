/*
 * Checks the LZMA compressor and decompressor devices on streams held in memory: header bytes,
 * refused headers, cut streams, memory reuse, failing sinks and the order of calls. Plain round
 * trips go through the type 259 helpers, while tests of settings or state build a device directly
 * and often use it for several delegations in a row. A delegation runs from beginDelegation to
 * endDelegation, and several settings are refused in between. Failures are recognised by the
 * return value together with the logged message. Tests that drive the compressor directly run
 * under a time limit.
 */
#include "CompressTestSupport.h"
#include "QzLogCapture.h"

#include <qzCompress/LzmaIoDeviceCompressor.h>
#include <qzCompress/LzmaIoDeviceDeCompressor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using qz::lzma::LzmaIoDeviceCompressor;
using qz::lzma::LzmaIoDeviceDeCompressor;
using qztest::StringDevice;

// Runs `body` on another thread and fails the test when it has not returned
// within the time: the devices must never block on a failure.
template <class Body> void WithinSeconds(int seconds, Body body) {
  // The async policy is required: a deferred task would never report ready, and the wait would
  // fail without running the body.
  auto done = std::async(std::launch::async, body);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(seconds)), std::future_status::ready) << "blocked";
  // Rethrows here an exception that escaped the body, so it is not lost with the other thread.
  done.get();
}

// Builds the expected five-byte header: the first byte as given, then the dictionary size with its
// lowest byte first. For 0x5D and 1 << 16 that is 5D 00 00 01 00.
std::string Properties(unsigned char first, std::uint32_t dictionary) {
  std::string bytes(1, static_cast<char>(first));
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((dictionary >> (8 * i)) & 0xFF);
  return bytes;
}

TEST(LzmaDevice, StreamIsThePropertiesThenDataWithTheEndMarker) {
  struct Case {
    int level;
    std::uint32_t dictionary;
  };
  // The level decides the dictionary the header declares: 64 KiB at level 1, 16 MiB at level 5 and
  // 64 MiB at level 9.
  for (const Case& c : {Case{5, 1u << 24}, Case{1, 1u << 16}, Case{9, 1u << 26}}) {
    const std::string empty = qztest::Compress(259, "", c.level);
    // Even empty input must give more than the header, because the end marker follows it.
    ASSERT_GT(empty.size(), 5u);
    EXPECT_EQ(empty.substr(0, 5), Properties(0x5D, c.dictionary)) << c.level;
    std::string back;
    EXPECT_TRUE(qztest::Decompress(259, empty, 0, back));
  }
}

TEST(LzmaDevice, HeaderFaultsFailTheBegin) {
  qztest::LogCapture log;
  LzmaIoDeviceDeCompressor device;
  // The explicit length keeps the two zero bytes, at which a plain literal would end. Three bytes
  // are too few for the five of the header.
  StringDevice shortSource(std::string("\x5d\0\0", 3));
  EXPECT_FALSE(device.beginDelegation(&shortSource));
  EXPECT_EQ(log.count("Lzma device init source device does not contains enougth data"), 1);
  EXPECT_TRUE(device.hasError());

  // A dictionary of 4 GiB asked by outside data is refused before the
  // decoder allocates anything.
  StringDevice huge(Properties(0x5D, 0xFFFFFFFFu) + std::string(64, '\0'));
  EXPECT_FALSE(device.beginDelegation(&huge));
  EXPECT_EQ(log.count("Lzma device init error 2"), 1);
  EXPECT_EQ(device.getPooledBytes(), 0u);

  // The first byte packs three parameters and must be below 9 * 5 * 5 = 225, so 0xE1 is the lowest
  // value out of range.
  StringDevice badProperties(Properties(0xE1, 1u << 16) + std::string(64, '\0'));
  EXPECT_FALSE(device.beginDelegation(&badProperties));
  EXPECT_EQ(log.count("Lzma device init error 4"), 1);

  // The limit is a setting of the device.
  const std::string stream = qztest::Compress(259, "abc", 5);
  // 1 MiB is below the 16 MiB that a level 5 stream declares, so the same stream is refused now
  // and accepted once the default is restored.
  EXPECT_TRUE(device.setMaxDictionarySize(1u << 20));
  StringDevice source(stream);
  EXPECT_FALSE(device.beginDelegation(&source));
  EXPECT_TRUE(device.setMaxDictionarySize(LzmaIoDeviceDeCompressor::kDefaultMaxDictionarySize));
  StringDevice again(stream);
  EXPECT_TRUE(device.beginDelegation(&again));
  // The limit cannot change while a delegation is open.
  EXPECT_FALSE(device.setMaxDictionarySize(1u << 20));
  char plain[3];
  EXPECT_EQ(device.readBytes(plain, 3), 3u);
  EXPECT_TRUE(device.endDelegation());

  // A limit set before the begin holds for the properties too: a block of
  // three bytes is not read past.
  LzmaIoDeviceDeCompressor limited;
  StringDevice block(stream);
  EXPECT_TRUE(limited.setMaxCompressDataToRead(3));
  EXPECT_FALSE(limited.beginDelegation(&block));
  // The source must stand exactly at the end of its block, so that whatever follows can still be
  // read.
  EXPECT_EQ(block.tellg(), 3u);
}

TEST(LzmaDevice, CutsAndShortReadsFailWithTheirMessages) {
  qztest::LogCapture log;
  const std::string plain = qztest::TextBytes(50000);
  const std::string stream = qztest::Compress(259, plain, 1);
  std::string back;
  // Losing three bytes damages the end of the stream, so the failure shows up only after the
  // header was accepted.
  EXPECT_FALSE(qztest::Decompress(259, stream.substr(0, stream.size() - 3), plain.size(), back));
  EXPECT_EQ(log.count("Lzma reach end of src device during decompress"), 1);
  log.clear();
  // A limit inside the stream fails the same way instead of waiting.
  EXPECT_FALSE(qztest::Decompress(259, stream, plain.size(), back,
                                  static_cast<std::int64_t>(stream.size()) - 3));
  EXPECT_EQ(log.count("Lzma reach end of src device during decompress"), 1);
  log.clear();
  // Stopping before the end of the data.
  EXPECT_FALSE(qztest::Decompress(259, stream, plain.size() - 1, back));
  // All 49,999 requested bytes arrive, and it is endDelegation that notices the one left over.
  EXPECT_EQ(log.count("Lzma device finalization error, unread data detected"), 1);
  // This text is the beginning of the message above, so zero shows that only the more precise one
  // was logged.
  EXPECT_EQ(log.count("Lzma device finalization error"), 0);
}

TEST(LzmaDevice, RecyclingKeepsTheDecoderMemoryForTheNextStream) {
  const std::string first = qztest::Compress(259, qztest::TextBytes(1000), 3);
  const std::string second = qztest::Compress(259, qztest::TextBytes(2000), 3);
  LzmaIoDeviceDeCompressor device(1 << 16, 1 << 16);
  EXPECT_TRUE(device.setRecycleMemory(true));
  // Runs one full delegation on the shared device, and checks on the way that recycling cannot be
  // switched while it is open.
  auto decode = [&](const std::string& stream, std::size_t size) {
    StringDevice source(stream);
    ASSERT_TRUE(device.beginDelegation(&source));
    EXPECT_FALSE(device.setRecycleMemory(false));
    std::string plain(size, '\0');
    EXPECT_EQ(device.readBytes(plain.data(), size), size);
    EXPECT_TRUE(device.endDelegation());
  };
  decode(first, 1000);
  const std::uint64_t pooled = device.getPooledBytes();
  EXPECT_GT(pooled, 1u << 20); // the level-3 dictionary and the probabilities
  decode(second, 2000);
  // Both streams come from level 3 and need the same memory, so an unchanged figure means the pool
  // was reused and did not grow.
  EXPECT_EQ(device.getPooledBytes(), pooled);
  EXPECT_TRUE(device.setRecycleMemory(false));
  // Switching recycling off releases the pool at once, without waiting for the next delegation.
  EXPECT_EQ(device.getPooledBytes(), 0u);
  decode(first, 1000);
  EXPECT_EQ(device.getPooledBytes(), 0u);
  EXPECT_TRUE(device.clearLzmaDecompressorMemory());
}

TEST(LzmaDevice, AFailingDelegateStopsTheCompressorWithoutBlocking) {
  WithinSeconds(30, [] {
    const std::string noise = qztest::RandomBytes(1 << 20, 9);
    LzmaIoDeviceCompressor device(64 * 1024, 16 * 1024, true);
    qztest::ShortWriteDevice sink(10000);
    ASSERT_TRUE(device.beginDelegation(&sink));
    std::uint64_t written = 0;
    for (int i = 0; i < 8; ++i) written += device.writeBytes(noise.data(), noise.size());
    // Only the total is checked, as the test does not fix which of the eight writes first falls
    // short.
    EXPECT_LT(written, 8 * noise.size());
    EXPECT_TRUE(device.hasError());
    // After the failure the device accepts nothing more, and endDelegation must report the error
    // instead of waiting.
    EXPECT_EQ(device.writeBytes(noise.data(), 100), 0u);
    EXPECT_FALSE(device.endDelegation());
    // The device serves the next delegation.
    StringDevice good;
    // A new begin must clear the error left by the failed delegation.
    ASSERT_TRUE(device.beginDelegation(&good));
    EXPECT_EQ(device.writeBytes("abc", 3), 3u);
    EXPECT_TRUE(device.endDelegation());
    std::string back;
    EXPECT_TRUE(qztest::Decompress(259, good.bytes(), 3, back));
    EXPECT_EQ(back, "abc");
  });
}

TEST(LzmaDevice, LargeIncompressibleWritesThroughSmallStagingBuffers) {
  WithinSeconds(60, [] {
    const std::string noise = qztest::RandomBytes(3 << 20, 2);
    LzmaIoDeviceCompressor device(16 * 1024, 8 * 1024, false);
    device.setCompressionLevel(0);
    StringDevice sink;
    ASSERT_TRUE(device.beginDelegation(&sink));
    EXPECT_EQ(device.writeBytes(noise.data(), noise.size()), noise.size());
    // An explicit processing call between the last write and the end must neither lose nor repeat
    // data, which the byte counts and the round trip below confirm.
    device.processLzma();
    EXPECT_TRUE(device.endDelegation());
    std::uint64_t compressed = 0;
    std::uint64_t received = 0;
    device.getBytesCount(compressed, received);
    EXPECT_EQ(compressed, sink.bytes().size());
    EXPECT_EQ(received, noise.size());
    std::string back;
    EXPECT_TRUE(qztest::Decompress(259, sink.bytes(), noise.size(), back));
    EXPECT_TRUE(back == noise);
  });
}

TEST(LzmaDevice, CompressorLifeCycle) {
  WithinSeconds(30, [] {
    // Both sinks are declared outside the inner block because the device still writes to its sink
    // while being destroyed.
    StringDevice first;
    StringDevice sink;
    {
      LzmaIoDeviceCompressor device;
      // Ending without a begin is an error, while clearing the memory of an idle device succeeds.
      EXPECT_FALSE(device.endDelegation());
      EXPECT_TRUE(device.clearLzmaCompressorMemory());
      ASSERT_TRUE(device.beginDelegation(&first));
      EXPECT_FALSE(device.clearLzmaCompressorMemory());
      EXPECT_FALSE(device.beginDelegation(&first));
      // Drops the open delegation without finishing it, after which the next begin is accepted
      // again.
      device.clearDelegation();
      // Levels change between delegations; the encoder follows.
      device.setCompressionLevel(1);
      StringDevice levelOne;
      ASSERT_TRUE(device.beginDelegation(&levelOne));
      EXPECT_TRUE(device.endDelegation());
      // The 64 KiB dictionary of level 1 in the header proves that the new level reached the
      // encoder.
      EXPECT_EQ(levelOne.bytes().substr(0, 5), Properties(0x5D, 1u << 16));

      ASSERT_TRUE(device.beginDelegation(&sink));
      EXPECT_EQ(device.writeBytes("hello lzma", 10), 10u);
      // Destroyed with the delegation open: the stream is still finished.
    }
    std::string back;
    // A successful decode shows that the destructor wrote out the pending data and a proper end of
    // stream.
    EXPECT_TRUE(qztest::Decompress(259, sink.bytes(), 10, back));
    EXPECT_EQ(back, "hello lzma");
  });
}

} // namespace
