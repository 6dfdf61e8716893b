#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QString>

#include <string>

namespace kv {

/// The check every operation makes before a build id from outside (a
/// request, a packed build, a proxy) names a folder or a database of the
/// local store: an id must be one plain name, so that it cannot reach
/// outside the working folder.
class LUMERISHUBTRAY_EXPORT LocalBuildId {
public:
  /// False for an empty id, "." and "..", and ids holding "/", "\" or a
  /// control character (below 0x20 or 0x7F).
  static bool IsValid(const std::string& buildId);
  /// The build's folder `workingFolder` + "/" + id, checked to lie inside
  /// `workingFolder` once both are made absolute and clean. False, with
  /// "Invalid build id" (context "VerdanceProxy") in `message`, otherwise.
  static bool FolderOf(const std::string& workingFolder, const std::string& buildId, std::string& folder,
                       QString& message);
  /// The same check without a folder.
  static bool Check(const std::string& buildId, QString& message);
  /// The same check of a source-model mirror version, which names the
  /// project's pool folder with the project id: false, with "Invalid source
  /// model mirror version" (context "VerdanceProxy") in `message`, where
  /// IsValid is false.
  static bool CheckMirrorVersion(const std::string& mirrorVersion, QString& message);
};

} // namespace kv
