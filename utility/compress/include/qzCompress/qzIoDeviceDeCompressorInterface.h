#pragma once

#include <qzCompress/qzCompressExport.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>

namespace qz {

/// The face of every decompressing filter: a read device that reads
/// compressed bytes from its delegate and hands out the plain bytes.
///
///     beginDelegation(&file); readBytes(...) until the plain length; endDelegation();
///
/// endDelegation succeeds only when the whole stream was read and, with a
/// limit set, when the stream filled the limit exactly. A decompressor never
/// reads more than the limit from its delegate, so a compressed block can sit
/// inside a larger file. Truncated or corrupt input sets the sticky error flag
/// (reads then return 0); nothing blocks or reads past what the delegate has.
/// The delegate is not owned. One thread at a time.
class QZCOMPRESS_EXPORT qzIoDeviceDeCompressorInterface : public qzIoDeviceDelegable {
public:
  ~qzIoDeviceDeCompressorInterface() override;

  /// The number of compressed bytes this delegation may take from the
  /// delegate; -1 for no limit. Goes back to -1 at the end of every
  /// delegation. Always true.
  virtual bool setMaxCompressDataToRead(std::int64_t limit);

  /// Decompressors are read only: sets the error flag and returns 0.
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  /// Only skipping forward from the current position (by reading) works.
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

protected:
  qzIoDeviceDeCompressorInterface(DelegableType type, const char* deviceName);
  virtual void setErrorFlag() = 0;

  std::int64_t getLimit() const { return mLimit; }
  void resetLimit() { mLimit = -1; }

private:
  void refuse(const char* operation);

  std::int64_t mLimit = -1;
  const char* mDeviceName;
};

} // namespace qz
