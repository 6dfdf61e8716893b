#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HandOverRecord.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ProjectBuilds.h>
#include <LumerisHubTray/ProxyEntry.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzProcess.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SplashSharedMemory;

namespace qz {
class IcmpHostStatRetriever;
namespace http {
class HttpConnectionPool;
}
} // namespace qz

namespace kv {

class HubController;
class NetworkThread;
class ServersThread;
class UsersHandler;
class VerdanceProxy;

/// The hub's session logic, driven through one state number: 0 just made,
/// 1 and 2 not connected (2: the local servers are installed and current),
/// 3 connected and idle (the only state that accepts requests), 4 viewer
/// starting, 5 viewer running, 11 connecting, 12 reconnecting after the
/// viewer ended, 13 refreshing the build list, 14 downloading, 15 installing
/// a packed build, 16 uninstalling, 17 renewing, 18 opening a build, 19 to
/// 21 starting, stopping and restarting the local servers, 22
/// disconnecting, 23 quitting, 24 reconnecting on request.
///
/// Owns the network thread, the local VAZ manager, the local servers
/// thread, the HTTP pool, the hand-over block and the viewer process
/// member (the viewer is never stopped, only forgotten). Lives on the GUI
/// thread and is used there only; the workers report through queued
/// signals or are read by `poll`. Every state change is written to standard
/// output as "going from A to B" and signalled with `stateChanged`. The
/// controller (not owned) outlives it and gives the users handler.
class LUMERISHUBTRAY_EXPORT ConnectionHandler : public QObject {
  Q_OBJECT
public:
  enum { kLocalServersStopped = 1, kLocalServersRunning = 3 };

  ConnectionHandler(HubController* controller, const QString& localManagerSettingsPath,
                    const QString& hubSettingsPath, const QString& handOverBlockId);
  ~ConnectionHandler() override;

  /// The folder the viewer's host program is looked for in; empty (the
  /// default) is the running program's folder. Set before handlers are
  /// made; tests point it at a folder of their own.
  static void SetViewerFolder(const QString& folder);
  /// The viewer's host program in folder: "3DAvaviLumeris.x64" when it is
  /// an executable there, else the first in name order of the executables
  /// whose names hold "3DAvaviLumeris." or "3DAvaviLumerisConsole."; the
  /// absolute path, empty when there is none.
  static QString FindViewerProgram(const QString& folder);
  /// How long `onSuspend` waits for the local servers to stop.
  static constexpr int kSuspendWaitMs = 10000;

  int currentState() const { return mState; }
  /// Leaves state 0 by the offline rule; the error is never set.
  void start(QString& error);
  /// kind 1: a directory account, 2: the local account. False with error
  /// when refused.
  bool connectDirectory(const DirectoryItem& directory, int kind, bool requireDirectory,
                        QString& error);
  bool logOff(QString& error);
  /// The waiting overlay's cancel button with the state it was shown for.
  void cancelOperation(int waitCode);
  bool startLocalServers(QString& error);
  bool stopLocalServers(QString& error);
  bool restartLocalServers(QString& error);
  /// The local servers' state (0 stopping, 1 stopped, 2 starting, 3
  /// running) and its last text.
  int getLocalServersStatus(QString& statusText) const;
  const QString& localServersVersion() const { return mLocalServersVersion; }
  std::uint32_t maxBuildRentTime() const { return mMaxBuildRentTime; }
  bool hasDirectoryBuildList() const;
  bool isViewerInactive() const { return mState != 4 && mState != 5; }
  float splashProgress() const;
  const std::string& directorySessionId() const { return mDirectorySessionId; }
  /// One tick of the controller's timer: false once the hub may end.
  bool poll();

  const tProjectSet& projects() const { return mProjectSet; }
  std::vector<BuildEntry> getProjectBuilds(const QString& projectId, bool preferLocal) const;
  bool isProjectEmpty(const QString& projectId) const;

