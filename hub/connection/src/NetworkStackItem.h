#pragma once

#include <qzSystem/qzCancelFlag.h>

#include <cstdint>

namespace kv {

/// One queued request of the network thread, owned by the thread's queue
/// from the moment it is appended; the type code tells the item's class.
/// While the item is served, another thread may raise the cancelled flag
/// (under the thread's mutex); the HTTP layer polls it during transfers.
class NetworkStackItem {
public:
  enum Type : std::int32_t {
    DirectoryConnect = 0,
    DirectoryHeartbeat = 1,
    ListDB = 2,
    ProxyInfo = 3,
    Disconnect = 4,
    DataSessionOpen = 5,
    DataSessionHeartbeat = 6,
    DataSessionClose = 7,
    DownloadParcela = 9,
  };

  explicit NetworkStackItem(std::int32_t type) : mType(type) {}
  virtual ~NetworkStackItem() = default;
  NetworkStackItem(const NetworkStackItem&) = delete;
  NetworkStackItem& operator=(const NetworkStackItem&) = delete;

  const std::int32_t mType;
  qz::qzCancelFlag mCancelled;
};

} // namespace kv
