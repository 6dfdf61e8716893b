#include <LumerisPlugin/DataSessionThread.h>

#include "PluginLog.h"


#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/Jwt.h>
#include <HttpKit/JwtVerifier.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzMutexLocker.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <cmath>
#include <limits>
#include <utility>

namespace kv::client {

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

constexpr std::int64_t kDenseWindowSec = 360;
constexpr std::int64_t kHeartbeatPeriodSec = 180;

std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

std::int64_t saturatedSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (__builtin_sub_overflow(a, b, &difference))
    return b > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  return difference;
}

const qz::qzVariant* member(const Map& map, const char* key, qz::qzVariant::Type type) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == type ? &found->second : nullptr;
}

bool readClaims(const std::string& token, Map& claims) {
  Map header;
  return qz::jwt::Verifier::ExtractJwtContentNoValidation(token.data(), token.size(), header, &claims);
}

QString translated(const QString& text) {
  return QCoreApplication::translate("DataSessionThread", text.toUtf8().constData());
}

} // namespace

DataSessionStackItem::~DataSessionStackItem() = default;

DataSessionThread::DataSessionThread(std::int64_t timeOffset, qz::http::HttpConnectionPool* pool,
                                     const qz::qzMultithreadTemplateHolder<std::string>& token,
                                     PluginQueries queries)
    : QObject(nullptr), mTimeOffset(timeOffset), mQueries(std::move(queries)), mToken(token), mPool(pool) {
  connect(this, &DataSessionThread::triggerGetStats, this, &DataSessionThread::onGetStats, Qt::QueuedConnection);
}

DataSessionThread::~DataSessionThread() {
  {
    qz::qzMutexLocker lock(mMutex);
    mRunning = false;
    mWake.wakeAll();
    // The HTTP layer polls the flag from the worker thread.
    if (mCurrent) __atomic_store_n(&mCurrent->mCancel, true, __ATOMIC_RELEASE);
    mQueue.clear();
    mWake.wakeAll();
  }
  waitThread(kInfinite);
}

void DataSessionThread::setClock(tClock clock) {
  qz::qzMutexLocker lock(mMutex);
  mClock = std::move(clock);
  mWake.wakeAll();
}

std::int64_t DataSessionThread::now() const {
  qz::qzMutexLocker lock(mMutex);
  return saturatedAdd(mClock ? mClock() : qz::jwt::NowSec(), mTimeOffset);
}

void DataSessionThread::append(DataSessionStackItem* item) {
  qz::qzMutexLocker lock(mMutex);
  mQueue.emplace_back(item);
  mWake.wakeAll();
}

void DataSessionThread::requestConnect(const qz::Url& proxyUrl, const std::string& buildAccessToken,
                                       const std::string& oidcSub, const std::string& directorySessionId,
                                       const Map& clientInfo, bool usageReport) {
  auto* item = new ConnectItem();
  item->mProxyUrl = proxyUrl;
  item->mBuildAccessToken = buildAccessToken;
  item->mOidcSub = oidcSub;
  item->mDirectorySessionId = directorySessionId;
  item->mClientInfo = clientInfo;
  item->mUsageReport = usageReport;
  qz::qzMutexLocker lock(mMutex);
  mFirstHeartbeat = true;
  append(item);
}

void DataSessionThread::requestDisconnect() {
  auto* item = new DisconnectItem();
  Map usage;
  if (mQueries.mUsageStats) mQueries.mUsageStats(usage);
  item->mBody["usage"] = std::move(usage);
  append(item);
}

void DataSessionThread::onGetStats(bool pSendUsageStats, bool pRenewAccessToken, QString pMessageProxyId) {
  auto* item = new HeartbeatItem();
  if (pSendUsageStats) {
    Map usage;
    if (mQueries.mUsageStats) mQueries.mUsageStats(usage);
    item->mBody["usage"] = std::move(usage);
  }
  item->mBody["ackmessage"] =
      mQueries.mLastReadMessageStamp ? mQueries.mLastReadMessageStamp(pMessageProxyId.toStdString()) : std::int64_t(0);
  item->mBody["renewaccesstoken"] = pRenewAccessToken;
  append(item);
}

