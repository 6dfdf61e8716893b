/*
 * Checks identifiers, clocks, formatted time, the process id and random bytes, each against the C
 * library or against a property that the result must have. Clock readings are bracketed by
 * readings taken before and after, with slack where two clocks may disagree. The random tests swap
 * a generator that belongs to the whole process, so the test that installs one puts the built-in
 * one back, and the failing one is installed only in a child process.
 */
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include "LocaleGuard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using qz::qzSystemUtils;

namespace {

// Upper-case digits fail. An empty text passes, so the callers check the length first. The cast is
// needed because isdigit is undefined for negative char values.
bool isLowerHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
  });
}

TEST(SystemUtilsUuid, BracedAndBareFormsAreLowerCaseVersion4) {
  const std::string braced = qzSystemUtils::CreateUuid(true);
  // 32 digits, 4 hyphens and 2 braces make 38.
  ASSERT_EQ(braced.size(), 38u) << braced;
  EXPECT_EQ(braced.front(), '{');
  EXPECT_EQ(braced.back(), '}');
  // The opening brace shifts everything by one: 8 digits fill positions 1 to 8, so the first
  // hyphen is at 9, and groups of four put the others at 14, 19 and 24.
  for (const std::size_t hyphen : {9u, 14u, 19u, 24u}) EXPECT_EQ(braced[hyphen], '-') << braced;
  std::string digits;
  for (const char c : braced.substr(1, 36))
    if (c != '-') digits.push_back(c);
  EXPECT_TRUE(isLowerHex(digits)) << braced;
  EXPECT_EQ(braced[15], '4') << "version nibble of " << braced;
  // The first digit of the fourth group starts with the bits 10, which leaves 8, 9, a and b.
  EXPECT_NE(std::string("89ab").find(braced[20]), std::string::npos) << "variant of " << braced;
  EXPECT_TRUE(qz::qzStringUtils::IsUUID(braced));

  const std::string bare = qzSystemUtils::CreateUuid(false);
  ASSERT_EQ(bare.size(), 32u) << bare;
  EXPECT_TRUE(isLowerHex(bare)) << bare;
  // Without brace and hyphens the version digit follows 8 + 4 digits, at index 12.
  EXPECT_EQ(bare[12], '4');
}

TEST(SystemUtilsUuid, AMillionDrawsAreAllDifferent) {
  constexpr std::size_t kDraws = 1000000;
  // Packed to 16 bytes each, a million identifiers take 16 MB. Sorting then puts equal ones side
  // by side, so one pass finds any duplicate. With 122 random bits a chance duplicate is out of
  // the question, at about 1 in 10^25.
  std::vector<std::array<unsigned char, 16>> drawn(kDraws);
  for (auto& uuid : drawn) {
    const std::string text = qzSystemUtils::CreateUuid(false);
    ASSERT_EQ(text.size(), 32u);
    // Handles lower-case digits only: "4f" becomes 4 << 4 | 15, which is 79.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < 16; ++i)
      uuid[i] = static_cast<unsigned char>(nibble(text[2 * i]) << 4 | nibble(text[2 * i + 1]));
  }
  std::sort(drawn.begin(), drawn.end());
  EXPECT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
}

TEST(SystemUtilsClock, TimeBaseNeverGoesBackAcrossThreads) {
  // Each reading is taken and compared under one lock, so the readings form
  // a single sequence over all threads.
  std::mutex lock;
  std::int64_t last = qzSystemUtils::GetTimeBaseMs();
  // Written under the lock and read after all threads are joined, so it need not be atomic.
  bool backwards = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        std::lock_guard<std::mutex> guard(lock);
        const std::int64_t now = qzSystemUtils::GetTimeBaseMs();
        if (now < last) backwards = true;
        last = now;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(backwards);
  EXPECT_EQ(qzSystemUtils::GetTimeBaseSec(), qzSystemUtils::GetTimeBaseMs() / 1000);
}

