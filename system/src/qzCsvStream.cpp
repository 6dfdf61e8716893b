/*
 * Turns typed values into CSV text on a device. The shift operators format a value and pass it to
 * writeCell, which first puts out whatever must stand before the cell: a separator within a row,
 * or the end of the previous row. The row and column counters decide which is due. A failed write
 * or a missing device clears mOk, and from then on cells are dropped until setDevice starts
 * afresh.
 */
#include <qzSystem/qzCsvStream.h>

#include <qzSystem/qzIoDevice.h>
#include <qzSystem/qzStringUtils.h>

#include <cstring>

namespace qz {

qzCsvStream::qzCsvStream(qzIoDevice* device, char separator, char quote,
                         const std::string& endOfRow)
    : mEndOfRow(endOfRow), mDevice(device), mSeparator(separator), mQuote(quote) {}

qzCsvStream::~qzCsvStream() = default;
qzCsvStream::qzCsvStream(const qzCsvStream&) = default;
qzCsvStream& qzCsvStream::operator=(const qzCsvStream&) = default;

void qzCsvStream::setDevice(qzIoDevice* device) {
  mDevice = device;
  mRowIndex = 0;
  mColumnIndex = 0;
  mOk = true;
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity of
  // the longest quoted cell.
  std::vector<char>().swap(mScratch);
}

qzCsvStream& qzCsvStream::operator<<(const std::string& cell) {
  writeCell(cell);
  return *this;
}

qzCsvStream& qzCsvStream::operator<<(const char* cell) {
  if (cell) writeCell(cell, std::strlen(cell));
  return *this;
}

qzCsvStream& qzCsvStream::operator<<(bool cell) {
  writeCell(cell ? "true" : "false");
  return *this;
}

// Written as a number, not as a character: 'A' gives the cell 65.
qzCsvStream& qzCsvStream::operator<<(char cell) { return *this << static_cast<int>(cell); }
qzCsvStream& qzCsvStream::operator<<(short cell) { return *this << static_cast<int>(cell); }
qzCsvStream& qzCsvStream::operator<<(int cell) {
  writeCell(qzStringUtils::fromInt(cell, 1));
  return *this;
}
qzCsvStream& qzCsvStream::operator<<(unsigned char cell) {
  return *this << static_cast<unsigned>(cell);
}
qzCsvStream& qzCsvStream::operator<<(unsigned short cell) {
  return *this << static_cast<unsigned>(cell);
}
qzCsvStream& qzCsvStream::operator<<(unsigned int cell) {
  writeCell(qzStringUtils::fromUInt(cell, 1));
  return *this;
}
qzCsvStream& qzCsvStream::operator<<(long cell) {
  writeCell(qzStringUtils::fromInt64(cell, 1));
  return *this;
}
qzCsvStream& qzCsvStream::operator<<(unsigned long cell) {
  writeCell(qzStringUtils::fromUInt64(cell, 1));
  return *this;
}
qzCsvStream& qzCsvStream::operator<<(long long cell) { return *this << static_cast<long>(cell); }
qzCsvStream& qzCsvStream::operator<<(unsigned long long cell) {
  return *this << static_cast<unsigned long>(cell);
}
qzCsvStream& qzCsvStream::operator<<(float cell) {
  writeCell(qzStringUtils::fromFloat(cell, 3, false));
  return *this;
}
qzCsvStream& qzCsvStream::operator<<(double cell) {
  writeCell(qzStringUtils::fromFloat(cell, 3, false));
  return *this;
}

// Only moves the counters. The row end itself is written by the first cell of the next row, so the
// last row has none after it.
qzCsvStream& qzCsvStream::operator<<(EndOfRow) {
  if (!mDevice) {
    mOk = false;
    return *this;
  }
  ++mRowIndex;
  mColumnIndex = 0;
  return *this;
}

// Needs a device, which writeCell has checked. The result is the lasting state of the stream, so a
// short write stops the current cell and those after it.
bool qzCsvStream::writeAll(const char* bytes, std::size_t length) {
  if (mDevice->writeBytes(bytes, length) < length) mOk = false;
  return mOk;
}

void qzCsvStream::writeCell(const std::string& cell) { writeCell(cell.data(), cell.size()); }

void qzCsvStream::writeCell(const char* cell, std::size_t length) {
  if (!mOk || !mDevice) {
    mOk = false;
    return;
  }
  if (mColumnIndex > 0) {
    if (!writeAll(&mSeparator, 1)) return;
  } else if (mRowIndex > 0) {
    if (!writeAll(mEndOfRow.data(), mEndOfRow.size())) return;
  }
  // Counted before the empty test below, so 1 means the first cell of the row. Later empty cells
  // need no quotes, as their separator already marks them: a,,b.
  ++mColumnIndex;
  if (length == 0) {
    // An empty first cell is written as an empty quoted cell: written as
    // nothing, a row holding only that cell would vanish at the end of the
    // file, where no row end follows it.
    if (mColumnIndex == 1) {
      const char empty[2] = {mQuote, mQuote};
      writeAll(empty, sizeof empty);
    }
    return;
  }

  // Line breaks are quoted too: the reader ends a row at an unquoted LF.
  bool quoted = false;
  for (std::size_t i = 0; i < length && !quoted; ++i) {
    const char c = cell[i];
    quoted = c == mSeparator || c == mQuote || c == '\n' || c == '\r';
  }
  if (!quoted) {
    writeAll(cell, length);
    return;
  }
  // clear() keeps the capacity, so the next quoted cell can reuse it.
  mScratch.clear();
  mScratch.push_back(mQuote);
  for (std::size_t i = 0; i < length; ++i) {
    // A quote inside the cell is doubled: with " as the quote, a"b becomes "a""b".
    if (cell[i] == mQuote) mScratch.push_back(mQuote);
    mScratch.push_back(cell[i]);
  }
  mScratch.push_back(mQuote);
  writeAll(mScratch.data(), mScratch.size());
}

} // namespace qz
