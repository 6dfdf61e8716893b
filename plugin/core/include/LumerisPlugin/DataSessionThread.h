#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

namespace qz::http {
class HttpConnection;
class HttpConnectionPool;
} // namespace qz::http

namespace kv::client {

/// One queued request of the data session; the thread owns it from the
/// moment it is queued. The cancel flag is the HTTP layer's abort flag while
/// the item runs.
struct LUMERISPLUGIN_EXPORT DataSessionStackItem {
  enum Kind : std::int32_t { Open = 0, Close = 1, Heartbeat = 2 };
  explicit DataSessionStackItem(std::int32_t kind) : mKind(kind) {}
  virtual ~DataSessionStackItem();
  std::int32_t mKind;
  bool mCancel = false;
};

struct LUMERISPLUGIN_EXPORT ConnectItem : DataSessionStackItem {
  ConnectItem() : DataSessionStackItem(Open) {}
  std::string mBuildAccessToken;
  std::string mOidcSub;
  std::string mDirectorySessionId;
  qz::qzVariant::qzVariantMapImpl mClientInfo;
  qz::Url mProxyUrl;
  bool mUsageReport = false;
};

struct LUMERISPLUGIN_EXPORT DisconnectItem : DataSessionStackItem {
  DisconnectItem() : DataSessionStackItem(Close) {}
  qz::qzVariant::qzVariantMapImpl mBody;
};

struct LUMERISPLUGIN_EXPORT HeartbeatItem : DataSessionStackItem {
  HeartbeatItem() : DataSessionStackItem(Heartbeat) {}
  qz::qzVariant::qzVariantMapImpl mBody;
};

/// The data session with the proxy: opens it, keeps it alive with heartbeats
/// (statistics, message acknowledgement, token renewal, proxy messages) and
/// closes it, one request at a time on a thread of its own. The current
/// access token goes into the shared token holder; results reach the GUI
/// thread through the signals, emitted on the worker thread.
///
/// Created, fed and destroyed on the GUI thread; the plug-in's usage
/// statistics and message stamps are asked for there, through the two
/// queries (either may be empty: no statistics, stamp 0). The HTTP
/// pool is not owned and must outlive the object. Times are seconds on the
/// proxy's clock: the clock seam plus the time offset.
class LUMERISPLUGIN_EXPORT DataSessionThread : public QObject, public qz::qzThread {
  Q_OBJECT

public:
  /// Seconds since 1970 on the local clock.
  using tClock = std::function<std::int64_t()>;
  /// What the plug-in tells the thread, asked on the GUI thread: the usage
  /// statistics, and the stamp of the last message read from a proxy (by
  /// proxy id).
  struct PluginQueries {
    std::function<void(qz::qzVariant::qzVariantMapImpl&)> mUsageStats;
    std::function<std::int64_t(const std::string&)> mLastReadMessageStamp;
  };

  DataSessionThread(std::int64_t timeOffset, qz::http::HttpConnectionPool* pool,
                    const qz::qzMultithreadTemplateHolder<std::string>& token, PluginQueries queries);
  ~DataSessionThread() override;

  void requestConnect(const qz::Url& proxyUrl, const std::string& buildAccessToken, const std::string& oidcSub,
                      const std::string& directorySessionId, const qz::qzVariant::qzVariantMapImpl& clientInfo,
                      bool usageReport);
  /// Takes the usage statistics now, on the calling GUI thread.
  void requestDisconnect();
  /// GUI thread: until nothing runs or waits, sleeps 100 ms and delivers the
  /// pending events but user input.
  void waitUntilIdle();

  /// The map as compact JSON, posted with the JSON content type; false when
  /// either fails.
  static bool postJson(qz::http::HttpConnection& connection, const qz::Url& url,
                       const qz::qzVariant::qzVariantMapImpl& body, std::uint8_t expectedCode,
                       qz::http::HttpHelpers::HttpResult* result,
                       const qz::http::HttpHelpers::tParameters* parameters,
                       const qz::http::HttpHelpers::tHeaders* headers, const bool* cancel);

