#pragma once

#include <LumerisHubTray/LocalSession.h>
#include <LumerisHubTray/VerdanceProxy.h>

#include "VerdanceSettings.h"

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzCancelFlag.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}
namespace kv::proxy {
class ProxyDb;
}

namespace kv {

class VerdanceProgress;

/// Everything one operation of the local VAZ manager works with, made by the
/// manager's thread for one run and valid during it only. The operation runs
/// on the manager's thread; nothing here is shared with the requester except
/// the cancel flag.
struct VerdanceJob {
  kv::proxy::ProxyDb& mProxyDb; ///< open on the proxy administration database
  const VerdanceSettings& mSettings;
  /// The local cluster (its database name empty); copy it and set a build's
  /// database name to reach that build.
  const qz::pg::qzPostgreConnectionParameters& mLocalConnection;
  qz::pg::qzPostgreConnectionPool& mPgPool; ///< the manager's "VerdanceProxy" pool
  qz::http::HttpConnectionPool* mHttpPool;  ///< the hub's, for downloads and the node
  const qz::qzMultithreadTemplateHolder<std::string>& mToken; ///< the proxy's access token
  const std::vector<std::string>& mArguments; ///< the request's, their count already checked
  std::uint64_t mValue;                       ///< expiry in ms since the epoch, or 0
  const VerdanceProxy::DownloadSource& mSource;
  const qz::qzCancelFlag& mCancel; ///< raised by the requester, polled by the callees
  VerdanceProgress& mProgress;
  bool mDebugDocumentRiver; ///< the last argument of every document river made
  /// OpenLocalSession fills it; the manager publishes it when the operation
  /// succeeds.
  LocalSession& mSession;
};

} // namespace kv
