#include <DaemonRelayCore/ServersSwissKnife.h>

#include "DaemonRelayCoreLog.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzStringUtils.h>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

constexpr const char* kProxyDbName = "LumerisProxy";
constexpr const char* kProxyInitScript = "#/server/pg_proxy_administration_init.sql";
constexpr const char* kProxyVersionScript = "#/server/pg_proxy_version_init.sql";

const char* Flag(bool value) { return value ? "true" : "false"; }

std::string InsertSettings(const std::map<std::string, std::string>& settings) {
  std::string sql;
  for (const auto& [key, value] : settings)
    sql += "INSERT INTO \"ProxyAdministration\".\"Settings\" (propname, propvalue) VALUES (" +
           qz::pg::ToQuottedAndEscapedString(key) + ", " + qz::pg::ToQuottedAndEscapedString(value) +
           ");\n";
  return sql;
}

} // namespace

ServersSwissKnife::ServersSwissKnife(qz::pg::qzPostgreConnectionPool* pool) : mPool(pool) {
  if (!mPool) {
    mOwnedPool = std::make_unique<qz::pg::qzPostgreConnectionPool>("ServersSwissKnife");
    mPool = mOwnedPool.get();
  }
}

ServersSwissKnife::~ServersSwissKnife() {
  mPool = nullptr;
  mOwnedPool.reset();
}

bool ServersSwissKnife::runPgCommandes(qz::pg::qzPostgreConnection& connection, const std::string& sql) {
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  if (query.execSynchronous(sql)) return true;
  Critical() << "Sql error : " << query.getLastErrorMsg();
  return false;
}

bool ServersSwissKnife::runPgScript(qz::pg::qzPostgreConnection& connection,
                                    const std::string& resourcePath) {
  std::string script;
  if (!qz::rc::GetResource(resourcePath.c_str(), script)) {
    Critical() << "Failed to open file " << resourcePath;
    return false;
  }
  if (runPgCommandes(connection, script)) return true;
  Critical() << "Failed to execute content of file " << resourcePath;
  return false;
}

bool ServersSwissKnife::createProxyAdministrationDb(const qz::pg::qzPostgreConnectionParameters& parameters,
                                                    bool generator, bool isStatic, bool verdance,
                                                    const std::map<std::string, std::string>& settings) {
  qz::pg::qzPostgreConnectionParameters proxyParameters = parameters;
  proxyParameters.mDbName = kProxyDbName;
  if (!qz::pg::qzPostgreConnection::CreatePgDb(proxyParameters)) {
    Critical() << "createProxyAdministrationDb : failed to create the db " << proxyParameters.mDbName;
    return false;
  }
  bool done = false;
  {
    qz::pg::qzPostgreConnection connection(proxyParameters);
    std::string script;
    if (!connection.open()) {
      Critical() << "createProxyAdministrationDb : fail to open postgres connection "
                 << connection.getLastError();
    } else if (!qz::rc::GetResource(kProxyInitScript, script)) {
      Critical() << "Failed to open file " << kProxyInitScript;
    } else {
      qz::qzStringUtils::ReplaceAllOccurences(script, "%1", Flag(generator));
      qz::qzStringUtils::ReplaceAllOccurences(script, "%2", Flag(isStatic));
      qz::qzStringUtils::ReplaceAllOccurences(script, "%3", Flag(verdance));
      if (runPgCommandes(connection, script)) {
        if (!runPgScript(connection, kProxyVersionScript))
          Critical() << "createProxyAdministrationDb failed to create version";
        else
          done = settings.empty() || runPgCommandes(connection, InsertSettings(settings));
      }
    }
  }
  if (!done) qz::pg::qzPostgreConnection::DropPgDb(proxyParameters, mPool);
  return done;
}

bool ServersSwissKnife::updateProxyAdministrationDb(const qz::pg::qzPostgreConnectionParameters& parameters,
                                                    const std::map<std::string, std::string>& settings) {
  qz::pg::qzPostgreConnectionParameters proxyParameters = parameters;
  proxyParameters.mDbName = kProxyDbName;
  qz::pg::qzPostgreConnection connection(proxyParameters);
  if (!connection.open()) {
    Critical() << "updateProxyAdministrationDb : fail to open postgres connection "
               << connection.getLastError();
    return false;
  }
  if (settings.empty()) return true;
  std::string sql;
  for (const auto& entry : settings)
    sql += "DELETE FROM \"ProxyAdministration\".\"Settings\" WHERE propname=" +
           qz::pg::ToQuottedAndEscapedString(entry.first) + ";\n";
  sql += InsertSettings(settings);
  return runPgCommandes(connection, sql);
}

bool ServersSwissKnife::createDbFromScripts(const qz::pg::qzPostgreConnectionParameters& parameters,
                                            const char* operation,
                                            std::initializer_list<const char*> scripts) {
  if (!qz::pg::qzPostgreConnection::CreatePgDb(parameters)) {
    Critical() << operation << " : failed to create the db " << parameters.mDbName;
    return false;
  }
  bool done = false;
  {
    qz::pg::qzPostgreConnectionLocker locker(
        *mPool, parameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_DESTROY_ON_RELEASE);
    if (!locker.isConnectionValid()) {
      Critical() << operation << " : fail to open postgres connection " << locker.getLastError();
    } else {
      done = true;
      for (const char* script : scripts) {
        done = runPgScript(*locker.getConnection(), script);
        if (!done) break;
      }
    }
  }
  if (!done) qz::pg::qzPostgreConnection::DropPgDb(parameters, mPool);
  return done;
}

bool ServersSwissKnife::createGenerationDb(
    const qz::pg::qzPostgreConnectionParameters& parameters) {
  return createDbFromScripts(parameters, "createGenerationDb",
                             {"#/zeriraro/pg_zeriraro_initgeneration.sql",
                              "#/server/pg_generation_init.sql",
                              "#/server/pg_project_generation_db_version_init.sql"});
}

bool ServersSwissKnife::createProjectDocStoreDb(
    const qz::pg::qzPostgreConnectionParameters& parameters) {
  return createDbFromScripts(parameters, "createProjectDocStoreDb",
                             {"#/server/pg_proxy_docstore_init.sql",
                              "#/server/pg_project_docstore_version_init.sql"});
}

} // namespace kv::deployment
