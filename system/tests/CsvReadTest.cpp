/*
 * Checks how CSV text turns into a table of typed cells, by writing small files into a temporary
 * folder and parsing them. A reader takes its delimiters and file name first, then parses the
 * whole file at once or in chunks that continue where the last call stopped. Many results are
 * compared as text that carries both the type and the value of a cell. The last tests send tables
 * through the writer and back, and there the writer has to be destroyed before the file is read.
 */
#include <qzSystem/qzCsvFileReader.h>
#include <qzSystem/qzCsvFileWriter.h>
#include <qzSystem/qzCsvStream.h>
#include <qzSystem/qzVariant.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

namespace {

using qz::qzCsvFileReader;
using qz::qzVariant;
using tTable = qzCsvFileReader::tTable;

// Writes the type of a cell in front of its text, so that a number 1 and a string "1" differ in a
// comparison and a failed check prints a readable table. A table without rows gives an empty
// string, a row without cells gives "()".
std::string describe(const tTable& table) {
  std::string text;
  for (const auto& row : table) {
    text += "(";
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) text += ", ";
      text += row[i].getTypeAsString() + ":'" + row[i].toString() + "'";
    }
    text += ")\n";
  }
  return text;
}

// The detour through std::string makes the cell a string variant. The text stops at the first NUL,
// so these literals cannot carry one.
qzVariant S(const char* text) { return qzVariant(std::string(text)); }

struct ReadCase {
  const char* name;
  std::string content;
  char column;
  char quote;
  // With true, 1 and 2.5 are expected as numbers and an empty cell as 0; with false the cells stay
  // strings, the empty one included.
  bool guess;
  tTable expected;
};

TEST(CsvFileReader, ParsesTheTableOfCases) {
  // In the first case the quote is |, so |b,c| keeps its comma and the doubled quote in |d||e|
  // yields d|e. A line end closes a row but opens none, so "a\r\n" gives one row, while an empty
  // line between two others gives a row with one empty cell.
  const ReadCase cases[] = {
      {"quoted cells and typing",
       "a,|b,c|,|d||e|\n1,2.5,x",
       ',',
       '|',
       true,
       {{S("a"), S("b,c"), S("d|e")}, {qzVariant(1), qzVariant(2.5), S("x")}}},
      {"other column delimiter", "a;b", ';', '"', true, {{S("a"), S("b")}}},
      {"quoted CR LF kept, CR LF line ends dropped",
       "\"x\r\ny\",z\r\nnext\r\n",
       ',',
       '"',
       false,
       {{S("x\r\ny"), S("z")}, {S("next")}}},
      {"empty file", "", ',', '"', true, {}},
      {"trailing delimiter with line end", "x,\n", ',', '"', true, {{S("x"), qzVariant(0)}}},
      {"trailing delimiter without typing", "x,\n", ',', '"', false, {{S("x"), S("")}}},
      {"a delimiter at the end of the file opens an empty cell",
       "a,b,",
       ',',
       '"',
       false,
       {{S("a"), S("b"), S("")}}},
      {"an empty quoted cell at the end of the file is a row",
       "a\n\"\"",
       ',',
       '"',
       false,
       {{S("a")}, {S("")}}},
      {"a line end at the end of the file adds no row", "a\r\n", ',', '"', false, {{S("a")}}},
      {"quote opens anywhere in a cell", "ab|cd|e", ',', '|', false, {{S("abcde")}}},
      {"byte-order mark stays in the first cell",
       "\xEF\xBB\xBFh,i",
       ',',
       '"',
       false,
       {{S("\xEF\xBB\xBFh"), S("i")}}},
      {"UTF-8 passes through",
       "\xC3\xA9t\xC3\xA9,\xE2\x82\xAC",
       ',',
       '"',
       false,
       {{S("\xC3\xA9t\xC3\xA9"), S("\xE2\x82\xAC")}}},
      {"empty quoted cell and empty line",
       "\"\",a\n\nb",
       ',',
       '"',
       false,
       {{S(""), S("a")}, {S("")}, {S("b")}}},
  };
  qztest::ScopedTempDir dir;
  int index = 0;
  for (const ReadCase& c : cases) {
    const std::string path = dir.file("case" + std::to_string(index++) + ".csv");
    qztest::writeFile(path, c.content);
    qzCsvFileReader reader(c.guess);
    reader.setColumnDelimiter(c.column);
    reader.setStringDelimiter(c.quote);
    reader.setFileName(path);
    EXPECT_TRUE(reader.parseCsvFile()) << c.name << ": " << reader.getLastError();
    EXPECT_EQ(describe(reader.getTable()), describe(c.expected)) << c.name;
    EXPECT_TRUE(reader.getLastError().empty()) << c.name;
  }
}

