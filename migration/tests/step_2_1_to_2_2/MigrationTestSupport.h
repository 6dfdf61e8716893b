#pragma once

// What the 2.1 to 2.2 migration tests share: the module's scripts registered
// as the module registers them, fixtures run on the cluster, the search
// server stand-in, and CouchDB documents read back.

#include "PackFiles.h"
#include "StepTestServers.h"

#include <HttpKit/EsConnectionParameters.h>
#include <qzSystem/qzResourceRegistry.h>

#include <libpq-fe.h>

#include <chrono>
#include <string>
#include <thread>

namespace steptest {

/// The module's resources, registered while the object lives. Each test
/// program defines it once with QZ_TEST_MODULE_SCRIPTS for its module.
class ModuleScripts {
public:
  ModuleScripts();
  ~ModuleScripts();
  ModuleScripts(const ModuleScripts&) = delete;
  ModuleScripts& operator=(const ModuleScripts&) = delete;
};

/// Defines ModuleScripts over the script table (the kResource... constants)
/// of the module whose generated table is included before it.
#define QZ_TEST_MODULE_SCRIPTS                                                                   \
  namespace steptest {                                                                           \
  ModuleScripts::ModuleScripts() {                                                               \
    qz::rc::impl::RegisterResources(kResourceCount, kResourceBlock, kResourceNames,              \
                                    kResourceSizes, kResourceOffsets);                          \
  }                                                                                              \
  ModuleScripts::~ModuleScripts() {                                                              \
    qz::rc::impl::UnRegisterResources(kResourceCount, kResourceBlock, kResourceNames,            \
                                      kResourceSizes, kResourceOffsets);                        \
  }                                                                                              \
  }

/// Runs a file of tests/fixtures on `database`; fails the test on an error.
inline void RunFixture(const std::string& file, const std::string& database) {
  EXPECT_NE(qzpgtest::RawQuery(ReadFile(std::string(QZ_STEP_FIXTURES_DIR "/") + file), database),
            "ERROR")
      << file;
}

/// The server's error text for `sql`, empty when it succeeds.
inline std::string QueryError(const std::string& sql, const std::string& database) {
  const auto& facts = qzpgtest::Cluster();
  const std::string conninfo = "host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                               " user=" + facts.mUser + " dbname=" + database;
  PGconn* pg = PQconnectdb(conninfo.c_str());
  PGresult* result = PQexec(pg, sql.c_str());
  const ExecStatusType status = PQresultStatus(result);
  std::string error;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(pg);
  return error;
}

/// The search-server stand-in of this run.
inline qz::elasticsearch::ESConnectionParameters EsServer() {
  return qz::elasticsearch::ESConnectionParameters(LoopbackServer(QZ_HTTPKIT_SERVER_STATE, "es"));
}

/// A CouchDB document as a map, empty when absent; `status` gets the code.
inline qz::qzVariant::qzVariantMapImpl GetDocument(const std::string& db, const std::string& id,
                                                   long* status = nullptr) {
  qz::http::HttpConnection connection;
  const auto server = CouchServer();
  const std::string prefix = "_design/";
  const auto url = id.rfind(prefix, 0) == 0
                       ? server.toDesignDocumentUrl(db, id.substr(prefix.size()), {})
                       : server.toDocumentUrl(db, id, {});
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  qz::qzVariant::qzVariantMapImpl document;
  if (qz::http::HttpHelpers::HttpGetJson(connection, url, body, &result))
    qz::json::ParseJsonMap(body, document);
  if (status) *status = result.mHttpCode;
  return document;
}

inline std::string Member(const qz::qzVariant::qzVariantMapImpl& document, const std::string& key) {
  const auto found = document.find(key);
  if (found == document.end()) return "absent";
  return found->second.getType() == qz::qzVariant::STRING ? found->second.getString()
                                                          : found->second.toString();
}

/// Waits up to five seconds for a notification on `pg`; its payload or "".
inline std::string WaitForNotification(PGconn* pg, const char* channel) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    PQconsumeInput(pg);
    while (PGnotify* notify = PQnotifies(pg)) {
      const std::string name = notify->relname, payload = notify->extra;
      PQfreemem(notify);
      if (name == channel) return payload;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

} // namespace steptest
