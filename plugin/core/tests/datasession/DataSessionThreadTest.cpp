#include <LumerisPlugin/DataSessionThread.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <JsonKit/Json2Variant.h>

#include "ProxyStandIn.h"

#include <HttpKit/Jwt.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <vector>

using kv::client::DataSessionThread;
using Map = qz::qzVariant::qzVariantMapImpl;

namespace {

std::string b64url(const std::string& text) {
  return QByteArray::fromStdString(text)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// An unsigned-looking token: the client reads its payload without a check.
std::string token(const std::string& payload) {
  return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(payload) + "." + b64url("signature");
}

const std::string kClaims = R"({"pglogin":"u","pgpwd":"p","sessionid":"s","srcmodelpoolver":"v"})";

std::string openAnswer(const std::string& accessToken, const std::string& properties = R"({"b":1})",
                       const std::string& endOfLife = "100", const std::string& interval = "600") {
  return R"({"accesstoken":")" + accessToken + R"(","buildproperties":)" + properties +
         R"(,"data_session_end_of_life":)" + endOfLife + R"(,"data_session_max_heartbeat_interval_sec":)" + interval +
         "}";
}

} // namespace

// Heartbeats of a session opened at T with end of life T + 1000 and an
// interval of 600, each request taking no time and none renewing the token.
TEST(DataSessionSchedule, HeartbeatsThinOutTowardsTheDeadline) {
  const std::int64_t T = 1'700'000'000;
  const std::int64_t deadline = DataSessionThread::Deadline(T + 1000, 0, T, 600);
  ASSERT_EQ(deadline, T + 600);
  // The open schedules the first heartbeat; each heartbeat schedules the
  // next; one falling due at or after deadline - 1 expires the session.
  bool first = true;
  std::vector<std::int64_t> sent;
  std::int64_t now = T;
  std::int64_t next = 0;
  while (DataSessionThread::NextHeartbeat(now, deadline, first, next) && sent.size() < 20) {
    now = next;
    if (now >= deadline - 1) break;
    sent.push_back(now);
  }
  EXPECT_EQ(now, deadline);
  const std::vector<std::int64_t> expected = {T,             T + 180,       T + 360,      deadline - 180,
                                              deadline - 90, deadline - 45, deadline - 22, deadline - 11,
                                              deadline - 5,  deadline - 2};
  EXPECT_EQ(sent, expected);
  EXPECT_FALSE(DataSessionThread::NextHeartbeat(deadline, deadline, first, next));
  // A renewal at T + 360 moves the deadline: the heartbeats space out again.
  const std::int64_t renewed = DataSessionThread::Deadline(T + 360 + 1000, 0, T + 360, 600);
  ASSERT_TRUE(DataSessionThread::NextHeartbeat(T + 360, renewed, first, next));
  EXPECT_EQ(next, T + 540);
}

TEST(DataSessionSchedule, DeadlinesFromTheProxySaturate) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  struct Case {
    std::int64_t endOfLife, offset, now, interval, deadline;
  } cases[] = {
      {kMax, 10, 100, 50, 150},     // end of life + offset would wrap
      {500, 0, 100, kMax, 500},     // now + interval would wrap
      {kMin, -10, 100, 50, kMin},   // far past: expired
      {1000, -100, 100, 2000, 900}, // the offset moves the end of life
  };
  for (const Case& c : cases)
    EXPECT_EQ(DataSessionThread::Deadline(c.endOfLife, c.offset, c.now, c.interval), c.deadline) << c.endOfLife;
  // An interval of 0 or less ends the session at once.
  for (std::int64_t interval : {std::int64_t(0), std::int64_t(-5), kMin}) {
    bool first = true;
    std::int64_t next = 0;
    EXPECT_FALSE(DataSessionThread::NextHeartbeat(100, DataSessionThread::Deadline(10'000, 0, 100, interval), first,
                                                  next))
        << interval;
  }
}

TEST(DataSessionAnswers, OpenChecksInOrder) {
  struct Case {
    std::string body;
    const char* error;
  } cases[] = {
      {"", "Failed to parse authentication result"},
      {"{", "Failed to parse authentication result"},
      {R"({"buildproperties":{}})", "Failed to parse access token"},
      {R"({"accesstoken":1})", "Failed to parse access token"},
      {R"({"accesstoken":"x"})", "Failed to parse buildproperties"},
      {R"({"accesstoken":"x","buildproperties":"{}"})", "Failed to parse buildproperties"},
      {R"({"accesstoken":"x","buildproperties":{}})",
       "Failed to parse data session heartbeat : data_session_end_of_life"},
      {R"({"accesstoken":"x","buildproperties":{},"data_session_end_of_life":1.5})",
       "Failed to parse data session heartbeat : data_session_end_of_life"},
      {R"({"accesstoken":"x","buildproperties":{},"data_session_end_of_life":1})",
       "Failed to parse data session heartbeat : data_session_max_heartbeat_interval_sec"},
      {openAnswer("x"), "Failed to get access token infos"},
      {openAnswer(token(R"({"pgpwd":"p"})")), "Failed to parse jwt content : pglogin"},
      {openAnswer(token(R"({"pglogin":"u","pgpwd":2})")), "Failed to parse jwt content : pgpwd"},
      {openAnswer(token(R"({"pglogin":"u","pgpwd":"p"})")), "Failed to parse jwt content : sessionid"},
      {openAnswer(token(R"({"pglogin":"u","pgpwd":"p","sessionid":"s"})")),
       "Failed to parse jwt content : srcmodelpoolver"},
      {openAnswer(token(kClaims)), ""},
  };
  for (const Case& c : cases) {
    DataSessionThread::OpenAnswer answer;
    EXPECT_EQ(DataSessionThread::DecodeOpenAnswer(c.body, answer).toStdString(), c.error) << c.body;
  }
  DataSessionThread::OpenAnswer answer;
  ASSERT_TRUE(DataSessionThread::DecodeOpenAnswer(openAnswer(token(kClaims)), answer).isEmpty());
  EXPECT_EQ(answer.mPgLogin, "u");
  EXPECT_EQ(answer.mPgPassword, "p");
  EXPECT_EQ(answer.mSessionId, "s");
  EXPECT_EQ(answer.mSrcModelPoolVersion, "v");
  EXPECT_EQ(answer.mBuildProperties, R"({"b":1})");
  EXPECT_EQ(answer.mEndOfLife, 100);
  EXPECT_EQ(answer.mMaxInterval, 600);
}

// Every cut of a valid answer is refused, never accepted half-read.
TEST(DataSessionAnswers, EveryTruncatedOpenAnswerFails) {
  const std::string whole = openAnswer(token(kClaims));
  for (std::size_t size = 0; size < whole.size(); ++size) {
    DataSessionThread::OpenAnswer answer;
    EXPECT_FALSE(DataSessionThread::DecodeOpenAnswer(whole.substr(0, size), answer).isEmpty()) << size;
  }
}

TEST(DataSessionAnswers, HeartbeatAnswers) {
  DataSessionThread::HeartbeatAnswer answer;
  // A new token without its end of life is refused whole.
  EXPECT_EQ(DataSessionThread::DecodeHeartbeatAnswer(R"({"accesstoken":")" + token(kClaims) +
                                                         R"(","data_session_max_heartbeat_interval_sec":5})",
                                                     "h:1", answer)
                .toStdString(),
            "Failed to parse data session heartbeat : data_session_end_of_life");
  EXPECT_FALSE(answer.mHasToken);
  // The proxy's own "id" gives way to host:port; the rest stays.
  answer = {};
  ASSERT_TRUE(DataSessionThread::DecodeHeartbeatAnswer(R"({"proxymessage":{"id":"theirs","text":"hello"}})",
                                                       "127.0.0.1:8443", answer)
                  .isEmpty());
  EXPECT_TRUE(answer.mHasMessage);
  EXPECT_EQ(answer.mMessage, R"({"id":"127.0.0.1:8443","text":"hello"})");
  answer = {};
  EXPECT_EQ(DataSessionThread::DecodeHeartbeatAnswer(R"({"proxymessage":"text"})", "h:1", answer).toStdString(),
            "Failed to parse proxymessage");
  EXPECT_EQ(DataSessionThread::DecodeHeartbeatAnswer("[", "h:1", answer).toStdString(),
            "Failed to parse authentication result");
}

