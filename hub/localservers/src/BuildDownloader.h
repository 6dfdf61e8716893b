#pragma once

#include <LiveGenCore/ofBuildProperties.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <QString>

#include <list>
#include <string>

namespace qz {
class qzCancelFlag;
}

namespace kv {

struct VerdanceJob;

/// Copies one build from a remote proxy service into the local store, on the
/// local VAZ manager's thread: the build files from the proxy's file server,
/// the restored build database, its geometry into the local pool, its
/// metadata documents and their index, then the build's status (type 1) and
/// credential. A build already installed only gets the credential (a packed
/// one becomes type 3). The build id is the source's database name; it is
/// checked before any folder or database is named after it. A failure
/// leaves what was made without a status record, for the full clean-up.
class BuildDownloader {
public:
  /// Arguments of `job`: the proxy's login and password; its source and
  /// expiry.
  explicit BuildDownloader(VerdanceJob& job);
  BuildDownloader(const BuildDownloader&) = delete;
  BuildDownloader& operator=(const BuildDownloader&) = delete;

  /// The failure text (context "VerdanceProxy") in `message`.
  bool run(QString& message);

private:
  /// The already-installed case; false with `message` set.
  bool recordCredential(unsigned type, QString& message);
  bool fetchBuildFiles(const qz::qzCancelFlag& cancel, QString& message);
  bool restoreAndCheck(const qz::qzCancelFlag& cancel, QString& message);
  bool fillGeometryPool(const qz::qzCancelFlag& cancel, QString& message);
  bool copyDocuments(const qz::qzCancelFlag& cancel, QString& message);
  bool publish(QString& message);

  VerdanceJob& mJob;
  std::string mBuildId;
  std::string mBuildFolder;
  std::string mProjectId;
  std::string mMirror;
  of::ofBuildProperties mProperties; ///< of the proxy's build database
  qz::pg::qzPostgreConnectionParameters mRemote;
  qz::pg::qzPostgreConnectionParameters mLocalBuild;
};

} // namespace kv
