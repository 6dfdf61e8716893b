#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qz {

class qzIoDevice;

/// Writes delimiter-separated cells to a byte device through stream
/// insertion; `stream << EndOfRow()` ends a row. A cell holding the
/// separator, the quote character, CR or LF is enclosed in quote characters
/// with inner quotes doubled, which is what qzCsvFileReader reads back as one
/// cell. A row's end is written only when the next row's first cell comes, so
/// a file never ends with an end-of-row sequence; an empty first cell of a
/// row is written as two quote characters, so that a last row holding only
/// an empty cell is still there for the reader.
///
/// Failures: a short write, or a cell or row end without a device, clears the
/// ok flag and later cells are dropped until setDevice. The device is not
/// owned. One thread at a time.
class QZSYSTEM_EXPORT qzCsvStream {
public:
  struct EndOfRow {};

  qzCsvStream(qzIoDevice* device, char separator, char quote, const std::string& endOfRow);
  ~qzCsvStream();
  qzCsvStream(const qzCsvStream&);
  qzCsvStream& operator=(const qzCsvStream&);

  /// Starts afresh on device: row and column 0, ok again.
  void setDevice(qzIoDevice* device);

  qzCsvStream& operator<<(const std::string& cell);
  /// A null pointer writes nothing at all, not even a separator.
  qzCsvStream& operator<<(const char* cell);
  qzCsvStream& operator<<(bool cell);
  /// Numbers in the "C" locale; a char is written as its number.
  qzCsvStream& operator<<(char cell);
  qzCsvStream& operator<<(short cell);
  qzCsvStream& operator<<(int cell);
  qzCsvStream& operator<<(unsigned char cell);
  qzCsvStream& operator<<(unsigned short cell);
  qzCsvStream& operator<<(unsigned int cell);
  qzCsvStream& operator<<(long cell);
  qzCsvStream& operator<<(unsigned long cell);
  qzCsvStream& operator<<(long long cell);
  qzCsvStream& operator<<(unsigned long long cell);
  /// Three significant digits in general notation (1234.5 gives 1.23e+03).
  qzCsvStream& operator<<(float cell);
  qzCsvStream& operator<<(double cell);
  qzCsvStream& operator<<(EndOfRow);

  unsigned getNextCellColIndex() const { return mColumnIndex; }
  unsigned getNextCellRowIndex() const { return mRowIndex; }
  bool isOk() const { return mOk; }
  void setError() { mOk = false; }

private:
  void writeCell(const std::string& cell);
  void writeCell(const char* cell, std::size_t length);
  bool writeAll(const char* bytes, std::size_t length);

  std::vector<char> mScratch;
  std::string mEndOfRow;
  qzIoDevice* mDevice;
  std::uint32_t mRowIndex = 0;
  std::uint32_t mColumnIndex = 0;
  char mSeparator;
  char mQuote;
  bool mOk = true;
};

} // namespace qz
