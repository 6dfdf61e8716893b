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
/// One thread at a time.
class QZSYSTEM_EXPORT qzCsvFileWriter {
public:
  qzCsvFileWriter(const std::string& folderUtf8, const std::string& baseName, unsigned rowsPerFile,
                  char separator, char quote, const std::string& endOfRow, bool writeByteOrderMark);
  ~qzCsvFileWriter();
  qzCsvFileWriter(const qzCsvFileWriter&) = delete;
  qzCsvFileWriter& operator=(const qzCsvFileWriter&) = delete;

  qzCsvStream& getStream();

private:
  void finalizeCurrentFile();

  std::string mFolder;
  std::string mBaseName;
  std::uint32_t mRowsPerFile;
  std::uint32_t mFileCount = 0;
  std::unique_ptr<std::ofstream> mOutput;
  std::unique_ptr<qzIoDeviceStdStreamProxy> mDevice;
  std::unique_ptr<qzCsvStream> mStream;
  bool mWriteByteOrderMark;
};

} // namespace qz
