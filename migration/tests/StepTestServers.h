#pragma once

// The servers of the test run as the step tests use them: a migration
// context on the PostgreSQL cluster, databases made for one test, and the
// CouchDB stand-in.

#include "PgTestSupport.h"

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <MigrationEngine/MigrationContext.h>
#include <MigrationEngine/MigrationParameters.h>
#include <MigrationEngine/VersionDescriptor.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace steptest {

/// The loopback address of a test server, its port read under `key` from
/// the server's state file.
inline qz::Url LoopbackServer(const char* stateFile, const char* key) {
  std::ifstream in(stateFile);
  std::stringstream text;
  text << in.rdbuf();
  qz::qzVariant::qzVariantMapImpl state;
  if (!qz::json::ParseJsonMap(text.str(), state) || state.empty())
    ADD_FAILURE() << "no test server state in " << stateFile;
  qz::Url url(qz::Url::CS_Empty);
  url.setSchema("http");
  url.setHost("127.0.0.1");
  url.setPort(static_cast<std::uint16_t>(state[key].toInteger()));
  return url;
}

inline qz::couch::CouchConnectionParameters CouchServer() {
  static const qz::Url url = LoopbackServer(QZ_HTTPKIT_COUCH_STATE, "port");
  return qz::couch::CouchConnectionParameters(url);
}

/// A CouchDB database of the running test, created empty.
inline std::string FreshCouchDb(const std::string& name) {
  qz::http::HttpConnection connection;
  const auto server = CouchServer();
  qz::http::HttpHelpers::HttpDelete(connection, server.toDatabaseUrl(name, {}));
  EXPECT_TRUE(qz::http::HttpHelpers::HttpPut(connection, server.toDatabaseUrl(name, {}), "", 201))
      << name;
  return name;
}

/// Stores a document ("_design/..." ids included) given as JSON text.
inline void PutDocument(const std::string& db, const std::string& id, const std::string& json) {
  qz::http::HttpConnection connection;
  const auto server = CouchServer();
  const std::string prefix = "_design/";
  const auto url = id.rfind(prefix, 0) == 0
                       ? server.toDesignDocumentUrl(db, id.substr(prefix.size()), {})
                       : server.toDocumentUrl(db, id, {});
  EXPECT_TRUE(qz::http::HttpHelpers::HttpPutJson(connection, url, json.data(), json.size(), 201))
      << id;
}

/// A PostgreSQL database of the running test, created empty (dropped first).
inline std::string FreshPgDb(const std::string& name) {
  qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
  EXPECT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + name + "\""), "") << name;
  return name;
}

/// `sql` run on `db`: its first cell as text, "ERROR" when it fails.
inline std::string Sql(const std::string& sql, const std::string& db) {
  return qzpgtest::RawQuery(sql, db);
}

/// The parts of a migration context, with the run's parameters to fill.
struct StepContext {
  StepContext() : mPgPool("steptest") {
    mParameters.mPgParameters = qzpgtest::Params("postgres");
    mParameters.mCouchParameters = CouchServer();
  }
  kv::migration::MigrationContext& context() {
    mContext = std::make_unique<kv::migration::MigrationContext>(mPgPool, mHttpPool, mParameters,
                                                                 mCurrent, nullptr);
    return *mContext;
  }

  qz::pg::qzPostgreConnectionPool mPgPool;
  qz::http::HttpConnectionPool mHttpPool;
  kv::migration::MigrationParameters mParameters;
  kv::migration::VersionDescriptor mCurrent;
  std::unique_ptr<kv::migration::MigrationContext> mContext;
};

/// "major.minor" with the sign of the major, "absent" for a missing key.
inline std::string VersionText(const kv::migration::VersionDescriptor& versions,
                               const std::string& key) {
  if (!versions.hasVersion(key)) return "absent";
  return versions.getVersion(key).toSignedVersionString();
}

} // namespace steptest
