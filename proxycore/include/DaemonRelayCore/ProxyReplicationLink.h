#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <HttpKit/Url.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv::proxy {

/// One CouchDB replication that the proxy runs from a remote server for a
/// project, as a row of "ProxyAdministration"."ReplicationLink" keeps it:
/// the URL (which carries the remote login and password) is stored
/// enciphered, seeded with the replication id. A plain value.
struct DAEMONRELAYCORE_EXPORT tProxyReplicationLink {
  enum ReplicationType : std::int32_t { RT_Metadata = 0, RT_Asset = 1, RT_New = 2 };

  /// The id of the CouchDB replication document; the row's key.
  std::string mReplicationId;
  std::string mProjectId;
  qz::Url mUrl{qz::Url::CS_Empty};
  /// Matches the link with proxy sources.
  std::vector<std::string> mSourceDescriptors;
  /// Empty while the replication is live.
  std::string mReplicationError;
  /// Matches the link with a server and a project.
  std::string mProjectAndServerDescriptor;
  std::int32_t mReplicationType = RT_New;

  /// Host ":" port "/" text of the parameters.
  static std::string CreateReplicationId(const qz::pg::qzPostgreConnectionParameters& parameters,
                                         const std::string& text);
};

} // namespace kv::proxy