  /// kind 0: a build reached through a proxy; otherwise a local build.
  bool openDatabase(const QString& projectId, const QString& buildId, int kind, QString& error);
  bool downloadBuild(const QString& projectId, const QString& buildId, std::int64_t expiry,
                     QString& error);
  bool renewBuild(const QString& projectId, const QString& buildId, std::int64_t expiry,
                  QString& error);
  bool uninstallBuild(const QString& buildId, QString& error);
  /// The pass phrase is handed on, never kept or logged.
  bool installParcela(const QString& filePath, const QString& passPhrase, QString& error);
  /// Error empty: accepted.
  void downloadParcela(const QString& buildId, QString& error);
  bool refreshBuildList(QString& error);
  /// Returns whether the local VAZ manager is installed; current tells
  /// whether it is at the version this hub expects.
  bool readLocalServerSettings(bool& current);

public Q_SLOTS:
  void onActionCalled(const QString& pActionName);
  /// Asks the local servers to stop and waits for them, at most
  /// kSuspendWaitMs.
  void onSuspend();
  void onGiveUserConsent();
  void onAuthenticated(const QString& pUserInfo, const QVector<char>& pPixData,
                       qint64 pMaxBuildRentTime, qint64 pClientMaxIdleDurationSec,
                       const QString& pErrorMessage);
  void onRequestUserConsent(const QString& pMessage, void* pUserConsent);
  void onEndRequestUserConsent(bool pWasCancelled);
  void onbuildListRetrieved(const QString& pJson, const QString& pErrorMessage);
  void onConnectStatusUpdate();
  void onLumerisAfterOpen();
  void onGuiAfterDisconnection();
  void onLocalServersStatusChanged(const QString& pStatusText);
  void onReconnect();
  void onProxiesRetrieved(const QString& pJson, const QString& pErrorMessage);
  void onDirectoryDisconnected();
  void onDataSessionAuthenticated(const QString& pPgLogin, const QString& pPgPasswd,
                                  const QString& pSessionId, const QString& pSrcModelPoolVersion,
                                  const QString& pBuildProperies);
  void onDataSessionAuthenticationFailed(const QString& pError);
  void onDataSessionDisconnected();
  void proxyStartProcessing(int pOperation);
  void proxyProcessProgress(int pProgress);
  void proxyEndProcessing(int pOperation, bool pSuccess, const QString& pMessage);

Q_SIGNALS:
  void stateChanged(int pOldState, int pNewState);
  void localServersStatusChanged();
  void localServersInformationMessage(QString pInformationMessage);
  void serverStartingTooLong();
  void serverStartingFinallyStarted();
  void buildsRefreshed();
  void buildsCleared();
  void requestUserConsent(QString pMessage);
  void endRequestUserConsent();
  void clientConnected(QString pErrorMsgs);
  void loggedOff(QString pErrorMsgs);
  void databaseOpened(QString pErrorMsgs);
  void buildListRefreshed(QString pErrorMsgs);
  void userLocalDataRemoved(QString pErrorMsgs);
  void updatePasswordCalled(bool pIsRequested);
  void downloadClientSignal(QString pUrl);
  void parcelaInstalled(QString pErrorMsgs);
  void buildDownloaded(QString pErrorMsgs);
  void buildRenewed(QString pErrorMsgs);
  void buildUninstalled(QString pErrorMsgs);
  void parcelaInstallationProgress(int pProgress);
  void buildDownloadProgress(int pProgress);
  void buildRenewalProgress(int pProgress);
  void buildUninstallationProgress(int pProgress);

private:
  /// Progress of the connection; cleared as a group by the session reset.
  enum SessionFlag : std::uint32_t {
    kLocalServersStoppedFlag = 1u << 0,
    kLocalServersRunningFlag = 1u << 1,
    kLocalCheckRequested = 1u << 2,
    kLocalSideSettled = 1u << 3,
    kLocalManagerUnavailable = 1u << 4,
    kLocalManagerReady = 1u << 5,
    kDirectoryRequired = 1u << 6,
    kDirectoryFailed = 1u << 7,
    kSignedIn = 1u << 8,
    kBuildListRequested = 1u << 9,
    kBuildListReceived = 1u << 10,
    kBuildListFailed = 1u << 11,
  };
  /// The local side's flags that a reload and a local build reset clear.
  static constexpr std::uint32_t kLocalCheckFlags =
      kLocalCheckRequested | kLocalSideSettled | kLocalManagerUnavailable | kLocalManagerReady;
  static constexpr std::uint32_t kBuildListFlags =
      kBuildListRequested | kBuildListReceived | kBuildListFailed;

