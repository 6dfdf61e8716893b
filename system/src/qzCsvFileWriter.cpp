#include <qzSystem/qzCsvFileWriter.h>

#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include "qzSystemCritical.h"

#include <fstream>

namespace qz {

qzCsvFileWriter::qzCsvFileWriter(const std::string& folderUtf8, const std::string& baseName,
                                 unsigned rowsPerFile, char separator, char quote,
                                 const std::string& endOfRow, bool writeByteOrderMark)
    : mFolder(folderUtf8), mBaseName(baseName), mRowsPerFile(rowsPerFile > 0 ? rowsPerFile : 1),
      mStream(std::make_unique<qzCsvStream>(nullptr, separator, quote, endOfRow)),
      mWriteByteOrderMark(writeByteOrderMark) {}

qzCsvFileWriter::~qzCsvFileWriter() { finalizeCurrentFile(); }

bool qzCsvFileWriter::finalizeCurrentFile() {
  mStream->setDevice(nullptr);
  mDevice.reset();
  if (!mOutput) return !mFailed;
  mOutput->close(); // flushes first; a flush or close that failed sets the fail bit
  if (mOutput->fail()) {
    mFailed = true;
    impl::LogSystemCritical("Fail to write csv file " + mPath);
  }
  mOutput.reset();
  return !mFailed;
}

bool qzCsvFileWriter::close() {
  const bool ok = finalizeCurrentFile();
  if (!ok) mStream->setError();
  return ok;
}

qzCsvStream& qzCsvFileWriter::getStream() {
  if (mStream->getNextCellRowIndex() >= mRowsPerFile && mStream->getNextCellColIndex() == 0) {
    finalizeCurrentFile();
  }
  // After a file the system did not take whole, no row is ever vouched for.
  if (mFailed) {
    mStream->setError();
    return *mStream;
  }
  if (!mDevice) {
    std::string path = mFolder + "/" + mBaseName;
    if (mFileCount > 0) path += " (" + std::to_string(mFileCount) + ")";
    path += ".csv";
    ++mFileCount;
    // Paths are UTF-8 on this platform, which is also the local code page.
    auto output = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!output->is_open()) {
      impl::LogSystemCritical("Fail to open csv file " + path);
      mStream->setDevice(nullptr);
      return *mStream;
    }
    mPath = path;
    mOutput = std::move(output);
    mDevice = std::make_unique<qzIoDeviceStdStreamProxy>(nullptr, mOutput.get());
    if (mWriteByteOrderMark) mDevice->writeBytes("\xEF\xBB\xBF", 3);
    mStream->setDevice(mDevice.get());
  }
  return *mStream;
}

} // namespace qz
