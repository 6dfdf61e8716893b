/*
 * Checks the CSV text that a stream of cells produces, and how a writer spreads rows over numbered
 * files. Cells go through the stream to a device, in memory for the stream tests and on disk for
 * the writer tests. A failed write turns the stream's ok flag false and later cells are dropped;
 * the failure tests look at that flag and, for files, at the log.
 */
#include <qzSystem/qzCsvFileWriter.h>
#include <qzSystem/qzCsvStream.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

namespace {

using qz::qzCsvStream;

// The device points at out and the stream at the device, so the declaration order matters: members
// are built from top to bottom.
struct MemoryCsv {
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device{nullptr, &out};
  qzCsvStream stream;
  MemoryCsv(char separator = ',', char quote = '"', const std::string& endOfRow = "\r\n")
      : stream(&device, separator, quote, endOfRow) {}
};

TEST(CsvStream, QuotesOnlyWhatNeedsIt) {
  MemoryCsv csv(',', '|', "\r\n");
  // The separator in b,c calls for quotes, and the quote in d|e is doubled as well. The line end
  // stands in front of the 1 that follows it.
  csv.stream << "a" << std::string("b,c") << "d|e" << qzCsvStream::EndOfRow() << 1;
  EXPECT_EQ(csv.out.str(), "a,|b,c|,|d||e|\r\n1");
  EXPECT_TRUE(csv.stream.isOk());
}

TEST(CsvStream, CellTextOfEachType) {
  struct Case {
    void (*write)(qzCsvStream&);
    const char* text;
  };
  // A char is written as its number, floating-point values with three significant digits (1234.5
  // becomes 1.23e+03), and a null text leaves no cell, not even a separator.
  const Case cases[] = {
      {[](qzCsvStream& s) { s << true; }, "true"},
      {[](qzCsvStream& s) { s << false; }, "false"},
      {[](qzCsvStream& s) { s << 'A'; }, "65"},
      {[](qzCsvStream& s) { s << static_cast<short>(-7); }, "-7"},
      {[](qzCsvStream& s) { s << static_cast<unsigned char>(200); }, "200"},
      {[](qzCsvStream& s) { s << 4000000000u; }, "4000000000"},
      {[](qzCsvStream& s) { s << std::int64_t{-9000000000}; }, "-9000000000"},
      {[](qzCsvStream& s) { s << std::uint64_t{18000000000000000000u}; }, "18000000000000000000"},
      {[](qzCsvStream& s) { s << 3.14159; }, "3.14"},
      {[](qzCsvStream& s) { s << 1234.5f; }, "1.23e+03"},
      {[](qzCsvStream& s) { s << static_cast<const char*>(nullptr) << "x"; }, "x"},
  };
  for (const Case& c : cases) {
    MemoryCsv csv;
    c.write(csv.stream);
    EXPECT_EQ(csv.out.str(), c.text);
  }
}

TEST(CsvStream, LineBreaksInsideCellsAreQuoted) {
  MemoryCsv csv;
  csv.stream << "one\ntwo"
             << "cr\rhere"
             << ""
             << "end" << qzCsvStream::EndOfRow() << "";
  // An empty cell inside a row stays bare, while one that opens a row is written as a pair of
  // quotes.
  EXPECT_EQ(csv.out.str(), "\"one\ntwo\",\"cr\rhere\",,end\r\n\"\"");
  EXPECT_EQ(csv.stream.getNextCellColIndex(), 1u);
  EXPECT_EQ(csv.stream.getNextCellRowIndex(), 1u);
}

TEST(CsvStream, WithoutDeviceOkTurnsFalseUntilSetDevice) {
  qzCsvStream stream(nullptr, ',', '"', "\n");
  stream << qzCsvStream::EndOfRow();
  EXPECT_FALSE(stream.isOk());
  std::ostringstream out;
  qz::qzIoDeviceStdStreamProxy device(nullptr, &out);
  stream.setDevice(&device);
  EXPECT_TRUE(stream.isOk());
  stream << "a";
  EXPECT_EQ(out.str(), "a");
  stream.setDevice(nullptr);
  stream << "b";
  EXPECT_FALSE(stream.isOk());
}

TEST(CsvStream, ShortWriteDropsLaterCells) {
  MemoryCsv csv;
  csv.stream << "a";
  csv.out.setstate(std::ios_base::badbit);
  csv.stream << "b";
  EXPECT_FALSE(csv.stream.isOk());
  // The device works again, yet the stream keeps its failed state and drops c.
  csv.out.clear();
  csv.stream << "c";
  EXPECT_EQ(csv.out.str(), "a");
}

TEST(CsvFileWriter, RotatesIntoNumberedFiles) {
  qztest::ScopedTempDir dir;
  {
    // Five rows at two per file make files of 2, 2 and 1 rows, and the last row of a file gets no
    // line end.
    qz::qzCsvFileWriter writer(dir.path(), "base", 2, ',', '"', "\r\n", false);
    for (int row = 0; row < 5; ++row) {
      writer.getStream() << "row" << row << qzCsvStream::EndOfRow();
    }
    EXPECT_TRUE(writer.close());
  }
  EXPECT_EQ(qztest::readFile(dir.file("base.csv")), "row,0\r\nrow,1");
  EXPECT_EQ(qztest::readFile(dir.file("base (1).csv")), "row,2\r\nrow,3");
  EXPECT_EQ(qztest::readFile(dir.file("base (2).csv")), "row,4");
  struct stat info;
  EXPECT_NE(::stat(dir.file("base (3).csv").c_str(), &info), 0);
}

TEST(CsvFileWriter, ByteOrderMarkAndAtLeastOneRowPerFile) {
  qztest::ScopedTempDir dir;
  {
    // A limit of 0 still lets one row into each file.
    qz::qzCsvFileWriter writer(dir.path(), "t\xC3\xA9st", 0, ';', '"', "\n", true);
    writer.getStream() << "a;b" << qzCsvStream::EndOfRow();
    writer.getStream() << "c" << qzCsvStream::EndOfRow();
  }
  EXPECT_EQ(qztest::readFile(dir.file("t\xC3\xA9st.csv")), "\xEF\xBB\xBF\"a;b\"");
  EXPECT_EQ(qztest::readFile(dir.file("t\xC3\xA9st (1).csv")), "\xEF\xBB\xBF"
                                                               "c");
}

// Rows are buffered, so the disk's answer comes when a file ends: a file
// the disk took only part of turns the stream false at that end, and the
// writer makes no further file.
TEST(CsvFileWriter, AFileTheDiskTookOnlyPartOfStopsTheWriter) {
  qztest::ScopedTempDir dir;
  qztest::LogCapture log;
  qz::qzCsvFileWriter writer(dir.path(), "big", 200, ',', '"', "\r\n", false);
  {
    qztest::ScopedFileSizeLimit room(4096);
    qzCsvStream* stream = nullptr;
    // The rows come to 6088 bytes with their separators and line ends, beyond the 4096 allowed,
    // but nothing fails while they wait in the buffer.
    for (int row = 0; row < 200; ++row)
      *(stream = &writer.getStream()) << std::string(25, 'c') << row << qzCsvStream::EndOfRow();
    EXPECT_TRUE(stream->isOk()) << "still in the buffer";
    // Asking for a stream after 200 rows ends the first file, and that brings out the failed
    // write.
    writer.getStream() << "a row of the next file";
  }
  EXPECT_FALSE(writer.getStream().isOk());
  EXPECT_FALSE(writer.close());
  EXPECT_EQ(qztest::readFile(dir.file("big.csv")).size(), 4096u);
  EXPECT_FALSE(std::filesystem::exists(dir.file("big (1).csv")));
  EXPECT_EQ(log.count("Fail to write csv file " + dir.file("big.csv")), 1);
}

TEST(CsvFileWriter, UncreatableFileLeavesTheStreamFailing) {
  qztest::ScopedTempDir dir;
  qz::qzCsvFileWriter writer(dir.file("missing-folder"), "base", 10, ',', '"', "\n", false);
  // Capturing starts after the writer is built, so the message counted below comes from getStream.
  qztest::LogCapture log;
  qzCsvStream& stream = writer.getStream();
  EXPECT_EQ(log.count("Fail to open csv file " + dir.file("missing-folder") + "/base.csv"), 1);
  EXPECT_TRUE(stream.isOk());
  stream << "cell";
  EXPECT_FALSE(stream.isOk());
}

} // namespace