// ------------------------------------------------------- against the proxy

namespace {

// Records a signal of the thread on the GUI thread, where the test reads
// it: the thread emits from its worker.
class SignalLog : public QObject {
public:
  template <typename... Args> SignalLog(DataSessionThread& thread, void (DataSessionThread::*signal)(Args...)) {
    connect(&thread, signal, this, [this](Args... args) { mCalls.push_back(QStringList{text(args)...}); },
            Qt::QueuedConnection);
  }
  int count() const { return static_cast<int>(mCalls.size()); }
  const QStringList& at(int index) const { return mCalls.at(index); }

private:
  static QString text(const QString& value) { return value; }
  static QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
  std::vector<QStringList> mCalls;
};

class DataSessionProxy : public ::testing::Test {
protected:
  static void SetUpTestSuite() { qz::initializeHttpKit(false, qz::http::HNRP_Default, qz::http::PP_NoProxy); }
  static void TearDownTestSuite() { qz::terminateHttpKit(); }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    mTag = std::string(info->test_suite_name()) + "." + info->name();
    mPort = proxystandin::port();
    ASSERT_NE(mPort, 0) << "no test proxy state in " << QZ_TESTPROXY_STATE;
  }

  void configure(const std::string& json) { proxystandin::configure(mTag, json); }
  std::vector<std::string> requests() { return proxystandin::requests(mTag); }

