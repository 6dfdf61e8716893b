#pragma once

#include <qzSystem/qzIoDevice.h>

#include <vector>

namespace qz {

/// Writes one byte stream to several devices in order. Write-only: reading,
/// seekg and tellg fail and log a CRITICAL line. The targets are not owned
/// and must outlive the broadcast. Its error flag is never cleared.
class QZSYSTEM_EXPORT qzIoDeviceBroadcast : public qzIoDevice {
public:
  explicit qzIoDeviceBroadcast(const std::vector<qzIoDevice*>& targets);
  ~qzIoDeviceBroadcast() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  /// Stops at the first target that takes fewer bytes or reports an error.
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  /// The common position of all targets; 0 with an error when they differ.
  std::uint64_t tellp() override;

private:
  std::vector<qzIoDevice*> mTargets;
  bool mError = false;
};

} // namespace qz
