#pragma once

#include <qzSystem/qzIoDevice.h>

#include <functional>

namespace qz {

/// Passes writes through to the next device and calls a signal every time
/// at least `period` bytes went by since the last call (to report progress
/// or to flush). The signal receives the next device; writes its handler
/// makes do not signal again. Seeking is not supported (CRITICAL line).
///
/// The signal object is not owned and must outlive its use here.
class QZSYSTEM_EXPORT qzIoDeviceSignaler : public qzIoDevice {
public:
  using tSignal = std::function<void(qzIoDevice*)>;

  qzIoDeviceSignaler(tSignal* signal, std::uint64_t periodInBytes);
  ~qzIoDeviceSignaler() override;

  std::uint64_t readBytes(char* destination, std::uint64_t count) override;
  std::uint64_t writeBytes(const char* source, std::uint64_t count) override;
  bool hasError() const override;
  bool atEnd() const override;
  bool seekg(std::int64_t offset, SeekStart start) override;
  bool seekp(std::int64_t offset, SeekStart start) override;
  std::uint64_t tellg() override;
  std::uint64_t tellp() override;

  virtual bool beginDelegation(qzIoDevice* next);
  virtual bool endDelegation();
  virtual void clearDelegation();

  void setSignal(tSignal* signal) { mSignal = signal; }

private:
  tSignal* mSignal;
  qzIoDevice* mDelegate = nullptr;
  std::uint64_t mPeriod;
  std::uint64_t mSinceLastSignal = 0;
  bool mError = false;
};

} // namespace qz
