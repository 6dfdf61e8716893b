#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QVariant>

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

/// What the viewer needs to reach one build: the directory and the user,
/// the proxy (type 0) or the local database (types 1 and 2), the session,
/// the user's teams and tags. A plain value, made for each hand-over.
struct LUMERISHUBTRAY_EXPORT HandOverRecord {
  /// 0 a build through a proxy; 1 a local build of a directory account; 2
  /// a local build of the local account.
  enum : std::int32_t { kProxyBuild = 0, kLocalDirectoryBuild = 1, kLocalAccountBuild = 2 };

  /// What the map holds besides the record: the connection's values.
  struct Context {
    std::string mDirectorySessionId;
    std::int64_t mMaxIdleDurationSec = 0;
    bool mSendHardwareReport = false;
    bool mSendUsageReport = false;
    std::int64_t mHostNameResolutionPolicy = 0;
    std::int64_t mTimeDiscrepancySec = 0;
    /// The hub's effective TLS peer verification.
    bool mVerifySslPeer = true;
  };

  std::int32_t mType = kProxyBuild;
  std::string mDirectoryHost;
  std::int32_t mDirectoryPort = 0;
  std::string mUserName;
  std::string mSubjectId;
  std::string mProxyBearer;
  std::string mBuildId;
  std::string mProxyHost;
  std::string mProxySessionId;
  std::vector<std::string> mHttpPath;
  std::vector<std::string> mCouchPath;
  std::vector<std::string> mElasticsearchPath;
  std::uint32_t mPgPort = 0;
  std::uint32_t mHttpPort = 0;
  std::uint32_t mCouchPort = 0;
  std::uint32_t mElasticsearchPort = 0;
  std::string mPgUser;
  std::string mPgPassword;
  std::string mBuildFolder;
  std::string mBuildInformation;
  qz::qzVariant::qzVariantMapImpl mTeams;
  qz::qzVariant::qzVariantListImpl mTags;

  /// The hand-over map: "directory", "proxy" and "security" nested. The
  /// viewer checks the peers' certificates as the hub does for builds
  /// reached through the network (types 0 and 1); a local account's build
  /// (type 2) is reached on this machine only and is not checked.
  qz::qzVariant::qzVariantMapImpl makeMap(const Context& context) const;
  /// The block's user data: a one-item list holding the map's JSON text;
  /// an empty list when the map cannot be written.
  static QVariant MakeUserData(const qz::qzVariant::qzVariantMapImpl& map);
};

} // namespace kv
