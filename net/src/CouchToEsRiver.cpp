#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzTimer.h>

namespace qz::couch {

CouchToEsRiverManager::Parameters::Parameters() = default;
CouchToEsRiverManager::Parameters::Parameters(const Parameters& other) = default;
CouchToEsRiverManager::Parameters::Parameters(Parameters&& other) noexcept = default;
CouchToEsRiverManager::Parameters& CouchToEsRiverManager::Parameters::operator=(
    const Parameters& other) = default;
CouchToEsRiverManager::Parameters& CouchToEsRiverManager::Parameters::operator=(
    Parameters&& other) noexcept = default;
CouchToEsRiverManager::Parameters::~Parameters() = default;

CouchToEsRiverManager::IndexDefinition::IndexDefinition() = default;
CouchToEsRiverManager::IndexDefinition::IndexDefinition(const IndexDefinition& other) = default;
CouchToEsRiverManager::IndexDefinition::IndexDefinition(IndexDefinition&& other) noexcept =
    default;
CouchToEsRiverManager::IndexDefinition& CouchToEsRiverManager::IndexDefinition::operator=(
    const IndexDefinition& other) = default;
CouchToEsRiverManager::IndexDefinition& CouchToEsRiverManager::IndexDefinition::operator=(
    IndexDefinition&& other) noexcept = default;
CouchToEsRiverManager::IndexDefinition::~IndexDefinition() = default;

namespace {

using qz::http::HttpHelpers;
using tMap = qzVariant::qzVariantMapImpl;

std::string PathText(const tMap& map, const std::string& path) {
  return map.getValuePath(path.c_str(), qzVariant(), '/').toString();
}

} // namespace

bool CouchToEsRiverManager::DeleteIndex(const std::string& indexName,
                                        http::HttpConnection& connection,
                                        const elasticsearch::ESConnectionParameters& es,
                                        int timeoutMs) {
  const Url url = es.toUrl(indexName, {});
  std::string response;
  HttpHelpers::HttpResult result;
  result.mBody = &response;
  HttpHelpers::HttpDelete(connection, url, &result);
  if (result.mHttpCode == 404) {
    qzLogObject(DEBUG, "esriver", qzLog::editPtr()) << "drop index " << indexName;
  } else if (result.mHttpCode != 200) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Cannot delete index: " << result.mHttpCode << " " << response << " "
        << connection.getLastErrorMsg();
    return false;
  }
  const qzTimer timer(true);
  for (;;) {
    HttpHelpers::HttpResult head;
    HttpHelpers::HttpHead(connection, url, &head);
    if (head.mHttpCode == 404) return true;
    if (head.mHttpCode != 200) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while waiting for index destruction, head return " << head.mHttpCode;
      return false;
    }
    if (timer.isElapsedMs(timeoutMs)) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Error while waiting for index destruction, timeout";
      return false;
    }
    qzThread::msleep(100);
  }
}

bool CouchToEsRiverManager::GetIndexList(
    http::HttpConnection& connection, const elasticsearch::ESConnectionParameters& es,
    std::map<std::string, std::list<std::string>>& indexesBySourceDb) {
  indexesBySourceDb.clear();
  tMap answer;
  HttpHelpers::HttpResult result;
  http::HttpGetJsonMap(connection, es.toUrl("_mapping", {}), answer, &result);
  if (result.mHttpCode != 200) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Fail to retrieve index list " << connection.getLastErrorMsg();
    return false;
  }
  for (const auto& entry : answer) {
    const std::string source = PathText(answer, entry.first + "/mappings/_doc/_meta/sourcedbname");
    if (!source.empty()) indexesBySourceDb[source].push_back(entry.first);
  }
  return true;
}

} // namespace qz::couch
