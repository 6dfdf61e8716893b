#pragma once

#include <LumerisHubTray/LocalProjectBuilds.h>
#include <LumerisHubTray/LocalSession.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <QString>
#include <QThread>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnectionPool;
}
namespace qz::pg {
struct qzPostgreConnectionParameters;
}

namespace kv {

class VerdanceProgress;
struct VerdanceJob;

/// The local VAZ manager: installs, downloads, renews and removes builds in
/// the local store, cleans it up and opens local sessions on it, one
/// operation at a time on its own thread.
///
/// Requests, accessors, `cancel` and destruction belong to one thread (the
/// hub's GUI thread); every operation runs on the manager's thread.
/// startProcessing is emitted in the requester's thread, proxyProgressChanged
/// and endProcessing (operation code, success, message) in the manager's:
/// connect them queued. A request returns false, and emits nothing, while
/// another operation is pending or running. Until one Initialize has
/// succeeded every other operation ends false with an empty message.
///
/// The HTTP pool is not owned and must outlive the manager. Destruction
/// waits for the running operation to end (it does not cancel it).
class LUMERISHUBTRAY_EXPORT VerdanceProxy : public QThread {
  Q_OBJECT
public:
  enum Operation : std::int32_t {
    Initialize = 0,
    InstallParcela = 1,
    CleanUp = 2,
    RemoveBuild = 3,
    DownloadBuild = 4,
    RenewBuild = 5,
    OpenLocalSession = 6,
    NoOperation = 7
  };

  /// Where a build is downloaded from. A plain value.
  struct DownloadSource {
    std::uint32_t mPgPort = 0;
    std::uint32_t mHttpPort = 0; ///< the low 16 bits are used
    std::string mDatabaseName;   ///< on the proxy; also the build id here
    std::string mHost;
    std::vector<std::string> mPath; ///< the file server's path segments
  };

  /// `localConnection` reaches the local cluster (its database name is not
  /// used: the proxy administration database is). Starts the thread.
  VerdanceProxy(const qz::qzMultithreadTemplateHolder<std::string>& token,
                const qz::pg::qzPostgreConnectionParameters& localConnection,
                qz::http::HttpConnectionPool* pool, bool debugDocumentRiver);
  ~VerdanceProxy() override;

  /// The local cluster's port, from the next operation on.
  void setPgPort(std::uint32_t port);

  bool initialize();
  bool installParcela(const std::string& pathUtf8, const std::string& passPhrase);
  bool cleanUp();
  bool removeBuild(const std::string& buildId);
  /// `expiry` in milliseconds since the epoch, handed to the credential.
  bool downloadBuild(const std::string& pgLogin, const std::string& pgPassword,
                     const DownloadSource& source, std::int64_t expiry);
  bool renewBuild(const std::string& buildId, std::int64_t expiry);
  bool openLocalSession(const std::string& buildId, const std::string& projectId);
  /// Any thread: the running operation stops at its next check.
  void cancel();

  std::vector<LocalProjectBuilds> getLocalBuilds() const;
  void clearLocalBuilds();
  /// The record of the last successful OpenLocalSession.
  LocalSession getLocalSession() const;

Q_SIGNALS:
  void startProcessing(int operation);
  void proxyProgressChanged(int percent);
  void endProcessing(int operation, bool success, QString message);

protected:
  void run() override;

private:
  struct Shared;

  bool request(Operation operation, std::vector<std::string> arguments, std::uint64_t value,
               const DownloadSource* source);
  /// The operation's body once the administration database is open and the
  /// settings read; `job` is what it may use.
  bool runOperation(Operation operation, VerdanceJob& job, QString& message);

  qz::http::HttpConnectionPool* mHttpPool;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  const bool mDebugDocumentRiver;
  bool mInitialized = false; // the manager's thread only
  qz::qzCancelFlag mCancel;
  std::unique_ptr<Shared> mShared;
};

} // namespace kv
