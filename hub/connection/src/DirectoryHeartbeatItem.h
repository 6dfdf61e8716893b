#pragma once

#include "NetworkStackItem.h"

namespace kv {

/// The directory session's heartbeat, queued by the run loop when it falls due.
class DirectoryHeartbeatItem : public NetworkStackItem {
public:
  DirectoryHeartbeatItem() : NetworkStackItem(DirectoryHeartbeat) {}
};

} // namespace kv
