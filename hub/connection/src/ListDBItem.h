#pragma once

#include "NetworkStackItem.h"

namespace kv {

/// The build list of the signed-in user.
class ListDBItem : public NetworkStackItem {
public:
  ListDBItem() : NetworkStackItem(ListDB) {}
};

} // namespace kv
