#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>

#include "CouchReplicationAnswers.h"
#include "DaemonRelayCoreLog.h"

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <JsonKit/JsonStreamer.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;
using kv::proxy::impl::Debug;
using kv::proxy::impl::Warning;
using qz::http::HttpHelpers;
using impl::tMap;
using tList = qz::qzVariant::qzVariantListImpl;

constexpr const char* kReplicator = "_replicator";

std::string JsonString(const std::string& text) {
  return "\"" + qz::json::JsonStreamer::ConvertToJsonString(text) + "\"";
}

/// Replaces "%1", "%2"... by the values in one pass over the resource text,
/// so that a value holding a marker (a project id "a%2") is inserted as it
/// stands instead of being rewritten by the next replacement. Where markers
/// overlap ("%10" with fewer than ten values), the lowest index wins.
std::string FillPlaceholders(const std::string& text, const std::vector<std::string>& values) {
  std::vector<std::string> markers;
  for (std::size_t i = 0; i < values.size(); ++i) markers.push_back("%" + std::to_string(i + 1));
  std::string filled;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t next = text.find('%', pos);
    if (next == std::string::npos) break;
    filled.append(text, pos, next - pos);
    std::size_t i = 0;
    while (i < markers.size() && text.compare(next, markers[i].size(), markers[i]) != 0) ++i;
    if (i < markers.size()) {
      filled += values[i];
      pos = next + markers[i].size();
    } else {
      filled += '%';
      pos = next + 1;
    }
  }
  filled.append(text, pos, std::string::npos);
  return filled;
}

} // namespace

using impl::IsValidDbName;
using impl::TextOf;
using impl::ReadCheckpoint;
using impl::ReadDbList;
using impl::ReadReplicationDocument;
using impl::ReplicationState;

struct MetadataSwissKnifeCdb::Impl {
  qz::couch::CouchConnectionParameters mServer;
  qz::http::HttpConnection* mGiven = nullptr;
  std::unique_ptr<qz::http::HttpConnection> mOwn;
};

MetadataSwissKnifeCdb::MetadataSwissKnifeCdb(qz::http::HttpConnection* connection,
                                             const qz::couch::CouchConnectionParameters& server)
    : mImpl(std::make_unique<Impl>()) {
  mImpl->mServer = server;
  mImpl->mGiven = connection;
}

MetadataSwissKnifeCdb::~MetadataSwissKnifeCdb() = default;

qz::http::HttpConnection& MetadataSwissKnifeCdb::getCouchDbConnection() {
  qz::http::HttpConnection* connection = mImpl->mGiven;
  if (!connection) {
    if (!mImpl->mOwn) mImpl->mOwn = std::make_unique<qz::http::HttpConnection>(true);
    connection = mImpl->mOwn.get();
  }
  auto& parameters = connection->editConnectionParameters();
  parameters.mLowSpeedLimit = 1;
  parameters.mLowSpeedTimeSec = 30;
  return *connection;
}

bool MetadataSwissKnifeCdb::checkDocument(const qz::couch::CouchConnectionParameters& server,
                                          const std::string& dbName, const std::string& documentId,
                                          bool* notFound) {
  if (notFound) *notFound = false;
  HttpHelpers::HttpResult result;
  if (HttpHelpers::HttpHead(getCouchDbConnection(), server.toDocumentUrl(dbName, documentId, {}),
                            &result))
    return true;
  if (result.mHttpCode == 404 && notFound) *notFound = true;
  return false;
}

bool MetadataSwissKnifeCdb::checkDocument(const std::string& dbName, const std::string& documentId,
                                          bool* notFound) {
  return checkDocument(mImpl->mServer, dbName, documentId, notFound);
}

bool MetadataSwissKnifeCdb::isCouchDbExists(const std::string& dbName) {
  return checkDocument(dbName, "", nullptr);
}

bool MetadataSwissKnifeCdb::createEmptyDb(const std::string& dbName) {
  if (!IsValidDbName(dbName)) {
    Critical() << "Invalid database name " << dbName;
    return false;
  }
  std::string body, error;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  result.mErrorMessage = &error;
  if (HttpHelpers::HttpPutJson(getCouchDbConnection(), mImpl->mServer.toDatabaseUrl(dbName, {}), "",
                               0, 201, &result))
    return true;
  if (result.mHttpCode == 201 && isCouchDbExists(dbName)) return true;
  Critical() << "createEmptyDB error " << result.mHttpCode << " " << error << " " << body;
  return false;
}

bool MetadataSwissKnifeCdb::initializeDocument(const std::string& dbName, const std::string& documentId,
                                               const std::string& resourcePath,
                                               const std::vector<std::string>& values) {
  std::string text;
  if (!qz::rc::GetResource(resourcePath.c_str(), text)) {
    Critical() << "Internal error: missing resource " << resourcePath;
    return false;
  }
  text = FillPlaceholders(text, values);
  std::string body, error;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  result.mErrorMessage = &error;
  const bool sent = HttpHelpers::HttpPutJson(getCouchDbConnection(),
                                             mImpl->mServer.toDocumentUrl(dbName, documentId, {}),
                                             text.data(), text.size(), 0, &result);
  if (sent && (result.mHttpCode == 200 || result.mHttpCode == 201)) return true;
  Critical() << "initializeDocument (" << documentId << ") error " << result.mHttpCode << " " << error
             << " " << body;
  return false;
}

