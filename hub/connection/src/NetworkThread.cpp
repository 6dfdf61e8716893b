/*
 * Runs the requests to the directory server and the data session proxies on one worker thread, one
 * at a time and in order. Public methods build an item and append it to a queue guarded by mMutex;
 * run() takes items off and serve() passes them to the handlers, which answer by signals where
 * there is something to report. When the queue is empty, run() compares server time with the due
 * times in the Session record and queues a heartbeat or ends an expired session. The data session
 * token lives in mToken, apart from that record. Expiries are server seconds: local time plus the
 * discrepancy measured at sign-in.
 */
#include <LumerisHubTray/NetworkThread.h>

#include <LumerisHubTray/DesktopOpener.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/LumerisHubTrayVersion.h>
#include <LumerisHubTray/NetworkReplies.h>

#include "DataSessionCloseItem.h"
#include "DataSessionHeartbeatItem.h"
#include "DataSessionOpenItem.h"
#include "DirectoryConnectItem.h"
#include "DirectoryHeartbeatItem.h"
#include "DisconnectItem.h"
#include "DownloadParcelaItem.h"
#include "ListDBItem.h"
#include "ProxyInfoItem.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Jwt.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

// Counted on the steady clock from the first failure of a wait: this long while the server answers
// that it does not know the session id, and kConnectionLimitMs while it gives no usable answer.
constexpr std::int64_t kSessionInfoLimitMs = 300000;
constexpr std::int64_t kConnectionLimitMs = 30000;
constexpr std::int64_t kNativeTokenValiditySec = 30;
constexpr std::size_t kMaxKeysFileBytes = 64 * 1024;
constexpr std::size_t kMaxLoggedBody = 1024;
// The caps of the answers by kind (see the class comment): the sizes come
// from the servers, so they are not ours to trust. The picture's URL is the
// directory's too.
constexpr std::uint64_t kMaxListBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kMaxPictureBytes = 8 * 1024 * 1024;
constexpr std::uint64_t kMaxReplyBytes = 1024 * 1024;

qz::qzLogObject logLine(qz::qzLogType type) { return qz::qzLogObject(type, nullptr, qz::qzLog::editPtr()); }

// The context name is part of the key under which Qt finds a translation. A text moved between
// trNet and trData falls back to its English source unless the catalogue also holds it in the
// other context.
QString trNet(const char* text) { return QCoreApplication::translate("NetworkThread", text); }
QString trData(const char* text) { return QCoreApplication::translate("DataSessionThread", text); }

// Expiries add intervals that come from a server, and a plain addition could overflow and turn a
// far future into the past. Only operands of the same sign can overflow, so the sign of b tells
// the side: max + 10 stays max, min + -1 stays min.
std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return sum;
}

// Cuts by bytes, so a multi-byte character at the end may be split.
std::string head(const std::string& body) { return body.substr(0, kMaxLoggedBody); }

// The directory whose unverified identity the user accepted ("host:port"),
// for every instance; only connections to it skip the certificate check.
std::mutex& consentMutex() {
  // Built on first use, so it exists whenever it is asked for. consentedHost() hands out a bare
  // reference: hold this mutex for as long as that reference is used.
  static std::mutex mutex;
  return mutex;
}
std::string& consentedHost() {
  static std::string host;
  return host;
}
// The port is part of the key: a consent given for port 443 of a host does not cover port 8443 of
// the same host.
std::string hostKey(const qz::Url& url) { return url.getHost() + ":" + std::to_string(url.getPort()); }
bool consented(const qz::Url& url) {
  std::lock_guard<std::mutex> lock(consentMutex());
  return !consentedHost().empty() && consentedHost() == hostKey(url);
}

/// Keeps at most `limit` bytes of an answer in an empty container; the
/// first block past it marks the answer oversized and is refused, which
/// stops the transfer.
template <class Container> class CappedBody : public qz::qzIoDeviceByteContainer<Container> {
public:
  CappedBody(Container& body, std::uint64_t limit)
      : qz::qzIoDeviceByteContainer<Container>(body), mLimit(limit) {}

  std::uint64_t writeBytes(const char* source, std::uint64_t count) override {
    // The room left is the limit minus the bytes already written; std::min keeps this unsigned
    // difference from wrapping. With a limit of 1024 and 1000 bytes written, a block of 24 is kept
    // and one of 25 is refused whole. The flag is sticky, because a smaller block accepted after a
    // refusal would leave a body with a hole in it.
    if (mOversized || count > mLimit - std::min(mLimit, this->tellp())) {
      mOversized = true;
      return 0;
    }
    return qz::qzIoDeviceByteContainer<Container>::writeBytes(source, count);
  }
  bool oversized() const { return mOversized; }

private:
  const std::uint64_t mLimit;
  bool mOversized = false;
};

} // namespace

/// Written by the worker thread only; the three values the GUI thread reads
/// are atomics.
struct NetworkThread::Session {
  // Server time in seconds at which the directory session lapses, 0 without a session. run() gives
  // the session up one second before it.
  std::int64_t mDirectoryExpiry = 0;
  // Server time of the next heartbeat; 0 while none is scheduled, including the time a heartbeat
  // is queued or being served.
  std::atomic<std::int64_t> mNextDirectoryHeartbeat{0};
  std::string mSubjectId;
  qz::Url mDirectoryUrl{qz::Url::CS_Empty};
  std::string mAccessToken;
  // Mirrors whether mAccessToken is empty. Another thread waits on this flag, because reading the
  // string itself while the worker changes it would be a data race.
  std::atomic<bool> mHasAccessToken{false};
  std::string mSessionId;
  // Follows the same rule as the directory's due time, 0 for none, but is a plain integer since
  // the worker alone reads it.
  std::int64_t mNextDataHeartbeat = 0;
  std::int64_t mDataExpiry = 0;
  // Set when a data session opens; its heartbeats and its close request go to this address.
  qz::Url mProxyUrl{qz::Url::CS_Empty};

