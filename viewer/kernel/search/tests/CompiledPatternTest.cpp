/*
 * Checks the spans that a compiled pattern finds, the handling of start offsets, a refused pattern
 * and the match limit.
 */
#include <KalKernel/CQLCompiledPattern.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using qz::CQLCompiledPattern;

TEST(KalKernelCompiledPattern, FindsSpansFromAStartAndGivesUpAtItsLimits) {
  const std::unique_ptr<const CQLCompiledPattern> ab(CQLCompiledPattern::Compile("ab"));
  ASSERT_TRUE(ab);
  struct Case {
    const char* subject;
    std::size_t start;
    bool found;
    std::size_t begin;
    std::size_t end;
  };
  // From 1 in "abab" the match at 0 lies behind the start, so the one from 2 to 4 is found; from 3
  // only "b" is left. For "ab", start 2 is the end and is still searched, while 3 lies past it and
  // is refused.
  for (const Case& c : {Case{"xABy", 0, true, 1, 3}, Case{"abab", 1, true, 2, 4}, Case{"abab", 3, false, 0, 0},
                        Case{"ab", 2, false, 0, 0}, Case{"ab", 3, false, 0, 0}, Case{"", 0, false, 0, 0}}) {
    std::size_t begin = 0;
    std::size_t end = 0;
    EXPECT_EQ(ab->find(c.subject, c.start, begin, end), c.found) << c.subject << " from " << c.start;
    // The offsets are compared only after a match, as a failed find does not set them.
    if (c.found) {
      EXPECT_EQ(begin, c.begin) << c.subject;
      EXPECT_EQ(end, c.end) << c.subject;
    }
  }
  EXPECT_TRUE(ab->matches("zzAb"));
  EXPECT_EQ(CQLCompiledPattern::Compile("(ab"), nullptr);

  // Nested quantifiers on a subject that almost matches backtrack
  // exponentially: the match limit ends the run as no match.
  const std::unique_ptr<const CQLCompiledPattern> explosive(CQLCompiledPattern::Compile("^(a+)+$"));
  ASSERT_TRUE(explosive);
  std::size_t begin = 0;
  std::size_t end = 0;
  EXPECT_FALSE(explosive->find(std::string(40, 'a') + "!", 0, begin, end));
  // The same pattern without the "!" still matches all 40 letters, so the limits leave an ordinary
  // run alone.
  EXPECT_TRUE(explosive->find(std::string(40, 'a'), 0, begin, end));
  EXPECT_EQ(end, 40u);
}

} // namespace
