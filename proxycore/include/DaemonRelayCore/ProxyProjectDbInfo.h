#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <string>

namespace kv::proxy {

/// One row of "ProxyAdministration"."ProjectDbsInfo": a database or index
/// that the proxy holds for a project. `mDbType` is one of "assetdb",
/// "assetindex", "metadatastore", "metadataindex". A plain value.
struct DAEMONRELAYCORE_EXPORT tProxyProjectDbInfo {
  std::string mDbType;
  std::string mProjectId;
  bool mIsDbAvailable = false;

  /// Project id and database type; the availability takes no part.
  bool operator==(const tProxyProjectDbInfo& other) const;
  bool operator!=(const tProxyProjectDbInfo& other) const { return !(*this == other); }
  /// By project id, then by database type (byte order).
  bool operator<(const tProxyProjectDbInfo& other) const;
};

} // namespace kv::proxy