  // Change the token through here only, so that the flag stays in step with it. The old value is
  // wiped first, because an assignment may leave its bytes behind in memory.
  void setAccessToken(const std::string& token) {
    qz::qzStringUtils::SecureClear(mAccessToken);
    mAccessToken = token;
    mHasAccessToken.store(!token.empty());
  }
};

/// One GET or POST on a pooled connection, with what the sign-in needs of
/// the connection afterwards. The body is kept up to the request's limit;
/// a longer one fails the request, oversized, with an empty body.
class NetworkThread::Request {
public:
  explicit Request(std::uint64_t limit = kMaxReplyBytes) : mLimit(limit) {}

  long mStatus = 0;
  bool mSucceeded = false;
  // Set when the peer's certificate could not be verified; the time check of the sign-in then asks
  // the user for consent and tries again.
  bool mUnverifiedPeer = false;
  bool mOversized = false;
  std::string mBody;
  std::string mError;
  std::string mDebug;

  /// With `device` the body goes there (the device keeps its own limit).
  bool get(qz::http::HttpConnectionPool* pool, const qz::Url& url, const qz::http::HttpHelpers::tHeaders* headers,
           std::int32_t stallSec, qz::http::HostNameResolutionPolicy policy, const bool* cancel,
           qz::qzIoDevice* device = nullptr) {
    // Holds a pooled connection until the method returns. finish() reads the last error and the
    // peer check from that same connection, so it has to run while the locker still holds it.
    qz::http::HttpConnectionLocker connection(pool, url);
    const qz::http::HttpHelpers::tParameters parameters = parametersFor(url, stallSec, policy);
    CappedBody<std::string> body(mBody, mLimit);
    qz::http::HttpHelpers::HttpResult result;
    result.mErrorMessage = &mError;
    // With a caller's device mBody stays empty and body.oversized() stays false, so the caller
    // must ask its own device whether the limit was passed.
    result.mBodyDevice = device ? device : &body;
    mSucceeded = qz::http::HttpHelpers::HttpGet(*connection, url, &result, &parameters, headers, cancel);
    finish(*connection, result, url, body.oversized());
    return mSucceeded;
  }

  bool post(qz::http::HttpConnectionPool* pool, const qz::Url& url, const Map& body,
            const qz::http::HttpHelpers::tHeaders* headers, std::int32_t stallSec, const bool* cancel) {
    std::string text;
    // A body that cannot be converted fails before anything is sent: mStatus stays 0 and mError
    // stays empty.
    if (!qz::json::Json2Variant::Convert(body, text, false)) return false;
    qz::http::HttpConnectionLocker connection(pool, url);
    const qz::http::HttpHelpers::tParameters parameters = parametersFor(url, stallSec, qz::http::HNRP_Default);
    CappedBody<std::string> answer(mBody, mLimit);
    qz::http::HttpHelpers::HttpResult result;
    result.mBodyDevice = &answer;
    result.mErrorMessage = &mError;
    mSucceeded = qz::http::HttpHelpers::HttpPostJson(*connection, url, text.data(), text.size(), 200, &result,
                                                     &parameters, headers, cancel);
    finish(*connection, result, url, answer.oversized());
    return mSucceeded;
  }

private:
  static qz::http::HttpHelpers::tParameters parametersFor(const qz::Url& url, std::int32_t stallSec,
                                                          qz::http::HostNameResolutionPolicy policy) {
    qz::http::HttpHelpers::tParameters parameters;
    parameters.mLowSpeedTimeSec = stallSec;
    parameters.mHostNameResolutionPolicy = policy;
    // Looked up for each request, so a consent given or withdrawn takes effect with the next one,
    // on pooled connections too.
    if (consented(url)) parameters.mSSLValidatePolicy = qz::http::SVP_NoVerify;
    return parameters;
  }

  void finish(const qz::http::HttpConnection& connection, const qz::http::HttpHelpers::HttpResult& result,
              const qz::Url& url, bool oversized) {
    mStatus = result.mHttpCode;
    // Success means status 200 and nothing else; a 204, for instance, counts as a failure even
    // when the transfer itself went through.
    mSucceeded = mSucceeded && mStatus == 200;
    mUnverifiedPeer = connection.isLastCallUnableToVerifyPeer();
    // Error texts may quote the URL, and some URLs here carry tokens as parameters, so they are
    // masked before a caller can log them.
    mError = NetworkReplies::MaskTokens(connection.getLastErrorMsg());
    mDebug = NetworkReplies::MaskTokens(connection.getLastDebugInformations());
    // A refused block makes the transfer fail with an error of its own. The lines below put the
    // real cause in its place and wipe the partial body, so that no caller parses half an answer.
    if (!oversized) return;
    mOversized = true;
    mSucceeded = false;
    qz::qzStringUtils::SecureClear(mBody);
    mError = "the answer is larger than " + std::to_string(mLimit) + " bytes";
    logLine(qz::CRITICAL) << "The answer of " << NetworkReplies::MaskTokens(url.toEncodedUrl())
                          << " is larger than " << mLimit << " bytes: refused";
  }

  // Not const, because the sign-in loops reset a used request by assigning a new one, and a const
  // member would delete that assignment.
  std::uint64_t mLimit;
};

NetworkThread::NetworkThread(qz::http::HttpConnectionPool* pool,
                             const qz::qzMultithreadTemplateHolder<std::string>& token)
    : QObject(nullptr), mPool(pool), mSession(std::make_unique<Session>()), mToken(token),
      mKeysFile(HubSettings::HubFolder().toStdString() + "/directory.keys") {
  connect(this, &NetworkThread::openBrowser, this, &NetworkThread::onBrowserOpen, Qt::QueuedConnection);
}

// Stops the worker without serving what is still queued: a disconnect appended just before is
// dropped and sends no close request. Raising the flag of the current item lets its transfer or
// wait end early.
NetworkThread::~NetworkThread() {
  {
    qz::qzMutexLocker lock(mMutex);
    mRunning = false;
    mWake.wakeAll();
    if (mCurrent) mCurrent->mCancelled.raise();
    mQueue.clear();
    mWake.wakeAll();
  }
  // Outside the lock, since run() must take mMutex again before it can see mRunning and leave. The
  // wait also has to end before the members are destroyed, because the worker uses them up to its
  // last pass.
  waitThread(kInfinite);
}

