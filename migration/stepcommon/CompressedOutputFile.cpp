/*
 * Chains a compressor over a stream device over an ofstream, so bytes written to device() are
 * compressed on their way to the file. A non-null mCompressor marks the time between a successful
 * open and finish.
 */
#include "CompressedOutputFile.h"

#include "StepLog.h"

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>

#include <cassert>

namespace kv::migration::steps {

// Defined here because unique_ptr needs the complete compressor type to delete it, and the header
// only declares that type.
CompressedOutputFile::CompressedOutputFile() = default;
CompressedOutputFile::~CompressedOutputFile() = default;

bool CompressedOutputFile::open(const std::string& pathUtf8,
                                qz::qzIoDeviceDelegable::DelegableType kind, int level,
                                std::uint64_t bufferSize) {
  mFile.open(pathUtf8, std::ios::binary | std::ios::trunc);
  if (!mFile) {
    Log(qz::CRITICAL) << "Fail to open " << pathUtf8;
    return false;
  }
  // Holds the address of mFile, which is declared first in the class and therefore destroyed last.
  mFileDevice = std::make_unique<qz::qzIoDeviceStdStreamProxy>(nullptr, &mFile);
  mCompressor = qz::qzIoDeviceCompressFactory::CreateCompressor(kind, level, bufferSize);
  if (!mCompressor || !mCompressor->beginDelegation(mFileDevice.get())) {
    mCompressor.reset();
    Log(qz::CRITICAL) << "Fail to initialize compressor";
    return false;
  }
  return true;
}

qz::qzIoDevice& CompressedOutputFile::device() {
  assert(mCompressor);
  return *mCompressor;
}

bool CompressedOutputFile::finish(bool written) {
  bool ok = written;
  if (!mCompressor) return false;
  // endDelegation runs even when `written` is false; `ok` only keeps a second failure from adding
  // another log line.
  if (!mCompressor->endDelegation() && ok) {
    Log(qz::CRITICAL) << "Fail to finalize compressor";
    ok = false;
  }
  mCompressor.reset();
  mFile.close();
  // The last bytes reach the disk only when the file closes.
  if ((!mFileDevice->good() || mFile.fail()) && ok) {
    Log(qz::CRITICAL) << "Visibler file conversion failed : files are corrupted";
    ok = false;
  }
  return ok;
}

} // namespace kv::migration::steps
