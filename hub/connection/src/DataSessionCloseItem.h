#pragma once

#include "NetworkStackItem.h"

namespace kv {

/// The close of the hub's data session.
class DataSessionCloseItem : public NetworkStackItem {
public:
  DataSessionCloseItem() : NetworkStackItem(DataSessionClose) {}
};

} // namespace kv