// Call it before the thread starts: the worker reads mClocks, like mKeysFile, without a lock.
void NetworkThread::setClocks(const Clocks& clocks) { mClocks = clocks; }

void NetworkThread::setKeysFile(const std::string& pathUtf8) { mKeysFile = pathUtf8; }

// Cuts the idle wait of run() short. mWoken keeps a wake that arrives while run() checks the
// heartbeats with the mutex released; without it the wait would begin after the signal and last
// its full second.
void NetworkThread::wake() {
  qz::qzMutexLocker lock(mMutex);
  mWoken = true;
  mWake.wakeAll();
}

// Withdraws the consent for every instance in the process; the next request to that host checks
// the certificate again.
void NetworkThread::ClearUserConsent() {
  std::lock_guard<std::mutex> lock(consentMutex());
  consentedHost().clear();
}

std::int64_t NetworkThread::localNow() const { return mClocks.mNowSec ? mClocks.mNowSec() : qz::jwt::NowSec(); }

// The time base of the expiries, the due times and the native token. A local clock at 1000 with a
// discrepancy of -20 gives 980.
std::int64_t NetworkThread::serverNow() const { return saturatedAdd(localNow(), mTimeDiscrepancy.load()); }

// Serves the failure limits, because unlike the wall clock it does not jump when the system time
// is set.
std::int64_t NetworkThread::steadyMs() const {
  if (mClocks.mSteadyMs) return mClocks.mSteadyMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A raised cancel flag does not interrupt the sleep, so pauses are kept short and the loops test
// the flag again after them.
void NetworkThread::pause(std::uint32_t milliseconds) const {
  if (mClocks.mSleepMs)
    mClocks.mSleepMs(milliseconds);
  else
    qz::qzThread::msleep(milliseconds);
}

bool NetworkThread::cancelled(const NetworkStackItem& item) const { return item.mCancelled.isRaised(); }

// Takes ownership of the item. The worker itself calls this for heartbeats, so the caller must not
// hold mMutex.
void NetworkThread::append(NetworkStackItem* item) {
  qz::qzMutexLocker lock(mMutex);
  mQueue.emplace_back(item);
  mWake.wakeAll();
}

// The session id ties the two halves of the sign-in together: the browser authenticates under it
// while the worker polls with the same id. The address the browser is sent back to travels as a
// parameter of the first URL.
std::string NetworkThread::BrowserUrl(const qz::Url& directoryUrl, const std::string& sessionId) {
  const qz::Url done = directoryUrl.toUrl("directoryapi", "directorysession", "onauthenticationdone", {});
  return directoryUrl
      .toUrl("directoryapi", "directorysession", "authenticate",
             {{"sessionid", sessionId}, {"appdata", ""}, {"redirecturl", done.toEncodedUrl()},
              {"claims", "access:client"}})
      .toEncodedUrl();
}

void NetworkThread::requestSignIn(const qz::Url& directoryUrl, const std::string& sessionId) {
  auto* item = new DirectoryConnectItem();
  item->mDirectoryUrl = directoryUrl;
  item->mSessionId = sessionId;
  item->mBrowserUrl = BrowserUrl(directoryUrl, sessionId);
  append(item);
}

void NetworkThread::disconnectDirectory(bool forceUserConsentOnNextLogin, bool waitUntilClosed) {
  auto* item = new DisconnectItem();
  item->mForceUserConsent = forceUserConsentOnNextLogin;
  append(item);
  if (!waitUntilClosed) return;
  // Pumps events so that queued signals still arrive, but holds back user input. The flag falls
  // when the worker drops the access token, which is after the close request of the data session
  // and before that of the directory, so the wait does not cover the latter. It needs a running
  // worker to end, and returns at once if there is no token.
  while (mSession->mHasAccessToken.load()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    qz::qzThread::msleep(50);
  }
}

void NetworkThread::requestBuildList() { append(new ListDBItem()); }

void NetworkThread::requestProxyInfo(const std::string& buildId) {
  auto* item = new ProxyInfoItem();
  item->mBuildId = buildId;
  append(item);
}

void NetworkThread::requestParcelaDownload(const std::string& buildId) {
  auto* item = new DownloadParcelaItem();
  item->mBuildId = buildId;
  append(item);
}

void NetworkThread::openDataSession(const qz::Url& proxyUrl, const std::string& buildAccessToken,
                                    const Map& clientInfo, const std::string& openInfo) {
  auto* item = new DataSessionOpenItem();
  item->mProxyUrl = proxyUrl;
  item->mBuildAccessToken = buildAccessToken;
  item->mClientInfo = clientInfo;
  item->mOpenInfo = openInfo;
  append(item);
}

void NetworkThread::closeDataSession() {
  // Without a token no data session is open, so nothing is queued and no dataSessionDisconnected
  // follows.
  if (mToken.getValue().empty()) return;
  append(new DataSessionCloseItem());
}

void NetworkThread::cancelCurrentRequest() {
  qz::qzMutexLocker lock(mMutex);
  // Reaches only the item being served; queued ones still run. The mutex keeps the pointer valid,
  // because run() resets mCurrent under it before the item is deleted.
  if (mCurrent) mCurrent->mCancelled.raise();
}

bool NetworkThread::isConnected() const { return mSession->mNextDirectoryHeartbeat.load() != 0; }

std::int64_t NetworkThread::getTimeDiscrepancy() const { return mTimeDiscrepancy.load(); }

void NetworkThread::showInBrowser(const std::string& url) {
  // Queued to the thread that owns the object: the browser is never started
  // from this thread.
  emit openBrowser(QString::fromStdString(url));
}

void NetworkThread::onBrowserOpen(const QString& url) {
  QString error;
  if (!DesktopOpener::Open(QUrl(url), error))
    logLine(qz::WARNING) << "The desktop's browser could not be started for "
                         << NetworkReplies::MaskTokens(url.toStdString()) << ": " << error.toStdString();
}

// Looks up one name=value line in the keys file. The first line with the name wins even if its
// value is empty, and an empty value counts as a failure. On false the key is empty and the log
// tells the reason, without any content of the file.
bool NetworkThread::readKey(const char* name, std::string& key) const {
  key.clear();
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks below use the open
  // descriptor instead of the path, so they hold for the very file that is read.
  const int fd = ::open(mKeysFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  const char* problem = nullptr;
  if (fd < 0)
    problem = "cannot be opened";
  else if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    problem = "is not a regular file";
  else if ((status.st_mode & 077) != 0 || status.st_uid != ::geteuid())
    problem = "must belong to the user with mode 0600";
  else if (static_cast<std::uint64_t>(status.st_size) > kMaxKeysFileBytes)
    problem = "is too large";
  std::string text;
  if (!problem) {
    text.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    // read() may deliver less than asked for, hence the loop. A file that shrank since fstat()
    // ends it early, and the text is then cut to what arrived.
    while (done < text.size()) {
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    text.resize(done);
  }
  if (fd >= 0) ::close(fd);
  const std::string prefix = std::string(name) + "=";
  std::size_t at = 0;
  while (!problem && at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::size_t valueEnd = end;
    // Accepts CR LF line ends. For timebase=abc with CR LF at the start of the file, end is 13,
    // valueEnd becomes 12 and the prefix takes 9, which leaves the 3 characters abc.
    if (valueEnd > at && text[valueEnd - 1] == '\r') --valueEnd;
    if (text.compare(at, prefix.size(), prefix) == 0 && at + prefix.size() <= valueEnd) {
      key.assign(text, at + prefix.size(), valueEnd - at - prefix.size());
      break;
    }
    at = end + 1;
  }
  // The text holds the whole file, so this also wipes the keys that were not asked for.
  qz::qzStringUtils::SecureClear(text);
  if (!problem && key.empty()) problem = "holds no value for this key";
  if (problem) {
    logLine(qz::CRITICAL) << "The directory keys file " << mKeysFile << " " << problem << " (key \"" << name
                          << "\")";
    return false;
  }
  return true;
}

// Signs a short-lived token with the key from the keys file. Its times are server time, so that a
// wrong local clock does not make it look expired: at server time 1000 with a validity of 30, iat
// is 1000 and exp 1030. If the key cannot be read the token stays empty, and the callers here go
// on with the empty value.
bool NetworkThread::createNativeToken(std::string& token, std::int64_t validitySec) {
  token.clear();
  std::string key;
  if (!readKey("nativetoken", key)) return false;
  const std::int64_t now = saturatedAdd(localNow(), mTimeDiscrepancy.load());
  Map claims;
  claims["access:native"] = true;
  claims["exp"] = saturatedAdd(now, validitySec);
  claims["iat"] = now;
  claims["salt"] = qz::jwt::CreateSalt(4);
  claims["tokentype"] = std::string("TT_Private");
  const bool made = qz::jwt::CreateHashedJwt(claims, key, qz::jwt::A_HS256, token);
  qz::qzStringUtils::SecureClear(key);
  if (!made) logLine(qz::CRITICAL) << "Failed to sign the native token";
  return made;
}

void NetworkThread::run() {
  qz::qzMutexLocker lock(mMutex);
  while (mRunning) {
    // Requests go before heartbeats: the due times are looked at only once the queue is empty.
    if (!mQueue.empty()) {
      std::unique_ptr<NetworkStackItem> item = std::move(mQueue.front());
      mQueue.pop_front();
      mCurrent = item.get();
      // Released while the request runs, so that other threads can append items or cancel this one
      // in the meantime.
      lock.unlock();
      serve(*item);
      lock.lock();
      mCurrent = nullptr;
      continue;
    }
    // append(), called below, takes mMutex itself. The signals of an ended session go out without
    // the lock as well, so a slot may call back into this object.
    lock.unlock();
    // The session record belongs to this thread: no lock needed to read it.
    const std::int64_t now = serverNow();
    bool acted = false;
    const std::int64_t directoryDue = mSession->mNextDirectoryHeartbeat.load();
    if (directoryDue != 0 && now >= directoryDue) {
      acted = true;
      // The last second before the expiry is not used for a renewal. With an expiry of 1000, a
      // heartbeat is queued up to 998 and the session ends from 999 on.
      if (serverNow() < saturatedAdd(mSession->mDirectoryExpiry, -1)) {
        // Nothing is scheduled while the heartbeat is on its way; handleDirectoryHeartbeat() sets
        // the next time.
        mSession->mNextDirectoryHeartbeat.store(0);
        append(new DirectoryHeartbeatItem());
      } else {
        endDirectorySession();
      }
    } else if (mSession->mNextDataHeartbeat != 0 && now >= mSession->mNextDataHeartbeat) {
      acted = true;
      const std::int64_t time = serverNow();
      if (time < saturatedAdd(mSession->mDataExpiry, -1)) {
        mSession->mNextDataHeartbeat = 0;
        auto* heartbeat = new DataSessionHeartbeatItem();
        heartbeat->mBody["ackmessage"] = std::int64_t(0);
        // Asks for a new token only in the last 360 seconds: with an expiry of 1000, from 640 on.
        // A session interval of 360 seconds or less therefore asks with each heartbeat.
        heartbeat->mBody["renewaccesstoken"] = time >= saturatedAdd(mSession->mDataExpiry, -360);
        append(heartbeat);
      } else {
        endDataSession();
      }
    }
    lock.lock();
    // One pass handles one due time, so after acting the loop goes round again without waiting.
    // The queue is tested again because append() may have run while the mutex was free, when its
    // wakeAll() found nobody waiting.
    if (acted || !mQueue.empty() || !mRunning) continue;
    // The timeout is what drives the heartbeats: without any call from outside, the due times are
    // still looked at about once a second.
    if (!mWoken) mWake.wait(&mMutex, 1000);
    mWoken = false;
  }
}

// static_cast checks nothing at run time, so the type code of an item must match its class. An
// unknown code is dropped without a signal.
void NetworkThread::serve(NetworkStackItem& item) {
  switch (item.mType) {
  case NetworkStackItem::DirectoryConnect: handleDirectoryConnect(static_cast<DirectoryConnectItem&>(item)); break;
  case NetworkStackItem::DirectoryHeartbeat: handleDirectoryHeartbeat(item); break;
  case NetworkStackItem::ListDB: handleBuildList(item); break;
  case NetworkStackItem::ProxyInfo: handleProxyInfo(static_cast<ProxyInfoItem&>(item)); break;
  case NetworkStackItem::Disconnect:
    // The data session goes first: handleDirectoryClose() empties mToken, and without that token
    // handleDataSessionClose() would return before sending its request.
    handleDataSessionClose(item);
    handleDirectoryClose(static_cast<DisconnectItem&>(item));
    break;
  case NetworkStackItem::DataSessionOpen: handleDataSessionOpen(static_cast<DataSessionOpenItem&>(item)); break;
  case NetworkStackItem::DataSessionHeartbeat:
    handleDataSessionHeartbeat(static_cast<DataSessionHeartbeatItem&>(item));
    break;
  case NetworkStackItem::DataSessionClose: handleDataSessionClose(item); break;
  case NetworkStackItem::DownloadParcela: handleParcelaDownload(static_cast<DownloadParcelaItem&>(item)); break;
  default: break;
  }
}

// Emits nothing and leaves mToken alone; both callers empty that themselves.
void NetworkThread::clearSessionRecord() {
  Session& s = *mSession;
  s.mDirectoryExpiry = 0;
  s.mNextDirectoryHeartbeat.store(0);
  s.mDataExpiry = 0;
  s.mNextDataHeartbeat = 0;
  s.mDirectoryUrl = qz::Url(qz::Url::CS_Empty);
  s.mProxyUrl = qz::Url(qz::Url::CS_Empty);
  s.mSubjectId.clear();
  s.setAccessToken(std::string());
}

// Ends the session on this side, with no request to the server. A data session goes with it, since
// its token is emptied and its proxy forgotten, yet directoryDisconnected is the only signal.
void NetworkThread::endDirectorySession() {
  clearSessionRecord();
  mToken.setValue(std::string());
  emit directoryDisconnected();
}

// Sends no request either, and leaves the directory session as it is.
void NetworkThread::endDataSession() {
  mSession->mDataExpiry = 0;
  mSession->mProxyUrl = qz::Url(qz::Url::CS_Empty);
  mSession->mNextDataHeartbeat = 0;
  mToken.setValue(std::string());
  emit dataSessionDisconnected();
}

// Works from mDirectoryExpiry, so a renewed expiry must be stored before the call. If no next time
// can be given, the session ends at once, with its signal.
void NetworkThread::scheduleDirectoryHeartbeat() {
  std::int64_t next = 0;
  if (NetworkReplies::NextDirectoryHeartbeat(serverNow(), mSession->mDirectoryExpiry, next))
    mSession->mNextDirectoryHeartbeat.store(next);
  else
    endDirectorySession();
}

void NetworkThread::scheduleDataSessionHeartbeat() {
  std::int64_t next = 0;
  if (NetworkReplies::NextDataSessionHeartbeat(serverNow(), mSession->mDataExpiry, next))
    mSession->mNextDataHeartbeat = next;
  else
    endDataSession();
}

// Measures the clock difference to the server first, since the native token and the expiries
// depend on it, and leaves the rest to signInAfterTimeCheck(). A failure ends in one authenticated
// signal with the message and empty values; a cancelled sign-in ends in silence.
void NetworkThread::handleDirectoryConnect(DirectoryConnectItem& item) {
  // A discrepancy left by an earlier sign-in must not survive a check that fails.
  mTimeDiscrepancy.store(0);
  QString message;
  Request request;
  std::string challenge;
  std::int64_t failureStart = -1;
  // The clock starts at the first failure, so the first call returns false. If that is at 5000 ms,
  // a limit of 30000 is reached at 35000. Both limits used in this loop count from the same start,
  // and a different kind of failure does not reset it.
  const auto failureClockPassed = [&](std::int64_t limitMs) {
    if (failureStart < 0) failureStart = steadyMs();
    return steadyMs() - failureStart >= limitMs;
  };
  // Time check, tried until an outcome ends it.
  while (message.isEmpty()) {
    if (cancelled(item)) return;
    // Made anew for each try and kept outside the loop, because ReadTimeBase() needs the challenge
    // that belongs to the last answer.
    challenge = qz::qzSystemUtils::CreateUuid(false);
    request = Request();
    request.get(mPool, item.mDirectoryUrl.toUrl("directoryapi", "getversion", {{"timebasechallenge", challenge}}),
                nullptr, 15, qz::http::HNRP_Default, item.mCancelled.pointer());
    if (request.mSucceeded) break;
    if (request.mOversized) {
      message = trNet("Fail to retrieve version info");
      continue;
    }
    if (request.mStatus == 400) {
      if (NetworkReplies::ErrorCode(request.mBody) == "EC_UnknownSessionId") {
        if (failureClockPassed(kSessionInfoLimitMs)) {
          message = trNet("Fail to retrieve session info");
          logLine(qz::CRITICAL) << "Heartbeat fail with error " << request.mError << " " << head(request.mBody);
        } else {
          pause(1000);
          pause(500);
        }
      } else {
        message = trNet("Fail to retrieve version info");
        logLine(qz::CRITICAL) << "version info failed with error " << request.mError << " " << head(request.mBody);
      }
      continue;
    }
    if (request.mUnverifiedPeer && !cancelled(item)) {
      // The receiver of the signal answers through this value: 0 is waiting, 1 accepted, 2
      // refused. It is reset before the signal, or the answer to an earlier question would be
      // taken for this one.
      mUserConsent.store(0);
      emit needUserConsent(trNet("The identity of the peer could not be verified"), &mUserConsent);
      for (;;) {
        if (cancelled(item)) return;
        const int answer = mUserConsent.load();
        if (answer == 1) {
          std::lock_guard<std::mutex> lock(consentMutex());
          // From now on parametersFor() turns the certificate check off for this host and port,
          // and the outer loop tries again. One host is remembered at a time, so this replaces one
          // accepted before.
          consentedHost() = hostKey(item.mDirectoryUrl);
          break;
        }
        if (answer == 2) {
          message = trNet("The identity of the peer could not be verified");
          break;
        }
        pause(500);
      }
      if (message.isEmpty()) pause(500);
      continue;
    }
    // Any other error status is final. What passes this point had no answer at all or a status
    // below 400 other than 200, and is tried again every half second up to the limit.
    if (request.mStatus >= 400) {
      message = trNet("Server responded with an error");
      logLine(qz::CRITICAL) << "Server responded with an error " << request.mError << " " << request.mDebug;
      continue;
    }
    if (failureClockPassed(kConnectionLimitMs)) {
      message = trNet("Connection timed out");
      logLine(qz::CRITICAL) << "Connection timed out with error " << request.mError << " " << request.mDebug;
    } else {
      pause(500);
    }
  }
  bool stop = false;
  if (message.isEmpty()) {
    std::string key;
    std::int64_t discrepancy = 0;
    // Without the key no hash can match: the check fails as a mismatch.
    readKey("timebase", key);
    message = NetworkReplies::ReadTimeBase(request.mBody, challenge, key, localNow(), discrepancy);
    qz::qzStringUtils::SecureClear(key);
    if (message.isEmpty()) {
      mTimeDiscrepancy.store(discrepancy);
      message = signInAfterTimeCheck(item, stop);
    }
  }
  // A set stop means there is nothing left to report: the sign-in was cancelled or has already
  // emitted its own result.
  if (stop || cancelled(item) || message.isEmpty()) return;
  emit authenticated(QString(), QVector<char>(), 0, 0, message);
}

// Checks the client version, opens the browser, polls until the user has signed in and stores the
// session. A failure is returned as text for the caller to emit, with stop false; stop is true
// where the caller must stay silent.
QString NetworkThread::signInAfterTimeCheck(DirectoryConnectItem& item, bool& stop) {
  stop = true;
  if (cancelled(item)) return QString();
  Request version;
  if (!version.get(mPool, item.mDirectoryUrl.toUrl("directoryapi", "getclientversion", {}), nullptr, 15,
                   qz::http::HNRP_Default, item.mCancelled.pointer())) {
    stop = false;
    return trNet("Failed to get client version result");
  }
  QString message =
      NetworkReplies::ReadClientVersion(version.mBody, LumerisHubTray::Version::GetDescStringMajorMinorReleaseRevision());
  stop = false;
  if (!message.isEmpty()) return message;

  // Browser.
  stop = true;
  if (cancelled(item)) return QString();
  std::string nativeToken;
  createNativeToken(nativeToken, kNativeTokenValiditySec);
  // BrowserUrl() already contains a query, so the token is joined with an ampersand. It is made
  // only now because its 30 seconds would otherwise run while the item waits in the queue and the
  // checks above take place.
  showInBrowser(item.mBrowserUrl + "&nativetoken=" + nativeToken);
  qz::qzStringUtils::SecureClear(nativeToken);

  // Sign-in poll.
  createNativeToken(nativeToken, kNativeTokenValiditySec);
  qz::http::HostNameResolutionPolicy policy = qz::http::HNRP_PreferIpv4;
  std::set<qz::http::HostNameResolutionPolicy> tried;
  std::int64_t failureStart = -1;
  const auto failureClockPassed = [&](std::int64_t limitMs) {
    if (failureStart < 0) failureStart = steadyMs();
    return steadyMs() - failureStart >= limitMs;
  };
  Request poll;
  for (;;) {
    if (cancelled(item)) {
      qz::qzStringUtils::SecureClear(nativeToken);
      return QString();
    }
    poll = Request();
    poll.get(mPool,
             item.mDirectoryUrl.toUrl("directoryapi", "directorysession", "heartbeat",
                                      {{"sessionid", item.mSessionId}, {"timeoutsec", "10"},
                                       {"nativetoken", nativeToken}}),
             nullptr, 15, policy, item.mCancelled.pointer());
    if (poll.mSucceeded) break;
    if (poll.mOversized) {
      message = trNet("The server responded with an error");
      break;
    }
    if (poll.mStatus == 400) {
      const std::string code = NetworkReplies::ErrorCode(poll.mBody);
      if (code == "EC_UnknownSessionId") {
        // The server may not know the session id until the browser has opened the sign-in page, so
        // this answer is waited out instead of being taken as final at once.
        if (failureClockPassed(kSessionInfoLimitMs)) message = trNet("Fail to retrieve session info");
        else {
          pause(1000);
          pause(500);
        }
      } else if (code == "EC_InvalidIpStack") {
        // Each policy gets its turn before this gives up. The first such answer notes IPv4 and
        // switches to IPv6, the second notes IPv6 and switches back, and the third finds both
        // noted and fails.
        if (tried.count(qz::http::HNRP_PreferIpv4) && tried.count(qz::http::HNRP_PreferIpv6)) {
          message = trNet("The application can't communicate with the server (ip deduction error)");
        } else {
          tried.insert(policy);
          policy = policy == qz::http::HNRP_PreferIpv4 ? qz::http::HNRP_PreferIpv6 : qz::http::HNRP_PreferIpv4;
          pause(500);
        }
      } else {
        message = trNet("The server responded with an error");
      }
      if (!message.isEmpty()) {
        logLine(qz::CRITICAL) << "Heartbeat fail with error " << poll.mError << " " << head(poll.mBody);
        break;
      }
    } else if (poll.mStatus == 408) {
      // A 408 shows that the server is there and the poll merely ran out of time, so the failure
      // clock starts afresh. As long as such answers come, the wait for the user has no limit but
      // a cancel.
      failureStart = -1;
      pause(500);
    } else if (failureClockPassed(kConnectionLimitMs)) {
      message = trNet("Connection timed out");
      logLine(qz::CRITICAL) << "Heartbeat fail with error " << poll.mError;
      break;
    } else {
      pause(500);
    }
  }
  qz::qzStringUtils::SecureClear(nativeToken);
  stop = false;
  if (!message.isEmpty()) return message;

  // The reply.
  qz::SetDefaultHostNameResolutionPolicy(policy);
  NetworkReplies::SignInReply reply;
  QVector<char> picture;
  if (!poll.mBody.empty()) {
    message = NetworkReplies::ReadSignIn(poll.mBody, reply);
    if (!message.isEmpty()) return message;
    // A preference stated in the reply overrides the policy with which the poll got through, which
    // was made the default just above.
    if (reply.mPolicy != qz::http::HNRP_Default) qz::SetDefaultHostNameResolutionPolicy(reply.mPolicy);
    if (!reply.mClaimsRead)
      logLine(qz::DEBUG) << "Failed to extract jwt content to deduce host name resolution preference";
    const qz::Url pictureUrl(reply.mPicture);
    // Only a web address: the directory's reply must not make the hub read
    // local files or other schemes.
    if (!reply.mPicture.empty() && !cancelled(item) &&
        (pictureUrl.getSchema() == "https" || pictureUrl.getSchema() == "http")) {
      CappedBody<QVector<char>> device(picture, kMaxPictureBytes);
      Request download;
      const bool fetched =
          download.get(mPool, pictureUrl, nullptr, 30, qz::http::HNRP_Default, item.mCancelled.pointer(), &device);
      // A missing picture does not fail the sign-in. The limit sits in the device here, so
      // download.mOversized stays false and the device itself has to be asked.
      if (!fetched || device.hasError() || device.oversized()) {
        // Part of a picture, or an error page, is no picture: none is passed on.
        picture.clear();
        if (device.oversized())
          logLine(qz::WARNING) << "The sign-in picture " << NetworkReplies::MaskTokens(reply.mPicture)
                               << " is larger than " << kMaxPictureBytes << " bytes: left out";
        else
          logLine(qz::WARNING) << "The sign-in picture " << NetworkReplies::MaskTokens(reply.mPicture)
                               << " could not be downloaded (status " << download.mStatus << ", "
                               << download.mError << "): left out";
      }
    }
    mSession->mDirectoryUrl = item.mDirectoryUrl;
    mSession->setAccessToken(reply.mAccessToken);
    // With a local clock at 1000, a discrepancy of -20 and a max age of 300 the expiry is 1280. It
    // must be stored before scheduleDirectoryHeartbeat() reads it.
    mSession->mDirectoryExpiry = saturatedAdd(saturatedAdd(localNow(), mTimeDiscrepancy.load()), reply.mMaxAge);
    mSession->mSubjectId = reply.mSub;
    mSession->mSessionId = item.mSessionId;
  }
  scheduleDirectoryHeartbeat();
  // The signal below carries the result, so the caller must not emit a second one.
  stop = true;
  if (!cancelled(item))
    emit authenticated(QString::fromStdString(reply.mSubInfoJson), picture, reply.mBuildRentSec,
                       reply.mClientMaxIdleDurationSec, QString());
  return QString();
}

// A failed renewal leaves the old token and expiry in place, and further heartbeats are scheduled
// against that expiry until it runs out. Even a cancelled heartbeat schedules the next, since
// run() has set the due time to 0.
void NetworkThread::handleDirectoryHeartbeat(NetworkStackItem& item) {
  if (!cancelled(item)) {
    std::string nativeToken;
    createNativeToken(nativeToken, kNativeTokenValiditySec);
    Request request;
    request.get(mPool,
                mSession->mDirectoryUrl.toUrl("directoryapi", "directorysession", "heartbeat",
                                              {{"accesstoken", mSession->mAccessToken}, {"timeoutsec", "0"},
                                               {"nativetoken", nativeToken}}),
                nullptr, 10, qz::http::HNRP_Default, item.mCancelled.pointer());
    qz::qzStringUtils::SecureClear(nativeToken);
    if (!request.mSucceeded) {
      logLine(qz::WARNING) << "Failed to directory heartbeat error code :" << request.mStatus << " and response "
                           << head(request.mBody);
      // The body of an error answer must not be read as a renewal below.
      request.mBody.clear();
    }
    std::string token;
    std::int64_t maxAge = 0;
    if (!request.mBody.empty() && NetworkReplies::ReadRenewal(request.mBody, "max_age", false, token, maxAge)) {
      mSession->setAccessToken(token);
      mSession->mDirectoryExpiry = saturatedAdd(saturatedAdd(localNow(), mTimeDiscrepancy.load()), maxAge);
    }
  }
  scheduleDirectoryHeartbeat();
}

void NetworkThread::handleDirectoryClose(DisconnectItem& item) {
  // Copied first, because the record is cleared before the request goes out. The session is thus
  // over on this side even if the server cannot be reached.
  const qz::Url url = mSession->mDirectoryUrl;
  std::string token = mSession->mAccessToken;
  clearSessionRecord();
  mToken.setValue(std::string());
  // Without a session there is nothing to close, and no signal follows.
  if (token.empty() || url.getHost().empty() || url.getPort() == 0) return;
  if (!cancelled(item)) {
    const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + token};
    Request request;
    request.get(mPool,
                url.toUrl("directoryapi", "directorysession", "close",
                          {{"forceuserconsentonnextlogin", item.mForceUserConsent ? "true" : "false"}}),
                &headers, 15, qz::http::HNRP_Default, item.mCancelled.pointer());
  }
  qz::qzStringUtils::SecureClear(token);
  emit directoryDisconnected();
}

void NetworkThread::handleBuildList(NetworkStackItem& item) {
  if (cancelled(item)) return;
  const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + mSession->mAccessToken};
  Request request(kMaxListBytes);
  request.get(mPool, mSession->mDirectoryUrl.toUrl("directoryapi", "client", "getbuildlist", {}), &headers, 15,
              qz::http::HNRP_Default, item.mCancelled.pointer());
  const QString message = request.mSucceeded ? QString() : trNet("Failed to get build list");
  // An empty message means success. The body is passed on in both cases, so a failure brings the
  // server's error answer along.
  if (!cancelled(item)) emit buildsRetrieved(QString::fromUtf8(request.mBody.data(), int(request.mBody.size())), message);
}

void NetworkThread::handleProxyInfo(ProxyInfoItem& item) {
  if (cancelled(item)) return;
  const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + mSession->mAccessToken};
  Request request(kMaxListBytes);
  request.get(mPool,
              mSession->mDirectoryUrl.toUrl("directoryapi", "client", "getproxyaccesstoken",
                                            {{"buildid", item.mBuildId}, {"tokentype", "TT_BuildAccess"}}),
              &headers, 15, qz::http::HNRP_Default, item.mCancelled.pointer());
  const QString message =
      request.mSucceeded ? QString() : NetworkReplies::ProxyInfoError(request.mStatus, request.mBody);
  if (!cancelled(item))
    emit proxiesRetrieved(QString::fromUtf8(request.mBody.data(), int(request.mBody.size())), message);
}

