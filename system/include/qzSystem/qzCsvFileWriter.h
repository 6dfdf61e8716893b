#pragma once

#include <qzSystem/qzCsvStream.h>

#include <iosfwd>
#include <memory>
#include <string>

namespace qz {

class qzIoDeviceStdStreamProxy;

/// Writes a table as a series of CSV files in one folder, starting a new
/// numbered file after a given number of rows: "base.csv", then
/// "base (1).csv", "base (2).csv", ...
///
/// Call getStream before each row: it closes the full file and opens the next
/// one. A file that cannot be created logs a CRITICAL line and leaves the
/// stream without a device, so its ok flag turns false at the next cell.
///
/// Rows are buffered: the system takes a file's bytes at the latest when the
/// file ends, and only then is it known whether it took them all. A file
/// end that finds the disk full logs a CRITICAL line and stops the writer:
/// the stream's ok flag turns false and stays so (no further file is made),
/// so that the flag never vouches for bytes the system did not take. Call
/// close after the last row to end the last file and learn that; the
/// destructor ends it too, but can only log. One thread at a time.
class QZSYSTEM_EXPORT qzCsvFileWriter {
public:
  qzCsvFileWriter(const std::string& folderUtf8, const std::string& baseName, unsigned rowsPerFile,
                  char separator, char quote, const std::string& endOfRow, bool writeByteOrderMark);
  ~qzCsvFileWriter();
  qzCsvFileWriter(const qzCsvFileWriter&) = delete;
  qzCsvFileWriter& operator=(const qzCsvFileWriter&) = delete;

  qzCsvStream& getStream();
  /// Ends the open file; a later getStream starts the next one. True when
  /// every byte written so far, in this file and the ones before, reached
  /// the system; false (with the stream's ok flag false) otherwise.
  bool close();

private:
  /// Flushes and closes the open file; false when its bytes did not all
  /// reach the system.
  bool finalizeCurrentFile();

  std::string mFolder;
  std::string mBaseName;
  std::uint32_t mRowsPerFile;
  std::uint32_t mFileCount = 0;
  std::string mPath; // of the open file
  std::unique_ptr<std::ofstream> mOutput;
  std::unique_ptr<qzIoDeviceStdStreamProxy> mDevice;
  std::unique_ptr<qzCsvStream> mStream;
  bool mWriteByteOrderMark;
  bool mFailed = false;
};

} // namespace qz
