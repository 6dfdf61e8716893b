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

void qzCsvFileWriter::finalizeCurrentFile() {
  mStream->setDevice(nullptr);
  mDevice.reset();
  mOutput.reset();
}

qzCsvStream& qzCsvFileWriter::getStream() {
  if (mStream->getNextCellRowIndex() >= mRowsPerFile && mStream->getNextCellColIndex() == 0) {
    finalizeCurrentFile();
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
    mOutput = std::move(output);
    mDevice = std::make_unique<qzIoDeviceStdStreamProxy>(nullptr, mOutput.get());
    if (mWriteByteOrderMark) mDevice->writeBytes("\xEF\xBB\xBF", 3);
    mStream->setDevice(mDevice.get());
  }
  return *mStream;
}

} // namespace qz
