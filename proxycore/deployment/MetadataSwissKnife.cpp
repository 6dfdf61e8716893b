// The per-project names, the server version probes, the index list and
// refresh, and the key test of documents bound for the search server.

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>

#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantListImpl.h>

#include <utility>
#include <vector>

namespace kv::deployment::MetadataSwissKnife {
namespace {

using kv::proxy::impl::Critical;
using kv::proxy::impl::Warning;
using qz::qzVariant;
using tMap = qz::qzVariant::qzVariantMapImpl;

/// GET `url` and read the answer as one JSON object (an empty body reads as
/// an empty one). False when either the request or the reading failed, with
/// the reason in `error`.
bool GetJsonObject(qz::http::HttpConnection& connection, const qz::Url& url, tMap& answer,
                   std::string& error) {
  std::string text;
  qz::http::HttpHelpers::HttpResult result;
  result.mErrorMessage = &error;
  if (!qz::http::HttpHelpers::HttpGetJson(connection, url, text, &result)) return false;
  if (qz::json::ParseJsonMap(text, answer)) return true;
  // The transfer itself went well, so the connection has nothing to say.
  error = "the answer of " + url.toDisplayableUrl() + " is not a JSON object";
  return false;
}

/// The probe's answer; false after its CRITICAL line (`name` and the error).
bool FetchVersionAnswer(const char* name, qz::http::HttpConnection& connection, const qz::Url& url,
                        tMap& answer) {
  std::string error;
  if (GetJsonObject(connection, url, answer, error)) return true;
  Critical() << name << " " << error;
  return false;
}

bool MissingVersion(const char* name) {
  Critical() << name << ": json is not valid, missing version";
  return false;
}

/// "number" of the "version" object, into `version`.
bool ReadVersionNumber(const char* name, const tMap& versionObject, std::string& version) {
  const auto number = versionObject.find("number");
  if (number == versionObject.end()) {
    Critical() << name << ": json is not valid, missing number in version";
    return false;
  }
  version = number->second.toString();
  return true;
}

bool GetCouchVersion(const char* name, qz::http::HttpConnection& connection, const qz::Url& url,
                     std::string& version) {
  version.clear();
  tMap answer;
  if (!FetchVersionAnswer(name, connection, url, answer)) return false;
  const auto found = answer.find("version");
  if (found == answer.end()) return MissingVersion(name);
  version = found->second.toString();
  return true;
}

} // namespace

std::string ComputeProjectMetadataStoreDbName(const std::string& identifier) {
  return identifier + "_docstore";
}

std::string ComputeAssetDbName(const std::string& identifier) { return identifier + "_assets"; }

std::string ComputeIndexIndexingName(const std::string& identifier) {
  return identifier + "_indexing";
}

std::string ComputeConnectorIndexName(const std::string& identifier) {
  return identifier + "_connector";
}

bool GetCouchServerVersion(qz::http::HttpConnection& connection, const qz::Url& url,
                           std::string& version) {
  return GetCouchVersion("GetCouchServerVersion", connection, url, version);
}

bool GetCouchDocumentVersion(qz::http::HttpConnection& connection, const qz::Url& url,
                             std::string& version) {
  return GetCouchVersion("GetCouchDocumentVersion", connection, url, version);
}

bool GetElasticSearchServerVersion(qz::http::HttpConnection& connection, const qz::Url& url,
                                   std::string& version) {
  constexpr const char* kName = "GetElasticSearchServerVersion";
  version.clear();
  tMap answer;
  if (!FetchVersionAnswer(kName, connection, url, answer)) return false;
  const auto found = answer.find("version");
  if (found == answer.end()) return MissingVersion(kName);
  std::string number;
  if (!ReadVersionNumber(kName, found->second.toMap(), number)) return false;
  version = std::move(number);
  return true;
}

bool GetFileServerVersion(qz::http::HttpConnection& connection, const qz::Url& url,
                          std::string& version) {
  constexpr const char* kName = "GetFileServerVersion";
  version.clear();
  tMap answer;
  if (!FetchVersionAnswer(kName, connection, url.toUrl("getversion.cgi", {}), answer)) return false;
  const auto found = answer.find("version");
  if (found == answer.end() || answer.getValue("type", std::string()).toString() != "fileserver" ||
      found->second.getType() != qzVariant::MAP)
    return MissingVersion(kName);
  std::string number;
  if (!ReadVersionNumber(kName, found->second.getMap(), number)) return false;
  version = std::move(number);
  return true;
}

bool GetEsIndexList(qz::http::HttpConnection& connection,
                    const qz::elasticsearch::ESConnectionParameters& server,
                    std::set<std::string>& indexes) {
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  if (!qz::http::HttpHelpers::HttpGet(connection, server.toUrl("_cat", "indices", {{"h", "index"}}),
                                      &result) ||
      result.mHttpCode != 200) {
    Warning() << "Fail to retrieve es index list " << connection.getLastErrorMsg();
    return false;
  }
  // The cat API pads its column with blanks and ends lines with either form.
  qz::qzStringUtils::ReplaceAllOccurences(body, "\r", " ");
  qz::qzStringUtils::ReplaceAllOccurences(body, "\n", " ");
  std::vector<std::string> names;
  qz::qzStringUtils::Split(body, ' ', names, true);
  for (auto& name : names) indexes.insert(std::move(name));
  return true;
}

bool RefreshESIndex(qz::http::HttpConnection& connection, const qz::Url& url) {
  // A refresh of a large index may stall for long; only a fresh set of
  // settings with a long low-speed time tells a slow server from a dead one.
  qz::http::HttpConnection::ConnectionParameters parameters;
  parameters.mLowSpeedTimeSec = 60;
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  if (!qz::http::HttpHelpers::HttpPostJson(connection, url.toUrl("_refresh", {}), nullptr, 0, 200,
                                           &result, &parameters))
    return false;
  tMap answer;
  qz::json::ParseJsonMap(body, answer);
  if (answer.getValuePath("_shards/failed", qzVariant(), '/').toInteger() != 0) return false;
  return answer.getValuePath("_shards/successful", qzVariant(), '/').toInteger() != 0;
}

bool IsElasticSearchCompliant(const tMap& document) {
  // An explicit stack: a document built in memory may nest deeper than any
  // parsed one, and the walk must not be what overflows.
  std::vector<const qzVariant*> pending;
  const auto visitMap = [&pending](const tMap& map) {
    for (const auto& [key, value] : map) {
      if (key.find('.') != std::string::npos) return false;
      if (value.getType() == qzVariant::MAP || value.getType() == qzVariant::LIST)
        pending.push_back(&value);
    }
    return true;
  };
  if (!visitMap(document)) return false;
  while (!pending.empty()) {
    const qzVariant* value = pending.back();
    pending.pop_back();
    if (value->getType() == qzVariant::MAP) {
      if (!visitMap(value->getMap())) return false;
      continue;
    }
    for (const auto& item : value->getList())
      if (item.getType() == qzVariant::MAP || item.getType() == qzVariant::LIST)
        pending.push_back(&item);
  }
  return true;
}

} // namespace kv::deployment::MetadataSwissKnife
