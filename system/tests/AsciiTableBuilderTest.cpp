/*
 * Compares rendered tables with the exact box-drawing text expected, covering titles, short and
 * empty rows, non-ASCII cells, reset and copying. Cells are streamed in, EndOfRow closes a row,
 * and toString renders what has been gathered so far.
 */
#include <qzSystem/qzAsciiTableBuilder.h>

#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qz::AsciiTableBuilder;
using qz::qzStringUtils;

// Takes a string, not a char, because each box-drawing glyph is several bytes long in UTF-8.
std::string repeat(const char* glyph, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += glyph;
  return text;
}

TEST(AsciiTableBuilder, TitledTableByteForByte) {
  AsciiTableBuilder table("Hi");
  table << "a"
        << "bb" << AsciiTableBuilder::EndOfRow() << "ccc" << AsciiTableBuilder::EndOfRow();
  // A column is its widest cell plus a blank on each side: 3 + 2 = 5 and 2 + 2 = 4. With the
  // divider the title gets 5 + 1 + 4 = 10, so "Hi" has four blanks on either side.
  const std::string expected = "╒" + repeat("═", 10) + "╕\n" +
                               "│    Hi    │\n"
                               "╞" +
                               repeat("═", 5) + "╤" + repeat("═", 4) + "╡\n" +
                               "│ a   │ bb │\n"
                               "├" +
                               repeat("─", 5) + "┼" + repeat("─", 4) + "┤\n" +
                               "│ ccc │    │\n"
                               "└" +
                               repeat("─", 5) + "┴" + repeat("─", 4) + "┘";
  EXPECT_EQ(table.toString(), expected);
}

TEST(AsciiTableBuilder, EmptyTables) {
  AsciiTableBuilder plain;
  EXPECT_EQ(plain.toString(), "## Empty Table ##");
  AsciiTableBuilder titled("T");
  // Closing a row that holds no cells still leaves the table empty.
  titled << AsciiTableBuilder::EndOfRow();
  EXPECT_EQ(titled.toString(), "## Empty Table : T ##");
}

TEST(AsciiTableBuilder, UntitledWithEmptyMiddleRowAndShortRows) {
  AsciiTableBuilder table;
  // The last row is never closed, yet it must be rendered; the empty row between the others must
  // keep its place.
  table << "x" << 12u << AsciiTableBuilder::EndOfRow() << AsciiTableBuilder::EndOfRow() << 2.5;
  EXPECT_EQ(table.toString(), "┌─────┬────┐\n"
                              "│ x   │ 12 │\n"
                              "├─────┼────┤\n"
                              "│     │    │\n"
                              "├─────┼────┤\n"
                              "│ 2.5 │    │\n"
                              "└─────┴────┘");
}

TEST(AsciiTableBuilder, EveryLineHasTheSameWidthInCodePoints) {
  AsciiTableBuilder table("A title much longer than the cells");
  table << "é"
        << "ü" << AsciiTableBuilder::EndOfRow() << "日本語";
  const std::string text = table.toString();
  const std::vector<std::string> lines = qzStringUtils::Split(text, '\n', false);
  // Top border, title, divider, row, divider, row and bottom border make seven, so lines[3] is the
  // first row of cells.
  ASSERT_EQ(lines.size(), 7u);
  for (const std::string& line : lines)
    EXPECT_EQ(qzStringUtils::CountUtf8Char(line), qzStringUtils::CountUtf8Char(lines[0])) << line;
  EXPECT_EQ(qzStringUtils::CountUtf8Char(lines[0]), 36u); // title + 2 borders
  // The last column takes the title's extra width: 3 + 25 code points.
  EXPECT_EQ(lines[3], "│ é   │ ü" + std::string(26, ' ') + "│");
}

TEST(AsciiTableBuilder, ResetAndCopy) {
  AsciiTableBuilder table("old");
  table << "cell";
  AsciiTableBuilder copy(table);
  // The reset drops the title along with the cells, while the copy taken before it must still hold
  // its own.
  table.resetTableBuilder("");
  EXPECT_EQ(table.toString(), "## Empty Table ##");
  EXPECT_NE(copy.toString().find("cell"), std::string::npos);
  // Cells after a rendering go on filling the table.
  table << "again";
  EXPECT_EQ(table.toString(), "┌───────┐\n│ again │\n└───────┘");
}

} // namespace