  /// Replaces the clock (null: the system clock) and wakes the thread, so
  /// that a test moving its clock sees the due request go out.
  void setClock(tClock clock);

  /// What an accepted open answer carries.
  struct OpenAnswer {
    std::string mAccessToken;
    std::string mPgLogin;
    std::string mPgPassword;
    std::string mSessionId;
    std::string mSrcModelPoolVersion;
    std::string mBuildProperties;
    std::int64_t mEndOfLife = 0;
    std::int64_t mMaxInterval = 0;
  };
  /// Checks an open answer in the protocol's order; the untranslated error
  /// text of the first failed check, empty when accepted. An empty body fails
  /// as unreadable.
  static QString DecodeOpenAnswer(const std::string& body, OpenAnswer& answer);

  struct HeartbeatAnswer {
    bool mHasToken = false;
    std::string mAccessToken;
    std::int64_t mEndOfLife = 0;
    std::int64_t mMaxInterval = 0;
    bool mHasMessage = false;
    std::string mMessage;
  };
  /// Reads a non-empty heartbeat answer; a proxy message gets "id" = the
  /// proxy id. The untranslated error text, empty when read.
  static QString DecodeHeartbeatAnswer(const std::string& body, const std::string& proxyId,
                                       HeartbeatAnswer& answer);

  /// The session's deadline: the earlier of end of life + offset and now +
  /// interval, both sums saturated.
  static std::int64_t Deadline(std::int64_t endOfLife, std::int64_t offset, std::int64_t now,
                               std::int64_t maxInterval);
  /// The next heartbeat after one at `now` (the first one at once, then every
  /// 180 s, denser in the last 360 s); false when the session must expire.
  static bool NextHeartbeat(std::int64_t now, std::int64_t deadline, bool& firstHeartbeat, std::int64_t& next);

signals:
  void authenticated(QString pPgLogin, QString pPgPasswd, QString pSessionId, QString pSrcModelPoolVersion,
                     QString pBuildProperies);
  void authenticationFailed(QString pError);
  void disconnected();
  void proxyMessage(QString pMessage);
  void reauthenticated();
  void triggerGetStats(bool pSendUsageStats, bool pRenewAccessToken, QString pMessageId);

private slots:
  void onGetStats(bool pSendUsageStats, bool pRenewAccessToken, QString pMessageProxyId);

protected:
  void run() override;

private:
  void append(DataSessionStackItem* item);
  std::int64_t now() const;
  void runOpen(ConnectItem& item);
  void runHeartbeat(HeartbeatItem& item);
  void runClose(DisconnectItem& item);
  /// With the mutex held.
  void scheduleNextHeartbeat();
  /// With the mutex held; emits `disconnected`.
  void expireSession();
  bool post(const qz::Url& address, const char* request, const qz::qzVariant::qzVariantMapImpl& body,
            std::int32_t lowSpeedTimeSec, const std::string* bearer, DataSessionStackItem& item, std::string& answer,
            std::string* error);

  const std::int64_t mTimeOffset;
  const PluginQueries mQueries;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  qz::http::HttpConnectionPool* const mPool;
  mutable qz::qzMutex mMutex;
  qz::qzWaitCondition mWake;
  std::list<std::unique_ptr<DataSessionStackItem>> mQueue;
  DataSessionStackItem* mCurrent = nullptr;
  tClock mClock;
  // Below: under the mutex.
  std::int64_t mNextHeartbeat = 0;
  std::int64_t mDeadline = 0;
  qz::Url mProxyUrl{qz::Url::CS_Empty};
  std::string mProxyId;
  bool mUsageReport = false;
  bool mRunning = true;
  bool mFirstHeartbeat = true;
};

} // namespace kv::client