  enum HandlerFlag : std::uint32_t {
    kSendUsageReport = 1u << 0,
    kSendHardwareReport = 1u << 1,
    kQuitRequested = 1u << 2,
    kDisconnectRequested = 1u << 3,
    kCloseDataSessionPending = 1u << 4,
    kBuildListRequestPending = 1u << 5,
    kPollBusy = 1u << 6,
  };

  bool has(std::uint32_t flag) const { return (mSessionFlags & flag) != 0; }
  void raise(std::uint32_t flags) { mSessionFlags |= flags; }
  void lower(std::uint32_t flags) { mSessionFlags &= ~flags; }
  bool hasHandlerFlag(std::uint32_t flag) const { return (mHandlerFlags & flag) != 0; }
  void setHandlerFlag(std::uint32_t flag, bool on);

  UsersHandler* users() const;
  void setState(int state);
  int offlineState();
  /// Connection type 0 and the offline state.
  void goOffline();
  void addMessage(const QString& message);
  QString joinedMessages() const;
  void sessionReset(bool full, bool emitCleared);
  void rebuildProjectSet();
  /// The local servers thread's state.
  int serversState() const;
  void setApplicationBusy(bool busy);
  /// Log-off without its state check.
  void disconnectSession(bool clearMessages);
  void dropCurrentAccount();
  void clearProxyChoice();
  /// The end of the proxy choice: chosen is the measured pick, null when
  /// none matched.
  void onProxyChosen(const ProxyEntry* chosen);
  /// The end of an open or a download in state 3 with message.
  void failOpenOrDownload(const QString& message);
  void handOverRemoteBuild(const std::string& buildAccessToken);
  void localSessionOpened(bool success, const QString& message);
  void writeHandOver(const HandOverRecord& record);
  void ensureViewerRunning();
  /// Resets the block and reconnects; `crashed` (an end while loading, or
  /// a failure or signal afterwards) adds "Client has crashed".
  void viewerEnded(bool crashed);
  /// The checks a download and a renewal share (messages cleared, state 3,
  /// both ids, a known project): the project, or null with error.
  const ProjectBuilds* requestedProject(const QString& projectId, const QString& buildId,
                                        const char* busyText, const char* emptyText,
                                        QString& error);
  /// Asks the local VAZ manager to clean up; its end reloads the lists.
  void cleanUpThenReload();
  void reloadBuildData();
  void localBuildReset();
  void makeHardwareReport();

  qz::qzMultithreadTemplateHolder<std::string> mToken;
  std::unique_ptr<SplashSharedMemory> mBlock;
  std::unique_ptr<qz::http::HttpConnectionPool> mPool;
  std::unique_ptr<NetworkThread> mNetwork;
  std::unique_ptr<VerdanceProxy> mLocalManager;
  std::unique_ptr<ServersThread> mServers;
  std::unique_ptr<qz::IcmpHostStatRetriever> mStatistics;
  const ProxyEntry* mChosenProxy = nullptr;
  HubController* mController;
  std::int64_t mDownloadExpiry = 0;
  std::uint32_t mMaxBuildRentTime = 0;
  std::int64_t mMaxIdleDurationSec = 0;
  qz::qzVariant::qzVariantMapImpl mHardwareReport;
  int mConnectionType = 0;
  int mState = 0;
  tProjectSet mProjectSet;
  tProjectMap mProjectMap;
  std::vector<ProxyEntry> mProxies;
  QString mLocalManagerSettingsPath;
  QString mHubSettingsPath;
  QString mLocalServersStatusText;
  QString mLocalServersVersion;
  std::string mDirectorySessionId;
  std::vector<QString> mMessages;
  std::string mBuildId;
  std::uint32_t mSessionFlags = 0;
  std::uint32_t mHandlerFlags = 0;
  qz::qzProcess mViewer;
  /// Set while the network thread waits for the user's consent; not owned.
  void* mConsentAnswer = nullptr;
};

} // namespace kv
