#include <qzSystem/qzIoDeviceByteContainer.h>

#include <gtest/gtest.h>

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

  std::string digits = "0123456789";
  qzIoDeviceByteContainer<std::string> over(digits);
  over.writeBytes("ab", 2);
  EXPECT_EQ(digits, "ab23456789");
  EXPECT_EQ(over.tellp(), 10u); // the size, not the write position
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