// Asks the same endpoint as handleProxyInfo() for another token type, and ends in the browser
// instead of a signal. If no URL can be read from the answer, nothing is emitted.
void NetworkThread::handleParcelaDownload(DownloadParcelaItem& item) {
  if (cancelled(item)) return;
  const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + mSession->mAccessToken};
  Request request;
  request.get(mPool,
              mSession->mDirectoryUrl.toUrl("directoryapi", "client", "getproxyaccesstoken",
                                            {{"buildid", item.mBuildId}, {"tokentype", "TT_ParcDl"}}),
              &headers, 10, qz::http::HNRP_Default, item.mCancelled.pointer());
  if (cancelled(item)) return;
  std::string url;
  if (!NetworkReplies::ReadParcelaUrl(request.mBody, item.mBuildId, url)) return;
  showInBrowser(url);
}

void NetworkThread::handleDataSessionOpen(DataSessionOpenItem& item) {
  Map body;
  // The subject and session ids come from the directory sign-in, so that has to be done before a
  // data session is opened.
  body["build_access_token"] = item.mBuildAccessToken;
  body["oidcsub"] = mSession->mSubjectId;
  body["directorysessionid"] = mSession->mSessionId;
  body["clientinfo"] = item.mClientInfo;
  body["openinfo"] = item.mOpenInfo;
  QString message;
  NetworkReplies::DataSessionOpenReply reply;
  Request request;
  const bool sent = !cancelled(item);
  if (sent && !request.post(mPool, item.mProxyUrl.toUrl("datasession", "open.cgi", {}), body, nullptr, 15,
                            item.mCancelled.pointer())) {
    // Only the first 1024 bytes of the answer go into the message, which is both logged and shown
    // to the receiver of the signal.
    message = trData("Fail to open data session error code :") + QString::fromStdString(request.mError) +
              QLatin1Char(' ') + QString::fromUtf8(request.mBody.data(), int(std::min<std::size_t>(request.mBody.size(), 1024)));
  } else if (!sent || request.mBody.empty()) {
    scheduleDataSessionHeartbeat();
  } else {
    message = NetworkReplies::ReadDataSessionOpen(request.mBody, reply);
    if (message.isEmpty()) {
      mSession->mProxyUrl = item.mProxyUrl;
      mSession->mDataExpiry = saturatedAdd(saturatedAdd(localNow(), mTimeDiscrepancy.load()), reply.mIntervalSec);
      // Stored before the scheduling, which may end the session and must then find this token to
      // empty it.
      mToken.setValue(reply.mAccessToken);
      scheduleDataSessionHeartbeat();
    }
  }
  if (cancelled(item)) return;
  if (message.isEmpty()) {
    emit dataSessionAuthenticated(QString::fromStdString(reply.mPgLogin), QString::fromStdString(reply.mPgPassword),
                                  QString::fromStdString(reply.mSessionId),
                                  QString::fromStdString(reply.mSrcModelPoolVersion),
                                  QString::fromStdString(reply.mBuildProperties));
  } else {
    logLine(qz::CRITICAL) << message.toStdString();
    emit dataSessionAuthenticationFailed(message);
  }
}

