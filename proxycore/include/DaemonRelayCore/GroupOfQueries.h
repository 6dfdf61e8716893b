#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/SqlQuerie.h>

#include <list>
#include <string>

namespace kv::deployment {

/// Statements that run one after the other on one connection of their own;
/// the name keys the group's entry in the timing report of ExecQueries.
class DAEMONRELAYCORE_EXPORT GroupOfQueries {
public:
  explicit GroupOfQueries(std::string name) : mName(std::move(name)) {}
  GroupOfQueries(std::string name, std::list<SqlQuerie> queries)
      : mQueries(std::move(queries)), mName(std::move(name)) {}

  std::list<SqlQuerie> mQueries;
  std::string mName;
};

} // namespace kv::deployment
