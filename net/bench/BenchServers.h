#pragma once

// The servers the benchmarks start for themselves: our loopback test server
// (tools/httpkit_test_server.py, with the search-server stand-in on its own
// port) and the CouchDB stand-in (tools/couchdb_standin.sh). Each is started
// once, at first use, in a folder of its own, and stopped at exit.

#include <HttpKit/HttpJson.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace qzbench {

inline qz::qzVariant::qzVariantMapImpl ReadState(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  qz::qzVariant::qzVariantMapImpl state;
  qz::json::ParseJsonMap(text.str(), state);
  return state;
}

struct Server {
  std::string dir;
  std::uint16_t port = 0;
  std::uint16_t es = 0;

  Server() {
    char folder[] = "/tmp/httpkit-bench-XXXXXX";
    dir = mkdtemp(folder);
    const std::string start = std::string(QZ_PYTHON) + " " + QZ_HTTPKIT_SERVER_SCRIPT +
                              " start --dir " + dir + " --openssl " + QZ_OPENSSL;
    if (std::system(start.c_str()) != 0) std::abort();
    auto state = ReadState(dir + "/state.json");
    port = static_cast<std::uint16_t>(state["http"].toInteger());
    es = static_cast<std::uint16_t>(state["es"].toInteger());
  }
  ~Server() {
    const std::string stop =
        std::string(QZ_PYTHON) + " " + QZ_HTTPKIT_SERVER_SCRIPT + " stop --dir " + dir;
    std::system(stop.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + path;
  }
};

inline const Server& TheServer() {
  static const Server server;
  return server;
}

/// Kept in the build tree, so that its npm packages install only once.
struct CouchStandin {
  std::uint16_t port = 0;

  CouchStandin() {
    const std::string start = std::string("sh ") + QZ_COUCH_STANDIN_SCRIPT + " start " +
                              QZ_COUCH_STANDIN_DIR;
    if (std::system(start.c_str()) != 0) std::abort();
    auto state = ReadState(std::string(QZ_COUCH_STANDIN_DIR) + "/state.json");
    port = static_cast<std::uint16_t>(state["port"].toInteger());
  }
  ~CouchStandin() {
    const std::string stop = std::string("sh ") + QZ_COUCH_STANDIN_SCRIPT + " stop " +
                             QZ_COUCH_STANDIN_DIR;
    std::system(stop.c_str());
  }
};

inline const CouchStandin& TheCouchStandin() {
  static const CouchStandin server;
  return server;
}

} // namespace qzbench
