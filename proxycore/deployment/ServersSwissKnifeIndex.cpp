// The project's connector index on the search server.

#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

qz::Url ConnectorIndexUrl(const qz::elasticsearch::ESConnectionParameters& esParameters,
                          const std::string& projectId) {
  return esParameters.toUrl(MetadataSwissKnife::ComputeConnectorIndexName(projectId), {});
}

// Status, error text and body of a failed request, for a log line.
std::string Describe(const qz::http::HttpHelpers::HttpResult& result, const std::string& error,
                     const std::string& body) {
  return std::to_string(result.mHttpCode) + " " + error + " " + body;
}

} // namespace

bool ServersSwissKnife::createConnectorIndex(
    qz::http::HttpConnection& connection,
    const qz::elasticsearch::ESConnectionParameters& esParameters, const std::string& projectId) {
  const std::string indexName = MetadataSwissKnife::ComputeConnectorIndexName(projectId);
  const qz::Url url = ConnectorIndexUrl(esParameters, projectId);
  qz::qzVariant::qzVariantMapImpl existing;
  if (kv::proxy::HttpGetJsonToVariantMap(connection, url, existing)) {
    kv::proxy::impl::Info() << "Connector index already exists " << indexName;
    return true;
  }
  qz::qzVariant::qzVariantMapImpl mapping;
  if (!MetadataSwissKnife::GetDefaultIndexMapping(MetadataSwissKnife::ConnectorIndex, mapping)) {
    Critical() << "Fail to compute connector index mapping " << projectId;
    return false;
  }
  qz::qzVariant::qzVariantMapImpl body;
  if (const qz::qzVariant* doc = mapping.findPath("mappings/_doc", '/'))
    body.editValuePath("mappings/_doc", qz::qzVariant(), '/') = *doc;
  if (const qz::qzVariant* settings = mapping.findPath("settings", '/'))
    body["settings"] = *settings;
  std::string error;
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mErrorMessage = &error;
  result.mBody = &answer;
  if (!qz::http::HttpPutJsonMap(connection, url, body, 200, &result)) {
    Critical() << "Fail to create connector index, Put error: " << Describe(result, error, answer);
    return false;
  }
  return true;
}

bool ServersSwissKnife::dropConnectorIndex(
    qz::http::HttpConnection& connection,
    const qz::elasticsearch::ESConnectionParameters& esParameters, const std::string& projectId) {
  std::string error;
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mErrorMessage = &error;
  result.mBody = &answer;
  if (qz::http::HttpHelpers::HttpDelete(connection, ConnectorIndexUrl(esParameters, projectId),
                                        &result) ||
      result.mHttpCode == 404)
    return true;
  Critical() << "Fail to delete connector index : " << Describe(result, error, answer);
  return false;
}

} // namespace kv::deployment
