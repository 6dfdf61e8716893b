#pragma once

#include <qzSystem/qzIoDevice.h>

namespace qz {

/// Base of every filter device. A filter is attached to the next device of a
/// chain by beginDelegation, passes every byte through (transforming, counting
/// or signalling on the way) and is detached by endDelegation, which flushes
/// what it still holds, or by clearDelegation, which does not.
///
/// Chains are built from the data end outwards and closed from the outermost
/// filter inwards. The type number is stored in container headers so that a
/// reader can rebuild the same chain: each kind of filter keeps its number.
class QZSYSTEM_EXPORT qzIoDeviceDelegable : public qzIoDevice {
public:
  /// Which direction the filter transforms.
  enum DelegableFlag : std::int32_t {
    DELEGABLE_READ = 1,
    DELEGABLE_WRITE = 2,
    DELEGABLE_READ_WRITE = 3,
  };
  using DelegableType = std::int32_t;

  ~qzIoDeviceDelegable() override;

  /// Attaches to next and resets the per-run state; false when the filter
  /// cannot start (for example when it is already attached).
  virtual bool beginDelegation(qzIoDevice* next) = 0;
  /// Flushes or finishes the run and detaches; true when the run succeeded.
  virtual bool endDelegation() = 0;
  /// Forgets the next device without flushing.
  virtual void clearDelegation() = 0;

  DelegableType getType() const { return mType; }
  DelegableFlag getFlags() const { return mFlags; }

protected:
  qzIoDeviceDelegable(DelegableFlag flags, DelegableType type);

private:
  DelegableType mType;
  DelegableFlag mFlags;
};

} // namespace qz