TEST(CsvFileReader, MaxColumnCount) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("a.csv"), "a\nb,c,d\ne,f\n");
  qzCsvFileReader reader;
  reader.setFileName(dir.file("a.csv"));
  ASSERT_TRUE(reader.parseCsvFile());
  // The rows have 1, 3 and 2 cells: the answer is the widest row, neither the first nor the last.
  EXPECT_EQ(reader.getMaxColumnCount(), 3u);
}

TEST(CsvFileReader, MalformedUtf8FailsWithTheDecoderText) {
  struct Case {
    std::string content;
    const char* error;
    std::size_t rowsKept;
  };
  // The byte FF never occurs in UTF-8, ED A0 80 would encode the surrogate D800, and E2 82 is a
  // three-byte sequence cut after two. Only finished rows are counted: in the last case a,b is
  // kept and the row begun with c is not.
  const Case cases[] = {
      {"ok\n\xFF bad", "Invalid UTF-8", 1},
      {"\xED\xA0\x80", "Invalid code point", 0},
      {"a,b\nc\xE2\x82", "Not enough space", 1},
  };
  qztest::ScopedTempDir dir;
  for (const Case& c : cases) {
    qztest::writeFile(dir.file("bad.csv"), c.content);
    qzCsvFileReader reader;
    reader.setFileName(dir.file("bad.csv"));
    EXPECT_FALSE(reader.parseCsvFile());
    EXPECT_EQ(reader.getLastError(), c.error);
    EXPECT_EQ(reader.getTable().size(), c.rowsKept) << "rows before the failure stay";
  }
}

TEST(CsvFileReader, HeaderCellLimit) {
  qztest::ScopedTempDir dir;
  // One character more than the 65535 a cell of the first row may hold.
  const std::string big(65536, 'h');
  qztest::writeFile(dir.file("head.csv"), big + "\nx");
  qzCsvFileReader header;
  header.setFileName(dir.file("head.csv"));
  EXPECT_FALSE(header.parseCsvFile());
  EXPECT_EQ(header.getLastError(),
            "Header cell size during parsing exceed max size of 65535 characters");

  qztest::writeFile(dir.file("body.csv"), "x\n" + big + "\ny\n" + big);
  qzCsvFileReader body(false);
  body.setFileName(dir.file("body.csv"));
  ASSERT_TRUE(body.parseCsvFile()) << body.getLastError();
  ASSERT_EQ(body.getTable().size(), 4u);
  EXPECT_EQ(body.getTable()[1][0].getString(), big);
  // Chunks that start afresh still read the long cell: the limit is for the
  // file's first row only.
  qzCsvFileReader chunked(false);
  chunked.setFileName(dir.file("body.csv"));
  bool finished = false;
  ASSERT_TRUE(chunked.parseFirst(finished, 1));
  // Passing true drops the row x read by parseFirst, so the long cell is at index 0 of the table.
  ASSERT_TRUE(chunked.parseNext(finished, true, 1)) << chunked.getLastError();
  EXPECT_EQ(chunked.getTable().at(0).at(0).getString(), big);
}

