/*
 * Tests the stream devices that wrap standard streams or sit in front of another device: the
 * proxy, the broadcast, the byte counter, the signaller and the adapter that runs a read filter on
 * the write side. Most tests attach a device to a string stream, push bytes through it and compare
 * the stream's content, the positions and the error state. Delegating devices follow an order:
 * beginDelegation, then the transfers, then endDelegation, whose result also tells whether the run
 * succeeded. The adapter may hold back all output until that last call.
 */
#include <qzSystem/qzIoDeviceBroadcast.h>
#include <qzSystem/qzIoDeviceByteCounter.h>
#include <qzSystem/qzIoDeviceSignaler.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzIoDeviceWriteStreamModifier.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using qz::qzIoDevice;

TEST(IoDevice, SkipBytesStopsAtTheEndAndSkipsNothingForZero) {
  std::istringstream in(std::string(5000, 'x'));
  qz::qzIoDeviceStdStreamProxy source(&in, nullptr);
  qz::qzIoDeviceByteCounter counter;
  counter.beginDelegation(&source);
  EXPECT_EQ(counter.skipBytes(0), 0u);
  EXPECT_EQ(counter.getReadBytes(), 0u);
  // Asking for more than the 5000 bytes present returns what was really skipped, and the next skip
  // finds nothing left.
  EXPECT_EQ(counter.skipBytes(10000), 5000u);
  EXPECT_EQ(counter.skipBytes(1), 0u);
}

