// The index life cycle of the search river: the project mapping from the
// store, slot creation with its "_meta" and creation descriptor, the state
// read back from an index, alias moves and slot drops.

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "DocStoreContentCodec.h"
#include "EsAdapterRequests.h"
#include "FormatDuration.h"

#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzVariantListImpl.h>

#include <chrono>

namespace kv::proxy {
namespace {

using impl::tEsMap;
using qz::qzVariant;

std::int64_t ElapsedSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

/// Writes `value` at `path` unless a value of the same type is there.
void EnsureValue(tEsMap& map, const char* path, const qzVariant& value) {
  qzVariant& slot = map.editValuePath(path, value, '/');
  if (slot.getType() != value.getType()) slot = value;
}

} // namespace

bool DocStoreRiverEsAdapter::RetrieveIndexInfo(const std::string& name, IndexInfo& info,
                                               qz::http::HttpConnectionPool& httpPool,
                                               const qz::elasticsearch::ESConnectionParameters& server) {
  info = IndexInfo();
  qz::http::HttpConnectionLocker http(&httpPool, server);
  if (http == nullptr) {
    impl::Critical() << "Fail to retrieve index settings " << name << " no connection to " << server.toDisplayableUrl();
    return false;
  }
  qz::http::HttpConnection& connection = *http;
  tEsMap settings;
  long status = 0;
  if (!impl::GetJson(connection, server.toUrl(name, "_settings", {}), settings, status)) {
    if (status == 404) {
      info.isMissing = true;
      return true;
    }
    impl::Critical() << "Fail to retrieve index settings " << name << " " << connection.getLastErrorMsg();
    return false;
  }
  if (settings.size() != 1) return false;
  info.indexName = settings.begin()->first;

  tEsMap mapping;
  if (!impl::GetJson(connection, server.toUrl(info.indexName, "_mapping", {}), mapping, status)) {
    if (status == 404) {
      info.isMissing = true;
      return true;
    }
    impl::Critical() << "Fail to retrieve index mapping " << info.indexName << " " << connection.getLastErrorMsg();
    return false;
  }
  const std::string base = info.indexName + "/mappings/_doc/_meta/";
  const std::string stored = mapping.getValuePath((base + "creationdescriptor").c_str(), qzVariant(""), '/').toString();
  if (stored != ComputeCreationDescriptor(settings)) {
    impl::Warning() << "Detect index alteration";
    info.shouldBeRecreated = true;
    return true;
  }
  info.mappingSeq = mapping.getValuePath((base + "mappingseq").c_str(), qzVariant(0), '/').toInteger();
  info.lastSyncSeq = mapping.getValuePath((base + "lastsyncseq").c_str(), qzVariant(0), '/').toInteger();
  info.lastConfOrLinkMdSeq = mapping.getValuePath((base + "lastconforlinkmdseq").c_str(), qzVariant(0), '/').toInteger();
  info.cleanupFence = mapping.getValuePath((base + "cleanupfence").c_str(), qzVariant(""), '/').toString();
  return true;
}

std::string DocStoreRiverEsAdapter::ComputeCreationDescriptor(const tEsMap& settings) {
  if (settings.empty() || settings.begin()->second.getType() != qzVariant::MAP) return std::string();
  const tEsMap& entry = settings.begin()->second.getMap();
  const std::string date = entry.getValuePath("settings/index/creation_date", qzVariant(""), '/').toString();
  const std::string uuid = entry.getValuePath("settings/index/uuid", qzVariant(""), '/').toString();
  return date.empty() || uuid.empty() ? std::string() : date + "_" + uuid;
}

bool DocStoreRiverEsAdapter::DropIndex(qz::http::HttpConnection& connection,
                                       const qz::elasticsearch::ESConnectionParameters& server,
                                       const std::string& baseName, char slot) {
  qz::http::HttpHelpers::HttpResult result;
  if (qz::http::HttpHelpers::HttpDelete(connection, server.toUrl(baseName + "_" + slot, {}), &result) ||
      result.mHttpCode == 404)
    return true;
  impl::Critical() << "Fail to drop index " << baseName << " " << slot;
  return false;
}

bool DocStoreRiverEsAdapter::RemoveEsMetadataIndex(const std::string& projectName,
                                                   qz::http::HttpConnection& connection,
                                                   const qz::elasticsearch::ESConnectionParameters& server) {
  const bool a = DropIndex(connection, server, projectName, 'a');
  const bool b = DropIndex(connection, server, projectName, 'b');
  return a && b;
}

bool DocStoreRiverEsAdapter::retrieveIndexMapping(tEsMap& mapping, std::int64_t& mappingSeq) {
  mappingSeq = 0;
  mapping.clear();
  // The adapter's own pool and store parameters: the river registers it on
  // the same store, so this reads the same database without depending on
  // the registration (the start also runs before it, in tests).
  qz::pg::qzPostgreConnectionLocker pg(mPgPool, mPgParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!pg.isConnectionValid()) {
    impl::Critical() << "DocStoreRiverEsAdapter Fail to open src db ";
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(pg);
  if (!query.execSynchronous(
          "SELECT seq, doccontent FROM \"DocStore\".\"Documents\" WHERE docname = 'com.3davavi:indexmapping'")) {
    impl::Critical() << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() == 0) return true;
  std::vector<char> content;
  result.getValueAsBytea(0, 1, content);
  std::string text;
  if (!content.empty() && !impl::DecodeDocStoreContent(content.data(), content.size(), text)) {
    impl::Critical() << "Fail to unzip document";
    return false;
  }
  if (!text.empty()) qz::json::Json2Variant::Convert(text.data(), text.size(), mapping);
  mappingSeq = result.getValueAsInt64(0, 0);
  return true;
}

bool DocStoreRiverEsAdapter::createIndex(char slot, tEsMap& mapping, std::int64_t mappingSeq,
                                         const std::list<std::string>& aliases) {
  std::string fence;
  if (!getCleanupFence(fence)) return false;
  const std::string name = mProjectName + "_" + slot;
  tEsMap body;
  if (!kv::deployment::MetadataSwissKnife::CustomizeProjectMapping(name, mapping, body))
    impl::Critical() << "Fail to customize index mapping for '" << name << "' use default one";
  EnsureValue(body, "mappings/_doc/_meta/mappingseq", qzVariant(mappingSeq));
  EnsureValue(body, "mappings/_doc/_meta/lastsyncseq", qzVariant(std::int64_t(0)));
  EnsureValue(body, "mappings/_doc/_meta/lastconforlinkmdseq", qzVariant(std::int64_t(0)));
  EnsureValue(body, "mappings/_doc/_meta/cleanupfence", qzVariant(fence));
  impl::Debug("esriver") << mProjectName << " => create idx " << name << " with mapping " << impl::CompactJson(body);

  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to create index no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  qz::http::HttpConnection& connection = *http;
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  if (!qz::http::HttpPutJsonMap(connection, mEsParameters.toUrl(name, {}), body, 200, &result)) {
    impl::Critical() << "Fail to create index " << connection.getLastErrorMsg() << ", es response : " << answer;
    return false;
  }
  tEsMap settings;
  long status = 0;
  if (!impl::GetJson(connection, mEsParameters.toUrl(name, "_settings", {}), settings, status)) {
    impl::Critical() << "Fail to retrieve index settings " << connection.getLastErrorMsg();
    return false;
  }
  tEsMap meta = body.getValuePath("mappings/_doc/_meta", qzVariant(tEsMap()), '/').toMap();
  meta["creationdescriptor"] = ComputeCreationDescriptor(settings);
  tEsMap update;
  update["_meta"] = std::move(meta);
  if (!qz::http::HttpPutJsonMap(connection, mEsParameters.toUrl(name, "_mapping", "_doc", {}), update, 200)) {
    impl::Critical() << "Fail to store creation descriptor " << connection.getLastErrorMsg();
    return false;
  }
  for (const std::string& alias : aliases)
    if (!setAliasTarget(alias, name)) return false;
  return true;
}

bool DocStoreRiverEsAdapter::setAliasTarget(const std::string& alias, const std::string& target) {
  const auto start = std::chrono::steady_clock::now();
  qz::http::HttpConnectionLocker http(&mHttpPool, mEsParameters);
  if (http == nullptr) {
    impl::Critical() << "Fail to check alias target no connection to " << mEsParameters.toDisplayableUrl();
    return false;
  }
  qz::http::HttpConnection& connection = *http;
  qz::qzVariant::qzVariantListImpl actions;
  bool carried = false;
  tEsMap current;
  long status = 0;
  if (impl::GetJson(connection, mEsParameters.toUrl("_alias", alias, {}), current, status)) {
    for (const auto& [index, value] : current) {
      if (index == target) {
        carried = true;
        continue;
      }
      tEsMap remove;
      remove["index"] = index;
      remove["alias"] = alias;
      tEsMap action;
      action["remove"] = std::move(remove);
      actions.push_back(qzVariant(std::move(action)));
    }
  } else if (status != 404) {
    impl::Critical() << "Fail to check alias target " << connection.getLastErrorMsg();
    return false;
  }
  if (!carried) {
    tEsMap add;
    add["index"] = target;
    add["alias"] = alias;
    tEsMap action;
    action["add"] = std::move(add);
    actions.push_back(qzVariant(std::move(action)));
  }
  if (actions.empty()) return true;
  tEsMap body;
  body["actions"] = std::move(actions);
  std::string answer;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  if (!HttpPostJsonFromVariantMap(connection, mEsParameters.toUrl("_aliases", {}), body, 200, &result,
                                  &mBulkCallParameters)) {
    impl::Critical() << "Fail to update alias " << connection.getLastErrorMsg() << " " << answer;
    return false;
  }
  impl::Debug("esriver") << mProjectName << " => set alias '" << alias << "' target to '" << target << "' in "
                         << impl::formatDuration(ElapsedSince(start), 1, false);
  return true;
}

} // namespace kv::proxy