  qz::Url url(const std::string& path) const {
    return qz::Url("http://127.0.0.1:" + std::to_string(mPort) + path);
  }
  qz::Url proxy() const { return url("/t/" + mTag); }

  static bool waitFor(const std::function<bool()>& done, int milliseconds = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
  }

  // Waits until the thread has nothing left to run, then delivers what it
  // emitted on the way: waitUntilIdle turns the event loop only while work
  // is left, so a request that ended before its first look still has its
  // signals queued here. Everything emitted before the thread went idle was
  // posted before waitUntilIdle saw it idle, so one pass delivers it all.
  static void settle(DataSessionThread& thread) {
    thread.waitUntilIdle();
    QCoreApplication::processEvents();
  }

  std::string mTag;
  int mPort = 0;
  qz::http::HttpConnectionPool mPool;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
};

} // namespace

TEST_F(DataSessionProxy, OpensRenewsAndCloses) {
  configure(R"({"datasession":{"end_of_life":1000,"interval":600,"messages":[{"id":"x","text":"hi"}]}})");
  std::atomic<std::int64_t> clock{qz::jwt::NowSec()};
  DataSessionThread thread(0, &mPool, mToken, DataSessionThread::PluginQueries());
  thread.setClock([&clock] { return clock.load(); });
  SignalLog authenticated(thread, &DataSessionThread::authenticated);
  SignalLog messages(thread, &DataSessionThread::proxyMessage);
  SignalLog disconnected(thread, &DataSessionThread::disconnected);
  thread.startThread();
  thread.requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), false);
  ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; }));
  EXPECT_EQ(authenticated.at(0).at(0), "pglogin-value");
  EXPECT_EQ(authenticated.at(0).at(3), "srcmodelpoolver-value");
  const std::string opened = mToken.getValue();
  EXPECT_FALSE(opened.empty());
  // The first heartbeat goes at once and brings the message.
  ASSERT_TRUE(waitFor([&] { return messages.count() == 1; }));
  EXPECT_EQ(messages.at(0).at(0).toStdString(),
            R"({"id":"127.0.0.1:)" + std::to_string(mPort) + R"(","text":"hi"})");
  // Within the last 360 s the heartbeat asks for a new token and gets it.
  clock += 360;
  thread.setClock([&clock] { return clock.load(); });
  ASSERT_TRUE(waitFor([&] { return mToken.getValue() != opened; }));
  thread.requestDisconnect();
  settle(thread);
  EXPECT_TRUE(mToken.getValue().empty());
  EXPECT_EQ(disconnected.count(), 1);
  const std::vector<std::string> paths = requests();
  ASSERT_GE(paths.size(), 3u);
  EXPECT_EQ(paths.front(), "datasession/open.cgi");
  EXPECT_EQ(paths.back(), "datasession/close.cgi");
  // Closing again: no token, nothing sent, nothing emitted.
  thread.requestDisconnect();
  settle(thread);
  EXPECT_EQ(requests().size(), paths.size());
  EXPECT_EQ(disconnected.count(), 1);
}

