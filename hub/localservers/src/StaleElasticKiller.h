#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <cstddef>
#include <string>

namespace kv {

/// Ends an Elasticsearch node that an earlier hub left running: only the
/// processes of the calling user whose command line holds the argument
/// "-Des.path.conf=" followed by this node's configuration folder, so that
/// another user's node, or a node of another data folder, is never touched.
/// The calling process itself is never a candidate. Any thread may call it.
class LUMERISHUBTRAY_EXPORT StaleElasticKiller {
public:
  /// Sends SIGKILL to every matching process; the number of them.
  static std::size_t KillNodesOf(const std::string& configFolderUtf8);
  /// Whether the NUL-separated command line `cmdline` holds `argument` as one
  /// whole argument.
  static bool HoldsArgument(const std::string& cmdline, const std::string& argument);
};

} // namespace kv
