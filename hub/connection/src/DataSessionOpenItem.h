#pragma once

#include "NetworkStackItem.h"

#include <HttpKit/Url.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>

namespace kv {

/// The opening of the hub's data session with a proxy.
class DataSessionOpenItem : public NetworkStackItem {
public:
  DataSessionOpenItem() : NetworkStackItem(DataSessionOpen) {}
  qz::Url mProxyUrl{qz::Url::CS_Empty};
  qz::qzVariant::qzVariantMapImpl mClientInfo;
  std::string mBuildAccessToken;
  std::string mOpenInfo;
};

} // namespace kv
