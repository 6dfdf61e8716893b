#include <HttpKit/qzIoDeviceHttpChuncked.h>
#include <qzSystem/qzIoDeviceByteContainer.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

using qz::http::qzIoDeviceHttpChuncked;

namespace {

// What the device writes into a string for the given writes.
std::string Frame(std::uint32_t maxChunk, const std::vector<std::string>& writes) {
  std::string out;
  qz::qzIoDeviceByteContainer<std::string> target(out);
  qzIoDeviceHttpChuncked device(maxChunk);
  EXPECT_TRUE(device.beginDelegation(&target));
  for (const std::string& piece : writes)
    EXPECT_EQ(device.writeBytes(piece.data(), piece.size()), piece.size());
  EXPECT_TRUE(device.endDelegation());
  return out;
}

// A target that fails every write after the first `budget` bytes.
class FailingDevice : public qz::qzIoDevice {
public:
  explicit FailingDevice(std::uint64_t budget) : mBudget(budget) {}
  std::uint64_t readBytes(char*, std::uint64_t) override { return 0; }
  std::uint64_t writeBytes(const char*, std::uint64_t count) override {
    if (count > mBudget) mError = true;
    mBudget -= mError ? 0 : count;
    mWritten += mError ? 0 : count;
    return mError ? 0 : count;
  }
  bool hasError() const override { return mError; }
  bool atEnd() const override { return true; }
  bool seekg(std::int64_t, SeekStart) override { return false; }
  bool seekp(std::int64_t, SeekStart) override { return false; }
  std::uint64_t tellg() override { return 0; }
  std::uint64_t tellp() override { return 0; }
  std::uint64_t mBudget;
  std::uint64_t mWritten = 0;
  bool mError = false;
};

} // namespace

TEST(ChunkedTest, FramesFullChunksAndKeepsTheRestForTheEnd) {
  struct Case {
    std::uint32_t maxChunk;
    std::vector<std::string> writes;
    std::string expected;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
  const std::vector<Case> cases = {
      {4, {"abcdefghij"}, "4\r\nabcd\r\n4\r\nefgh\r\n2\r\nij\r\n0\r\n\r\n"},
      {1048576, {alphabet}, "1a\r\n" + alphabet + "\r\n0\r\n\r\n"},
      {4, {}, "0\r\n\r\n"},
      {4, {"ab", "cd", "e"}, "4\r\nabcd\r\n1\r\ne\r\n0\r\n\r\n"},
      {4, {"abcd", "efgh"}, "4\r\nabcd\r\n4\r\nefgh\r\n0\r\n\r\n"},
      {3, {"a", "bcdefg"}, "3\r\nabc\r\n3\r\ndef\r\n1\r\ng\r\n0\r\n\r\n"},
      // A size of 0 is taken as 1 rather than making no progress.
      {0, {"xyz"}, "1\r\nx\r\n1\r\ny\r\n1\r\nz\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Frame(c.maxChunk, c.writes), c.expected) << c.maxChunk;
}

TEST(ChunkedTest, DelegationRules) {
  std::string out;
  qz::qzIoDeviceByteContainer<std::string> target(out);
  qzIoDeviceHttpChuncked device;
  EXPECT_EQ(device.getMaxChunkSize(), 1048576u);
  EXPECT_EQ(device.getType(), 1025);
  EXPECT_EQ(device.getFlags(), qz::qzIoDeviceDelegable::DELEGABLE_WRITE);
  device.setMaxChunkSize(0);
  EXPECT_EQ(device.getMaxChunkSize(), 1u);

  EXPECT_FALSE(device.endDelegation()); // no target: nothing written
  EXPECT_EQ(device.writeBytes("ab", 2), 0u);
  EXPECT_TRUE(device.hasError());
  ASSERT_TRUE(device.beginDelegation(&target)); // clears the error
  EXPECT_FALSE(device.hasError());
  std::string other;
  qz::qzIoDeviceByteContainer<std::string> second(other);
  EXPECT_FALSE(device.beginDelegation(&second)); // the running one stays
  EXPECT_EQ(device.writeBytes("ab", 2), 2u);
  device.clearDelegation(); // abandoned: nothing more written
  EXPECT_EQ(out, "1\r\na\r\n");
  EXPECT_TRUE(other.empty());
}

TEST(ChunkedTest, TargetErrorsSurface) {
  FailingDevice target(6);
  qzIoDeviceHttpChuncked device(4);
  ASSERT_TRUE(device.beginDelegation(&target));
  EXPECT_EQ(device.writeBytes("abcdefghijklmnop", 16), 0u);
  EXPECT_TRUE(device.hasError());
  const std::uint64_t written = target.mWritten;
  EXPECT_FALSE(device.endDelegation()); // no closing chunk on a failed target
  EXPECT_EQ(target.mWritten, written);
}

TEST(ChunkedTest, UnsupportedCallsLogAndSetTheError) {
  qztest::LogCapture log;
  struct Call {
    const char* name;
    std::function<void(qzIoDeviceHttpChuncked&)> run;
  };
  char byte = 0;
  const std::vector<Call> calls = {
      {"readBytes", [&](auto& d) { EXPECT_EQ(d.readBytes(&byte, 1), 0u); }},
      {"seekg", [](auto& d) { EXPECT_FALSE(d.seekg(0, qz::qzIoDevice::FROM_BEGIN)); }},
      {"seekp", [](auto& d) { EXPECT_FALSE(d.seekp(0, qz::qzIoDevice::FROM_BEGIN)); }},
      {"tellg", [](auto& d) { EXPECT_EQ(d.tellg(), 0u); }},
      {"tellp", [](auto& d) { EXPECT_EQ(d.tellp(), 0u); }},
  };
  for (const Call& call : calls) {
    qzIoDeviceHttpChuncked device;
    call.run(device);
    EXPECT_TRUE(device.hasError()) << call.name;
    EXPECT_EQ(log.count(std::string("qzIoDeviceHttpChuncked::") + call.name + " not implemented"), 1);
  }
  qzIoDeviceHttpChuncked device;
  EXPECT_TRUE(device.atEnd());
  EXPECT_FALSE(device.hasError());
  EXPECT_EQ(log.count("qzIoDeviceHttpChuncked::atEnd not implemented"), 1);
}
