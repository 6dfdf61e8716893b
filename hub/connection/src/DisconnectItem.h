#pragma once

#include "NetworkStackItem.h"

namespace kv {

/// The end of both sessions; with `mForceUserConsent` the directory asks the
/// user again at the next sign-in.
class DisconnectItem : public NetworkStackItem {
public:
  DisconnectItem() : NetworkStackItem(Disconnect) {}
  bool mForceUserConsent = false;
};

} // namespace kv
