/*
 * Checks how a command line is split into a program and its arguments, and how process priorities
 * are named. Each line of the table runs with its own log capture, because a rejected line has to
 * be logged as well as refused. No process is started here.
 */
#include <qzSystem/qzProcess.h>

#include "QzLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::qzProcess;

// The result is true only when a program name was found. A line starting with an empty quoted name
// therefore fails without a log entry, yet still hands out its arguments.
TEST(ProcessCommandLine, SplitsIntoProgramAndArguments) {
  struct Case {
    std::string line;
    bool result;
    std::string program;
    std::vector<std::string> arguments;
    bool logged; // the line is invalid and says so
  };
  // A quote may open a piece but not appear inside an unquoted one, so ab"c" is invalid while "a
  // b"c gives two pieces. An escaped quote does not close its piece, and backslashes are kept as
  // written. Blanks alone fail silently; an empty line or broken UTF-8 is logged.
  const Case cases[] = {
      {"a b", true, "a", {"b"}, false},
      {"\"my prog\" x", true, "my prog", {"x"}, false},
      {"\"\" x", false, "", {"x"}, false},
      {"\t a \t b  ", true, "a", {"b"}, false},
      {"p \"a b\"c \"\" d", true, "p", {"a b", "c", "", "d"}, false},
      {"p \"say \\\"hi\\\"\" q", true, "p", {"say \\\"hi\\\"", "q"}, false},
      {"p \"unterminated x", true, "p", {"unterminated x"}, false},
      {"p a\\b\\ \"c\\\\\"", true, "p", {"a\\b\\", "c\\\\\""}, false},
      {"\xc3\xa9t\xc3\xa9 \"\xe2\x82\xac \xf0\x9f\x99\x82\"",
       true,
       "\xc3\xa9t\xc3\xa9",
       {"\xe2\x82\xac \xf0\x9f\x99\x82"},
       false},
      {"   ", false, "", {}, false},
      {"ab\"c\"", false, "", {}, true},
      {"p x\"", false, "", {}, true},
      {"", false, "", {}, true},
      {"p \xff", false, "", {}, true},
      {"p \xc3", false, "", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    qztest::LogCapture log;
    // Stale contents show that both outputs are replaced, even when the line is refused.
    std::string program = "stale";
    std::vector<std::string> arguments{"stale"};
    EXPECT_EQ(qzProcess::SplitCommandLine(c.line, program, arguments), c.result);
    EXPECT_EQ(program, c.program);
    EXPECT_EQ(arguments, c.arguments);
    EXPECT_EQ(log.count("Invalid command line : " + c.line), c.logged ? 1 : 0);
    if (c.logged) {
      // Stops here unless there is exactly one entry, since the next check indexes it.
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_EQ(log.lines()[0].type, qz::CRITICAL);
    }
  }
}

TEST(ProcessCommandLine, PriorityNames) {
  EXPECT_EQ(qzProcess::ProcessPriorityToString(qzProcess::Low), "Low");
  EXPECT_EQ(qzProcess::ProcessPriorityToString(qzProcess::Normal), "Normal");
  EXPECT_EQ(qzProcess::ProcessPriorityToString(qzProcess::High), "High");
  EXPECT_EQ(qzProcess::ProcessPriorityToString(qzProcess::Inherit), "Inherit");
  EXPECT_EQ(qzProcess::ProcessPriorityToString(static_cast<qzProcess::ProcessPriority>(7)),
            "Unknown");
}

} // namespace
