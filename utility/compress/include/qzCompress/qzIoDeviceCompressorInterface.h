#pragma once

#include <qzCompress/qzCompressExport.h>
#include <qzSystem/qzIoDeviceDelegable.h>

#include <cstdint>

namespace qz {

/// The face of every compressing filter: a write device that takes plain bytes
/// and writes compressed bytes to its delegate. Callers pick one through
/// qzIoDeviceCompressFactory by its type code (257 to 262) and drive it as
///
///     beginDelegation(&file); writeBytes(...)...; endDelegation();
///
/// The delegate is not owned and must outlive the delegation. A failure logs
/// a CRITICAL line and sets a sticky error flag: writes then return 0 and
/// endDelegation returns false, until the next beginDelegation. Compressors
/// cannot be read, told or positioned (only a zero skip succeeds). One
/// thread at a time.
class QZCOMPRESS_EXPORT qzIoDeviceCompressorInterface : public qzIoDeviceDelegable {
public:
  ~qzIoDeviceCompressorInterface() override;

  /// Compressed bytes written to the delegate and plain bytes received since
  /// the last beginDelegation. Always true.
  virtual bool getBytesCount(std::uint64_t& compressedBytes, std::uint64_t& plainBytes) = 0;
  virtual int getMinCompressionLevel() const = 0;
  virtual int getMaxCompressionLevel() const = 0;
  virtual int getDefaultCompressionLevel() const = 0;

  int getCompressionLevel() const { return mCompressionLevel; }
  /// A level outside the kind's range is replaced by its default; the level
  /// takes effect at the next beginDelegation.
  void setCompressionLevel(int level);

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  bool atEnd() const override { return true; }
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

protected:
  /// `deviceName` starts the texts of the unsupported operations; the
  /// pass-through compressor refuses reads without a log line.
  qzIoDeviceCompressorInterface(DelegableType type, const char* deviceName, bool logRefusedRead);
  /// Sets the device's error flag (under the device's own lock, if it has one).
  virtual void setErrorFlag() = 0;

private:
  void refuse(const char* operation);

  std::int32_t mCompressionLevel = 5;
  const char* mDeviceName;
  bool mLogRefusedRead;
};

} // namespace qz
