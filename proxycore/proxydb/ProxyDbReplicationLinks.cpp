// The replication links of "ProxyAdministration"."ReplicationLink". The URL
// carries the remote login and password: it is stored enciphered, the
// replication id seeding the cipherer of its row.

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/ProxyDbExtended.h>
#include <DaemonRelayCore/ProxyReplicationLink.h>

#include "DaemonRelayCoreLog.h"

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzStringUtils.h>

#include <string.h>

namespace kv::proxy {
namespace {

using impl::Critical;

constexpr const char* kMetadata = "metadata";
constexpr const char* kAsset = "asset";

// The stored form of the link's URL; empty when no cipherer can be made.
std::vector<char> CipherUrl(const tProxyReplicationLink& link) {
  std::vector<char> stored;
  std::unique_ptr<AesBlobCipherer> cipherer;
  if (!CreateSecretCipherer(cipherer, link.mReplicationId)) return stored;
  std::string url = link.mUrl.toEncodedUrl();
  cipherer->cipher(url.data(), static_cast<std::uint32_t>(url.size()), true, stored);
  qz::qzStringUtils::SecureClear(url);
  return stored;
}

} // namespace

std::string
tProxyReplicationLink::CreateReplicationId(const qz::pg::qzPostgreConnectionParameters& parameters,
                                           const std::string& text) {
  return parameters.mHost + ":" + std::to_string(parameters.mPort) + "/" + text;
}

bool ProxyDbExtended::getReplicationLinks(std::vector<tProxyReplicationLink>& links,
                                          const std::string& projectId) const {
  links.clear();
  if (!hasLinkTable()) return false;
  std::string sql = "SELECT replicationid, projectid, urlciphered, sourcedescriptors, "
                    "projectandserverdescriptor, replicationerror, replicationtype  FROM "
                    "\"ProxyAdministration\".\"ReplicationLink\"";
  std::vector<qz::pg::PgType> types;
  if (!projectId.empty()) {
    sql += " WHERE (projectid=$1)";
    types.push_back(qz::pg::PG_TEXT);
  }
  sql += " ORDER BY replicationid";
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement(sql, types, false);
  if (!projectId.empty()) query.setParameterValueAsText(1, projectId);
  if (!query.exec()) {
    Critical() << "Fail to retrieve replication link list " << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  links.reserve(static_cast<std::size_t>(result.getRowCount()));
  for (int row = 0; row < result.getRowCount(); ++row) {
    tProxyReplicationLink link;
    link.mReplicationId = result.getValueAsText(row, 0);
    link.mProjectId = result.getValueAsText(row, 1);
    std::vector<char> stored;
    result.getValueAsBytea(row, 2, stored);
    std::string url;
    {
      std::unique_ptr<AesBlobCipherer> cipherer;
      CreateSecretCipherer(cipherer, link.mReplicationId);
      if (!DecipherToString(cipherer, stored, url, true))
        impl::Warning() << "Fail to decipher source url";
    }
    std::string error;
    link.mUrl.fromEncodedUtf8String(url, &error, false);
    qz::qzStringUtils::SecureClear(url);
    result.getValueAsTextArray(row, 3, link.mSourceDescriptors);
    link.mProjectAndServerDescriptor = result.getValueAsText(row, 4);
    link.mReplicationError = result.getValueAsText(row, 5);
    const std::string type = result.getValueAsText(row, 6);
    if (type == kMetadata)
      link.mReplicationType = tProxyReplicationLink::RT_Metadata;
    else if (type == kAsset)
      link.mReplicationType = tProxyReplicationLink::RT_Asset;
    links.push_back(std::move(link));
  }
  return true;
}

bool ProxyDbExtended::registerReplicationLink(const tProxyReplicationLink& link) {
  if (!hasLinkTable()) return false;
  unregisterReplicationLink(link.mReplicationId);
  std::vector<char> url = CipherUrl(link);
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("INSERT INTO \"ProxyAdministration\".\"ReplicationLink\" (replicationid, "
                     "projectid, urlciphered, sourcedescriptors, projectandserverdescriptor, "
                     "replicationtype) VALUES ($1,$2,$3,$4,$5,$6)",
                     {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_BYTEA, qz::pg::PG_TEXT_ARRAY,
                      qz::pg::PG_TEXT, qz::pg::PG_TEXT},
                     false);
  query.setParameterValueAsText(1, link.mReplicationId);
  query.setParameterValueAsText(2, link.mProjectId);
  query.setParameterValueAsBytea(3, url);
  query.setParameterValueAsTextArray(4, link.mSourceDescriptors);
  query.setParameterValueAsText(5, link.mProjectAndServerDescriptor);
  query.setParameterValueAsText(6, link.mReplicationType == tProxyReplicationLink::RT_Metadata
                                       ? kMetadata
                                       : kAsset);
  if (!query.exec()) {
    Critical() << "Fail to regiter replication link " << link.mReplicationId << " error was "
               << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool ProxyDbExtended::updateReplicationLink(const std::string& replicationId,
                                            const std::string& replicationError) {
  if (!hasLinkTable()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("UPDATE \"ProxyAdministration\".\"ReplicationLink\" SET replicationerror=$1 "
                     "WHERE replicationid=$2",
                     {qz::pg::PG_TEXT, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, replicationError);
  query.setParameterValueAsText(2, replicationId);
  if (!query.exec()) {
    Critical() << "Fail to update replication link" << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool ProxyDbExtended::updateReplicationLinkSourceDescriptors(
    const std::string& replicationId, const std::vector<std::string>& sourceDescriptors) {
  if (!hasLinkTable()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement("UPDATE \"ProxyAdministration\".\"ReplicationLink\" SET sourcedescriptors=$1 "
                     " WHERE replicationid=$2",
                     {qz::pg::PG_TEXT_ARRAY, qz::pg::PG_TEXT}, false);
  query.setParameterValueAsTextArray(1, sourceDescriptors);
  query.setParameterValueAsText(2, replicationId);
  if (!query.exec()) {
    Critical() << "Fail to update replication link" << query.getLastErrorMsg();
    return false;
  }
  return true;
}

bool ProxyDbExtended::unregisterReplicationLink(const std::string& replicationId) {
  if (!hasLinkTable()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(getConnection());
  query.setStatement(
      "DELETE FROM \"ProxyAdministration\".\"ReplicationLink\" WHERE replicationid=$1",
      {qz::pg::PG_TEXT}, false);
  query.setParameterValueAsText(1, replicationId);
  if (!query.exec()) {
    Critical() << "Fail to unregiter replication link " << replicationId << " error was "
               << query.getLastErrorMsg();
    return false;
  }
  return true;
}

} // namespace kv::proxy
