#pragma once

#include <LumerisHubTray/LocalProjectBuilds.h>
#include <LumerisHubTray/LocalSession.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnectionPool;
}

namespace kv {

/// The local VAZ manager: installs, downloads, renews and removes builds in
/// the local store and opens local sessions on them, one operation at a
/// time, reporting through startProcessing, proxyProgressChanged and
/// endProcessing (operation code, success, message).
///
/// So far no operation is carried out: every request is refused (false) and
/// the build list stays empty. Created and called on the GUI thread; the
/// pool is not owned.
class LUMERISHUBTRAY_EXPORT VerdanceProxy : public QObject {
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

  /// Where a build is downloaded from.
  struct DownloadSource {
    std::uint32_t mPgPort = 0;
    std::uint32_t mHttpPort = 0;
    std::string mDatabaseName;
    std::string mHost;
    std::vector<std::string> mPath;
  };

  VerdanceProxy(const qz::qzMultithreadTemplateHolder<std::string>& token,
                qz::http::HttpConnectionPool* pool, bool debugDocumentRiver);
  ~VerdanceProxy() override;

  void setPgPort(int port);
  bool initialize();
  bool openLocalSession(const std::string& buildId, const std::string& projectId);
  bool downloadBuild(const std::string& pgLogin, const std::string& pgPassword,
                     const DownloadSource& source, std::int64_t expiry);
  bool renewBuild(const std::string& buildId, std::int64_t expiry);
  bool removeBuild(const std::string& buildId);
  bool installParcela(const std::string& pathUtf8, const std::string& passPhrase);
  bool cleanUp();
  void cancel();

  std::vector<LocalProjectBuilds> getLocalBuilds() const;
  void clearLocalBuilds();
  LocalSession getLocalSession() const;

Q_SIGNALS:
  void startProcessing(int operation);
  void proxyProgressChanged(int percent);
  void endProcessing(int operation, bool success, QString message);

private:
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  qz::http::HttpConnectionPool* mPool;
  std::vector<LocalProjectBuilds> mBuilds;
  LocalSession mSession;
  int mPgPort = 0;
  bool mDebugDocumentRiver;
};

} // namespace kv
