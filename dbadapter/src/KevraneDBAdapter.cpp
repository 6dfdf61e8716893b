#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapter.h>
#include <KevraneDBAdapter/kvGenericResult.h>

#include "KevraneDBAdapter_private.h"

#include <TaskCore/RegisterMetaTypes.h>

#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <cstring>

namespace kv::client {

namespace {

constexpr std::uint32_t kConnectTimeoutSec = 30;
constexpr std::uint8_t kWorkerCount = 3;

const char kConfListStatement[] = "SELECT json FROM \"MetadataCache\".\"Confs\"";
const char kProjectDocumentsStatement[] =
    "SELECT docname, doccontent FROM \"Metadata\".elasticsearchscroll WHERE docname IN "
    "('com.3davavi:scripts','com.3davavi:defaultsettings','com.3davavi:indexinfo') AND doctype IN "
    "('projectdocument','indexdocument') AND param=ARRAY['compressionlevel=-2']";

// One statement without parameters, its rows read by `read` into `target`.
template <class Target>
bool RunStatement(kv::kvimpl::FilterManager& manager, const char* statement,
                  bool (*read)(Target& target, kv::kvimpl::kvGenericResult& result), Target& target) {
  struct Context {
    const char* statement;
    bool (*read)(Target&, kv::kvimpl::kvGenericResult&);
    Target* target;
  } context{statement, read, &target};
  return manager.executeSynchronousQuery(
      &context,
      [](void* c, qz::pg::qzPostgreBinaryQueryInterface& query) {
        return query.setStatement(static_cast<Context*>(c)->statement, {}, false);
      },
      [](void* c, kv::kvimpl::kvGenericResult& result) {
        auto* self = static_cast<Context*>(c);
        return result.isValid() && self->read(*self->target, result);
      });
}

bool ReadConfList(std::map<std::string, kv::conf::ConfInformation>& list, kv::kvimpl::kvGenericResult& result) {
  for (int row = 0; row < result.getHeldRowCount(); ++row) {
    const std::string text = result.getValueAsText(row, 0);
    kv::conf::ConfInformation conf;
    if (!conf.fromJson(text)) {
      qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Got an invalid conf " << text;
      continue;
    }
    std::string name = conf.name;
    list.insert_or_assign(std::move(name), std::move(conf));
  }
  return true;
}

bool ReadProjectDocuments(QMap<QByteArray, QByteArray>& documents, kv::kvimpl::kvGenericResult& result) {
  for (int row = 0; row < result.getHeldRowCount(); ++row) {
    int length = 0;
    const char* content = result.getValueAsByteaConstRef(row, 1, length);
    if (length <= 0) continue;
    const std::string name = result.getValueAsText(row, 0);
    documents.insert(QByteArray(name.data(), int(name.size())), QByteArray(content, length));
  }
  return true;
}

} // namespace

KevraneDBAdapter_private::KevraneDBAdapter_private() = default;
KevraneDBAdapter_private::~KevraneDBAdapter_private() = default;

bool KevraneDBAdapter_private::loadStaticConfList() {
  mStaticConfList.clear();
  return RunStatement(*mFilterManager, kConfListStatement, ReadConfList, mStaticConfList);
}

bool KevraneDBAdapter_private::loadProjectDocuments() {
  mProjectDocuments.clear();
  const bool done = RunStatement(*mFilterManager, kProjectDocumentsStatement, ReadProjectDocuments, mProjectDocuments);
  if (!done) {
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to retrieve project documents, query fails ";
    return false;
  }
  qz::qzLogObject(qz::DEBUG, "projectdocs", qz::qzLog::editPtr())
      << "Retrieve " << mProjectDocuments.size() << " project documents";
  for (auto it = mProjectDocuments.constBegin(); it != mProjectDocuments.constEnd(); ++it) {
    const QByteArray& content = it.value();
    const std::size_t text = strnlen(content.constData(), std::size_t(content.size()));
    qz::qzLogObject(qz::DEBUG, "projectdocs", qz::qzLog::editPtr())
        << "\t" << it.key().toStdString() << " => " << std::string(content.constData(), text);
  }
  return true;
}

KevraneDBAdapter::KevraneDBAdapter() : mPrivate(new KevraneDBAdapter_private) {
  kv::RegisterMetaTypes();
  mPrivate->mFilterManager = std::make_unique<kv::kvimpl::FilterManager>();
}

KevraneDBAdapter::~KevraneDBAdapter() { delete mPrivate; }

bool KevraneDBAdapter::connectToDB(const std::string& sessionId, const of::ofDMUInfo& dmuInfo,
                                   qz::pg::qzPostgreConnectionPool* pgPool,
                                   const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                   qz::http::HttpConnectionPool* httpPool, const qz::Url& queryUrl,
                                   const qz::qzMultithreadTemplateHolder<std::string>& accessToken,
                                   const of::ofGeometricDbCache& geometricCache,
                                   const CommonServicesInterface* services) {
  qz::pg::qzPostgreConnectionParameters parameters(pgParameters);
  parameters.mConnectTimeoutSec = kConnectTimeoutSec;
  if (!mPrivate->mFilterManager->connectToDb(sessionId, dmuInfo, pgPool, parameters, httpPool, queryUrl, accessToken,
                                             geometricCache, kWorkerCount, services))
    return false;

  if (!httpPool && pgPool) {
    qz::pg::qzPostgreConnection* connection =
        pgPool->retrieveConnection(parameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (connection && connection->isOpen()) {
      qz::qzVariant::qzVariantMapImpl info;
      connection->getConnectionInfo(info);
      std::string text;
      qz::json::Json2Variant::Convert(info, text, false);
      qz::qzLogObject(qz::DEBUG, "pg", qz::qzLog::editPtr()) << "Pg connection info " << text;
    }
    if (connection) pgPool->releaseConnection(connection);
  }

  if (!mPrivate->loadStaticConfList()) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Fail to retrieve conf list";
    return false;
  }
  if (!mPrivate->loadProjectDocuments()) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Fail to retrieve attribute list";
    return false;
  }
  return true;
}

void KevraneDBAdapter::disconnectFromDB() { mPrivate->mFilterManager->disconnectFromDb(); }

QByteArray KevraneDBAdapter::getProjectDocument(const QByteArray& name) const {
  return mPrivate->mProjectDocuments.value(name);
}

const std::map<std::string, kv::conf::ConfInformation>& KevraneDBAdapter::getStaticConfList() const {
  return mPrivate->mStaticConfList;
}

} // namespace kv::client
