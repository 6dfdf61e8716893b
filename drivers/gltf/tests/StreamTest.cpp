// The standard stream over a byte device: buffering, flushing, refills with
// put-back room, and short devices.

#include "qzstreambuf.h"

#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

/// A memory device that records every write's size and can be told to take
/// only part of what it is given, or to deliver reads from a fixed text.
class RecordingDevice : public qz::qzIoDevice {
public:
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    reads.push_back(count);
    // readAt never passes source.size(), so the subtraction cannot wrap. Once the source is used
    // up, 0 is returned, which the stream sees as the end.
    const std::uint64_t n = std::min<std::uint64_t>(count, source.size() - readAt);
    source.copy(destination, n, readAt);
    readAt += n;
    return n;
  }
  std::uint64_t writeBytes(const char* bytes, std::uint64_t count) override {
    // The size offered is recorded, not the size taken: with room at 100, a write of 256 is listed
    // as 256 while written grows by 100.
    writes.push_back(count);
    const std::uint64_t taken = std::min(count, room);
    room -= taken;
    written.append(bytes, taken);
    return taken;
  }
  // Stays false even after a short write, so the returned count is the only sign of failure the
  // stream gets.
  bool hasError() const override { return false; }
  bool atEnd() const override { return readAt >= source.size(); }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return readAt; }
  std::uint64_t tellp() override { return written.size(); }

  std::string source;
  std::size_t readAt = 0;
  std::vector<std::uint64_t> reads;
  std::vector<std::uint64_t> writes;
  std::string written;
  // The largest 64-bit value, so writes are taken whole unless a test lowers it. It is a total for
  // the device's lifetime, not a limit per write.
  std::uint64_t room = ~std::uint64_t(0);
};

/// Exposes the get area's put-back room.
class InspectedBuffer : public qz::qzstreambuf {
public:
  using qz::qzstreambuf::qzstreambuf;
  std::ptrdiff_t putBackRoom() const { return gptr() - eback(); }
};

TEST(QzStream, TheFullBufferLeavesAsOneWriteOf256Bytes) {
  RecordingDevice device;
  {
    // The inner scope ends the stream before the last checks; the device is declared outside
    // because the destructor still writes to it.
    qz::oqzstream stream(&device);
    stream.write(std::string(255, 'a').data(), 255);
    EXPECT_TRUE(device.writes.empty()) << "255 bytes stay pending";
    // The 256th byte itself triggers the write and travels with it, rather than waiting for a
    // 257th.
    stream.put('b');
    ASSERT_EQ(device.writes, std::vector<std::uint64_t>{256});
    EXPECT_EQ(device.written, std::string(255, 'a') + "b");
    stream.write("0123456789", 10);
    EXPECT_EQ(device.writes.size(), 1u);
  }
  ASSERT_EQ(device.writes, (std::vector<std::uint64_t>{256, 10})) << "destruction writes what is pending";
  EXPECT_EQ(device.written.substr(256), "0123456789");
}

TEST(QzStream, FlushWritesPendingBytesAndNothingWhenEmpty) {
  RecordingDevice device;
  qz::oqzstream stream(&device);
  stream << "glTF";
  stream.flush();
  stream.flush();
  EXPECT_EQ(device.writes, std::vector<std::uint64_t>{4});
  EXPECT_TRUE(stream.good());
}

TEST(QzStream, ReadsRefillWith252BytesKeepingFourForPuttingBack) {
  RecordingDevice device;
  for (int i = 0; i < 300; ++i) device.source.push_back(char('A' + i % 26));
  InspectedBuffer buffer(&device);
  std::istream in(&buffer);
  std::string first(252, '\0');
  in.read(first.data(), 252);
  ASSERT_EQ(device.reads, std::vector<std::uint64_t>{252});
  EXPECT_EQ(first, device.source.substr(0, 252));
  // The first 252 bytes are used up, so this get refills: 252 are asked for, the remaining 48
  // arrive, and bytes 248 to 251 stay in front of them.
  EXPECT_EQ(in.get(), device.source[252]);
  ASSERT_EQ(device.reads, (std::vector<std::uint64_t>{252, 252}));
  EXPECT_EQ(buffer.putBackRoom(), 5) << "four kept bytes and the one just read";
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(in.unget()) << i;
  EXPECT_FALSE(in.unget()) << "a sixth byte was not kept";
  // The failed unget set badbit, and a read on a stream in that state extracts nothing.
  in.clear();
  // Five steps back from position 253 lead to 248. The 52 bytes from there are the 5 put back and
  // the 47 still unread.
  std::string rest(300 - 248, '\0');
  in.read(rest.data(), std::streamsize(rest.size()));
  EXPECT_EQ(rest, device.source.substr(248));
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(QzStream, AShortDeviceFailsTheStreamAndNothingIsStoredPastTheBuffer) {
  RecordingDevice device;
  device.room = 100;
  qz::oqzstream stream(&device);
  stream.write(std::string(256, 'x').data(), 256);
  EXPECT_TRUE(stream.bad()) << "the device took 100 of 256 bytes";
  // The pending bytes stay; more writes must not move past the 256-byte
  // buffer (the sanitizers watch).
  for (int round = 0; round < 3; ++round) {
    // Without clearing, the stream would refuse the write before it reached the buffer, and bad()
    // would only show the earlier failure.
    stream.clear();
    stream.write("more", 4);
    EXPECT_TRUE(stream.bad());
  }
  stream.clear();
  stream.flush();
  EXPECT_TRUE(stream.bad());
}

TEST(QzStream, WithoutDeviceNothingMovesAndFlushFails) {
  qz::oqzstream stream(nullptr);
  stream.write(std::string(300, 'x').data(), 300);
  EXPECT_TRUE(stream.bad());
  qz::qzstreambuf buffer(nullptr);
  std::istream in(&buffer);
  EXPECT_EQ(in.get(), std::char_traits<char>::eof());
}

TEST(QzStream, WritesThroughToAMemoryDevice) {
  std::string bytes;
  qz::qzIoDeviceByteContainer<std::string> device(bytes);
  std::string expected;
  {
    qz::oqzstream stream(&device);
    // The text comes to 8890 bytes (20 + 270 + 3600 + 5000), so it crosses the 256-byte buffer
    // many times; the first crossing falls between "88" and its comma.
    for (int i = 0; i < 2000; ++i) {
      stream << i << ',';
      expected += std::to_string(i) + ',';
    }
  }
  EXPECT_EQ(bytes, expected);
}

} // namespace
