#pragma once

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace qz {
class qzIoDevice;
class qzIoDeviceCompressorInterface;
} // namespace qz

namespace kv::migration::steps {

/// A file of a build folder written through a compressor of the build's
/// kind, as the steps write their geometry and visibility files: open,
/// write through device(), finish. CRITICAL lines: "Fail to open " + path,
/// "Fail to initialize compressor", "Fail to finalize compressor" and, for a
/// stream that failed on the way to the disk, "Visibler file conversion
/// failed : files are corrupted" (the text operators know for every such
/// file). One thread; the file is closed with the object, unfinished.
class CompressedOutputFile {
public:
  CompressedOutputFile();
  ~CompressedOutputFile();
  CompressedOutputFile(const CompressedOutputFile&) = delete;
  CompressedOutputFile& operator=(const CompressedOutputFile&) = delete;

  /// Creates (truncates) the file and starts the compressor over it.
  bool open(const std::string& pathUtf8, qz::qzIoDeviceDelegable::DelegableType kind, int level,
            std::uint64_t bufferSize);
  /// The compressor; valid between a successful open and finish.
  qz::qzIoDevice& device();
  /// Ends the compressed stream and closes the file. With `written` false
  /// (the caller's content failed and said why) it only cleans up and
  /// answers false; otherwise false with the line of what failed.
  bool finish(bool written);

private:
  std::ofstream mFile;
  std::unique_ptr<qz::qzIoDevice> mFileDevice;
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> mCompressor;
};

} // namespace kv::migration::steps
