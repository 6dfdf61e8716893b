#pragma once

#include <QString>

#include <string>

namespace qz {
class qzCancelFlag;
}

namespace kv {

struct VerdanceJob;

/// Installs a packed build into the local store without any network, on the
/// local VAZ manager's thread: unpacks and migrates it, restores the build
/// database, the geometry pool and the metadata documents, waits for the
/// local index, copies the compressed build files and publishes the build
/// (type 2, no expiry). A build already downloaded only changes its type.
/// A failure after the unpacking removes everything the installation made
/// (the full local store clean-up). The pass phrase is never logged.
class ParcelaInstaller {
public:
  /// Arguments of `job`: the package's path and its pass phrase.
  explicit ParcelaInstaller(VerdanceJob& job);
  ParcelaInstaller(const ParcelaInstaller&) = delete;
  ParcelaInstaller& operator=(const ParcelaInstaller&) = delete;

  /// The failure text (context "VerdanceProxy") in `message`.
  bool run(QString& message);

private:
  /// Everything after the unpacking; false with `message` set.
  bool install(const qz::qzCancelFlag& cancel, QString& message);
  bool copyBuildFiles(const qz::qzCancelFlag& cancel, QString& message);
  bool publish(QString& message);
  /// Both temporary folders, whatever is left in them.
  void removeUnpacked();

  VerdanceJob& mJob;
  const std::string& mPath;
  std::string mUnpackFolder;
  std::string mBuildDataFolder;
  std::string mRestoreFolder; ///< holds the data folder under the build id
  std::string mBuildId;
  std::string mProjectId;
  std::string mPoolFolder;
};

} // namespace kv
