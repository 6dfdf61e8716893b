#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ProxyEntry.h>

#include <QString>

#include <string>
#include <vector>

namespace kv {

/// The reader of the directory's proxy access reply. Stateless; any thread.
class LUMERISHUBTRAY_EXPORT ProxyAccessReader {
public:
  ProxyAccessReader() = delete;

  /// The build version this hub opens.
  static std::string ExpectedBuildVersion();

  /// Empties `proxies`, then reads the reply text (any bytes) into it.
  /// Returns the translated message of the first check that failed (the
  /// proxies read before it stay), empty when the reply was accepted.
  static QString Read(const std::string& text, std::vector<ProxyEntry>& proxies);
};

} // namespace kv
