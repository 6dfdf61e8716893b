// The duration and size texts of the streamed-geometry log lines.

#include "ofLogText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

TEST(LogText, DurationOfEachWidth) {
  struct Case {
    std::int64_t ms;
    // Mode 0 writes the units down to milliseconds, zeros included. Mode 1 drops seconds and
    // milliseconds once hours appear: 3723004 is 1h 2m 3s 4ms and gives "1h 2m". Mode 2 cuts
    // 125000, which is 2m 5s, to "2m".
    int mode;
    bool total;
    const char* text;
  };
  const Case cases[] = {
      {0, 1, true, "0ms"},
      {500, 1, false, "500ms"},
      {500, 2, false, "0ms"},
      {1500, 1, false, "1s 500ms"},
      {1500, 1, true, "1s 500ms (1500ms)"},
      // One unit written: no total, unlike the HTTP library's texts.
      {2000, 1, true, "2s"},
      {60000, 1, true, "1m"},
      {61000, 1, true, "1m 1s (61000ms)"},
      {3600004, 0, false, "1h 0m 0s 4ms"},
      {3723004, 1, false, "1h 2m"},
      {90061000, 1, false, "1d 1h 1m"},
      {125000, 2, true, "2m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    EXPECT_EQ(of::impl::formatDuration(c.ms, c.mode, c.total), c.text);
    // The 32-bit overload must give the same text; the guard keeps a row above INT32_MAX from
    // being narrowed to another value.
    if (c.ms <= INT32_MAX) {
      EXPECT_EQ(of::impl::formatDuration(std::int32_t(c.ms), c.mode, c.total), c.text);
    }
  }
  // Single precision is truncated toward zero.
  EXPECT_EQ(of::impl::formatDuration(1500.9f, 1, false), "1s 500ms");
  EXPECT_EQ(of::impl::formatDuration(0.7f, 1, false), "0ms");
  EXPECT_EQ(of::impl::formatDuration(NAN, 1, false), "0ms");
  // A float beyond the 64-bit range is expected to saturate at INT64_MAX.
  EXPECT_EQ(of::impl::formatDuration(1e30f, 1, false), of::impl::formatDuration(INT64_MAX, 1, false));
}

TEST(LogText, SizesAndRates) {
  using of::impl::formatWithUnitPrefix;
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{1536}, 3, 1, true, true, false), "1.5k");
  // These calls scale by 1024 and keep three significant digits: 264264 / 1024 is 258.07, hence
  // "258k".
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{264264}, 3, 1, true, true, false), "258k");
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{100}, 3, 1, true, true, false), "100");
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{81923}, 3, 1, true, true, false), "80k");
  EXPECT_EQ(formatWithUnitPrefix(std::uint64_t{1610612736}, 3, 1, true, true, false), "1.5G");
  // The double form writes the magnitude, the float form keeps the sign.
  EXPECT_EQ(formatWithUnitPrefix(-1.0, 3, 1, false, true, true), "1");
  EXPECT_EQ(formatWithUnitPrefix(-1.0f, 3, 1, false, true, true), "-1");
  EXPECT_EQ(formatWithUnitPrefix(0.25f, 3, 1, false, true, true), "250m");
  // With these flags the step is 1000: 12.345 is cut to three digits.
  EXPECT_EQ(formatWithUnitPrefix(12345.0f, 3, 1, false, true, true), "12.3k");
  // A rate over no time.
  EXPECT_EQ(formatWithUnitPrefix(INFINITY, 3, 1, true, true, false), "inf");
  EXPECT_EQ(formatWithUnitPrefix(-INFINITY, 3, 1, true, true, false), "-inf");
  // NAN is a float, so the cast is what selects the double form.
  EXPECT_EQ(formatWithUnitPrefix(double(NAN), 3, 1, true, true, false), "nan");
}

} // namespace
