#pragma once

#include "NetworkStackItem.h"

#include <HttpKit/Url.h>

#include <string>

namespace kv {

/// The sign-in at a directory: its address, the session id and the browser page
/// the user signs in on.
class DirectoryConnectItem : public NetworkStackItem {
public:
  DirectoryConnectItem() : NetworkStackItem(DirectoryConnect) {}
  qz::Url mDirectoryUrl{qz::Url::CS_Empty};
  std::string mSessionId;
  std::string mBrowserUrl;
};

} // namespace kv