bool MetadataSwissKnifeCdb::createAssetDb(const std::string& dbName, const std::string& projectId) {
  if (!createEmptyDb(dbName)) return false;
  const bool done =
      initializeDocument(dbName, "_security", "#/assets/securityobject.json",
                         {JsonString(projectId + "_admin"), JsonString(projectId)}) &&
      initializeDocument(dbName, "_design/global", "#/assets/global.json", {});
  if (!done) deleteCouchDb(dbName);
  return done;
}

bool MetadataSwissKnifeCdb::deleteCouchDb(const std::string& dbName) {
  std::string error;
  HttpHelpers::HttpResult result;
  result.mErrorMessage = &error;
  const bool deleted =
      HttpHelpers::HttpDelete(getCouchDbConnection(), mImpl->mServer.toDatabaseUrl(dbName, {}), &result);
  if (deleted && result.mHttpCode == 200) {
    Debug("cdb") << "Couchdb '" << dbName << "' was deleted";
    return true;
  }
  if (result.mHttpCode == 404) {
    Debug("cdb") << "Couchdb '" << dbName << "' was already deleted";
    return true;
  }
  Critical() << "deleteCouchDb error " << result.mHttpCode << " " << error;
  return false;
}

bool MetadataSwissKnifeCdb::getAllCouchDbs(std::vector<std::string>& names, bool clearFirst) {
  if (clearFirst) names.clear();
  std::string text;
  std::vector<std::string> found;
  if (!HttpHelpers::HttpGetJson(getCouchDbConnection(), mImpl->mServer.toUrl("_all_dbs", {}), text) ||
      !ReadDbList(text, found)) {
    Warning() << "Failed to retrieve couch database list";
    return false;
  }
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

bool MetadataSwissKnifeCdb::createPermanentReplication(const std::string& replicationId,
                                                       const qz::Url& source,
                                                       const std::string& projectId,
                                                       const std::string& filter) {
  destroyPermanentReplication(replicationId);
  tMap document;
  document["_id"] = replicationId;
  document["source"] = source.toEncodedUrl();
  document["target"] = projectId + "_assets";
  document["continuous"] = true;
  document["create_target"] = false;
  document["cancel"] = false;
  if (!filter.empty()) document["filter"] = filter;
  tMap userContext;
  tList roles;
  roles.push_back(qz::qzVariant(projectId));
  userContext["roles"] = std::move(roles);
  document["user_ctx"] = std::move(userContext);
  std::string text, body, error;
  HttpHelpers::HttpResult result;
  result.mBody = &body;
  result.mErrorMessage = &error;
  if (qz::json::Json2Variant::Convert(document, text, false) &&
      HttpHelpers::HttpPostJson(getCouchDbConnection(), mImpl->mServer.toDatabaseUrl(kReplicator, {}),
                                text.data(), text.size(), 201, &result))
    return true;
  Critical() << "Fail to create replication link " << error << " " << body;
  return false;
}

bool MetadataSwissKnifeCdb::destroyPermanentReplication(const std::string& replicationId) {
  const qz::Url url = mImpl->mServer.toDocumentUrl(kReplicator, replicationId, {});
  std::string text;
  HttpHelpers::HttpResult result;
  tMap fetched;
  if (!HttpHelpers::HttpGetJson(getCouchDbConnection(), url, text, &result) ||
      !qz::json::ParseJsonMap(text, fetched))
    return result.mHttpCode == 404;
  tMap document;
  document["_id"] = replicationId;
  document["_rev"] = TextOf(fetched, "_rev");
  document["_deleted"] = true;
  std::string body;
  if (!qz::json::Json2Variant::Convert(document, body, false)) return false;
  return HttpHelpers::HttpPutJson(getCouchDbConnection(), url, body.data(), body.size(), 200);
}

bool MetadataSwissKnifeCdb::getPermanentReplicationInfo(const std::string& replicationId, bool& missing,
                                                        bool& error, std::string& message,
                                                        std::uint64_t* checkpointedSeq) {
  missing = false;
  error = false;
  message.clear();
  if (checkpointedSeq) *checkpointedSeq = 0;
  std::string text;
  HttpHelpers::HttpResult result;
  ReplicationState state;
  if (!HttpHelpers::HttpGetJson(getCouchDbConnection(),
                                mImpl->mServer.toDocumentUrl(kReplicator, replicationId, {}), text,
                                &result) ||
      !ReadReplicationDocument(text, state)) {
    missing = result.mHttpCode == 404;
    return missing;
  }
  error = state.mError;
  message = state.mMessage;
  if (!state.mTriggered || !checkpointedSeq) return true;
  std::string tasks;
  if (!HttpHelpers::HttpGetJson(getCouchDbConnection(), mImpl->mServer.toDatabaseUrl("_active_tasks", {}),
                                tasks)) {
    message = "Fail to retrieve couchdb active task list";
    return false;
  }
  return ReadCheckpoint(tasks, state.mReplicationId, *checkpointedSeq, message);
}

} // namespace kv::deployment
