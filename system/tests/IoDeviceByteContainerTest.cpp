/*
 * Tests the device that reads and writes directly in a container owned by the caller. Reads, lent
 * bytes and read seeks share one position, while writes have their own, overwrite from there and
 * grow the container when they pass its end. Failures show up as short counts and an error state
 * that stays set, which is why the cases for bad seeks each use a fresh device.
 */
#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

using qz::qzIoDevice;
using qz::qzIoDeviceByteContainer;

TEST(IoDeviceByteContainer, WritesOverwriteInPlaceAndGrowPastTheEnd) {
  std::string text;
  qzIoDeviceByteContainer<std::string> device(text);
  EXPECT_EQ(device.writeBytes("abc", 3), 3u);
  EXPECT_EQ(text, "abc");
  ASSERT_TRUE(device.seekp(1, qzIoDevice::FROM_BEGIN));
  device.writeBytes("XY", 2);
  EXPECT_EQ(text, "aXY");
  ASSERT_TRUE(device.seekp(0, qzIoDevice::FROM_BEGIN));
  device.writeBytes("Z", 1);
  EXPECT_EQ(text, "ZXY");
  EXPECT_EQ(device.writeBytes("", 0), 0u);

  // A new device over filled content starts writing at the front and does not append.
  std::string digits = "0123456789";
  qzIoDeviceByteContainer<std::string> over(digits);
  over.writeBytes("ab", 2);
  EXPECT_EQ(digits, "ab23456789");
  EXPECT_EQ(over.tellp(), 10u); // the size, not the write position
  // One before the end of 10 bytes is position 9, so '!' replaces the '9' and '?' grows the string
  // to 11 bytes.
  ASSERT_TRUE(over.seekp(-1, qzIoDevice::FROM_END));
  over.writeBytes("!?", 2);
  EXPECT_EQ(digits, "ab2345678!?");
}

TEST(IoDeviceByteContainer, ReadsKeepTheirOwnPositionAndBadSeeksStick) {
  std::vector<char> bytes = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  qzIoDeviceByteContainer<std::vector<char>> device(bytes);
  char buffer[16] = {};
  EXPECT_EQ(device.readBytes(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(device.tellg(), 4u);
  device.writeBytes("x", 1); // the read position does not move
  // 16 bytes are asked for, but after the first 4 only 6 of the 10 remain.
  EXPECT_EQ(device.readBytes(buffer, 16), 6u);
  EXPECT_TRUE(device.atEnd());
  EXPECT_EQ(device.readBytes(buffer, 1), 0u);

  struct Case {
    std::int64_t offset;
    qzIoDevice::SeekStart origin;
  } bad[] = {{20, qzIoDevice::FROM_BEGIN}, {-1, qzIoDevice::FROM_BEGIN}, {1, qzIoDevice::FROM_END}};
  for (const Case& c : bad) {
    qzIoDeviceByteContainer<std::vector<char>> fresh(bytes);
    EXPECT_FALSE(fresh.seekg(c.offset, c.origin));
    EXPECT_EQ(fresh.tellg(), 10u); // clamped to the size
    EXPECT_TRUE(fresh.atEnd());
    EXPECT_FALSE(fresh.seekg(0, qzIoDevice::FROM_BEGIN)); // the error sticks
    EXPECT_TRUE(fresh.hasError());
  }
}

namespace {

/// A container that cannot grow beyond a limit: either its size type cannot
/// count further, or its resize throws as an exhausted allocator does.
template <class Size, bool kThrows> struct LimitedContainer {
  // Applies to the throwing variant only. With an 8-bit size type the bound is 255 instead: a size
  // of 300 would wrap to 44, so a device that merely called resize would shrink the container
  // unnoticed.
  static constexpr std::size_t kLimit = 200;
  std::vector<char> bytes;
  Size size() const { return static_cast<Size>(bytes.size()); }
  void resize(Size n) {
    if (kThrows && n > kLimit) throw std::bad_alloc();
    bytes.resize(n);
  }
  char* data() { return bytes.data(); }
};

// Writes 150 bytes twice. The first block fits under both limits; the second would need 300 and
// must be refused whole, leaving the first 150 bytes in place.
template <class Container> void expectGrowthFailureReported() {
  Container container;
  qzIoDeviceByteContainer<Container> device(container);
  char chunk[150] = {};
  EXPECT_EQ(device.writeBytes(chunk, sizeof chunk), sizeof chunk);
  EXPECT_TRUE(device.good());
  EXPECT_EQ(device.writeBytes(chunk, sizeof chunk), 0u); // 300 bytes do not fit
  EXPECT_TRUE(device.hasError());
  EXPECT_EQ(container.bytes.size(), sizeof chunk); // nothing of the failed write
}

} // namespace

TEST(IoDeviceByteContainer, LendsItsOwnBytesAndSharesThePositionWithReads) {
  std::string bytes = "0123456789";
  qzIoDeviceByteContainer<std::string> device(bytes);
  const char* lent = nullptr;
  EXPECT_EQ(device.lendBytes(lent, 4), 4u);
  EXPECT_EQ(lent, bytes.data()); // no copy
  EXPECT_EQ(device.tellg(), 4u);
  char buffer[3];
  EXPECT_EQ(device.readBytes(buffer, 3), 3u);
  EXPECT_EQ(std::string(buffer, 3), "456");
  // Lending nothing also resets the pointer, so no caller is left with the address from an earlier
  // call.
  EXPECT_EQ(device.lendBytes(lent, 0), 0u);
  EXPECT_EQ(lent, nullptr);
  EXPECT_EQ(device.lendBytes(lent, 100), 3u); // what is left
  EXPECT_EQ(std::string(lent, 3), "789");
  EXPECT_TRUE(device.atEnd());
  // Set to a real address first, so that the null below must come from the call at the end of the
  // data.
  lent = bytes.data();
  EXPECT_EQ(device.lendBytes(lent, 1), 0u);
  EXPECT_EQ(lent, nullptr);
  EXPECT_FALSE(device.hasError());
  EXPECT_TRUE(device.seekg(8, qzIoDevice::FROM_BEGIN));
  EXPECT_EQ(device.lendBytes(lent, 5), 2u);
  EXPECT_EQ(std::string(lent, 2), "89");
}

TEST(IoDeviceByteContainer, AContainerThatCannotGrowSetsTheErrorInsteadOfThrowing) {
  expectGrowthFailureReported<LimitedContainer<std::uint8_t, false>>();
  expectGrowthFailureReported<LimitedContainer<std::size_t, true>>();
}