TEST(SystemUtilsClock, EpochTimeAgreesWithTheCLibrary) {
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  const std::int64_t ms = qzSystemUtils::GetMSecElapsedSinceEpoch();
  const std::int64_t sec = qzSystemUtils::GetSecElapsedSinceEpoch();
  // time() reads the kernel's coarse clock, which may trail the precise one
  // by a tick: across a second boundary it can still show the old second.
  const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr)) + 1;
  // Division drops the milliseconds, as time() drops the fraction, so both sides count whole
  // seconds.
  EXPECT_GE(ms / 1000, before);
  EXPECT_LE(ms / 1000, after);
  EXPECT_GE(sec, before);
  EXPECT_LE(sec, after);
}

TEST(SystemUtilsClock, FormattedTime) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  const std::string year = qzSystemUtils::GetCurrentTimeAsString("%Y", false);
  EXPECT_EQ(year.size(), 4u);
  // The year may turn between the two readings only at New Year's midnight.
  EXPECT_NEAR(std::stoi(year), utc.tm_year + 1900, 1);

  // Names stay English under a German process locale.
  qztest::ScopedProcessLocale german("de_DE.UTF-8");
  const std::string month = qzSystemUtils::GetCurrentTimeAsString("%B", true);
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  // Only membership is checked, so a month that changes during the test does no harm.
  EXPECT_NE(std::find(std::begin(kMonths), std::end(kMonths), month), std::end(kMonths)) << month;

  // Without a percent sign the output is as long as the format. 79 characters come back whole and
  // 90 give an empty string, so a text that is too long is dropped, not cut.
  EXPECT_EQ(qzSystemUtils::GetCurrentTimeAsString(std::string(90, 'x').c_str(), true), "");
  EXPECT_EQ(qzSystemUtils::GetCurrentTimeAsString(std::string(79, 'x').c_str(), true),
            std::string(79, 'x'));
}

TEST(SystemUtilsIds, ProcessIdIsThisProcess) {
  EXPECT_EQ(qzSystemUtils::GetCurrentProcessID(), static_cast<std::uint64_t>(::getpid()));
}

int gFakeCalls = 0;
// Returns 7 and not 1 to show that any non-zero result counts as success; failingGenerator below
// returns 0 for failure.
int fillWithAB(unsigned char* data, int count) {
  ++gFakeCalls;
  std::fill(data, data + count, static_cast<unsigned char>(0xAB));
  return 7;
}

TEST(SystemUtilsRand, InstalledGeneratorAndBuiltInRestore) {
  std::vector<unsigned char> bytes(64, 0);
  qzSystemUtils::SetRandGenerator(&fillWithAB);
  qzSystemUtils::Rand(bytes.data(), bytes.size());
  EXPECT_EQ(gFakeCalls, 1);
  EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0xAB; }));

  // Null brings the built-in generator back. The unchanged call count below shows that the fake is
  // no longer asked.
  qzSystemUtils::SetRandGenerator(nullptr);
  qzSystemUtils::Rand(bytes.data(), bytes.size());
  EXPECT_EQ(gFakeCalls, 1);
  // 64 bytes of 0xAB from a real source: chance 2^-512.
  EXPECT_FALSE(std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == 0xAB; }));

  // A request for no bytes must return normally even with a null pointer.
  qzSystemUtils::Rand(nullptr, 0);
}

int failingGenerator(unsigned char*, int) { return 0; }

// Bytes a generator could not fill must never be used as if random.
TEST(SystemUtilsRandDeathTest, FailingGeneratorEndsTheProcess) {
  // In this style the child runs the test binary afresh instead of continuing from a bare fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<unsigned char> bytes(16, 0);
  // The statement runs in the child only, so the failing generator never reaches this process.
  EXPECT_DEATH(
      {
        qzSystemUtils::SetRandGenerator(&failingGenerator);
        qzSystemUtils::Rand(bytes.data(), bytes.size());
      },
      "");
  qzSystemUtils::Rand(bytes.data(), bytes.size()); // the built-in one, still installed here
}

} // namespace
