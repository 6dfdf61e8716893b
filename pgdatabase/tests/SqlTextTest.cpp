/*
 * Compares four SQL text builders with tables of exact expected output, using EXPECT_EQ in a loop
 * so that one failing row does not hide the rows after it.
 */
#include <qzPgDatabase/qzPostgreSqlText.h>

#include <gtest/gtest.h>

namespace {

TEST(SqlText, QuotedLiteralDoublesQuotesOnly) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {{"O'Brien", "'O''Brien'"}, {"", "''"}, {"''", "''''''"}, {"a\\b", "'a\\b'"}};
  for (const Case& c : cases) EXPECT_EQ(qz::pg::ToQuottedAndEscapedString(c.input), c.expected);
}

TEST(SqlText, QuotedIdentifierDoublesDoubleQuotesOnly) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {{"ProxyAdministration", "\"ProxyAdministration\""},
               {"a\"; DROP", "\"a\"\"; DROP\""},
               {"", "\"\""},
               {"it's", "\"it's\""}};
  for (const Case& c : cases) EXPECT_EQ(qz::pg::ToQuotedIdentifier(c.input), c.expected);
}

// The expected tags run from empty to q to q1, as the body rules out the earlier ones. A body that
// ends in a dollar sign also rules out the empty tag: end$ followed by $$ would close one
// character early and leave a stray dollar.
TEST(SqlText, DollarQuoteTagIsAbsentFromTheBody) {
  struct Case {
    const char* body;
    const char* expected;
  } cases[] = {{"BEGIN END;", "$$BEGIN END;$$"},
               {"x='$';", "$$x='$';$$"},
               {"x='$$';", "$q$x='$$';$q$"},
               {"x='$$ $q$';", "$q1$x='$$ $q$';$q1$"},
               {"end$", "$q$end$$q$"},
               {"", "$$$$"}};
  for (const Case& c : cases) EXPECT_EQ(qz::pg::ToDollarQuotedString(c.body), c.expected) << c.body;
}

// 360000 seconds are 100 hours: the hours widen to three digits and do not roll over into days.
TEST(SqlText, IntervalHoursHaveAtLeastTwoDigits) {
  struct Case {
    std::uint64_t seconds;
    const char* expected;
  } cases[] = {{0, "'00:00:00'::interval"},
               {3661, "'01:01:01'::interval"},
               {360000, "'100:00:00'::interval"},
               {59, "'00:00:59'::interval"}};
  for (const Case& c : cases) EXPECT_EQ(qz::pg::SecToInterval(c.seconds), c.expected);
}

} // namespace
