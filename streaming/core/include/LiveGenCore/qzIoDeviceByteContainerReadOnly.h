#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSystem/qzIoDevice.h>

#include <cstdint>

namespace qz {

/// Reads a caller's bytes in place, without owning or copying them: the
/// bytes must outlive the device. Writing, the write position and seeking it
/// are refused (error flag and a CRITICAL line). A seek out of [0, size]
/// sets the sticky error flag and clamps the position into that range. One
/// thread at a time.
class LIVEGENCORE_EXPORT qzIoDeviceByteContainerReadOnly : public qzIoDevice {
public:
  qzIoDeviceByteContainerReadOnly(const char* data, std::uint64_t size);
  ~qzIoDeviceByteContainerReadOnly() override;

  /// min(count, size - position) bytes; 0 at the end.
  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// The caller's own bytes, as readBytes would give them, so that a filter
  /// stacked on the device works on them where they lie.
  std::uint64_t lendBytes(const char*& data, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override { return mError; }
  bool atEnd() const override { return mPosition >= std::int64_t(mSize); }
  /// FROM_END moves to size - offset (a positive offset goes back).
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override { return std::uint64_t(mPosition); }
  std::uint64_t tellp() override;

private:
  const char* mData;
  std::uint64_t mSize;
  std::int64_t mPosition = 0;
  bool mError = false;
};

} // namespace qz
