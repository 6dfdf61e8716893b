#pragma once

#include <LumerisHubTray/LocalServerHooks.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace qz {
class qzProcess;
namespace http {
class HttpConnection;
}
} // namespace qz

namespace kv {

/// The local Elasticsearch node of the stand-alone hub: its folders under
/// the database path, its configuration files, the Java command line that
/// runs it in the foreground, the wait until it reports a usable health,
/// and the killing of its process.
///
/// Owned and called by the servers thread only; the abort flag of the hooks
/// is the one thing other threads touch. Destroying the object kills the
/// node.
class LUMERISHUBTRAY_EXPORT LocalElasticNode {
public:
  struct Settings {
    std::string mDatabasePath; ///< root of the servers' data, "/" as separator
    std::string mServerPath;   ///< folder holding the node's home and its Java runtime
    std::uint32_t mHttpPort = 0;
  };

  explicit LocalElasticNode(LocalServerHooks hooks);
  ~LocalElasticNode();
  LocalElasticNode(const LocalElasticNode&) = delete;
  LocalElasticNode& operator=(const LocalElasticNode&) = delete;

  /// Taken before every command; a running node is not touched.
  void setSettings(const Settings& settings);
  const Settings& getSettings() const { return mSettings; }

  std::string elasticHome() const;        ///< server path + "/elasticsearch-6.8.23"
  std::string javaPath() const;           ///< server path + "/jdk1.8.0_222/bin/java"
  std::string nodeRoot() const;           ///< database path + "/elasticsearch"
  std::string elasticConfigFolder() const; ///< node root + "/config"
  /// Node root + "/tmp", private to the user (0700): Java's temporary folder.
  std::string javaTemporaryFolder() const;

  /// Creates the configuration, log, data and temporary folders and writes
  /// "elasticsearch.yml" and "log4j2.properties" where they differ from
  /// the hub's.
  bool configureElastic();
  /// Copies the hub's "jvm.options" when the node has none (an existing one
  /// is kept, so it may be edited on the machine) and starts Java with its
  /// options.
  bool startElastic();
  /// True once the node reports "yellow" or "green": a request at once,
  /// then one every 100 ms. Ends with false when the node dies, the abort
  /// flag is set or bound has passed (seen after each request, and a
  /// request that stalls is given up by the HTTP library after 10 s).
  bool waitElasticHealthy(std::chrono::milliseconds bound);
  /// Kills the node if it runs (SIGKILL) and forgets it.
  void killElastic();
  /// A node was started and not yet killed or found dead.
  bool hasProcess() const { return mElasticProcess != nullptr; }

  /// The hub's file name ("elasticsearch.yml", "jvm.options" or
  /// "log4j2.properties") as compiled in; empty for any other name.
  static std::string Resource(const std::string& name);

private:
  bool writeConfigFile(const std::string& name, const std::string& text) const;
  bool queryHealthy();

  LocalServerHooks mHooks;
  Settings mSettings;
  std::unique_ptr<qz::qzProcess> mElasticProcess;
  std::unique_ptr<qz::http::HttpConnection> mHttpConnection;
};

} // namespace kv
