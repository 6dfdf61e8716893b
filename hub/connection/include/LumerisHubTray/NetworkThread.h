#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace qz::http {
class HttpConnectionPool;
}

namespace kv {

class NetworkStackItem;
class DirectoryConnectItem;
class DisconnectItem;
class ProxyInfoItem;
class DownloadParcelaItem;
class DataSessionOpenItem;
class DataSessionHeartbeatItem;

/// Every request of the hub to the directory server and the hub's own data
/// session with a proxy, served one at a time, in order of arrival, on a
/// thread of its own; between requests it keeps both sessions alive with
/// heartbeats queued when they fall due. Results come back as signals,
/// emitted on the worker thread.
///
/// Created, fed and destroyed on the GUI thread (the enqueue operations,
/// `cancelCurrentRequest`, `isConnected` and `getTimeDiscrepancy` are for
/// that thread); the owner calls `startThread` after construction. The pool
/// is not owned and must outlive the object. The destructor cancels the
/// request in progress, drops the queued ones unsent and waits for the
/// thread.
///
/// Answers come from servers outside the hub, so their sizes are capped by
/// kind: 8 MiB for the build list and the proxy access list, 8 MiB for the
/// account picture, 1 MiB for every other answer. A longer answer stops its
/// transfer and fails the request with the request's own failure message
/// (a picture is left out).
///
/// Times are seconds on the directory's clock: the local clock plus the
/// discrepancy learnt at sign-in. The shared secrets (native-token key and
/// time-base key) are read from the keys file for each use and wiped after.
class LUMERISHUBTRAY_EXPORT NetworkThread : public QObject, public qz::qzThread {
  Q_OBJECT

public:
  /// The clocks and the pause of the thread, replaceable by tests. `mNowSec`
  /// is the local wall clock (seconds since 1970), `mSteadyMs` the elapsed
  /// time of the failure clocks, `mSleepMs` the pauses between tries.
  struct Clocks {
    std::function<std::int64_t()> mNowSec;
    std::function<std::int64_t()> mSteadyMs;
    std::function<void(std::uint32_t)> mSleepMs;
  };

  NetworkThread(qz::http::HttpConnectionPool* pool, const qz::qzMultithreadTemplateHolder<std::string>& token);
  ~NetworkThread() override;

  /// Before `startThread` (any field left empty keeps the system's).
  void setClocks(const Clocks& clocks);
  /// Before `startThread`; the default is the hub folder's "directory.keys".
  void setKeysFile(const std::string& pathUtf8);
  /// Wakes the run loop, so that a test that moved its clock sees a due
  /// heartbeat at once.
  void wake();

  void requestSignIn(const qz::Url& directoryUrl, const std::string& sessionId);
  /// With `waitUntilClosed`, returns once the directory token is gone,
  /// delivering the pending events but user input every 50 ms.
  void disconnectDirectory(bool forceUserConsentOnNextLogin, bool waitUntilClosed);
  void requestBuildList();
  void requestProxyInfo(const std::string& buildId);
  void requestParcelaDownload(const std::string& buildId);
  void openDataSession(const qz::Url& proxyUrl, const std::string& buildAccessToken,
                       const qz::qzVariant::qzVariantMapImpl& clientInfo, const std::string& openInfo);
  /// Queues a close only while a data-session token is held.
  void closeDataSession();

  void cancelCurrentRequest();
  bool isConnected() const;
  std::int64_t getTimeDiscrepancy() const;

  /// The browser URL of a sign-in, without its native token.
  static std::string BrowserUrl(const qz::Url& directoryUrl, const std::string& sessionId);

  /// Forgets the user's consent to talk to a directory whose identity could
  /// not be verified (all instances; the hub's network defaults are reset).
  static void ClearUserConsent();

signals:
  void authenticated(QString pSubInfo, QVector<char> pPixData, qint64 pMaxBuildRentTime,
                     qint64 pClientMaxIdleDurationSec, QString pError);
  void buildsRetrieved(QString pJson, QString pErrorMessage);
  /// Connect it queued: a slot run directly on the worker thread would sit
  /// under tools/tsan.supp's entry for the URL's hand-over.
  void openBrowser(const QString& url);
  void proxiesRetrieved(QString pJson, QString pErrorMessage);
  void directoryDisconnected();
  /// `pUserConsent` points at a std::atomic<int> that stays valid until the
  /// object is destroyed: store 1 to go on unverified, 2 to refuse.
  void needUserConsent(QString pMessage, void* pUserConsent);
  void dataSessionAuthenticated(QString pPgLogin, QString pPgPasswd, QString pSessionId,
                                QString pSrcModelPoolVersion, QString pBuildProperies);
  void dataSessionAuthenticationFailed(QString pError);
  void dataSessionDisconnected();

private slots:
  void onBrowserOpen(const QString& url);

protected:
  void run() override;

private:
  struct Session;
  class Request;

  void append(NetworkStackItem* item);
  std::int64_t localNow() const;
  std::int64_t serverNow() const;
  std::int64_t steadyMs() const;
  void pause(std::uint32_t milliseconds) const;
  bool cancelled(const NetworkStackItem& item) const;
  bool createNativeToken(std::string& token, std::int64_t validitySec);
  bool readKey(const char* name, std::string& key) const;
  /// Emits openBrowser with the URL (worker thread).
  void showInBrowser(const std::string& url);

  void serve(NetworkStackItem& item);
  void handleDirectoryConnect(DirectoryConnectItem& item);
  /// Steps after the time check; the message of a failure, `stop` set when
  /// the sign-in ended without a signal.
  QString signInAfterTimeCheck(DirectoryConnectItem& item, bool& stop);
  void handleDirectoryHeartbeat(NetworkStackItem& item);
  void handleDirectoryClose(DisconnectItem& item);
  void handleBuildList(NetworkStackItem& item);
  void handleProxyInfo(ProxyInfoItem& item);
  void handleParcelaDownload(DownloadParcelaItem& item);
  void handleDataSessionOpen(DataSessionOpenItem& item);
  void handleDataSessionHeartbeat(DataSessionHeartbeatItem& item);
  void handleDataSessionClose(NetworkStackItem& item);

  /// Worker thread; the mutex held where the run loop calls them.
  void scheduleDirectoryHeartbeat();
  void scheduleDataSessionHeartbeat();
  void endDirectorySession();
  void endDataSession();
  void clearSessionRecord();

  std::atomic<std::int64_t> mTimeDiscrepancy{0};
  NetworkStackItem* mCurrent = nullptr;
  mutable qz::qzMutex mMutex;
  qz::qzWaitCondition mWake;
  qz::http::HttpConnectionPool* const mPool;
  std::unique_ptr<Session> mSession;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  std::list<std::unique_ptr<NetworkStackItem>> mQueue;
  bool mRunning = true;
  bool mWoken = false;
  Clocks mClocks;
  std::string mKeysFile;
  /// The consent answer; shared with the receiver of needUserConsent.
  std::atomic<int> mUserConsent{0};
};

} // namespace kv