TEST(IoDevice, ADeviceWithoutStorageLendsNothingAndKeepsItsBytesForReads) {
  std::istringstream in("abc");
  qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
  // Starts non-null to show that the failed loan clears the pointer rather than leaving it alone.
  const char* lent = "not null";
  EXPECT_EQ(device.lendBytes(lent, 3), 0u);
  EXPECT_EQ(lent, nullptr);
  EXPECT_FALSE(device.hasError());
  char buffer[4];
  EXPECT_EQ(device.readBytes(buffer, 4), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(IoDevice, TextInsertionWritesBareBytes) {
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  // The std::string is written by its length, so the zero byte inside it survives. The C string is
  // written without its terminator, and a null pointer adds nothing: 4 + 2 + 0 = 6 bytes.
  device << std::string("ab\0c", 4) << "de" << static_cast<const char*>(nullptr);
  EXPECT_EQ(out.str(), std::string("ab\0cde", 6));
}

// A short read on a std::istream sets failbit as well as eofbit, and a plain seekg would then
// fail. Callers of the proxy must see neither effect: the end is no error and seeking back works.
TEST(StdStreamProxy, ReadingPastTheEndIsNoError) {
  std::istringstream in("abc");
  qz::qzIoDeviceStdStreamProxy device(&in, nullptr);
  char buffer[8];
  EXPECT_EQ(device.readBytes(buffer, 8), 3u);
  EXPECT_TRUE(device.atEnd());
  EXPECT_FALSE(device.hasError());
  EXPECT_EQ(device.readBytes(buffer, 8), 0u);
  // A seek after the end starts reading again.
  EXPECT_TRUE(device.seekg(1, qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(device.tellg(), 1u);
  EXPECT_EQ(device.readBytes(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "bc");
}

TEST(StdStreamProxy, SeekOrigins) {
  struct Case {
    std::int64_t offset;
    qzIoDevice::SeekStart start;
    bool ok;
    std::uint64_t position;
  };
  const Case cases[] = {
      {4, qzIoDevice::FROM_BEGIN, true, 4}, {2, qzIoDevice::FROM_CURRENT, true, 5},
      {-1, qzIoDevice::FROM_END, true, 9},  {-3, qzIoDevice::FROM_BEGIN, false, 0},
      {0, qzIoDevice::FROM_END, true, 10},
  };
  for (const Case& c : cases) {
    std::stringstream io("0123456789");
    qz::qzIoDeviceStdStreamProxy device(&io, &io);
    // Each case starts from position 3, so 2 from the current position gives 5, while -1 from the
    // end of 10 bytes gives 9.
    ASSERT_TRUE(device.seekg(3, qzIoDevice::FROM_BEGIN));
    EXPECT_EQ(device.seekg(c.offset, c.start), c.ok) << c.offset << " from " << c.start;
    if (c.ok) {
      EXPECT_EQ(device.tellg(), c.position) << c.offset << " from " << c.start;
    }
  }
  // Without the ate flag an ostringstream starts writing at the front of its initial text. The
  // seek to 10 - 2 = 8 is what makes "XY" replace the last two digits.
  std::ostringstream out("0123456789");
  qz::qzIoDeviceStdStreamProxy writer(nullptr, &out);
  EXPECT_TRUE(writer.seekp(-2, qzIoDevice::FROM_END));
  EXPECT_EQ(writer.tellp(), 8u);
  writer << "XY";
  EXPECT_EQ(out.str(), "01234567XY");
}

// A missing stream and a broken one differ: without a stream every transfer and seek is refused
// but no error is set, whereas a stream that is already bad makes the proxy report an error from
// the start.
TEST(StdStreamProxy, MissingOrBrokenStreams) {
  qz::qzIoDeviceStdStreamProxy none(nullptr, nullptr);
  char buffer[4];
  EXPECT_EQ(none.readBytes(buffer, 4), 0u);
  EXPECT_EQ(none.writeBytes("ab", 2), 0u);
  EXPECT_FALSE(none.atEnd());
  EXPECT_FALSE(none.seekg(0, qzIoDevice::FROM_BEGIN));
  EXPECT_FALSE(none.seekp(0, qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(none.tellg(), 0u);
  EXPECT_EQ(none.tellp(), 0u);
  EXPECT_FALSE(none.hasError());

  std::ostringstream out;
  out.setstate(std::ios_base::badbit);
  qz::qzIoDeviceStdStreamProxy broken(nullptr, &out);
  EXPECT_TRUE(broken.hasError());
  EXPECT_EQ(broken.writeBytes("ab", 2), 0u);
}

TEST(Broadcast, WithoutTargetsAcceptsEverything) {
  // With no targets there is nothing to fail, so the full count is returned, yet the position
  // stays 0 because no target holds one.
  qz::qzIoDeviceBroadcast broadcast({});
  EXPECT_EQ(broadcast.writeBytes("abc", 3), 3u);
  EXPECT_EQ(broadcast.tellp(), 0u);
  EXPECT_TRUE(broadcast.good());
}

TEST(Broadcast, CopiesEveryWriteToEveryTarget) {
  std::ostringstream a, b;
  qz::qzIoDeviceStdStreamProxy da(nullptr, &a), db(nullptr, &b);
  qz::qzIoDeviceBroadcast broadcast({&da, &db});
  EXPECT_EQ(broadcast.writeBytes("hello", 5), 5u);
  EXPECT_EQ(a.str(), "hello");
  EXPECT_EQ(b.str(), "hello");
  EXPECT_EQ(broadcast.tellp(), 5u);
  // The seek reaches both targets, so "EL" overwrites positions 1 and 2 in each of them.
  EXPECT_TRUE(broadcast.seekp(1, qzIoDevice::FROM_BEGIN));
  broadcast << "EL";
  EXPECT_EQ(a.str(), "hELlo");
  EXPECT_EQ(b.str(), "hELlo");
}

TEST(Broadcast, AFailingTargetStopsTheRest) {
  std::ostringstream bad, after;
  bad.setstate(std::ios_base::badbit);
  qz::qzIoDeviceStdStreamProxy dBad(nullptr, &bad), dAfter(nullptr, &after);
  // The order of the list matters: the bad target comes first, so the write ends there and the
  // second target receives nothing.
  qz::qzIoDeviceBroadcast broadcast({&dBad, &dAfter});
  EXPECT_EQ(broadcast.writeBytes("x", 1), 0u);
  EXPECT_TRUE(broadcast.hasError());
  EXPECT_TRUE(after.str().empty());
}

TEST(Broadcast, DifferingPositionsAndReadingAreErrors) {
  // The ate flag puts the second stream at position 5 while the first is at 0. No single position
  // is right for both, so tellp returns 0 and sets the error.
  std::ostringstream a, b("12345", std::ios_base::ate);
  qz::qzIoDeviceStdStreamProxy da(nullptr, &a), db(nullptr, &b);
  qz::qzIoDeviceBroadcast positions({&da, &db});
  EXPECT_EQ(positions.tellp(), 0u);
  EXPECT_TRUE(positions.hasError());

  // A new broadcast for each kind of call, so that an error seen below comes from that call and
  // not from an earlier one.
  qz::qzIoDeviceBroadcast reading({});
  char c;
  EXPECT_FALSE(reading.atEnd());
  EXPECT_TRUE(reading.good()) << "atEnd is unsupported but sets no error";
  EXPECT_EQ(reading.readBytes(&c, 1), 0u);
  EXPECT_TRUE(reading.hasError());
  qz::qzIoDeviceBroadcast seeking({});
  EXPECT_FALSE(seeking.seekg(0, qzIoDevice::FROM_BEGIN));
  EXPECT_TRUE(seeking.hasError());
  qz::qzIoDeviceBroadcast telling({});
  EXPECT_EQ(telling.tellg(), 0u);
  EXPECT_TRUE(telling.hasError());
}

// The written count is the furthest extent and not the sum of the writes: 100 bytes, then 5 more
// at position 10, leave the count at 100 and the position at 15. Seeks from the end use that
// extent, so -10 gives 90.
TEST(ByteCounter, CountsWithoutDelegateAndFollowsSeeks) {
  qz::qzIoDeviceByteCounter counter;
  EXPECT_EQ(counter.getType(), 770);
  EXPECT_EQ(counter.getFlags(), qz::qzIoDeviceDelegable::DELEGABLE_READ_WRITE);
  const std::string hundred(100, 'x');
  EXPECT_EQ(counter.writeBytes(hundred.data(), 100), 100u);
  EXPECT_TRUE(counter.seekp(10, qzIoDevice::FROM_BEGIN));
  counter.writeBytes(hundred.data(), 5);
  EXPECT_EQ(counter.getWrittenBytes(), 100u);
  EXPECT_EQ(counter.tellp(), 15u);
  EXPECT_TRUE(counter.seekp(-10, qzIoDevice::FROM_END));
  EXPECT_EQ(counter.tellp(), 90u);
  EXPECT_TRUE(counter.seekp(20, qzIoDevice::FROM_BEGIN));
  // 20 - 50 would be -30. The position is clamped to 0 and the seek still succeeds, unlike in the
  // container device or the proxy.
  EXPECT_TRUE(counter.seekp(-50, qzIoDevice::FROM_CURRENT));
  EXPECT_EQ(counter.tellp(), 0u);
  EXPECT_TRUE(counter.atEnd());
  EXPECT_TRUE(counter.endDelegation());
}

TEST(ByteCounter, PassesThroughAndCountsReads) {
  std::stringstream io;
  qz::qzIoDeviceStdStreamProxy device(&io, &io);
  qz::qzIoDeviceByteCounter counter;
  ASSERT_TRUE(counter.beginDelegation(&device));
  counter << "abcdef";
  EXPECT_EQ(io.str(), "abcdef");
  char buffer[4];
  EXPECT_EQ(counter.readBytes(buffer, 4), 4u);
  EXPECT_EQ(counter.getReadBytes(), 4u);
  EXPECT_EQ(counter.tellg(), 4u);
  EXPECT_TRUE(counter.endDelegation());
  // The counts can still be read after the delegate has been released.
  EXPECT_EQ(counter.getWrittenBytes(), 6u);
}

// A read with no delegate sets the error, and from then on seekp and endDelegation fail too.
// beginDelegation clears it, even when given a null delegate.
TEST(ByteCounter, ReadWithoutDelegateAndSeekgAreErrorsUntilBegun) {
  qz::qzIoDeviceByteCounter counter;
  char c;
  EXPECT_EQ(counter.readBytes(&c, 1), 0u);
  EXPECT_TRUE(counter.hasError());
  EXPECT_FALSE(counter.seekp(0, qzIoDevice::FROM_BEGIN));
  EXPECT_FALSE(counter.endDelegation());
  EXPECT_TRUE(counter.beginDelegation(nullptr));
  EXPECT_TRUE(counter.good());
  EXPECT_FALSE(counter.seekg(0, qzIoDevice::FROM_BEGIN));
  EXPECT_TRUE(counter.hasError());
}

TEST(Signaler, SignalsOncePerPeriodAndNotForItsOwnWrites) {
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  // The handler has to exist before the signaller that takes it, so it reaches the signaller
  // through this pointer, which must be set before the first write.
  qz::qzIoDeviceSignaler* self = nullptr;
  std::vector<std::size_t> signalledAt;
  qz::qzIoDeviceSignaler::tSignal signal = [&](qzIoDevice* next) {
    EXPECT_EQ(next, &device);
    // Records how much the target held when the signal came. The handler runs before the block
    // that triggered it is passed on, so the first entry is 900 and not 1200.
    signalledAt.push_back(out.str().size());
    // Writing through the signaller from its own handler must not recurse.
    self->writeBytes(std::string(2000, '#').data(), 2000);
  };
  qz::qzIoDeviceSignaler signaler(&signal, 1000);
  self = &signaler;
  ASSERT_TRUE(signaler.beginDelegation(&device));
  const std::string block(300, 'x');
  for (int i = 0; i < 8; ++i) signaler.writeBytes(block.data(), block.size());
  // Fourth write reaches 1200 >= 1000; the counter then restarts from 0 and
  // the handler's 2000 bytes count for nothing, so the next one is the eighth.
  EXPECT_EQ(signalledAt, (std::vector<std::size_t>{900, 900 + 2000 + 300 * 4}));
  EXPECT_TRUE(signaler.endDelegation());
}

TEST(Signaler, SeeksFailAndNoDelegateReads) {
  qz::qzIoDeviceSignaler signaler(nullptr, 10);
  // With neither a handler nor a delegate, writes are accepted in full and dropped; the position
  // stays 0.
  EXPECT_EQ(signaler.writeBytes("abc", 3), 3u);
  EXPECT_TRUE(signaler.atEnd());
  EXPECT_EQ(signaler.tellp(), 0u);
  char c;
  EXPECT_EQ(signaler.readBytes(&c, 1), 0u);
  EXPECT_TRUE(signaler.hasError());
  ASSERT_TRUE(signaler.beginDelegation(nullptr));
  EXPECT_FALSE(signaler.seekp(0, qzIoDevice::FROM_BEGIN));
  // The refused seek counts against the run, so ending the delegation reports failure.
  EXPECT_FALSE(signaler.endDelegation());
  signaler.beginDelegation(nullptr);
  EXPECT_FALSE(signaler.seekg(0, qzIoDevice::FROM_BEGIN));
  EXPECT_TRUE(signaler.hasError());
}

// A read filter of our own for the write-side adapter (the system library has
// none; the decompressors live elsewhere): it reads its source, flips every
// byte, and can be told to refuse to start.
class FlippingReadFilter : public qz::qzIoDeviceDelegable {
public:
  FlippingReadFilter() : qzIoDeviceDelegable(DELEGABLE_READ, 4242) {}
  // Flips only the bytes really read, as the rest of the buffer holds nothing from the source.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override {
    if (!mSource) return 0;
    const std::uint64_t got = mSource->readBytes(destination, count);
    for (std::uint64_t i = 0; i < got; ++i) destination[i] = static_cast<char>(~destination[i]);
    return got;
  }
  std::uint64_t writeBytes(const char*, std::uint64_t) override { return 0; }
  bool hasError() const override { return false; }
  bool atEnd() const override { return false; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }
  // Counts the attempt and keeps the source even when it refuses, so a test can tell a refused
  // start from one that never happened.
  bool beginDelegation(qzIoDevice* source) override {
    ++begun;
    mSource = source;
    return !refuse;
  }
  bool endDelegation() override {
    ++ended;
    mSource = nullptr;
    return !refuseEnd;
  }
  void clearDelegation() override { mSource = nullptr; }

  // The counters show when, and how often, the adapter starts and finishes its filter.
  int begun = 0;
  int ended = 0;
  bool refuse = false;
  bool refuseEnd = false;

private:
  qzIoDevice* mSource = nullptr;
};

// The expected output, computed apart from the devices under test.
std::string flipped(std::string bytes) {
  for (char& c : bytes) c = static_cast<char>(~c);
  return bytes;
}

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone would repeat every 256 bytes. The slow term i / 251 breaks that: byte 0 is 0 but
  // byte 256 is 1, so lost or swapped blocks change the result.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(WriteStreamModifier, SmallRunIsConvertedOnlyAtTheEnd) {
  FlippingReadFilter filter;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  EXPECT_EQ(modifier.getType(), 769);
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy target(nullptr, &out);
  ASSERT_TRUE(modifier.beginDelegation(&target));
  EXPECT_FALSE(modifier.beginDelegation(&target)) << "already attached";
  // 1 MiB stays below the amount at which the adapter starts converting, so all 256 writes are
  // only buffered. The filter is begun, drained and ended inside endDelegation.
  const std::string input = patterned(1024 * 1024);
  for (std::size_t at = 0; at < input.size(); at += 4096) {
    ASSERT_EQ(modifier.writeBytes(input.data() + at, 4096), 4096u);
  }
  EXPECT_EQ(filter.begun, 0);
  EXPECT_TRUE(out.str().empty());
  EXPECT_TRUE(modifier.endDelegation());
  EXPECT_EQ(filter.begun, 1);
  EXPECT_EQ(filter.ended, 1);
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
  EXPECT_TRUE(out.str() == flipped(input));
}

TEST(WriteStreamModifier, LargeRunStartsOnceTheThresholdIsBuffered) {
  FlippingReadFilter filter;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy target(nullptr, &out);
  ASSERT_TRUE(modifier.beginDelegation(&target));
  const std::string input = patterned(3 * 1024 * 1024);
  const std::size_t piece = 1000;
  std::size_t writtenWhenBegun = 0;
  for (std::size_t at = 0; at < input.size(); at += piece) {
    // 3 MiB is not a multiple of 1000, so the last piece has only 728 bytes.
    const std::size_t n = std::min(piece, input.size() - at);
    ASSERT_EQ(modifier.writeBytes(input.data() + at, n), n);
    // Zero means not begun yet, so only the first write after which the filter is running gets
    // recorded.
    if (filter.begun && !writtenWhenBegun) writtenWhenBegun = at + n;
  }
  // 2202 writes make 2202000 bytes, 9 short of the threshold; the 2203rd passes it.
  EXPECT_EQ(writtenWhenBegun, 2203000u) << "first write that reaches 2202009 bytes";
  EXPECT_FALSE(out.str().empty()) << "converting before the end";
  EXPECT_TRUE(modifier.endDelegation());
  EXPECT_TRUE(out.str() == flipped(input));
  // A new run on the same device starts clean.
  std::ostringstream second;
  qz::qzIoDeviceStdStreamProxy secondTarget(nullptr, &second);
  // Also shows that endDelegation leaves the adapter free to take another target, with no bytes or
  // state left from the large run.
  ASSERT_TRUE(modifier.beginDelegation(&secondTarget));
  modifier << "abc";
  EXPECT_TRUE(modifier.endDelegation());
  EXPECT_EQ(second.str(), flipped("abc"));
}

TEST(WriteStreamModifier, ReadFilterThatCannotStartIsAnError) {
  FlippingReadFilter filter;
  filter.refuse = true;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy target(nullptr, &out);
  ASSERT_TRUE(modifier.beginDelegation(&target));
  qztest::LogCapture log;
  // Three bytes are only buffered, so the filter's refusal cannot show here; it comes out when
  // endDelegation tries to start the filter.
  modifier << "abc";
  EXPECT_FALSE(modifier.endDelegation());
  EXPECT_TRUE(modifier.hasError());
  EXPECT_EQ(log.count("Fail to begin delegation of read modifier"), 1);

  // Here the filter starts and converts normally and fails only when it is ended, which must fail
  // the whole run as well.
  FlippingReadFilter unfinished;
  unfinished.refuseEnd = true;
  qz::qzIoDeviceWriteStreamModifier second(&unfinished);
  ASSERT_TRUE(second.beginDelegation(&target));
  second << "abc";
  EXPECT_FALSE(second.endDelegation());
  EXPECT_EQ(log.count("Fail to end delegation of read modifier"), 1);
}

TEST(WriteStreamModifier, ShortWriteToTheTargetIsAnError) {
  FlippingReadFilter filter;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy target(nullptr, &out);
  ASSERT_TRUE(modifier.beginDelegation(&target));
  modifier << "abc";
  // Broken only after the write was buffered, so the failure must be noticed while endDelegation
  // passes the converted bytes on.
  out.setstate(std::ios_base::badbit);
  EXPECT_FALSE(modifier.endDelegation());
}

TEST(IoDevice, UnsupportedOperationsLogOneCriticalLineEachCall) {
  FlippingReadFilter filter;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  qz::qzIoDeviceBroadcast broadcast({});
  qz::qzIoDeviceByteCounter counter;
  qz::qzIoDeviceSignaler signaler(nullptr, 1);
  char c;
  struct Case {
    std::function<void()> call;
    const char* line;
  };
  // The devices are shared by the cases, so one that already has its error set must still log the
  // next unsupported call.
  const Case cases[] = {
      {[&] { broadcast.readBytes(&c, 1); }, "qzIoDeviceBroadcast readBytes is not supported"},
      {[&] { broadcast.seekg(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceBroadcast seekg is not supported"},
      {[&] { broadcast.tellg(); }, "qzIoDeviceBroadcast tellg is not supported"},
      {[&] { broadcast.atEnd(); }, "qzIoDeviceBroadcast atEnd is not supported"},
      {[&] { counter.seekg(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceByteCounter seekg is not supported"},
      {[&] { signaler.seekg(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceSignaler seekg is not supported"},
      {[&] { signaler.seekp(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceSignaler seekp is not supported"},
      {[&] { modifier.seekg(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceWriteStreamModifier::seekg not implemented"},
      {[&] { modifier.seekp(0, qzIoDevice::FROM_BEGIN); },
       "qzIoDeviceWriteStreamModifier::seekp not implemented"},
      {[&] { modifier.tellg(); }, "qzIoDeviceWriteStreamModifier::tellg not implemented"},
      {[&] { modifier.tellp(); }, "qzIoDeviceWriteStreamModifier::tellp not implemented"},
  };
  for (const Case& k : cases) {
    // A new capture for each case keeps the lines of one call from counting for the next.
    qztest::LogCapture log;
    k.call();
    // The second call shows that a repeated message is not suppressed.
    k.call();
    EXPECT_EQ(log.count(k.line), 2) << k.line;
    // Rules out extra lines, and stops the test before lines()[0] is read from a list that might
    // be empty.
    ASSERT_EQ(log.lines().size(), 2u) << k.line;
    EXPECT_EQ(log.lines()[0].type, qz::CRITICAL);
  }
}

// Unlike the broadcast, the counter and the signaller, where an unsupported seek sets the error,
// the adapter answers with false or 0 and stays good.
TEST(WriteStreamModifier, PositionsAreUnsupportedWithoutError) {
  FlippingReadFilter filter;
  qz::qzIoDeviceWriteStreamModifier modifier(&filter);
  EXPECT_FALSE(modifier.seekg(0, qzIoDevice::FROM_BEGIN));
  EXPECT_FALSE(modifier.seekp(0, qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(modifier.tellg(), 0u);
  EXPECT_EQ(modifier.tellp(), 0u);
  EXPECT_FALSE(modifier.atEnd());
  EXPECT_TRUE(modifier.good());
}

} // namespace
