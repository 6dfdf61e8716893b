/*
 * Gives each kind of network request its own class, so that one queue of base-class pointers can
 * hold them all in order of arrival. A derived constructor fixes the type number, and the caller
 * fills in the public fields before appending the item. The serving code can then pick a handler
 * by that number and reach the fields through the derived type, so number and class must stay
 * paired.
 */
#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <HttpKit/Url.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace kv {

/// One queued request of the network thread, owned by the thread's queue
/// from the moment it is appended. While the item is served, another thread
/// may set the cancelled flag (atomically, under the thread's mutex); the
/// HTTP layer polls it during transfers.
class LUMERISHUBTRAY_EXPORT NetworkStackItem {
public:
  // The numbers are explicit and skip 8: DownloadParcela is 9, where plain counting would give 8.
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
  // Virtual because the queue deletes items through base pointers; the strings and maps of derived
  // items are released only this way.
  virtual ~NetworkStackItem();

  std::int32_t mType;
  // A plain bool, so atomicity must come from each access, not from the type.
  bool mCancelled = false;
};

class LUMERISHUBTRAY_EXPORT DirectoryConnectItem : public NetworkStackItem {
public:
  DirectoryConnectItem() : NetworkStackItem(DirectoryConnect) {}
  qz::Url mDirectoryUrl{qz::Url::CS_Empty};
  std::string mSessionId;
  std::string mBrowserUrl;
};

class LUMERISHUBTRAY_EXPORT DirectoryHeartbeatItem : public NetworkStackItem {
public:
  DirectoryHeartbeatItem() : NetworkStackItem(DirectoryHeartbeat) {}
};

class LUMERISHUBTRAY_EXPORT ListDBItem : public NetworkStackItem {
public:
  ListDBItem() : NetworkStackItem(ListDB) {}
};

class LUMERISHUBTRAY_EXPORT ProxyInfoItem : public NetworkStackItem {
public:
  ProxyInfoItem() : NetworkStackItem(ProxyInfo) {}
  std::string mBuildId;
};

class LUMERISHUBTRAY_EXPORT DisconnectItem : public NetworkStackItem {
public:
  DisconnectItem() : NetworkStackItem(Disconnect) {}
  bool mForceUserConsent = false;
};

class LUMERISHUBTRAY_EXPORT DataSessionOpenItem : public NetworkStackItem {
public:
  DataSessionOpenItem() : NetworkStackItem(DataSessionOpen) {}
  qz::Url mProxyUrl{qz::Url::CS_Empty};
  qz::qzVariant::qzVariantMapImpl mClientInfo;
  std::string mBuildAccessToken;
  std::string mOpenInfo;
};

class LUMERISHUBTRAY_EXPORT DataSessionHeartbeatItem : public NetworkStackItem {
public:
  DataSessionHeartbeatItem() : NetworkStackItem(DataSessionHeartbeat) {}
  qz::qzVariant::qzVariantMapImpl mBody;
};

class LUMERISHUBTRAY_EXPORT DataSessionCloseItem : public NetworkStackItem {
public:
  DataSessionCloseItem() : NetworkStackItem(DataSessionClose) {}
};

// Same payload as ProxyInfoItem; only the type number tells the two requests apart.
class LUMERISHUBTRAY_EXPORT DownloadParcelaItem : public NetworkStackItem {
public:
  DownloadParcelaItem() : NetworkStackItem(DownloadParcela) {}
  std::string mBuildId;
};

} // namespace kv
