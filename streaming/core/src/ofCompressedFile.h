#pragma once

// The compressed single-stream files of a build (low-definition groups,
// visiblers): a standard stream under a compression device of the build's
// method, read or written in little-endian items.

#include <LiveGenCore/UniversalQebDriver.h>

#include <qzCompress/qzIoDeviceCompressFactory.h>
#include <qzSystem/qzIoDeviceStdStreamProxy.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace of::detail {

constexpr std::uint64_t kCompressedFileBuffer = 0x300000;
constexpr qz::qzIoDeviceDelegable::DelegableType kRawDeviceType = 257;

inline void critical(const std::string& text) { qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << text; }

class CompressedReader {
public:
  CompressedReader(std::istream& input, ofBuildProperties::CompressionMethod method) : mProxy(&input, nullptr) {
    const auto type = UniversalQebDriver::CompressionMethodToIoDeviceType(method);
    mDevice = qz::qzIoDeviceCompressFactory::CreateDeCompressor(type, kCompressedFileBuffer);
    mStarted = mDevice && mDevice->beginDelegation(&mProxy);
    if (!mStarted) {
      critical("Fail to initialize decompressor");
      return;
    }
    // A stored (raw) stream has no end marker: it runs to the end of the
    // file, whose length the device is told so that it knows where it ends.
    const std::streamoff at = type == kRawDeviceType ? std::streamoff(input.tellg()) : std::streamoff(-1);
    if (at >= 0 && input.seekg(0, std::ios::end)) {
      const std::streamoff end = input.tellg();
      input.seekg(at);
      if (end >= at) mDevice->setMaxCompressDataToRead(std::int64_t(end - at));
    }
    input.clear(input.rdstate() & std::ios::badbit);
  }
  ~CompressedReader() {
    if (mStarted) mDevice->clearDelegation();
  }
  CompressedReader(const CompressedReader&) = delete;
  CompressedReader& operator=(const CompressedReader&) = delete;

  bool started() const { return mStarted; }
  bool good() const { return mGood && !mProxy.hasError(); }

  bool read(void* destination, std::uint64_t size) {
    if (!mGood) return false;
    if (mDevice->readBytes(static_cast<char*>(destination), size) != size) mGood = false;
    return mGood;
  }
  bool readU32(std::uint32_t& value) {
    value = 0;
    return read(&value, 4);
  }
  bool skip(std::uint64_t size) {
    char scratch[65536];
    while (size > 0 && mGood) {
      const std::uint64_t piece = std::min<std::uint64_t>(size, sizeof scratch);
      read(scratch, piece);
      size -= piece;
    }
    return mGood;
  }
  /// Reads count items of T into out, growing it in bounded steps so that a
  /// damaged count costs no more memory than the stream really holds.
  template <class T> bool readArray(std::vector<T>& out, std::uint64_t count) {
    constexpr std::uint64_t kStep = (1u << 20) / sizeof(T);
    out.clear();
    while (count > 0 && mGood) {
      const std::uint64_t piece = std::min(count, kStep);
      const std::size_t at = out.size();
      out.resize(at + std::size_t(piece));
      if (!read(out.data() + at, piece * sizeof(T))) break;
      count -= piece;
    }
    return mGood;
  }
  /// Ends the decompression; false with the given CRITICAL line on failure.
  bool finish(const char* failure) {
    mStarted = false;
    if (!mDevice->endDelegation()) {
      critical(failure);
      return false;
    }
    return good();
  }

private:
  qz::qzIoDeviceStdStreamProxy mProxy;
  std::unique_ptr<qz::qzIoDeviceDeCompressorInterface> mDevice;
  bool mStarted = false;
  bool mGood = true;
};

class CompressedWriter {
public:
  CompressedWriter(const std::string& pathUtf8, ofBuildProperties::CompressionMethod method, const char* openFailure)
      : mFile(pathUtf8, std::ios::binary | std::ios::out | std::ios::trunc), mProxy(nullptr, &mFile) {
    if (!mFile.is_open()) {
      critical(openFailure + pathUtf8);
      return;
    }
    mDevice = qz::qzIoDeviceCompressFactory::CreateCompressor(UniversalQebDriver::CompressionMethodToIoDeviceType(method),
                                                              5, kCompressedFileBuffer);
    mStarted = mDevice && mDevice->beginDelegation(&mProxy);
    if (!mStarted) critical("Fail to initialize compressor");
  }
  ~CompressedWriter() {
    if (mStarted) mDevice->clearDelegation();
  }
  CompressedWriter(const CompressedWriter&) = delete;
  CompressedWriter& operator=(const CompressedWriter&) = delete;

  bool started() const { return mStarted; }
  void write(const void* source, std::uint64_t size) {
    if (mGood && mDevice->writeBytes(static_cast<const char*>(source), size) != size) mGood = false;
  }
  void writeU32(std::uint32_t value) { write(&value, 4); }
  /// Ends the compression and closes the file: a write refused at the last
  /// flush or the close (a full disk) is a failure too.
  bool finish() {
    mStarted = false;
    if (!mDevice->endDelegation()) {
      critical("Fail to finalize compressor");
      return false;
    }
    const bool streamed = mGood && !mProxy.hasError();
    mFile.close();
    return streamed && !mFile.fail();
  }

private:
  std::ofstream mFile;
  qz::qzIoDeviceStdStreamProxy mProxy;
  std::unique_ptr<qz::qzIoDeviceCompressorInterface> mDevice;
  bool mStarted = false;
  bool mGood = true;
};

} // namespace of::detail