void NetworkThread::handleDataSessionHeartbeat(DataSessionHeartbeatItem& item) {
  if (cancelled(item)) return;
  const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + mToken.getValue()};
  Request request;
  // A failed post drops its body, so the old token and expiry stay and the next heartbeat is
  // scheduled against them.
  if (!request.post(mPool, mSession->mProxyUrl.toUrl("datasession", "heartbeat.cgi", {}), item.mBody, &headers, 20,
                    item.mCancelled.pointer()))
    request.mBody.clear();
  std::string token;
  std::int64_t interval = 0;
  if (!request.mBody.empty() &&
      NetworkReplies::ReadRenewal(request.mBody, "data_session_max_heartbeat_interval_sec", true, token, interval)) {
    mSession->mDataExpiry = saturatedAdd(saturatedAdd(localNow(), mTimeDiscrepancy.load()), interval);
    mToken.setValue(token);
  }
  scheduleDataSessionHeartbeat();
}

// Forgets the session first and tells the proxy afterwards, from copies of the address and token.
// An empty token means no data session is open: no request is sent and no signal emitted, which
// lets a disconnect call this in any state.
void NetworkThread::handleDataSessionClose(NetworkStackItem& item) {
  const qz::Url url = mSession->mProxyUrl;
  mSession->mDataExpiry = 0;
  mSession->mNextDataHeartbeat = 0;
  mSession->mProxyUrl = qz::Url(qz::Url::CS_Empty);
  const std::string token = mToken.getValue();
  if (token.empty()) return;
  mToken.setValue(std::string());
  if (url.getHost().empty() || url.getPort() == 0) return;
  if (!cancelled(item)) {
    const qz::http::HttpHelpers::tHeaders headers{"Authorization: Bearer " + token};
    Request request;
    request.post(mPool, url.toUrl("datasession", "close.cgi", {}), Map(), &headers, 15, item.mCancelled.pointer());
  }
  // Reached whether the close request succeeded, failed or was cancelled, because the session is
  // already gone on this side.
  emit dataSessionDisconnected();
}

} // namespace kv
