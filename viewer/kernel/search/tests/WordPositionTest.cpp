/*
 * Runs one table of texts and cursor positions through the three static word functions of the
 * completer, which must agree on where a word starts.
 */
#include <KalKernel/kalSearchCompleter.h>

#include <gtest/gtest.h>

namespace {

using kal::kalSearchCompleter;

TEST(KalKernelWordPosition, StartAndWordsAroundTheCursor) {
  struct Case {
    const char* text;
    int position;
    int start;
    const char* incomplete;
    const char* complete;
  };
  // The character before the cursor decides: at 4 in "ab cd" it is "c", giving start 3, "c" and
  // "cd". At 3 it is the space, which then opens the word " cd". Positions outside the text give
  // -1 and empty words.
  const Case cases[] = {
      {"ab cd", 5, 3, "cd", "cd"},   {"ab cd", 4, 3, "c", "cd"},    {"ab cd", 3, 2, " ", " cd"},
      {"ab cd", 0, 0, "a", "ab"},    {"ab cd", 1, 0, "a", "ab"},    {"ab cd", 2, 0, "ab", "ab"},
      {"ab cd", 6, -1, "", ""},      {"ab cd", -1, -1, "", ""},     {"", 0, -1, "", ""},
      {" x", 2, 0, " x", " x"},      {" x", 1, 0, " ", " x"},        {"a\tb", 3, 2, "b", "b"},
      {"ab  cd", 4, 3, " ", " cd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(kalSearchCompleter::GetWordStartPosition(text, c.position), c.start);
    EXPECT_EQ(kalSearchCompleter::GetIncompleteWord(text, c.position), QString::fromUtf8(c.incomplete));
    EXPECT_EQ(kalSearchCompleter::GetCompleteWord(text, c.position), QString::fromUtf8(c.complete));
  }
}

} // namespace
