#include <qzRegExp/qzRegExp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::qzRegExp;
using Texts = std::vector<std::string>;

struct SearchCase {
  const char* pattern;
  int caseSensitivity;
  bool minimal;
  std::string text;
  std::int64_t offset;
  std::int64_t found;
  Texts captured;
};

TEST(qzRegExpTest, SearchesFromAnOffsetAndKeepsTheGroups) {
  const SearchCase cases[] = {
      {"b(\\w+)", 0, false, "ab bcd bxy", 0, 3, {"bcd", "cd"}},
      {"b(\\w+)", 0, false, "ab bcd bxy", 2, 3, {"bcd", "cd"}},
      {"b(\\w+)", 0, false, "ab bcd bxy", 4, 7, {"bxy", "xy"}},
      {"b(\\w+)", 0, false, "ab bcd bxy", 8, qzRegExp::sInvalidOffset, {"", ""}},
      // Offsets outside the text find nothing.
      {"b", 0, false, "abc", -1, qzRegExp::sInvalidOffset, {""}},
      {"b", 0, false, "abc", 4, qzRegExp::sInvalidOffset, {""}},
      {"$", 0, false, "abc", 3, 3, {""}},
      // Case value 0 is case-sensitive; any other value folds ASCII case.
      {"entity", 0, false, "ENTITY", 0, qzRegExp::sInvalidOffset, {""}},
      {"entity", 1, false, "ENTITY", 0, 0, {"ENTITY"}},
      // Minimal matching stops at the first closing mark.
      {"\\(\\*[\\s\\S]*\\*\\)", 0, false, "(*a*) x (*b*)", 0, 0, {"(*a*) x (*b*)"}},
      {"\\(\\*[\\s\\S]*\\*\\)", 0, true, "(*a*) x (*b*)", 0, 0, {"(*a*)"}},
      // A group that takes no part gives an empty text, the count stays.
      {"ENTITY\\s+(\\w+)(?:(?:\\s+([^;]*))|(?:\\s*));([\\s\\S]*)END_ENTITY;", 0, true,
       "ENTITY a;\n x : REAL;\nEND_ENTITY;", 0, 0,
       {"ENTITY a;\n x : REAL;\nEND_ENTITY;", "a", "", "\n x : REAL;\n"}},
      {"ENTITY\\s+(\\w+)(?:(?:\\s+([^;]*))|(?:\\s*));([\\s\\S]*)END_ENTITY;", 0, true,
       "ENTITY b SUBTYPE OF (a);END_ENTITY; ENTITY c;END_ENTITY;", 0, 0,
       {"ENTITY b SUBTYPE OF (a);END_ENTITY;", "b", "SUBTYPE OF (a)", ""}},
      // Byte-wise: \w knows no letters beyond ASCII.
      {"\\w+", 0, false, "\xC3\xA9t\xC3\xA9", 0, 2, {"t"}},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text + " from " + std::to_string(c.offset));
    qzRegExp expression(c.pattern, c.caseSensitivity, 30, false);
    ASSERT_TRUE(expression.isValid()) << expression.getErrorString();
    expression.setMinimal(c.minimal);
    EXPECT_EQ(expression.indexIn(c.text, c.offset), c.found);
    EXPECT_EQ(expression.capturedTexts(), c.captured);
    EXPECT_EQ(expression.captureCount(), int(c.captured.size()) - 1);
    EXPECT_EQ(expression.getErrorString(), "");
  }
}

TEST(qzRegExpTest, RemovesEveryMatch) {
  struct Case {
    const char* pattern;
    bool minimal;
    std::string text;
    std::string left;
  } cases[] = {
      {"\\(\\*[\\s\\S]*\\*\\)", true, "a(* one *)b(* two\n*)c", "abc"},
      // The first closing mark ends a comment: what follows the second stays.
      {"\\(\\*[\\s\\S]*\\*\\)", true, "(* (* nested *) *)x", " *)x"},
      {"\\(\\*[\\s\\S]*\\*\\)", false, "a(*1*)b(*2*)c", "ac"},
      {"x", false, "", ""},
      {"x", false, "abc", "abc"},
      // Empty matches remove nothing and do not loop.
      {"y*", false, "ayyb", "ab"},
      {"", false, "abc", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " over " + c.text);
    qzRegExp expression(c.pattern, 0, 30, false);
    expression.setMinimal(c.minimal);
    std::string text = c.text;
    EXPECT_TRUE(expression.remove(text));
    EXPECT_EQ(text, c.left);
  }
}

TEST(qzRegExpTest, AnInvalidPatternFindsNothingAndSaysWhy) {
  qzRegExp expression("(unclosed", 0, 30, false);
  EXPECT_FALSE(expression.isValid());
  EXPECT_NE(expression.getErrorString().find("does not compile"), std::string::npos);
  EXPECT_EQ(expression.captureCount(), 0);
  EXPECT_EQ(expression.indexIn("(unclosed", 0), qzRegExp::sInvalidOffset);
  std::string text = "(unclosed";
  EXPECT_FALSE(expression.remove(text));
  EXPECT_EQ(text, "(unclosed");
  EXPECT_EQ(expression.capturedTexts(), Texts{""});
}

TEST(qzRegExpTest, ARunThatReachesItsLimitFailsInsteadOfFindingNothing) {
  // Nested repeats backtrack exponentially on a subject that cannot match.
  qzRegExp expression("^(a+)+$", 0, 30, false);
  const std::string subject = std::string(40, 'a') + "b";
  EXPECT_EQ(expression.indexIn(subject, 0), qzRegExp::sInvalidOffset);
  EXPECT_NE(expression.getErrorString(), "");
  std::string text = subject;
  EXPECT_FALSE(expression.remove(text));
  EXPECT_EQ(text, subject);
  // The next run that ends normally clears the error.
  EXPECT_EQ(expression.indexIn("aaa", 0), 0);
  EXPECT_EQ(expression.getErrorString(), "");
}

TEST(qzRegExpTest, MinimalMatchingCrossesLongTexts) {
  // A comment as long as a large schema's preamble stays within the limits.
  const std::string body(3 * 1000 * 1000, 'x');
  std::string text = "a(*" + body + "*)b";
  qzRegExp expression("\\(\\*[\\s\\S]*\\*\\)", 0, 30, false);
  expression.setMinimal(true);
  EXPECT_TRUE(expression.remove(text)) << expression.getErrorString();
  EXPECT_EQ(text, "ab");
}

} // namespace