void DataSessionThread::waitUntilIdle() {
  for (;;) {
    {
      qz::qzMutexLocker lock(mMutex);
      if (!mCurrent && mQueue.empty()) return;
    }
    qz::qzThread::msleep(100);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

bool DataSessionThread::postJson(qz::http::HttpConnection& connection, const qz::Url& url, const Map& body,
                                 std::uint8_t expectedCode, qz::http::HttpHelpers::HttpResult* result,
                                 const qz::http::HttpHelpers::tParameters* parameters,
                                 const qz::http::HttpHelpers::tHeaders* headers, const bool* cancel) {
  std::string text;
  if (!qz::json::Json2Variant::Convert(body, text, false)) return false;
  return qz::http::HttpHelpers::HttpPostJson(connection, url, text.data(), text.size(), expectedCode, result,
                                             parameters, headers, cancel);
}

void DataSessionThread::run() {
  qz::qzMutexLocker lock(mMutex);
  while (mRunning) {
    if (!mQueue.empty()) {
      std::unique_ptr<DataSessionStackItem> item = std::move(mQueue.front());
      mQueue.pop_front();
      mCurrent = item.get();
      lock.unlock();
      switch (item->mKind) {
      case DataSessionStackItem::Open: runOpen(static_cast<ConnectItem&>(*item)); break;
      case DataSessionStackItem::Close: runClose(static_cast<DisconnectItem&>(*item)); break;
      case DataSessionStackItem::Heartbeat: runHeartbeat(static_cast<HeartbeatItem&>(*item)); break;
      default: break;
      }
      lock.lock();
      mCurrent = nullptr;
      continue;
    }
    const std::int64_t time = now();
    if (mNextHeartbeat != 0 && time >= mNextHeartbeat) {
      mNextHeartbeat = 0;
      if (time < saturatedSub(mDeadline, 1))
        emit triggerGetStats(mUsageReport, time > saturatedSub(mDeadline, kDenseWindowSec),
                             QString::fromStdString(mProxyId));
      else
        expireSession();
      continue;
    }
    mWake.wait(&mMutex, 1000);
  }
}

bool DataSessionThread::post(const qz::Url& address, const char* request, const Map& body,
                             std::int32_t lowSpeedTimeSec, const std::string* bearer, DataSessionStackItem& item,
                             std::string& answer, std::string* error) {
  answer.clear();
  if (__atomic_load_n(&item.mCancel, __ATOMIC_ACQUIRE)) return false;
  qz::http::HttpConnectionLocker connection(mPool, address);
  qz::http::HttpHelpers::tParameters parameters;
  parameters.mLowSpeedTimeSec = lowSpeedTimeSec;
  qz::http::HttpHelpers::tHeaders headers;
  if (bearer) headers.push_back("Authorization: Bearer " + *bearer);
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &answer;
  result.mErrorMessage = error;
  const bool posted = postJson(*connection, address.toUrl("datasession", request, {}), body, 200, &result,
                               &parameters, &headers, &item.mCancel);
  return posted;
}

QString DataSessionThread::DecodeOpenAnswer(const std::string& body, OpenAnswer& answer) {
  Map map;
  // An empty body reads as an empty object with the JSON layer; here it is
  // no answer at all.
  if (body.empty() || !qz::json::Json2Variant::Convert(body.data(), body.size(), map))
    return QStringLiteral("Failed to parse authentication result");
  const qz::qzVariant* token = member(map, "accesstoken", qz::qzVariant::STRING);
  if (!token) return QStringLiteral("Failed to parse access token");
  const qz::qzVariant* properties = member(map, "buildproperties", qz::qzVariant::MAP);
  if (!properties) return QStringLiteral("Failed to parse buildproperties");
  std::string propertiesText;
  if (!qz::json::Json2Variant::Convert(properties->getMap(), propertiesText, false))
    return QStringLiteral("Failed to parse buildproperties (string)");
  const qz::qzVariant* endOfLife = member(map, "data_session_end_of_life", qz::qzVariant::INTEGER);
  if (!endOfLife) return QStringLiteral("Failed to parse data session heartbeat : data_session_end_of_life");
  const qz::qzVariant* interval = member(map, "data_session_max_heartbeat_interval_sec", qz::qzVariant::INTEGER);
  if (!interval)
    return QStringLiteral("Failed to parse data session heartbeat : data_session_max_heartbeat_interval_sec");
  Map claims;
  if (!readClaims(token->getString(), claims)) return QStringLiteral("Failed to get access token infos");
  std::string* const targets[] = {&answer.mPgLogin, &answer.mPgPassword, &answer.mSessionId,
                                  &answer.mSrcModelPoolVersion};
  const char* const names[] = {"pglogin", "pgpwd", "sessionid", "srcmodelpoolver"};
  for (int i = 0; i < 4; ++i) {
    const qz::qzVariant* claim = member(claims, names[i], qz::qzVariant::STRING);
    if (!claim) return QStringLiteral("Failed to parse jwt content : ") + QLatin1String(names[i]);
    *targets[i] = claim->getString();
  }
  answer.mAccessToken = token->getString();
  answer.mBuildProperties = std::move(propertiesText);
  answer.mEndOfLife = endOfLife->toInteger();
  answer.mMaxInterval = interval->toInteger();
  return QString();
}

QString DataSessionThread::DecodeHeartbeatAnswer(const std::string& body, const std::string& proxyId,
                                                 HeartbeatAnswer& answer) {
  Map map;
  if (!qz::json::Json2Variant::Convert(body.data(), body.size(), map))
    return QStringLiteral("Failed to parse authentication result");
  if (const qz::qzVariant* token = member(map, "accesstoken", qz::qzVariant::STRING)) {
    Map claims;
    if (!readClaims(token->getString(), claims)) return QStringLiteral("Failed to get access token infos");
    const qz::qzVariant* endOfLife = member(map, "data_session_end_of_life", qz::qzVariant::INTEGER);
    if (!endOfLife) return QStringLiteral("Failed to parse data session heartbeat : data_session_end_of_life");
    const qz::qzVariant* interval = member(map, "data_session_max_heartbeat_interval_sec", qz::qzVariant::INTEGER);
    if (!interval)
      return QStringLiteral("Failed to parse data session heartbeat : data_session_max_heartbeat_interval_sec");
    answer.mHasToken = true;
    answer.mAccessToken = token->getString();
    answer.mEndOfLife = endOfLife->toInteger();
    answer.mMaxInterval = interval->toInteger();
  }
  const auto message = map.find("proxymessage");
  if (message != map.end()) {
    if (message->second.getType() != qz::qzVariant::MAP) return QStringLiteral("Failed to parse proxymessage");
    Map object = message->second.getMap();
    object["id"] = proxyId;
    if (!qz::json::Json2Variant::Convert(object, answer.mMessage, false))
      return QStringLiteral("Failed to parse proxymessage (string)");
    answer.mHasMessage = true;
  }
  return QString();
}

std::int64_t DataSessionThread::Deadline(std::int64_t endOfLife, std::int64_t offset, std::int64_t now,
                                         std::int64_t maxInterval) {
  return std::min(saturatedAdd(endOfLife, offset), saturatedAdd(now, maxInterval));
}

bool DataSessionThread::NextHeartbeat(std::int64_t now, std::int64_t deadline, bool& firstHeartbeat,
                                      std::int64_t& next) {
  if (now >= saturatedSub(deadline, 1)) return false;
  if (firstHeartbeat) {
    firstHeartbeat = false;
    next = now;
  } else if (now > saturatedSub(deadline, kDenseWindowSec)) {
    // Here 1 <= deadline - now - 1 < 359: the step halves towards the deadline.
    const float ratio = static_cast<float>(kDenseWindowSec) / static_cast<float>(deadline - now - 1);
    const int k = static_cast<int>(std::ceil(std::log2(ratio)));
    next = deadline - static_cast<std::int64_t>(kDenseWindowSec / std::ldexp(1.0, k));
  } else {
    next = now + kHeartbeatPeriodSec;
  }
  return true;
}

void DataSessionThread::scheduleNextHeartbeat() {
  std::int64_t next = 0;
  if (NextHeartbeat(now(), mDeadline, mFirstHeartbeat, next))
    mNextHeartbeat = next;
  else
    expireSession();
}

void DataSessionThread::expireSession() {
  mDeadline = 0;
  mNextHeartbeat = 0;
  mProxyUrl = qz::Url(qz::Url::CS_Empty);
  mToken.setValue(std::string());
  emit disconnected();
}

void DataSessionThread::runOpen(ConnectItem& item) {
  Map body;
  body["build_access_token"] = item.mBuildAccessToken;
  body["oidcsub"] = item.mOidcSub;
  body["directorysessionid"] = item.mDirectorySessionId;
  body["clientinfo"] = item.mClientInfo;
  body["openinfo"] = "data";
  std::string answer;
  std::string connectionError;
  QString error;
  OpenAnswer open;
  const bool posted = post(item.mProxyUrl, "open.cgi", body, 15, nullptr, item, answer, &connectionError);
  const bool cancelled = __atomic_load_n(&item.mCancel, __ATOMIC_ACQUIRE);
  if (cancelled) return;
  if (!posted) {
    error = QStringLiteral("Fail to open data session error code :") + QString::fromStdString(connectionError) +
            QLatin1Char(' ') + QString::fromUtf8(answer.data(), static_cast<int>(std::min<std::size_t>(answer.size(), 1024)));
  } else {
    error = DecodeOpenAnswer(answer, open);
    if (!error.isEmpty()) {
      error = translated(error);
    } else {
      qz::qzMutexLocker lock(mMutex);
      mProxyUrl = item.mProxyUrl;
      mDeadline = Deadline(open.mEndOfLife, mTimeOffset, now(), open.mMaxInterval);
      mUsageReport = item.mUsageReport;
      mProxyId = item.mProxyUrl.getHost() + ":" + std::to_string(item.mProxyUrl.getPort());
      mToken.setValue(open.mAccessToken);
      scheduleNextHeartbeat();
    }
  }
  if (error.isEmpty()) {
    emit authenticated(QString::fromStdString(open.mPgLogin), QString::fromStdString(open.mPgPassword),
                       QString::fromStdString(open.mSessionId), QString::fromStdString(open.mSrcModelPoolVersion),
                       QString::fromStdString(open.mBuildProperties));
  } else {
    pluginlog::Line(qz::CRITICAL) << error.toStdString();
    emit authenticationFailed(error);
  }
}

void DataSessionThread::runHeartbeat(HeartbeatItem& item) {
  qz::Url address(qz::Url::CS_Empty);
  std::string proxyId;
  {
    qz::qzMutexLocker lock(mMutex);
    address = mProxyUrl;
    proxyId = mProxyId;
  }
  // Asked for before a close or an expiry that ran first: no session to keep.
  if (address.getHost().empty()) return;
  const std::string used = mToken.getValue();
  std::string answer;
  if (!post(address, "heartbeat.cgi", item.mBody, 20, &used, item, answer, nullptr)) answer.clear();
  QString error;
  HeartbeatAnswer heartbeat;
  if (!answer.empty()) error = DecodeHeartbeatAnswer(answer, proxyId, heartbeat);
  if (__atomic_load_n(&item.mCancel, __ATOMIC_ACQUIRE)) return;
  qz::qzMutexLocker lock(mMutex);
  if (error.isEmpty() && heartbeat.mHasToken) {
    mDeadline = Deadline(heartbeat.mEndOfLife, mTimeOffset, now(), heartbeat.mMaxInterval);
    mToken.setValue(heartbeat.mAccessToken);
  }
  scheduleNextHeartbeat();
  if (!error.isEmpty()) return;
  if (!used.empty() || heartbeat.mHasToken) emit reauthenticated();
  if (heartbeat.mHasMessage) emit proxyMessage(QString::fromStdString(heartbeat.mMessage));
}

void DataSessionThread::runClose(DisconnectItem& item) {
  qz::Url address(qz::Url::CS_Empty);
  {
    qz::qzMutexLocker lock(mMutex);
    mNextHeartbeat = 0;
    mDeadline = 0;
    address = mProxyUrl;
    mProxyUrl = qz::Url(qz::Url::CS_Empty);
  }
  const std::string token = mToken.getValue();
  if (token.empty()) return;
  mToken.setValue(std::string());
  if (address.getHost().empty() || address.getPort() == 0) return;
  std::string answer;
  post(address, "close.cgi", item.mBody, 15, &token, item, answer, nullptr);
  emit disconnected();
}

} // namespace kv::client
