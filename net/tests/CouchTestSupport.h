#pragma once

// The CouchDB stand-in of this run (tools/couchdb_standin.sh, started by the
// ctest fixture) and the canned replies of the loopback test server.

#include "HttpKitTestServer.h"

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qztest {

inline qz::couch::CouchConnectionParameters CouchServer() {
  static const std::uint16_t port = [] {
    std::ifstream in(QZ_HTTPKIT_COUCH_STATE);
    std::stringstream text;
    text << in.rdbuf();
    qz::qzVariant::qzVariantMapImpl state;
    if (!qz::json::ParseJsonMap(text.str(), state) || state.empty())
      ADD_FAILURE() << "no CouchDB stand-in state in " << QZ_HTTPKIT_COUCH_STATE;
    return static_cast<std::uint16_t>(state["port"].toInteger());
  }();
  return qz::couch::CouchConnectionParameters(TestServer::At(port, ""));
}

/// The search-server stand-in of this run (tools/es_standin.py).
inline qz::elasticsearch::ESConnectionParameters Es() {
  qz::elasticsearch::ESConnectionParameters es;
  static_cast<qz::Url&>(es) = TestServer::At(TestServer::Get().mEs, "");
  return es;
}

/// A CouchDB stand-in of the test's own, for a test whose feed requests must
/// not queue behind those of the tests running beside it: the shared one
/// serves every request of the run on one event loop and sends a reply only
/// once it is whole. Started from the shared one's installation, stopped at
/// the end of the scope. `mode` is the stand-in's ("fullCouchDB" adds the
/// security object, "_replicator" and "_active_tasks"); null for its default.
class PrivateCouchServer {
public:
  explicit PrivateCouchServer(const char* mode = nullptr) {
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                          "/qzcouch.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
      return;
    }
    mDir = pattern;
    const std::string installed = std::filesystem::path(QZ_HTTPKIT_COUCH_STATE).parent_path();
    std::string node = "node", script = installed + "/server.js";
    std::string modeText = mode ? mode : "";
    char* argv[] = {node.data(), script.data(), mDir.data(), mode ? modeText.data() : nullptr, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int error = ::posix_spawnp(&mPid, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      mPid = -1;
      ADD_FAILURE() << "cannot start node: " << std::strerror(error);
      return;
    }
    const std::string state = mDir + "/state.json";
    for (int i = 0; i < 1000 && ::access(state.c_str(), F_OK) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    qz::qzVariant::qzVariantMapImpl parsed;
    std::ifstream in(state);
    std::stringstream text;
    text << in.rdbuf();
    if (!qz::json::ParseJsonMap(text.str(), parsed) || parsed.empty())
      ADD_FAILURE() << "the private CouchDB stand-in did not start in " << mDir;
    else
      mPort = static_cast<std::uint16_t>(parsed["port"].toInteger());
  }
  ~PrivateCouchServer() {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      ::waitpid(mPid, nullptr, 0);
    }
    std::error_code ignored;
    if (!mDir.empty()) std::filesystem::remove_all(mDir, ignored);
  }
  PrivateCouchServer(const PrivateCouchServer&) = delete;
  PrivateCouchServer& operator=(const PrivateCouchServer&) = delete;

  bool started() const { return mPort != 0; }
  qz::couch::CouchConnectionParameters parameters() const {
    return qz::couch::CouchConnectionParameters(TestServer::At(mPort, ""));
  }

private:
  std::string mDir;
  pid_t mPid = -1;
  std::uint16_t mPort = 0;
};

/// A database of its own for the running test, created empty.
inline std::string FreshDb(const std::string& suffix = "",
                           const qz::couch::CouchConnectionParameters& server = CouchServer()) {
  std::string name = "t" + std::to_string(getpid()) + "_" + suffix;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  qz::http::HttpConnection connection;
  qz::http::HttpHelpers::HttpDelete(connection, server.toDatabaseUrl(name, {}));
  EXPECT_TRUE(qz::http::HttpHelpers::HttpPut(connection, server.toDatabaseUrl(name, {}), "", 201));
  return name;
}

/// POSTs {"docs": docs} (with `newEdits` false: the revisions as given).
inline qz::qzVariant::qzVariantListImpl BulkDocs(
    const std::string& db, const qz::qzVariant::qzVariantListImpl& docs, bool newEdits = true,
    const qz::couch::CouchConnectionParameters& server = CouchServer()) {
  qz::qzVariant::qzVariantMapImpl body;
  body["docs"] = docs;
  if (!newEdits) body["new_edits"] = false;
  std::string reply;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &reply;
  qz::http::HttpConnection connection;
  EXPECT_TRUE(qz::http::HttpPostJsonMap(
      connection, server.toDocumentUrl(db, "_bulk_docs", {}), body, 201, &result));
  qz::qzVariant::qzVariantListImpl items;
  qz::json::ParseJsonList(reply, items);
  return items;
}

inline qz::qzVariant::qzVariantMapImpl GetJson(const qz::Url& url) {
  qz::http::HttpConnection connection;
  qz::qzVariant::qzVariantMapImpl map;
  EXPECT_TRUE(qz::http::HttpGetJsonMap(connection, url, map)) << url.toEncodedUrl();
  return map;
}

/// The loopback server answers /canned/KEY/SUBPATH as `routes` says
/// (tools/httpkit_test_server.py).
inline void Canned(const std::string& key, const std::string& routes) {
  qz::http::HttpConnection connection;
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPut(
      connection, TestServer::At(TestServer::Get().mHttp, "canned/" + key), routes, 0));
}

inline qz::couch::CouchConnectionParameters CannedServer(const std::string& key) {
  return qz::couch::CouchConnectionParameters(TestServer::At(TestServer::Get().mHttp,
                                                             "canned/" + key));
}

inline qz::qzVariant::qzVariantListImpl CannedLog(const std::string& key) {
  qz::http::HttpConnection connection;
  std::string text;
  EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(
      connection, TestServer::At(TestServer::Get().mHttp, "cannedlog/" + key), text));
  qz::qzVariant::qzVariantListImpl list;
  qz::json::ParseJsonList(text, list);
  return list;
}

inline qz::qzVariant::qzVariantListImpl Docs(
    std::initializer_list<qz::qzVariant::qzVariantMapImpl> docs) {
  qz::qzVariant::qzVariantListImpl list;
  for (const auto& doc : docs) list.push_back(doc);
  return list;
}

/// A JSON string literal of the text, for building canned routes.
inline std::string Quoted(const std::string& text) {
  return "\"" + qz::json::JsonStreamer::ConvertToJsonString(text) + "\"";
}

} // namespace qztest
