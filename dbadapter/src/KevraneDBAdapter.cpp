/*
 * Opens a build's database and keeps its configurations and project documents in memory. readAhead
 * may run the two statements on a thread of its own before connectToDB, which takes the rows over
 * when pool and parameters agree and otherwise queries through the filter manager once that is
 * connected. RunStatement serves both ways, so the rows are read by the same functions whoever
 * runs the statement. The thread borrows the pool, so connecting, disconnecting and destroying the
 * adapter each wait for it first.
 */
#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapter.h>
#include <KevraneDBAdapter/TaskRunner.h>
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
#include <future>
#include <system_error>
#include <utility>
#include <vector>

namespace kv::client {

namespace {

constexpr std::uint32_t kConnectTimeoutSec = 30;
constexpr std::uint8_t kWorkerCount = 3;

const char kConfListStatement[] = "SELECT json FROM \"MetadataCache\".\"Confs\"";
const char kProjectDocumentsStatement[] =
    "SELECT docname, doccontent FROM \"Metadata\".elasticsearchscroll WHERE docname IN "
    "('com.3davavi:scripts','com.3davavi:defaultsettings','com.3davavi:indexinfo') AND doctype IN "
    "('projectdocument','indexdocument') AND param=ARRAY['compressionlevel=-2']";

// One statement without parameters, its rows read by `read` into `target`,
// run by `execute` (a synchronous query's runner: the manager's, or a
// pooled connection's).
template <class Target, class Execute>
bool RunStatement(const Execute& execute, const char* statement,
                  bool (*read)(Target& target, kv::kvimpl::kvGenericResult& result), Target& target) {
  // The callbacks are plain function pointers and capture nothing, so their state travels through
  // the void pointer. It lives on this stack frame, which is why execute has to be finished with
  // both callbacks when it returns.
  struct Context {
    const char* statement;
    bool (*read)(Target&, kv::kvimpl::kvGenericResult&);
    Target* target;
  } context{statement, read, &target};
  return execute(
      &context,
      [](void* c, qz::pg::qzPostgreBinaryQueryInterface& query) {
        return query.setStatement(static_cast<Context*>(c)->statement, {}, false);
      },
      [](void* c, kv::kvimpl::kvGenericResult& result) {
        auto* self = static_cast<Context*>(c);
        // An invalid result fails the statement before the reader sees it; a valid one without
        // rows succeeds and leaves the target as it was.
        return result.isValid() && self->read(*self->target, result);
      });
}

/// The runner of the opened build's manager.
auto ManagerQuery(kv::kvimpl::FilterManager& manager) {
  return [&manager](void* context, kv::kvimpl::FilterManager::tSetupFunction setup,
                    kv::kvimpl::FilterManager::tProcessFunction process) {
    return manager.executeSynchronousQuery(context, setup, process);
  };
}

bool ReadConfTexts(std::vector<std::string>& texts, kv::kvimpl::kvGenericResult& result) {
  for (int row = 0; row < result.getHeldRowCount(); ++row) texts.push_back(result.getValueAsText(row, 0));
  return true;
}

void ParseConfList(const std::vector<std::string>& texts, std::map<std::string, kv::conf::ConfInformation>& list) {
  for (const std::string& text : texts) {
    kv::conf::ConfInformation conf;
    if (!conf.fromJson(text)) {
      qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Got an invalid conf " << text;
      continue;
    }
    // The key is a copy because conf itself is moved in the same call. Of two configurations with
    // one name the later row wins.
    std::string name = conf.name;
    list.insert_or_assign(std::move(name), std::move(conf));
  }
}

bool ReadProjectDocuments(QMap<QByteArray, QByteArray>& documents, kv::kvimpl::kvGenericResult& result) {
  for (int row = 0; row < result.getHeldRowCount(); ++row) {
    int length = 0;
    const char* content = result.getValueAsByteaConstRef(row, 1, length);
    // A document without content gets no entry, so getProjectDocument answers for it as for an
    // unknown name.
    if (length <= 0) continue;
    const std::string name = result.getValueAsText(row, 0);
    // Both byte arrays copy their bytes, so the map does not depend on the result's buffer.
    documents.insert(QByteArray(name.data(), int(name.size())), QByteArray(content, length));
  }
  return true;
}

/// The connection parameters of every statement of an opened build.
qz::pg::qzPostgreConnectionParameters BuildParameters(const qz::pg::qzPostgreConnectionParameters& given) {
  qz::pg::qzPostgreConnectionParameters parameters(given);
  // readAhead and connectToDB both build their parameters here; were the timeout set on one side
  // only, takeReadAhead's comparison could fail and the rows would be read twice.
  parameters.mConnectTimeoutSec = kConnectTimeoutSec;
  return parameters;
}

} // namespace

KevraneDBAdapter_private::KevraneDBAdapter_private() = default;
KevraneDBAdapter_private::~KevraneDBAdapter_private() = default;

bool KevraneDBAdapter_private::loadStaticConfList(ReadAhead& ahead) {
  // Emptied first, so a failed query does not leave the configurations of an earlier build.
  mStaticConfList.clear();
  std::vector<std::string> texts;
  // confsRead decides, not the number of rows: a table read ahead as empty is not queried again.
  if (ahead.confsRead) texts.swap(ahead.confTexts);
  else if (!RunStatement(ManagerQuery(*mFilterManager), kConfListStatement, ReadConfTexts, texts)) return false;
  ParseConfList(texts, mStaticConfList);
  return true;
}

bool KevraneDBAdapter_private::loadProjectDocuments(ReadAhead& ahead) {
  mProjectDocuments.clear();
  const bool done = ahead.documentsRead ? (mProjectDocuments.swap(ahead.documents), true)
                                        : RunStatement(ManagerQuery(*mFilterManager), kProjectDocumentsStatement,
                                                       ReadProjectDocuments, mProjectDocuments);
  if (!done) {
    qz::qzLogObject(qz::WARNING, "", qz::qzLog::editPtr()) << "Fail to retrieve project documents, query fails ";
    return false;
  }
  qz::qzLogObject(qz::DEBUG, "projectdocs", qz::qzLog::editPtr())
      << "Retrieve " << mProjectDocuments.size() << " project documents";
  for (auto it = mProjectDocuments.constBegin(); it != mProjectDocuments.constEnd(); ++it) {
    const QByteArray& content = it.value();
    // The log text ends at the first zero byte, or at the array's size when there is none.
    const std::size_t text = strnlen(content.constData(), std::size_t(content.size()));
    qz::qzLogObject(qz::DEBUG, "projectdocs", qz::qzLog::editPtr())
        << "\t" << it.key().toStdString() << " => " << std::string(content.constData(), text);
  }
  return true;
}

KevraneDBAdapter_private::ReadAhead
KevraneDBAdapter_private::takeReadAhead(const qz::pg::qzPostgreConnectionPool* pool,
                                        const qz::pg::qzPostgreConnectionParameters& parameters) {
  // get() on a future without state is undefined, hence the test.
  if (!mReadAhead.valid()) return {};
  // Blocks until the thread is done and leaves mReadAhead invalid, so the rows are used at most
  // once, even when they are dropped below.
  ReadAhead ahead = mReadAhead.get();
  // An empty ReadAhead has both flags false, which sends both loaders to the database.
  if (ahead.pool != pool || !(ahead.parameters == parameters)) return {};
  return ahead;
}

KevraneDBAdapter::KevraneDBAdapter() : mPrivate(new KevraneDBAdapter_private) {
  kv::RegisterMetaTypes();
  mPrivate->mFilterManager = std::make_unique<kv::kvimpl::FilterManager>();
}

KevraneDBAdapter::~KevraneDBAdapter() {
  if (mPrivate->mReadAhead.valid()) mPrivate->mReadAhead.wait();
  delete mPrivate;
}

void KevraneDBAdapter::readAhead(qz::pg::qzPostgreConnectionPool& pgPool,
                                 const qz::pg::qzPostgreConnectionParameters& pgParameters) {
  // Keeps to one read at a time; the earlier result is dropped by the assignment below.
  if (mPrivate->mReadAhead.valid()) mPrivate->mReadAhead.wait();
  KevraneDBAdapter_private::ReadAhead ahead;
  ahead.pool = &pgPool;
  ahead.parameters = BuildParameters(pgParameters);
  // The adapter reports none of its failures (the database layer's own
  // warnings are written as always): connectToDB reads again what it could
  // not read, and reports that as it would have.
  const auto read = [](KevraneDBAdapter_private::ReadAhead ahead) {
    // The lambda's ahead is the thread's own object, so only the pool is shared with the caller.
    const auto query = [&ahead](void* context, kv::kvimpl::FilterManager::tSetupFunction setup,
                                kv::kvimpl::FilterManager::tProcessFunction process) {
      std::string failure;
      return kv::kvimpl::TaskRunner::RunSynchronousQuery(*ahead.pool, ahead.parameters, context, setup, process,
                                                         &failure);
    };
    // The two flags are independent: when one statement fails, the rows of the other are still
    // used.
    ahead.confsRead = RunStatement(query, kConfListStatement, ReadConfTexts, ahead.confTexts);
    ahead.documentsRead = RunStatement(query, kProjectDocumentsStatement, ReadProjectDocuments, ahead.documents);
    return ahead;
  };
  try {
    // With std::launch::deferred the statements would run only inside get() and nothing would be
    // gained.
    mPrivate->mReadAhead = std::async(std::launch::async, read, std::move(ahead));
  } catch (const std::system_error&) {
    // No thread: connectToDB reads everything itself.
    mPrivate->mReadAhead = {};
  }
}

bool KevraneDBAdapter::connectToDB(const std::string& sessionId, const of::ofDMUInfo& dmuInfo,
                                   qz::pg::qzPostgreConnectionPool* pgPool,
                                   const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                   qz::http::HttpConnectionPool* httpPool, const qz::Url& queryUrl,
                                   const qz::qzMultithreadTemplateHolder<std::string>& accessToken,
                                   const of::ofGeometricDbCache& geometricCache,
                                   const CommonServicesInterface* services) {
  const qz::pg::qzPostgreConnectionParameters parameters = BuildParameters(pgParameters);
  // Taken before connecting, so the thread has left the pool by then, and a connection that fails
  // has used the rows up.
  KevraneDBAdapter_private::ReadAhead ahead = mPrivate->takeReadAhead(pgPool, parameters);
  if (!mPrivate->mFilterManager->connectToDb(sessionId, dmuInfo, pgPool, parameters, httpPool, queryUrl, accessToken,
                                             geometricCache, kWorkerCount, services))
    return false;

  // Only for the log: a connection that cannot be had or is not open does not fail the call.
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

  // Both loads come after connectToDb since they fall back on the manager's connection.
  if (!mPrivate->loadStaticConfList(ahead)) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Fail to retrieve conf list";
    return false;
  }
  if (!mPrivate->loadProjectDocuments(ahead)) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr()) << "Fail to retrieve attribute list";
    return false;
  }
  return true;
}

void KevraneDBAdapter::disconnectFromDB() {
  // A read ahead that no connection took borrows from the pool the caller
  // may clear next: it ends first, and what it read goes.
  if (mPrivate->mReadAhead.valid()) mPrivate->mReadAhead.get();
  // The configurations and documents stay readable until a later connectToDB loads them again.
  mPrivate->mFilterManager->disconnectFromDb();
}

QByteArray KevraneDBAdapter::getProjectDocument(const QByteArray& name) const {
  return mPrivate->mProjectDocuments.value(name);
}

const std::map<std::string, kv::conf::ConfInformation>& KevraneDBAdapter::getStaticConfList() const {
  // The reference stays good but its entries go at the next load, so copy what must outlast it.
  return mPrivate->mStaticConfList;
}

} // namespace kv::client
