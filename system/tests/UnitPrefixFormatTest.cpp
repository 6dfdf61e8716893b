// The unit-prefix text of the system utilities' reports, and the adapter
// descriptions built on it.

#include <qzSystem/qzUnitPrefixFormat.h>

#include <qzSystem/qzDirectXDeviceInfo.h>
#include <qzSystem/qzVariant.h>

#include "LocaleGuard.h"

#include <gtest/gtest.h>

namespace {

using qz::impl::formatWithUnitPrefix;

TEST(UnitPrefixFormat, TableOfValues) {
  const struct {
    std::int64_t value;
    int digits, decimals;
    bool binary, large, small;
    const char* expected;
  } cases[] = {
      {8589934592, 3, 1, true, true, false, "8G"},
      {1610612736, 3, 1, true, true, false, "1.5G"},
      {17179869184, 3, 1, true, true, false, "16G"},
      {123, 3, 1, true, true, false, "123"},
      {-1, 3, 1, true, true, false, "-1"},
      {1000, 3, 1, false, true, false, "1k"},
      {999, 3, 1, false, true, false, "999"},
      {1500, 3, 1, false, true, false, "1.5k"},
      {1024, 3, 1, true, true, false, "1k"},
      {1126, 3, 2, true, true, false, "1.1k"},
      {1000000, 3, 1, false, false, false, "1e+06"}, // six significant digits, no prefix
      {0, 3, 1, true, true, true, "0"},
      {1125899906842624, 3, 1, true, true, false, "1P"},
      {-1500, 3, 1, false, true, false, "-1.5k"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatWithUnitPrefix(c.value, c.digits, c.decimals, c.binary, c.large, c.small),
              c.expected)
        << c.value;
}

TEST(UnitPrefixFormat, UnsignedFormNeverHasASign) {
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{18446744073709551615u}, 3, 1, true, true, false),
            "16384P");
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{1536}, 3, 1, true, true, false), "1.5k");
}

TEST(UnitPrefixFormat, DoubleFormWritesTheMagnitude) {
  const struct {
    double value;
    bool small;
    const char* expected;
  } cases[] = {
      {1536.0, false, "1.5k"}, {1024.0, false, "1k"}, {999.0, false, "999"}, {0.5, false, "0.5"},
      {-1536.0, false, "1.5k"}, {200704.0, false, "196k"}, {0.25, true, "256m"}, {1e-300, true, "0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(formatWithUnitPrefix(c.value, 3, 1, true, true, c.small), c.expected) << c.value;
}

TEST(UnitPrefixFormat, DecimalSeparatorIsAFullStopInACommaLocale) {
  qztest::ScopedProcessLocale german("de_DE.UTF-8");
  EXPECT_EQ(formatWithUnitPrefix(std::int64_t{1610612736}, 3, 1, true, true, false), "1.5G");
}

TEST(DirectXDeviceInfo, DescriptionListsTheSizesThatAreNotZero) {
  qz::qzSystemUtils::DirectXDeviceInfo adapter;
  EXPECT_EQ(adapter.mDescription, "");
  adapter.mDescription = "Adapter";
  EXPECT_EQ(adapter.toVariantMap().getValue("description", qz::qzVariant()).toString(), "Adapter");

  adapter.mDedicatedVideoMemory = 8589934592u;
  adapter.mSharedSystemMemory = 17179869184u;
  const qz::qzVariant::qzVariantMapImpl map = adapter.toVariantMap();
  EXPECT_EQ(map.getValue("description", qz::qzVariant()).toString(),
            "Adapter (8GB of Dedicated Video RAM, 16GB of Shared System RAM)");
  EXPECT_EQ(map.getValue("dedicatedmemory", qz::qzVariant()).getType(), qz::qzVariant::INTEGER);
  EXPECT_EQ(map.getValue("dedicatedmemory", qz::qzVariant()).toInteger(), 8589934592);
  EXPECT_EQ(map.getValue("dedicatedsystemmemory", qz::qzVariant()).toInteger(), 0);
  EXPECT_EQ(map.getValue("sharedsystemmemory", qz::qzVariant()).toInteger(), 17179869184);

  adapter.mDedicatedVideoMemory = 0;
  adapter.mSharedSystemMemory = 0;
  adapter.mDedicatedSystemMemory = 1610612736u;
  EXPECT_EQ(adapter.toVariantMap().getValue("description", qz::qzVariant()).toString(),
            "Adapter (1.5GB of Dedicated System RAM)");
}

} // namespace