TEST(CsvFileReader, ChunkedParsing) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("five.csv"), "1\n2\n3\n4\n5\n");
  qzCsvFileReader reader;
  reader.setFileName(dir.file("five.csv"));
  bool finished = true;
  ASSERT_TRUE(reader.parseFirst(finished, 2));
  EXPECT_EQ(reader.getTable().size(), 2u);
  EXPECT_FALSE(finished);
  // With false the new rows are added to the old ones: the table grows from 2 to 4, and the next
  // call finds a single row left, giving 5 and the end of the file.
  ASSERT_TRUE(reader.parseNext(finished, false, 2));
  EXPECT_EQ(reader.getTable().size(), 4u);
  EXPECT_FALSE(finished);
  ASSERT_TRUE(reader.parseNext(finished, false, 2));
  EXPECT_EQ(reader.getTable().size(), 5u);
  EXPECT_TRUE(finished);
  // Reading on at the end still succeeds; the true empties the table and nothing comes to refill
  // it.
  ASSERT_TRUE(reader.parseNext(finished, true, 0));
  EXPECT_TRUE(reader.getTable().empty());
  EXPECT_TRUE(finished);
}

TEST(CsvFileReader, OpeningRules) {
  qztest::ScopedTempDir dir;
  qzCsvFileReader reader;
  reader.setFileName(dir.file("late.csv"));
  // The file is tried as soon as its name is set, so the error stands before any parse call.
  EXPECT_EQ(reader.getLastError(), "Failed to open the file");
  EXPECT_FALSE(reader.parseCsvFile());
  EXPECT_EQ(reader.getLastError(), "Failed to open the file");
  bool finished = false;
  EXPECT_FALSE(reader.parseFirst(finished, 10));
  EXPECT_FALSE(reader.parseNext(finished, false, 10));
  // The same name again does not retry, even once the file exists.
  qztest::writeFile(dir.file("late.csv"), "a\n");
  reader.setFileName(dir.file("late.csv"));
  EXPECT_FALSE(reader.parseCsvFile());

  // A folder opens as a stream here but is no file to read.
  qzCsvFileReader folder;
  folder.setFileName(dir.path());
  EXPECT_EQ(folder.getLastError(), "Failed to open the file");
  EXPECT_FALSE(folder.parseCsvFile());

  qztest::writeFile(dir.file("open.csv"), "a\nb\n");
  reader.setFileName(dir.file("open.csv"));
  ASSERT_TRUE(reader.parseCsvFile());
  ASSERT_TRUE(reader.parseCsvFile()) << "starts again from the first byte";
  EXPECT_EQ(reader.getTable().size(), 2u);
}

TEST(CsvFileReader, CopiesReadOnTheirOwn) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("rows.csv"), "1\n2\n3\n4\n");
  auto reader = std::make_unique<qzCsvFileReader>();
  reader->setFileName(dir.file("rows.csv"));
  bool finished = false;
  ASSERT_TRUE(reader->parseFirst(finished, 1));
  // Copied after one row, so both readers stand before row 2. The original then advances and is
  // destroyed, and the copy must still read row 2 from its own place.
  qzCsvFileReader copy(*reader);
  ASSERT_TRUE(reader->parseNext(finished, true, 1));
  EXPECT_EQ(reader->getTable().at(0).at(0), qzVariant(2));
  reader.reset();
  ASSERT_TRUE(copy.parseNext(finished, true, 1));
  EXPECT_EQ(copy.getTable().at(0).at(0), qzVariant(2)) << "same place as the original";
  qzCsvFileReader assigned;
  assigned = copy;
  // A full parse begins at the first byte, whatever place was copied: 4 rows here, while copy
  // keeps its one row.
  ASSERT_TRUE(assigned.parseCsvFile());
  EXPECT_EQ(assigned.getTable().size(), 4u);
  EXPECT_EQ(copy.getTable().size(), 1u);
}

