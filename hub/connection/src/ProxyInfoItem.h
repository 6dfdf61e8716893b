#pragma once

#include "NetworkStackItem.h"

#include <string>

namespace kv {

/// The proxy access of one build.
class ProxyInfoItem : public NetworkStackItem {
public:
  ProxyInfoItem() : NetworkStackItem(ProxyInfo) {}
  std::string mBuildId;
};

} // namespace kv
