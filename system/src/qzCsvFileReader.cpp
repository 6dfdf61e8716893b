/*
 * Parses a delimited text file into a table of rows, whole or in batches, reading it through a
 * sliding window of bytes. A parse begins with parseCsvFile or parseFirst, which rewind and
 * measure the file; parseNext then goes on from the window position the last batch left. parseRows
 * splits the characters by quote state and gathers text in mCell, endCell moves it to mRowBuffer
 * and notes its length, and endRow cuts the buffer into the cells of a new table row. Failures
 * return false, and rows completed before them stay in the table.
 */
#include <qzSystem/qzCsvFileReader.h>

#include <qzSystem/qzDirUtils.h>

#include <utf8.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <fstream>

namespace qz {

namespace {

// Lies above the highest Unicode code point, 0x10FFFF, so no decoded character equals it.
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFFu;

} // namespace

qzCsvFileReader::qzCsvFileReader(bool enableTypeGuess) : mTypeGuessing(enableTypeGuess) {
  mCell.reserve(1024);
  mRowBuffer.reserve(128 * 1024);
  mCellLengths.reserve(128);
}

qzCsvFileReader::~qzCsvFileReader() = default;

qzCsvFileReader::qzCsvFileReader(const qzCsvFileReader& other)
    : mWindowStart(other.mWindowStart), mWindowEnd(other.mWindowEnd), mFileSize(other.mFileSize),
      mBytesRead(other.mBytesRead), mTable(other.mTable), mFileName(other.mFileName),
      mLastError(other.mLastError), mCell(other.mCell), mWindow(other.mWindow),
      mRowBuffer(other.mRowBuffer), mCellLengths(other.mCellLengths),
      mMaxColumnCount(other.mMaxColumnCount), mRowsParsed(other.mRowsParsed),
      mColumnDelimiter(other.mColumnDelimiter), mStringDelimiter(other.mStringDelimiter),
      mTypeGuessing(other.mTypeGuessing) {
  // Never share the other reader's handle: open one of our own at the same
  // place, so that both go on independently.
  if (other.mInput) {
    openStream();
    // mBytesRead includes the bytes still unparsed in the window. Those were copied with mWindow,
    // so reading resumes just after them.
    if (mInput) mInput->seekg(mBytesRead);
  }
}

qzCsvFileReader& qzCsvFileReader::operator=(const qzCsvFileReader& other) {
  if (this != &other) {
    // The copy is built first, so an exception while copying leaves this object unchanged. The old
    // stream passes to `copy` and is released with it.
    qzCsvFileReader copy(other);
    std::swap(mInput, copy.mInput);
    mWindowStart = copy.mWindowStart;
    mWindowEnd = copy.mWindowEnd;
    mFileSize = copy.mFileSize;
    mBytesRead = copy.mBytesRead;
    mTable.swap(copy.mTable);
    mFileName.swap(copy.mFileName);
    mLastError.swap(copy.mLastError);
    mCell.swap(copy.mCell);
    mWindow.swap(copy.mWindow);
    mRowBuffer.swap(copy.mRowBuffer);
    mCellLengths.swap(copy.mCellLengths);
    mMaxColumnCount = copy.mMaxColumnCount;
    mRowsParsed = copy.mRowsParsed;
    mColumnDelimiter = copy.mColumnDelimiter;
    mStringDelimiter = copy.mStringDelimiter;
    mTypeGuessing = copy.mTypeGuessing;
  }
  return *this;
}

void qzCsvFileReader::openStream() {
  // Paths are UTF-8 on this platform, which is also the local code page. A
  // folder opens as a stream here and would parse as an empty file.
  auto input = qzDirUtils::DirExistsUtf8(mFileName)
                   ? std::make_unique<std::ifstream>()
                   : std::make_unique<std::ifstream>(mFileName, std::ios::binary);
  // For a folder the stream was default-constructed and is not open, so it ends in the same error
  // as a file that cannot be opened.
  if (input->is_open()) {
    mInput = std::move(input);
  } else {
    mInput.reset();
    mLastError = "Failed to open the file";
  }
}

void qzCsvFileReader::setFileName(const std::string& utf8Path) {
  if (utf8Path == mFileName) return;
  mFileName = utf8Path;
  mInput.reset();
  openStream();
  // The size is measured in startParsing, so a new file must be started with parseCsvFile or
  // parseFirst, not parseNext.
  mFileSize = 0;
  mBytesRead = 0;
}

bool qzCsvFileReader::startParsing() {
  mLastError.clear();
  mTable.clear();
  mWindow.clear();
  mWindowStart = mWindowEnd = 0;
  mCell.clear();
  mMaxColumnCount = 0;
  mRowsParsed = 0;
  mBytesRead = 0;
  if (!mInput) {
    // The parse fails for the file that could not be opened: say so again.
    mLastError = "Failed to open the file";
    return false;
  }
  // A short read in an earlier parse leaves the fail bit set, and seekg does nothing while it is
  // set.
  mInput->clear();
  mInput->seekg(0, std::ios::end);
  const std::streamoff size = mInput->tellg();
  // tellg gives -1 on failure; the file then counts as empty.
  mFileSize = size > 0 ? size : 0;
  mInput->seekg(0, std::ios::beg);
  return true;
}

// Tops up the window when fewer than four bytes are left in it. `more` tells whether the file has
// unread bytes, not whether the window holds any: a small file read in one go gives more = false
// with all its text still to parse.
bool qzCsvFileReader::getData(bool& more) {
  if (!mInput) return false;
  if (mWindow.empty()) {
    mWindow.resize(static_cast<std::size_t>(
        std::min<std::int64_t>(mFileSize, static_cast<std::int64_t>(kWindowSize))));
  }
  if (mBytesRead >= mFileSize) {
    more = false;
    return true;
  }
  more = true;
  const std::size_t held = mWindowEnd - mWindowStart;
  // Four bytes are the longest UTF-8 sequence, so the next character is whole. With fewer, the
  // rest moves to the front and new bytes follow it, which joins a character split between two
  // reads.
  if (held >= 4) return true;
  std::memmove(mWindow.data(), mWindow.data() + mWindowStart, held);
  const std::size_t room = std::min<std::int64_t>(static_cast<std::int64_t>(mWindow.size() - held),
                                                  mFileSize - mBytesRead);
  mInput->read(mWindow.data() + held, static_cast<std::streamsize>(room));
  const auto got = static_cast<std::size_t>(std::max<std::streamsize>(mInput->gcount(), 0));
  mBytesRead += static_cast<std::int64_t>(got);
  // A file that shrank while being read ends where its bytes ended.
  if (got < room) mFileSize = mBytesRead;
  mWindowStart = 0;
  mWindowEnd = held + got;
  more = mBytesRead < mFileSize;
  return true;
}

bool qzCsvFileReader::parseCsvFile() {
  if (!startParsing()) return false;
  bool finished = false;
  while (!finished) {
    // The table is not cleared between batches, so it ends up holding every row of the file.
    if (!parseNext(finished, false, 1024)) return false;
  }
  return true;
}

bool qzCsvFileReader::parseFirst(bool& finished, std::size_t maxRows) {
  if (!startParsing()) return false;
  return parseNext(finished, false, maxRows);
}

bool qzCsvFileReader::parseNext(bool& finished, bool clearTable, std::size_t maxRows) {
  if (clearTable) mTable.clear();
  // A batch stops at the end of a row, so these buffers hold something here only after a failed
  // batch, whose unfinished row is dropped. The window is kept, as it holds the start of the next
  // row.
  mCell.clear();
  mRowBuffer.clear();
  mCellLengths.clear();
  finished = false;
  if (!mInput) return false;
  try {
    return parseRows(finished, std::max<std::size_t>(maxRows, 1));
  } catch (const std::exception& error) {
    mLastError = error.what();
  } catch (...) {
    mLastError = "Unknown error";
  }
  return false;
}

// Cells are stored end to end with their lengths, so they may contain delimiters and line breaks.
// The cells 'ab', '' and 'c' become 'abc' with lengths 2, 0, 1, and endRow cuts them at offsets 0,
// 2 and 2.
void qzCsvFileReader::endCell() {
  mCellLengths.push_back(static_cast<std::int64_t>(mCell.size()));
  mRowBuffer.insert(mRowBuffer.end(), mCell.begin(), mCell.end());
  mCell.clear();
}

void qzCsvFileReader::endRow() {
  tRow& row = mTable.emplace_back();
  row.reserve(mCellLengths.size());
  std::size_t offset = 0;
  for (std::int64_t length : mCellLengths) {
    std::string text(mRowBuffer.data() + offset, static_cast<std::size_t>(length));
    offset += static_cast<std::size_t>(length);
    row.push_back(mTypeGuessing ? qzVariant::BuildFromString(text) : qzVariant(std::move(text)));
  }
  // Tracks the widest row; shorter rows are not padded to it.
  mMaxColumnCount = std::max(mMaxColumnCount, static_cast<std::uint32_t>(row.size()));
  mRowBuffer.clear();
  mCellLengths.clear();
  ++mRowsParsed;
}

bool qzCsvFileReader::parseRows(bool& finished, std::size_t maxRows) {
  // The cast through unsigned char prevents sign extension: a char of -1 would otherwise become
  // 0xFFFFFFFF, the value of kNoCharacter.
  const auto quote = static_cast<std::uint32_t>(static_cast<unsigned char>(mStringDelimiter));
  const auto delimiter = static_cast<std::uint32_t>(static_cast<unsigned char>(mColumnDelimiter));
  bool more = true;
  if (!getData(more)) return false;
  if (mWindowStart == mWindowEnd) {
    finished = true;
    return true;
  }

  // Marks the ASCII bytes that are cell text and change no state; quotes, delimiters, line ends
  // and non-ASCII bytes take the slow path below.
  bool plain[256];
  for (int b = 0; b < 256; ++b) {
    plain[b] = b < 0x80 && static_cast<std::uint32_t>(b) != quote &&
               static_cast<std::uint32_t>(b) != delimiter && b != '\n' && b != '\r';
  }
  bool insideQuotes = false;
  bool lastEndedRow = false;
  // A delimiter or a quote opens a cell even when nothing follows: 'c,' at
  // the end of the file holds the cells 'c' and '', and '""' holds ''.
  bool cellOpen = false;
  std::uint32_t previous = kNoCharacter;
  std::size_t rowsProduced = 0;
  while (true) {
    // The first row of the file is normally its header: its cells are held
    // to a size, later rows are not.
    if (mRowsParsed == 0 && mCell.size() > kMaxHeaderCellSize) {
      mLastError = "Header cell size during parsing exceed max size of 65535 characters";
      return false;
    }
    // After this top-up a character that is still incomplete is cut off in the file itself, not by
    // the window.
    if (mWindowEnd - mWindowStart < 4 && more) getData(more);
    if (mWindowStart == mWindowEnd) break;

    // Fast path: a run of plain ASCII bytes that are cell text in either
    // state is appended at once (unless a quote inside quotes is pending).
    if (plain[static_cast<unsigned char>(mWindow[mWindowStart])] &&
        !(insideQuotes && previous == quote)) {
      std::size_t runEnd = mWindowStart + 1;
      while (runEnd < mWindowEnd && plain[static_cast<unsigned char>(mWindow[runEnd])]) ++runEnd;
      mCell.insert(mCell.end(), mWindow.data() + mWindowStart, mWindow.data() + runEnd);
      previous = static_cast<unsigned char>(mWindow[runEnd - 1]);
      mWindowStart = runEnd;
      lastEndedRow = false;
      cellOpen = true;
      continue;
    }

    const char* begin = mWindow.data() + mWindowStart;
    const char* it = begin;
    const char* end = mWindow.data() + mWindowEnd;
    // ASCII needs no decoding; anything else is validated by the decoder,
    // which throws on a malformed or cut-off sequence.
    const std::uint32_t c = static_cast<unsigned char>(*it) < 0x80
                                ? static_cast<unsigned char>(*it++)
                                : utf8::next(it, end);
    mWindowStart += static_cast<std::size_t>(it - begin);
    lastEndedRow = false;

    bool handleOutside = !insideQuotes;
    if (insideQuotes) {
      // A quote inside quotes is left pending in `previous` until the next character decides it. A
      // second quote makes the pair one literal quote: "a""b" yields a"b.
      if (previous == quote && c == quote) {
        mCell.push_back(mStringDelimiter);
        // Forgets the pair, so that a third quote starts a new decision instead of pairing with
        // the second.
        previous = kNoCharacter;
        continue;
      }
      if (previous == quote) {
        // The pending quote was the closing one, so this character is handled as outside text in
        // the same pass: a delimiter ends the cell, and "a"b yields ab.
        insideQuotes = false;
        handleOutside = true;
      } else if (c != quote) {
        // Inside quotes delimiters, '\n' and '\r' are text; the original bytes are copied, not the
        // decoded value.
        mCell.insert(mCell.end(), begin, it);
      }
    }
    if (handleOutside) {
      if (c == quote) {
        insideQuotes = true;
        cellOpen = true;
        // The opening quote must not count as pending, or the second quote of "" would be read as
        // a doubled one and not as the end of an empty cell.
        previous = kNoCharacter;
        continue;
      }
      if (c == delimiter) {
        endCell();
        cellOpen = true;
      } else if (c == '\n') {
        // The cell is ended even when empty, so a blank line gives a row with one empty cell.
        endCell();
        endRow();
        lastEndedRow = true;
        cellOpen = false;
        if (++rowsProduced >= maxRows) {
          // Refreshes `more` so that the batch taking the last row can report the end itself:
          // 'a\nb\n' with maxRows 2 finishes in one call, without an empty batch after it.
          getData(more);
          finished = mWindowStart == mWindowEnd && !more;
          return true;
        }
      } else if (c != '\r') {
        // Outside quotes '\r' is dropped, so '\r\n' ends a row just as '\n' does, and a lone '\r'
        // opens no cell.
        mCell.insert(mCell.end(), begin, it);
        cellOpen = true;
      }
    }
    previous = c;
  }

  // Closes a last row that has no line end: 'a\nb' gives two rows, 'a\n' one. A quote still open
  // here is no error; its text so far becomes the cell.
  if (!lastEndedRow) {
    if (cellOpen || !mCell.empty()) endCell();
    if (!mCellLengths.empty()) endRow();
  }
  finished = true;
  return true;
}

} // namespace qz