TEST(CsvFileReader, TruncatedFilesNeverFailUnsafely) {
  qztest::ScopedTempDir dir;
  // The literal is split because the hex escape would otherwise take the a and d that follow as
  // further digits. Cuts at lengths 2, 17 and 18 fall inside a multi-byte character.
  const std::string full = "h\xC3\xA9"
                           "ad,|q,|||x\n|,\xE2\x82\xAC\r\n1,2";
  for (std::size_t length = 0; length <= full.size(); ++length) {
    qztest::writeFile(dir.file("cut.csv"), full.substr(0, length));
    qzCsvFileReader reader;
    reader.setStringDelimiter('|');
    reader.setFileName(dir.file("cut.csv"));
    const bool ok = reader.parseCsvFile();
    // Success and an empty error text must go together, and the one failure accepted below is that
    // of an unfinished character.
    EXPECT_EQ(ok, reader.getLastError().empty()) << length;
    if (!ok) {
      EXPECT_EQ(reader.getLastError(), "Not enough space") << length;
    }
  }
}

// Tables whose last row ends in an empty cell: the writer ends no row, so
// the reader alone decides whether that cell survives.
TEST(CsvRoundTrip, LastRowEndingInAnEmptyCell) {
  const std::vector<std::vector<std::vector<std::string>>> tables = {
      {{"a", "b"}, {"c", ""}},
      {{"a"}, {""}},
      {{""}},
      {{"", ""}, {"", "x", ""}},
  };
  for (const auto& table : tables) {
    qztest::ScopedTempDir dir;
    {
      // The inner block destroys the writer before the file is read, since rows are buffered until
      // a file ends. The limit of 100 rows keeps the table in one file.
      qz::qzCsvFileWriter writer(dir.path(), "last", 100, ',', '"', "\r\n", false);
      for (const auto& row : table) {
        qz::qzCsvStream& stream = writer.getStream();
        for (const std::string& cell : row) stream << cell;
        stream << qz::qzCsvStream::EndOfRow();
      }
    }
    // Without typing, as an empty cell would otherwise come back as the number 0.
    qzCsvFileReader reader(false);
    reader.setFileName(dir.file("last.csv"));
    ASSERT_TRUE(reader.parseCsvFile()) << reader.getLastError();
    tTable expected;
    for (const auto& row : table) {
      expected.emplace_back();
      for (const std::string& cell : row) expected.back().push_back(qzVariant(cell));
    }
    EXPECT_EQ(describe(reader.getTable()), describe(expected))
        << qztest::readFile(dir.file("last.csv"));
  }
}

// Awkward cells written by our writer read back as the same table.
TEST(CsvRoundTrip, AwkwardCells) {
  const std::vector<std::vector<std::string>> table = {
      {"plain", "with,comma", "with \"quotes\"", "\"", "\"\""},
      {"line\nbreak", "cr\rhere", "crlf\r\nboth", "", " lead and trail "},
      {"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", ";", "'single'", "=1+1", "\t"},
      {"", "", "", "", "end"},
  };
  // With | as the quote, the double quotes in the table are plain text, so the same cells test
  // both roles.
  for (char quote : {'"', '|'}) {
    qztest::ScopedTempDir dir;
    {
      qz::qzCsvFileWriter writer(dir.path(), "round", 100, ',', quote, "\r\n", false);
      for (const auto& row : table) {
        qz::qzCsvStream& stream = writer.getStream();
        for (const std::string& cell : row) stream << cell;
        stream << qz::qzCsvStream::EndOfRow();
        ASSERT_TRUE(stream.isOk());
      }
    }
    qzCsvFileReader reader(false);
    reader.setStringDelimiter(quote);
    reader.setFileName(dir.file("round.csv"));
    ASSERT_TRUE(reader.parseCsvFile()) << reader.getLastError();
    // Sizes are asserted before cells are indexed, since a short table would send the loops past
    // its end.
    ASSERT_EQ(reader.getTable().size(), table.size());
    for (std::size_t r = 0; r < table.size(); ++r) {
      ASSERT_EQ(reader.getTable()[r].size(), table[r].size()) << "row " << r;
      for (std::size_t c = 0; c < table[r].size(); ++c) {
        EXPECT_EQ(reader.getTable()[r][c].getString(), table[r][c]) << r << "," << c;
      }
    }
  }
}

} // namespace
