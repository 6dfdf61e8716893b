#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <HttpKit/EsConnectionParameters.h>

#include <map>
#include <string>

namespace kv {

/// What the local VAZ manager's settings (the proxy administration
/// database's key-value settings) give every operation. A plain value.
struct LUMERISHUBTRAY_EXPORT VerdanceSettings {
  qz::elasticsearch::ESConnectionParameters mElastic; ///< http://127.0.0.1:elasticport
  std::string mWorkingFolder;                         ///< "workingfolder" + "/builds"

  /// Reads both from `values`. "elasticport" is one unsigned 32-bit number in
  /// C notation (decimal, 0x hexadecimal, 0 octal) with nothing after it,
  /// kept in 16 bits; "workingfolder" must not be empty. False, after a
  /// CRITICAL line for each fault, when either is missing or unusable (the
  /// port is then 0).
  static bool Read(const std::map<std::string, std::string>& values, VerdanceSettings& settings);
};

} // namespace kv