// What the plug-in answers its two queries is what the proxy receives: its
// usage figures in a heartbeat that reports them and in the close, and the
// stamp of the last message read from this proxy (asked by the proxy's id,
// on the GUI thread) as the heartbeat's acknowledgement.
TEST_F(DataSessionProxy, ThePluginsAnswersReachTheProxy) {
  configure(R"({"datasession":{"end_of_life":1000,"interval":600}})");
  std::vector<std::string> askedProxies;
  DataSessionThread::PluginQueries queries;
  queries.mUsageStats = [](Map& stats) { stats["views"] = std::int64_t(3); };
  queries.mLastReadMessageStamp = [&askedProxies](const std::string& proxyId) {
    askedProxies.push_back(proxyId);
    return std::int64_t(42);
  };
  DataSessionThread thread(0, &mPool, mToken, queries);
  SignalLog authenticated(thread, &DataSessionThread::authenticated);
  thread.startThread();
  thread.requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), true);
  ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; }));
  // The first heartbeat goes at once.
  const auto beats = [this] {
    const std::vector<std::string> paths = requests();
    return std::count(paths.begin(), paths.end(), std::string("datasession/heartbeat.cgi"));
  };
  ASSERT_TRUE(waitFor([&] { return beats() >= 1; }));
  thread.requestDisconnect();
  settle(thread);
  ASSERT_FALSE(askedProxies.empty());
  EXPECT_EQ(askedProxies.front(), "127.0.0.1:" + std::to_string(mPort));
  const auto body = [this](const std::string& path) {
    for (const qz::qzVariant& entry : proxystandin::log(mTag)) {
      const Map request = entry.toMap();
      if (request.getValue("path", "").toString() == path) return request.getValue("json", qz::qzVariant()).toMap();
    }
    return Map();
  };
  const Map heartbeat = body("datasession/heartbeat.cgi");
  EXPECT_EQ(heartbeat.getValue("ackmessage", qz::qzVariant()).toInteger(), 42);
  EXPECT_EQ(heartbeat.getValue("usage", qz::qzVariant()).toMap().getValue("views", qz::qzVariant()).toInteger(), 3);
  const Map close = body("datasession/close.cgi");
  EXPECT_EQ(close.getValue("usage", qz::qzVariant()).toMap().getValue("views", qz::qzVariant()).toInteger(), 3);
}

TEST_F(DataSessionProxy, ExpiresAtTheDeadlineWithoutRenewal) {
  configure(R"({"datasession":{"end_of_life":1000,"interval":600,"renew":false}})");
  std::atomic<std::int64_t> clock{qz::jwt::NowSec()};
  DataSessionThread thread(0, &mPool, mToken, DataSessionThread::PluginQueries());
  thread.setClock([&clock] { return clock.load(); });
  SignalLog authenticated(thread, &DataSessionThread::authenticated);
  SignalLog disconnected(thread, &DataSessionThread::disconnected);
  thread.startThread();
  thread.requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), false);
  ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; }));
  clock += 600;
  thread.setClock([&clock] { return clock.load(); });
  ASSERT_TRUE(waitFor([&] { return disconnected.count() == 1; }));
  EXPECT_TRUE(mToken.getValue().empty());
}

TEST_F(DataSessionProxy, RefusedOpens) {
  const std::string longBody(3000, 'e');
  struct Case {
    std::string fault;
    std::string error;
  } cases[] = {
      {R"({"kind":"status","code":500,"body":")" + longBody + R"("})", ""},
      {R"({"kind":"empty"})", "Failed to parse authentication result"},
      {R"({"kind":"fields","fields":{"buildproperties":"{}"}})", "Failed to parse buildproperties"},
  };
  for (const Case& c : cases) {
    configure(R"({"faults":[{"match":"open.cgi","count":1,)" + c.fault.substr(1) + "]}");
    DataSessionThread thread(0, &mPool, mToken, DataSessionThread::PluginQueries());
    SignalLog authenticated(thread, &DataSessionThread::authenticated);
    SignalLog failed(thread, &DataSessionThread::authenticationFailed);
    SignalLog disconnected(thread, &DataSessionThread::disconnected);
    thread.startThread();
    thread.requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), false);
    ASSERT_TRUE(waitFor([&] { return failed.count() == 1; })) << c.fault;
    const QString error = failed.at(0).at(0);
    if (c.error.empty()) {
      EXPECT_TRUE(error.startsWith("Fail to open data session error code :")) << error.toStdString();
      EXPECT_TRUE(error.endsWith(QLatin1Char(' ') + QString(1024, QLatin1Char('e')))) << error.size();
      EXPECT_FALSE(error.contains(QString(1025, QLatin1Char('e'))));
    } else {
      EXPECT_EQ(error.toStdString(), c.error);
    }
    EXPECT_EQ(authenticated.count(), 0);
    EXPECT_EQ(disconnected.count(), 0);
    EXPECT_TRUE(mToken.getValue().empty());
  }
}

