/*
 * Checks the number helpers of qzMathUtils with tables of inputs and expected results. The integer
 * separator is remembered from its first use in a process, so the tests that change the locale run
 * in child processes and the plain table runs in the test process itself. Each child reports its
 * result through its exit code.
 */
#include <qzSystem/qzMathUtils.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using qz::qzMathUtils::Format3Digit;
using qz::qzMathUtils::FormatIntegerSeparator;

TEST(MathUtils, Format3DigitChoosesThePrefixAndCuts) {
  const char kMicro = static_cast<char>(0xB5);
  struct Case {
    float value;
    float scaled;
    char unit;
  };
  const Case cases[] = {
      {1234.5f, 1.234f, 'k'},    {2345678.0f, 2.345f, 'M'},   {12.3456f, 12.345f, ' '},
      {0.0004567f, 0.456f, 'm'}, {4.567e-7f, 0.456f, kMicro}, {-3.0f, -3.0f, ' '},
      {2e12f, 2.0f, 'T'},        {1000.0f, 1000.0f, ' '},     {1e6f, 1000.0f, 'k'},
      {3.5e9f, 3.5f, 'G'},       {0.0f, 0.0f, ' '},           {1e-9f, 1e-9f, ' '},
  };
  for (const Case& c : cases) {
    // These starting values match no expected result, so an output left unwritten shows up.
    float scaled = -1;
    char unit = '?';
    Format3Digit(c.value, scaled, unit);
    EXPECT_FLOAT_EQ(scaled, c.scaled) << c.value;
    EXPECT_EQ(unit, c.unit) << c.value;
  }
  float scaled = 0;
  char unit = '?';
  Format3Digit(std::numeric_limits<float>::quiet_NaN(), scaled, unit);
  // NaN differs even from itself, so an equality check would fail here.
  EXPECT_TRUE(std::isnan(scaled));
  EXPECT_EQ(unit, ' ');
}

// The C locale defines no thousands separator, yet commas are expected.
TEST(MathUtils, FormatIntegerSeparatorUnderTheCLocale) {
  struct Case {
    std::uint32_t value;
    const char* text;
  };
  const Case cases[] = {
      {1234567, "1,234,567"},         {999, "999"},       {1000, "1,000"}, {0, "0"},
      {4294967295u, "4,294,967,295"}, {100000, "100,000"}};
  for (const Case& c : cases) EXPECT_EQ(FormatIntegerSeparator(c.value), c.text);
}

// The separator follows the process locale of the first call and then stays;
// a re-executed child process gives the test a first call of its own.
TEST(MathUtils, FormatIntegerSeparatorKeepsTheFirstLocale) {
  // The "fast" style only forks, and the child would inherit a separator that an earlier test had
  // fixed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        ok = ok && FormatIntegerSeparator(1234567) == "1.234.567";
        std::setlocale(LC_ALL, "C");
        ok = ok && FormatIntegerSeparator(1000) == "1.000";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// A separator of several bytes (U+202F in French) stays one whole character.
TEST(MathUtils, FormatIntegerSeparatorKeepsAWholeUtf8Separator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 1 also covers a system without this locale.
  EXPECT_EXIT(
      {
        bool ok = std::setlocale(LC_ALL, "fr_FR.UTF-8") != nullptr;
        ok = ok && FormatIntegerSeparator(1234567) == "1\u202F234\u202F567";
        std::exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

// Infinity counts as a number but not as finite; NaN is neither.
TEST(MathUtils, FiniteAndNumberChecks) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double max = std::numeric_limits<double>::max();
  EXPECT_TRUE(qz::isFiniteNumber(max));
  EXPECT_TRUE(qz::isFiniteNumber(-max));
  EXPECT_FALSE(qz::isFiniteNumber(inf));
  EXPECT_FALSE(qz::isFiniteNumber(-inf));
  EXPECT_FALSE(qz::isFiniteNumber(nan));
  EXPECT_TRUE(qz::isNumber(inf));
  EXPECT_TRUE(qz::isNumber(0.0));
  EXPECT_FALSE(qz::isNumber(nan));
}

} // namespace
