/*
 * Checks how formatCompactCount shortens a count to at most one decimal and a suffix, from zero up
 * to 4200P.
 */
#include <LumerisWidgets/CompactCount.h>

#include <gtest/gtest.h>

namespace {

TEST(CompactCountTest, ThreeSignificantDigitsWithSuffix) {
  struct Case {
    std::uint64_t mCount;
    const char* mText;
  };
  // Ties in the table go down (1050 gives 1k, 1051 gives 1.1k), and rounding does not move on to
  // the next suffix, so 999999 gives 1000k.
  const Case cases[] = {
      {0, "0"},        {1, "1"},          {15, "15"},        {999, "999"},
      {1000, "1k"},    {1050, "1k"},      {1051, "1.1k"},    {1234, "1.2k"},
      {9950, "9.9k"},  {12345, "12.3k"},  {99950, "99.9k"},  {123456, "123k"},
      {999999, "1000k"}, {2000000, "2M"}, {1500000000, "1.5G"}, {1000000000000000ull, "1P"},
      {4200000000000000000ull, "4200P"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::client::formatCompactCount(c.mCount), QString::fromLatin1(c.mText)) << c.mCount;
}

} // namespace