// Destroyed while the open request drips in: aborted, nothing reported.
TEST_F(DataSessionProxy, DestroyedMidRequestIsSilent) {
  configure(R"({"faults":[{"match":"open.cgi","kind":"drip","chunk":1,"delay_ms":200}]})");
  auto thread = std::make_unique<DataSessionThread>(0, &mPool, mToken, DataSessionThread::PluginQueries());
  SignalLog authenticated(*thread, &DataSessionThread::authenticated);
  SignalLog failed(*thread, &DataSessionThread::authenticationFailed);
  thread->startThread();
  thread->requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), false);
  ASSERT_TRUE(waitFor([&] { return !requests().empty(); }));
  QElapsedTimer timer;
  timer.start();
  thread.reset();
  EXPECT_LT(timer.elapsed(), 5000);
  QCoreApplication::processEvents();
  EXPECT_EQ(authenticated.count(), 0);
  EXPECT_EQ(failed.count(), 0);
}

// A renewal without its end of life is refused whole: the token and the
// schedule stay, no signal.
TEST_F(DataSessionProxy, AnIncompleteRenewalKeepsTheToken) {
  configure(R"({"datasession":{"end_of_life":1000,"interval":300},)"
            R"("faults":[{"match":"heartbeat.cgi","kind":"fields","fields":{"data_session_end_of_life":null}}]})");
  DataSessionThread thread(0, &mPool, mToken, DataSessionThread::PluginQueries());
  SignalLog authenticated(thread, &DataSessionThread::authenticated);
  SignalLog reauthenticated(thread, &DataSessionThread::reauthenticated);
  SignalLog disconnected(thread, &DataSessionThread::disconnected);
  thread.startThread();
  thread.requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), false);
  ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; }));
  const std::string opened = mToken.getValue();
  // The first heartbeat falls within the last 360 s and asks for a token.
  ASSERT_TRUE(waitFor([&] { return requests().size() == 2; }));
  settle(thread);
  EXPECT_EQ(requests().back(), "datasession/heartbeat.cgi");
  EXPECT_EQ(mToken.getValue(), opened);
  EXPECT_EQ(reauthenticated.count(), 0);
  EXPECT_EQ(disconnected.count(), 0);
}

// Opens, renewals, closes and destruction on the GUI thread race the worker's
// requests, for a bounded time: every round ends within its limits and the
// plug-in is asked for its figures on the GUI thread only (a heartbeat's
// queued request for them dies with the thread).
TEST_F(DataSessionProxy, RequestsAndDestructionRaceTheWorker) {
  configure(R"({"datasession":{"end_of_life":1000,"interval":600}})");
  const Qt::HANDLE guiThread = QThread::currentThreadId();
  std::atomic<int> offGuiQueries{0};
  std::atomic<int> usageQueries{0};
  DataSessionThread::PluginQueries queries;
  queries.mUsageStats = [&](Map& stats) {
    if (QThread::currentThreadId() != guiThread) ++offGuiQueries;
    ++usageQueries;
    stats["views"] = std::int64_t(1);
  };
  queries.mLastReadMessageStamp = [&](const std::string&) {
    if (QThread::currentThreadId() != guiThread) ++offGuiQueries;
    return std::int64_t(7);
  };
  std::atomic<std::int64_t> clock{qz::jwt::NowSec()};
  QElapsedTimer run;
  run.start();
  int rounds = 0;
  while (rounds < 8 || (run.elapsed() < 3000 && rounds < 40)) {
    auto thread = std::make_unique<DataSessionThread>(0, &mPool, mToken, queries);
    thread->setClock([&clock] { return clock.load(); });
    SignalLog authenticated(*thread, &DataSessionThread::authenticated);
    SignalLog disconnected(*thread, &DataSessionThread::disconnected);
    thread->startThread();
    thread->requestConnect(proxy(), "bearer", "sub", "dir-session", Map(), true);
    switch (rounds % 4) {
    case 0: // destroyed with the open queued or running
      break;
    case 1: // a renewal due, then closed and destroyed without a wait
      ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; })) << "round " << rounds;
      clock += 360;
      thread->setClock([&clock] { return clock.load(); });
      thread->requestDisconnect();
      break;
    case 2: // closed twice and waited for
      ASSERT_TRUE(waitFor([&] { return authenticated.count() == 1; })) << "round " << rounds;
      thread->requestDisconnect();
      thread->requestDisconnect();
      ASSERT_TRUE(waitFor([&] { return disconnected.count() == 1; })) << "round " << rounds;
      break;
    default: // closed before the open could answer
      thread->requestDisconnect();
      break;
    }
    QElapsedTimer teardown;
    teardown.start();
    thread.reset();
    EXPECT_LT(teardown.elapsed(), 5000) << "round " << rounds;
    QCoreApplication::processEvents();
    ++rounds;
  }
  EXPECT_GT(usageQueries.load(), 0);
  EXPECT_EQ(offGuiQueries.load(), 0);
}
