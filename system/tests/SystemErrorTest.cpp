/*
 * Checks that an error code prints as its text followed by the code in parentheses, that codes
 * without a text, negative or large, print as Unknown Error, and that a default-made value holds
 * code 0.
 */
#include <qzSystem/SystemError.h>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(SystemError, TextsOnOneLineWithTheCode) {
  struct Case {
    int code;
    const char* expected;
  };
  const Case cases[] = {
      {0, "Success (0)"},
      {EACCES, "Permission denied (13)"},
      {ENOENT, "No such file or directory (2)"},
      {-5, "Unknown Error (-5)"},
      {99999, "Unknown Error (99999)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qz::SystemError(c.code).toString(), c.expected) << c.code;
    EXPECT_EQ(qz::SystemError(c.code).getErrorCode(), c.code);
  }
  EXPECT_EQ(qz::SystemError().getErrorCode(), 0);
  qz::SystemError copy = qz::SystemError(EACCES);
  EXPECT_EQ(copy.toString(), "Permission denied (13)");
}

} // namespace
