#pragma once

#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>
#include <sstream>
#include <vector>

namespace qz::http {

/// A write filter that frames what passes through it in the HTTP/1.1 chunked
/// transfer coding: full chunks of the maximum size while data flows, the
/// remainder and the closing chunk at endDelegation. A body whose delegation
/// is cleared or never ended stays unterminated. Reading and positioning are
/// not supported (CRITICAL line, error set). One thread at a time.
class HTTPKIT_EXPORT qzIoDeviceHttpChuncked : public qz::qzIoDeviceDelegable {
public:
  static constexpr DelegableType kType = 1025;
  static constexpr std::uint32_t kDefaultMaxChunkSize = 1048576;
  /// Sizes are kept in [1, 2^31 - 1]: 0 would make no progress.
  explicit qzIoDeviceHttpChuncked(std::uint32_t maxChunkSize = kDefaultMaxChunkSize);
  ~qzIoDeviceHttpChuncked() override;
  qzIoDeviceHttpChuncked(const qzIoDeviceHttpChuncked&) = delete;
  qzIoDeviceHttpChuncked& operator=(const qzIoDeviceHttpChuncked&) = delete;

  void setMaxChunkSize(std::uint32_t size);
  std::uint32_t getMaxChunkSize() const { return mMaxChunkSize; }

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// The count, or 0 without a target or when the target failed.
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;
  /// Refused (error set, running delegation kept) while one runs.
  bool beginDelegation(qz::qzIoDevice* next) override;
  /// Writes the pending bytes and the closing chunk; the target's good().
  bool endDelegation() override;
  void clearDelegation() override;

protected:
  /// The pending bytes and `count` more as one chunk (nothing when empty).
  void writeChunk(const char* source, std::uint64_t count);

private:
  bool notImplemented(const char* name);

  std::uint32_t mMaxChunkSize = kDefaultMaxChunkSize;
  std::vector<char> mPending;
  std::ostringstream mSizeText;
  qz::qzIoDevice* mTarget = nullptr;
  bool mError = false;
};

} // namespace qz::http
