#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kv {

/// What the servers thread read from the two settings files before its
/// current command. Filled and read on the servers thread only; the cluster
/// and the node keep a reference to the thread's record and read it at call
/// time, so a command always runs with the settings it loaded.
struct LocalServersSettings {
  /// Root of the servers' data, "/" as separator (UTF-8).
  std::string mDatabasePath;
  /// The 3D data folder, "/" as separator: working folder of the database
  /// preparation.
  std::string mDataFolder3d;
  /// Where PostgreSQL, Elasticsearch and its Java runtime are installed.
  std::string mServerPath;
  std::uint32_t mPgPort = 0;
  std::uint32_t mElasticPort = 0;
  /// How long a start waits for the node's health ("localserver/elasticStartTimeoutSec",
  /// default 180 s); then the start fails.
  std::chrono::milliseconds mElasticStartWait{180000};
  /// How long the periodic check waits for the node's health; then the node
  /// counts as stopped.
  std::chrono::milliseconds mElasticCheckWait{10000};
};

} // namespace kv
