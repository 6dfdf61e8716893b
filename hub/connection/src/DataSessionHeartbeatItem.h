#pragma once

#include "NetworkStackItem.h"

#include <qzSystem/qzVariantMapImpl.h>

namespace kv {

/// The data session's heartbeat with the body the run loop made for it.
class DataSessionHeartbeatItem : public NetworkStackItem {
public:
  DataSessionHeartbeatItem() : NetworkStackItem(DataSessionHeartbeat) {}
  qz::qzVariant::qzVariantMapImpl mBody;
};

} // namespace kv
