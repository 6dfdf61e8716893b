#pragma once

#include <qzSystem/qzVariant.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace qz {

/// Reads a UTF-8 delimiter-separated file into rows of variants, in chunks of
/// rows, through a read window of at most 1 MiB: a file of any size is read
/// in bounded memory with parseFirst and parseNext(..., clearTable = true).
///
/// A cell may be enclosed in string delimiters (default '"'), inside which
/// column delimiters (default ','), CR and LF are cell text and a doubled
/// string delimiter stands for one. Rows end at LF; CR outside quotes is
/// dropped. A last line without LF is a row too, and a delimiter or an empty
/// quoted cell at its end opens an empty cell ('c,' gives 'c' and ''). With
/// type guessing each cell becomes an INTEGER, REAL or STRING variant by its
/// text (qzVariant::BuildFromString), else always a STRING.
///
/// Failures: a false result and getLastError ("Failed to open the file",
/// the UTF-8 decoder's text, or the header cell limit). Rows parsed before a
/// failure stay in the table. One thread at a time; a copy opens its own
/// handle on the same file.
class QZSYSTEM_EXPORT qzCsvFileReader {
public:
  using tRow = std::vector<qzVariant>;
  using tTable = std::vector<tRow>;

  static constexpr std::size_t kWindowSize = 1024 * 1024;
  static constexpr std::size_t kMaxHeaderCellSize = 65535;

  explicit qzCsvFileReader(bool enableTypeGuess = true);
  ~qzCsvFileReader();
  qzCsvFileReader(const qzCsvFileReader& other);
  qzCsvFileReader& operator=(const qzCsvFileReader& other);

  /// Opens the file; the name already stored does nothing (no retry after a
  /// failed open, no reopening).
  void setFileName(const std::string& utf8Path);
  void setColumnDelimiter(char delimiter) { mColumnDelimiter = delimiter; }
  void setStringDelimiter(char delimiter) { mStringDelimiter = delimiter; }
  void setEnableTypeGuess(bool enable) { mTypeGuessing = enable; }

  /// Parses the whole file, from its first byte, into the table.
  bool parseCsvFile();
  /// Starts a parse and reads up to maxRows rows.
  bool parseFirst(bool& finished, std::size_t maxRows);
  /// Reads up to maxRows (at least one) further rows and appends them to the
  /// table, emptied first when clearTable; finished tells the end of file.
  bool parseNext(bool& finished, bool clearTable, std::size_t maxRows);

  const tTable& getTable() const { return mTable; }
  unsigned getMaxColumnCount() const { return mMaxColumnCount; }
  const std::string& getLastError() const { return mLastError; }

protected:
  bool startParsing();
  /// Refills the window so that it holds a whole UTF-8 sequence unless the
  /// file ends inside one; more tells whether file bytes remain unread.
  bool getData(bool& more);

private:
  bool parseRows(bool& finished, std::size_t maxRows);
  void endCell();
  void endRow();
  void openStream();

  std::unique_ptr<std::ifstream> mInput;
  std::size_t mWindowStart = 0;
  std::size_t mWindowEnd = 0;
  std::int64_t mFileSize = 0;
  std::int64_t mBytesRead = 0;
  tTable mTable;
  std::string mFileName;
  std::string mLastError;
  std::vector<char> mCell;
  std::vector<char> mWindow;
  std::vector<char> mRowBuffer;
  std::vector<std::int64_t> mCellLengths;
  std::uint32_t mMaxColumnCount = 0;
  // Rows ended since startParsing: the header limit applies to the first row
  // of the file, not to the first row of each chunk.
  std::uint64_t mRowsParsed = 0;
  char mColumnDelimiter = ',';
  char mStringDelimiter = '"';
  bool mTypeGuessing;
};

} // namespace qz
