// The network thread against the directory's stand-in (tools/testdirectory)
// and the proxy's (tools/testproxy), both started by ctest; the browser is
// the directory's browser stub, reached through the desktop's URL opener.
#include <LumerisHubTray/NetworkThread.h>

#include "HubTestSupport.h"
#include "ProxyStandIn.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Jwt.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

using kv::NetworkThread;
using Map = qz::qzVariant::qzVariantMapImpl;

namespace {

// A file that can't be opened reads as an empty string, with no error raised. Tests rely on this
// for the browser log, which doesn't exist until the browser stub has written to it.
std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The state file is read and parsed anew on each call and the result of Convert is not looked at.
// A missing file shows up later, as port 0 in SetUp.
Map directoryState() {
  Map state;
  const std::string text = readText(QZ_TESTDIRECTORY_STATE);
  qz::json::Json2Variant::Convert(text.data(), text.size(), state);
  return state;
}

int directoryPort(const char* which) { return int(directoryState()[which].toInteger()); }

// Blank lines are dropped, so the size of the result is the number of entries in the browser log,
// and a missing file gives an empty vector.
std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::istringstream in(readText(path));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

/// What the thread emitted, in order; written on the worker thread.
struct Signals {
  // Guards the fields below, which the worker writes while the test thread reads. It isn't
  // recursive, so a slot must release it before calling add(), and a test must not call count() or
  // lastError() while holding it.
  std::mutex mMutex;
  // mNames and mErrors are parallel: entry i of one belongs to entry i of the other. Both only
  // grow during a test.
  std::vector<std::string> mNames;
  // Not only errors: for openBrowser the entry is the URL, and for needUserConsent it is the
  // message put to the user.
  std::vector<QString> mErrors;
  QString mSubInfo;
  QVector<char> mPicture;
  // Shared by buildsRetrieved and proxiesRetrieved, so it holds the text of whichever came last.
  QString mJson;
  QString mBuildProperties;

  void add(const char* name, const QString& error = QString()) {
    std::lock_guard<std::mutex> lock(mMutex);
    mNames.push_back(name);
    mErrors.push_back(error);
  }
  // The count runs from the start of the test and is never reset. A test that repeats a request
  // therefore notes the count first and waits for one more.
  std::size_t count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mMutex);
    return std::size_t(std::count(mNames.begin(), mNames.end(), name));
  }
  QString lastError(const std::string& name) {
    std::lock_guard<std::mutex> lock(mMutex);
    for (std::size_t i = mNames.size(); i-- > 0;)
      if (mNames[i] == name) return mErrors[i];
    return QStringLiteral("<none>");
  }
  std::vector<std::string> names() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mNames;
  }
};

// Each test gets its own tag, browser log, pool, signals and thread. The thread is not created in
// SetUp but by start(), so that a test can configure the directory and choose its clocks first.
class NetworkThreadTest : public ::testing::Test {
protected:
  // Runs once for each suite, so again for the derived fixture's suite. The teardown undoes the
  // two steps in reverse order, deleting the application before the network is ended.
  static void SetUpTestSuite() {
    hubtest::StartNetwork(directoryState()["ca"].toString());
    sApplication = hubtest::NewGuiApplicationIfNone();
  }
  static void TearDownTestSuite() {
    delete sApplication;
    // The pointer is shared with the derived fixture's suite, so it must not be left pointing at a
    // deleted application.
    sApplication = nullptr;
    hubtest::EndNetwork();
  }

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // For example "NetworkThreadTest.SignInFailures". The tag is part of the request paths, the
    // control paths and the browser log's name, which keeps one test's configuration and log apart
    // from another's.
    mTag = std::string(info->test_suite_name()) + "." + info->name();
    mPort = directoryPort("https");
    // A fatal failure here makes gtest skip the test body but still run TearDown, where resetting
    // a null mThread does nothing.
    ASSERT_NE(mPort, 0) << "no test directory state in " << QZ_TESTDIRECTORY_STATE;
    mBrowserLog = std::string(QZ_TESTDIRECTORY_STATE) + "." + mTag + ".browser";
    // A log left by an earlier run would add lines to the counts that tests make of opened pages.
    std::remove(mBrowserLog.c_str());
    // Set before the thread can ask for a browser, because a child process takes its environment
    // at the moment it is started.
    setenv("QZ_BROWSER_LOG", mBrowserLog.c_str(), 1);
    // Consent is static and so outlives a thread. Without clearing it, an acceptance in one test
    // could keep the question from being asked in the next.
    NetworkThread::ClearUserConsent();
  }

  void TearDown() override {
    // The thread goes first: its slots write to mSignals and read mConsentAnswer, and a sign-in
    // still running could otherwise touch the consent after it was cleared.
    mThread.reset();
    NetworkThread::ClearUserConsent();
  }

  /// Creates and starts the thread; `clocks` before the start.
  void start(const NetworkThread::Clocks& clocks = {}) {
    mThread = std::make_unique<NetworkThread>(&mPool, mToken);
    mThread->setKeysFile(QZ_TESTDIRECTORY_KEYS);
    mThread->setClocks(clocks);
    // The connections are made before startThread, so no signal can be missed. They are direct, so
    // each slot runs in the emitting thread. A queued one would reach the test thread only while
    // waitFor pumps events, too late for the consent slot.
    NetworkThread* t = mThread.get();
    Signals* s = &mSignals;
    QObject::connect(t, &NetworkThread::authenticated, t,
                     [s](QString sub, QVector<char> picture, qint64, qint64, QString error) {
                       {
                         std::lock_guard<std::mutex> lock(s->mMutex);
                         s->mSubInfo = sub;
                         s->mPicture = picture;
                       }
                       // The name is added after the payload is stored. A test that has seen the
                       // count rise can thus rely on the payload being there.
                       s->add("authenticated", error);
                     },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::buildsRetrieved, t,
                     [s](QString json, QString error) {
                       {
                         std::lock_guard<std::mutex> lock(s->mMutex);
                         s->mJson = json;
                       }
                       s->add("buildsRetrieved", error);
                     },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::proxiesRetrieved, t,
                     [s](QString json, QString error) {
                       {
                         std::lock_guard<std::mutex> lock(s->mMutex);
                         s->mJson = json;
                       }
                       s->add("proxiesRetrieved", error);
                     },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::openBrowser, t, [s](const QString& url) { s->add("openBrowser", url); },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::directoryDisconnected, t, [s] { s->add("directoryDisconnected"); },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::needUserConsent, t,
                     [this](QString message, void* consent) {
                       // The worker passes the address of an atomic and the slot must fill it
                       // before returning, which only a direct connection guarantees. In the
                       // consent test, 1 lets the sign-in go on and 2 ends it with the
                       // verification error.
                       mSignals.add("needUserConsent", message);
                       static_cast<std::atomic<int>*>(consent)->store(mConsentAnswer.load());
                     },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::dataSessionAuthenticated, t,
                     [s](QString, QString, QString, QString, QString properties) {
                       {
                         std::lock_guard<std::mutex> lock(s->mMutex);
                         s->mBuildProperties = properties;
                       }
                       s->add("dataSessionAuthenticated");
                     },
                     Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::dataSessionAuthenticationFailed, t,
                     [s](QString error) { s->add("dataSessionAuthenticationFailed", error); }, Qt::DirectConnection);
    QObject::connect(t, &NetworkThread::dataSessionDisconnected, t, [s] { s->add("dataSessionDisconnected"); },
                     Qt::DirectConnection);
    t->startThread("NetworkThreadTest");
  }

  // `which` names an entry of the state file. "https" is the usual directory, and the consent test
  // uses "untrusted" and "untrusted2" to reach others on their own ports.
  qz::Url directory(const char* which = "https") const {
    return qz::Url("https://localhost:" + std::to_string(directoryPort(which)) + "/t/" + mTag);
  }

  /// POST or GET of a control request to the directory.
  std::string control(const std::string& path, const std::string* body) {
    // Uses a connection of its own rather than mPool, so test control traffic doesn't share
    // connections with the thread under test. A null body means GET, any other a POST that expects
    // status 200.
    qz::http::HttpConnection connection;
    const qz::Url url("https://localhost:" + std::to_string(mPort) + "/_control/" + mTag + path);
    std::string answer;
    qz::http::HttpHelpers::HttpResult result;
    result.mBody = &answer;
    bool done = body ? qz::http::HttpHelpers::HttpPost(connection, url, *body, 200, &result)
                     : qz::http::HttpHelpers::HttpGetJson(connection, url, answer, &result);
    // EXPECT and not ASSERT, because gtest's fatal assertions can't be used in a function that
    // returns a value.
    EXPECT_TRUE(done) << path;
    return answer;
  }
  // Tests rely on a configure also starting the directory's log afresh: SignInFailures expects
  // just the three polls made after its last configure, although its earlier cases polled too.
  void configure(const std::string& json) { control("", &json); }
  /// Each request's "path?query" and status, as the directory logged them.
  std::vector<Map> directoryLog() {
    const std::string text = control("/log", nullptr);
    qz::qzVariant::qzVariantListImpl list;
    qz::json::Json2Variant::Convert(text.data(), text.size(), list);
    std::vector<Map> out;
    for (const qz::qzVariant& entry : list) out.push_back(entry.toMap());
    return out;
  }
  // Searches in the path, a space and the query as JSON text. So "getclientversion" finds a
  // request by its path, while "\"accesstoken\"" with its quotes finds those that carry that query
  // key.
  std::size_t logged(const std::string& path) {
    std::size_t n = 0;
    for (const Map& entry : directoryLog()) {
      std::string query;
      qz::json::Json2Variant::Convert(entry.getValue("query", Map()).toMap(), query, false);
      if ((entry.getValue("path", "").toString() + " " + query).find(path) != std::string::npos) ++n;
    }
    return n;
  }

  // Polls until the condition holds or the time is up. Events are pumped because pages are opened
  // through the GUI thread, which is this one; a plain sleep would keep the browser from ever
  // being started. The condition runs many times, and one test uses that to move its clock.
  static bool waitFor(const std::function<bool()>& done, int milliseconds = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > milliseconds) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      qz::qzThread::msleep(5);
    }
    return true;
  }

  // Fits only the first sign-in of a test, since it waits for a count of exactly 1. True means
  // that the sign-in has ended, not that it worked: callers look at lastError("authenticated") for
  // that.
  bool signIn() {
    mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
    return waitFor([this] { return mSignals.count("authenticated") == 1; }, 30000);
  }

  /// Clocks whose pauses advance the failure clock at once.
  NetworkThread::Clocks fastClocks() {
    // A pause of 1000 ms moves the failure clock by 1000 ms but costs about 2 ms of real time, so
    // timeouts and retries are reached quickly. The short real sleep keeps the worker from
    // spinning. mNowSec is left at its default.
    NetworkThread::Clocks clocks;
    clocks.mSteadyMs = [this] { return mFakeSteadyMs.load(); };
    clocks.mSleepMs = [this](std::uint32_t ms) {
      mFakeSteadyMs += ms;
      qz::qzThread::msleep(2);
    };
    return clocks;
  }

  // One application for the whole suite, since Qt allows a single instance per process.
  static inline QGuiApplication* sApplication = nullptr;
  std::string mTag;
  int mPort = 0;
  std::string mBrowserLog;
  qz::http::HttpConnectionPool mPool;
  // The data session's token, shared with the thread. Tests read it to see whether a session is
  // held: it is empty before an open and after a close.
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  Signals mSignals;
  std::atomic<int> mConsentAnswer{1};
  std::atomic<std::int64_t> mFakeSteadyMs{0};
  // Declared last and so destroyed first, before the pool, token, signals and clock that the
  // thread uses.
  std::unique_ptr<NetworkThread> mThread;
};

} // namespace

TEST_F(NetworkThreadTest, SignsInListsBuildsAndGetsProxyAccess) {
  configure(R"({"buildlist":{"projects":[{"id":"p1"}]},"subinfo":{"name":"Ann"}})");
  start();
  ASSERT_TRUE(signIn());
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "");
  // The payload can be read without the lock here, because the thread has been given nothing more
  // to do since the sign-in was recorded.
  EXPECT_NE(mSignals.mSubInfo.toStdString().find("\"sub\":\"user-1\""), std::string::npos) << mSignals.mSubInfo.toStdString();
  EXPECT_FALSE(mSignals.mPicture.isEmpty());
  EXPECT_TRUE(mThread->isConnected());
  // The browser got the sign-in page with a native token, through the GUI thread.
  const std::vector<std::string> opened = lines(mBrowserLog);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("/directoryapi/directorysession/authenticate?sessionid="), std::string::npos);
  EXPECT_NE(opened[0].find("&claims=access%3Aclient&nativetoken="), std::string::npos) << opened[0];

  // Both requests are queued at once. The thread serves them in order, so waiting for the second
  // reply is enough to know that the first is recorded, and mJson then holds the proxies.
  mThread->requestBuildList();
  mThread->requestProxyInfo("b1");
  ASSERT_TRUE(waitFor([this] { return mSignals.count("proxiesRetrieved") == 1; }));
  EXPECT_EQ(mSignals.lastError("buildsRetrieved").toStdString(), "");
  EXPECT_EQ(mSignals.lastError("proxiesRetrieved").toStdString(), "");
  EXPECT_NE(mSignals.mJson.toStdString().find("bat-b1"), std::string::npos);
  for (const Map& entry : directoryLog()) {
    const std::string path = entry.getValue("path", "").toString();
    // Entries without a "native" field count as "ok", so this checks just the requests for which
    // the directory recorded a verdict.
    EXPECT_EQ(entry.getValue("native", "ok").toString(), "ok") << path;
    // The poll is refused until the browser has opened the sign-in page.
    if (path != "directoryapi/directorysession/heartbeat") {
      EXPECT_EQ(entry.getValue("status", 0).toInteger(), 200) << path;
    }
  }

  mThread->disconnectDirectory(true, true);
  // The state changes at once, while the signal and the close request follow from the worker,
  // hence the wait below.
  EXPECT_FALSE(mThread->isConnected());
  ASSERT_TRUE(waitFor([this] { return mSignals.count("directoryDisconnected") == 1; }));
  EXPECT_EQ(logged("directorysession/close"), 1u);
  // Closed: a second close sends nothing and says nothing.
  mThread->disconnectDirectory(false, true);
  // Serves as a marker in the queue: once it is answered, even without a session, anything the
  // second close might have queued before it has run too.
  mThread->requestBuildList();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("buildsRetrieved") == 2; }));
  EXPECT_EQ(logged("directorysession/close"), 1u);
  EXPECT_EQ(mSignals.count("directoryDisconnected"), 1u);
}

TEST_F(NetworkThreadTest, SignInFailures) {
  struct Case {
    const char* config;
    const char* message;
  };
  // Each row pairs a directory configuration with the exact text that the sign-in must report. The
  // long run of nines has more digits than any 64-bit integer, so it fails as a decode error, not
  // as a signature mismatch. "heartbeat?sessionid" picks out the poll that waits for the user's
  // sign-in.
  const Case cases[] = {
      {R"({"hash_mode":"challenge"})", "Failed to parse time, signature mismatch"},
      {R"({"hash_mode":"time"})", "Failed to parse time, signature mismatch"},
      {R"({"time_text":"99999999999999999999999"})", "Failed to parse time of timebase (decode error)"},
      {R"({"feature":"5.9"})",
       "The 3D Trivo Lumeris client is unable to communicate with the directory because of a version mismatch. "
       "The server uses an older version of 3D Trivo Lumeris."},
      {R"({"updates":[{"fullsoftwareversion":"3.2.18.238","url":"https://d/i"}]})",
       "A new version of 3D Trivo Lumeris client is available. You need to install the latest version to start the "
       "software. Please download the installer with this <a href=\"https://d/i\" style=\"color:#db4437\">link</a>. "
       "Install it and restart 3D Trivo Lumeris."},
      {R"({"faults":[{"match":"getversion","status":400,"ipc_error":"EC_Other"}]})", "Fail to retrieve version info"},
      {R"({"faults":[{"match":"getversion","status":500}]})", "Server responded with an error"},
      {R"({"faults":[{"match":"getclientversion","status":500}]})", "Failed to get client version result"},
      {R"({"faults":[{"match":"getversion","status":400,"ipc_error":"EC_UnknownSessionId","count":-1}]})",
       "Fail to retrieve session info"},
      {R"({"faults":[{"match":"heartbeat?sessionid","status":400,"ipc_error":"EC_InvalidIpStack","count":-1}]})",
       "The application can't communicate with the server (ip deduction error)"},
      {R"({"faults":[{"match":"heartbeat?sessionid","status":400,"ipc_error":"EC_What","count":-1}]})",
       "The server responded with an error"},
      {R"({"faults":[{"match":"heartbeat?sessionid","fields":{"max_age":null},"count":-1}]})",
       "Failed to parse authentication time"},
  };
  // One thread serves all rows, so the loop also checks that a failed sign-in leaves it able to
  // start the next.
  start(fastClocks());
  for (const Case& c : cases) {
    configure(c.config);
    const std::size_t before = mSignals.count("authenticated");
    mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
    ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == before + 1; }, 30000)) << c.config;
    EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), c.message) << c.config;
    EXPECT_FALSE(mThread->isConnected());
  }
  // The ip-stack answers switched families: 4, 6, then 4 again, which ends it.
  configure(R"({"faults":[{"match":"heartbeat?sessionid","status":400,"ipc_error":"EC_InvalidIpStack","count":-1}]})");
  const std::size_t before = mSignals.count("authenticated");
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == before + 1; }, 30000));
  // The address family of each poll in the order logged: 4 for IPv4, 6 for IPv6.
  std::vector<std::int64_t> families;
  for (const Map& entry : directoryLog())
    if (entry.getValue("path", "").toString().find("directorysession/heartbeat") != std::string::npos)
      families.push_back(entry.getValue("family", 0).toInteger());
  EXPECT_EQ(families, (std::vector<std::int64_t>{4, 6, 4}));
}

// Answers longer than their kind's cap (1 MiB for the sign-in's, 8 MiB for
// the lists) fail their request with its own message and pass nothing on;
// a list of exactly the cap still passes.
TEST_F(NetworkThreadTest, OversizedAnswersFailTheirRequests) {
  // Builds for instance {"faults":[{"match":"getversion","body":"xxx"}]}. A body of x needs no
  // escaping, so its length in the JSON is its length on the wire.
  const auto fault = [](const char* match, std::size_t bytes) {
    return std::string(R"({"faults":[{"match":")") + match + R"(","body":")" + std::string(bytes, 'x') + "\"}]}";
  };
  // 1 << 20 is 1048576 bytes and 8 << 20 is 8388608. The tests send one byte more to go over the
  // cap.
  constexpr std::size_t kReply = 1 << 20;
  constexpr std::size_t kList = 8 << 20;
  start(fastClocks());
  struct SignIn {
    const char* match;
    const char* message;
  };
  for (const SignIn& c : {SignIn{"getversion", "Fail to retrieve version info"},
                          SignIn{"heartbeat?sessionid", "The server responded with an error"}}) {
    configure(fault(c.match, kReply + 1));
    const std::size_t before = mSignals.count("authenticated");
    mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
    ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == before + 1; }, 30000)) << c.match;
    EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), c.message) << c.match;
    EXPECT_FALSE(mThread->isConnected());
  }

  configure("{}");
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  // The third sign-in of this test, after the two oversized ones above. The list requests below
  // need the session that it opens.
  ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == 3; }, 30000));
  ASSERT_TRUE(mThread->isConnected());
  struct List {
    const char* match;
    std::size_t bytes;
    const char* signal;
    const char* message;
  };
  // The body of x is not JSON, yet the row at exactly the cap passes: the thread hands a list on
  // as text without parsing it.
  const List lists[] = {
      {"getbuildlist", kList + 1, "buildsRetrieved", "Failed to get build list"},
      {"getbuildlist", kList, "buildsRetrieved", ""},
      {"TT_BuildAccess", kList + 1, "proxiesRetrieved", "Failed to get proxys infos"},
  };
  for (const List& c : lists) {
    configure(fault(c.match, c.bytes));
    const std::size_t before = mSignals.count(c.signal);
    if (std::string(c.signal) == "buildsRetrieved")
      mThread->requestBuildList();
    else
      mThread->requestProxyInfo("b1");
    ASSERT_TRUE(waitFor([&] { return mSignals.count(c.signal) == before + 1; })) << c.match << " " << c.bytes;
    EXPECT_EQ(mSignals.lastError(c.signal).toStdString(), c.message) << c.match << " " << c.bytes;
    // Taken only after the count() and lastError() calls, which lock the same mutex.
    std::lock_guard<std::mutex> lock(mSignals.mMutex);
    // A row with a message expects an empty text, so a failed request must also replace what an
    // earlier one left in mJson. A row without one expects the full 8388608 bytes.
    EXPECT_EQ(std::size_t(mSignals.mJson.size()), *c.message ? 0 : c.bytes) << c.match << " " << c.bytes;
  }
}

TEST_F(NetworkThreadTest, SignInPictureOnlyWhenWholeAndSmall) {
  // The picture's size and address come from the directory: an oversized
  // one, or an error page, signs in without a picture.
  struct Case {
    std::string config;
    int size;
  };
  const std::string missing = "https://localhost:" + std::to_string(mPort) + "/t/" + mTag + "/none.png";
  // 8388608 is 8 MiB, the largest picture accepted, and one byte more gives an empty picture. The
  // last row points at a page that doesn't exist under this test's own path.
  const Case cases[] = {
      {R"({"picture_size":4096})", 4096},
      {R"({"picture_size":8388608})", 8388608},
      {R"({"picture_size":8388609})", 0},
      {R"({"picture":")" + missing + R"("})", 0},
  };
  start();
  for (const Case& c : cases) {
    configure(c.config);
    const std::size_t before = mSignals.count("authenticated");
    mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
    ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == before + 1; }, 30000)) << c.config;
    // A picture that is dropped must not turn into a sign-in error.
    EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "") << c.config;
    {
      std::lock_guard<std::mutex> lock(mSignals.mMutex);
      EXPECT_EQ(mSignals.mPicture.size(), c.size) << c.config;
    }
    EXPECT_TRUE(mThread->isConnected());
    // Ends the session so that the next row begins without one.
    mThread->disconnectDirectory(false, true);
  }
}

TEST_F(NetworkThreadTest, ClockAheadAndLongPollRefusals) {
  // 408 answers keep the poll going without a failure, however long.
  configure(R"({"clock_offset":120,"faults":[{"match":"heartbeat?sessionid","status":408,"count":50}]})");
  start(fastClocks());
  ASSERT_TRUE(signIn());
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "");
  // The directory's clock runs 120 s off. The tolerance of one second allows for a second boundary
  // passing between the two readings.
  EXPECT_NEAR(double(mThread->getTimeDiscrepancy()), 120.0, 1.0);
  mThread->disconnectDirectory(false, true);
  // Nobody answers: 30 s on the failure clock end the sign-in.
  qz::Url closed("https://localhost:1/t/" + mTag);
  const std::size_t before = mSignals.count("authenticated");
  mThread->requestSignIn(closed, "s");
  ASSERT_TRUE(waitFor([&] { return mSignals.count("authenticated") == before + 1; }, 30000));
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "Connection timed out");
  EXPECT_GE(mFakeSteadyMs.load(), 30000);
}

TEST_F(NetworkThreadTest, MissingKeysFileFailsTheTimeCheck) {
  configure("{}");
  start();
  // Set after the start and still effective, because the file is read when a sign-in checks the
  // time.
  mThread->setKeysFile(std::string(QZ_TESTDIRECTORY_STATE) + ".missing.keys");
  // True although the sign-in fails, since signIn() only waits for the result.
  ASSERT_TRUE(signIn());
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "Failed to parse time, signature mismatch");
  // A keys file others may read is refused in the same way.
  const std::string open = std::string(QZ_TESTDIRECTORY_STATE) + "." + mTag + ".keys";
  // The temporary stream is closed at the end of this statement, so the copy is complete before
  // its mode changes. The contents are the valid keys, which leaves mode 0644, readable by group
  // and others, as the only reason for the refusal.
  std::ofstream(open) << readText(QZ_TESTDIRECTORY_KEYS);
  ::chmod(open.c_str(), 0644);
  mThread->setKeysFile(open);
  mThread->requestSignIn(directory(), "s2");
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 2; }, 30000));
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "Failed to parse time, signature mismatch");
  std::remove(open.c_str());
}

TEST_F(NetworkThreadTest, ConsentTrustsOnlyTheDirectoryThatWasAccepted) {
  configure("{}");
  start();
  mConsentAnswer = 1;
  // This directory's certificate does not verify, so the thread asks through needUserConsent, and
  // the slot's answer of 1 lets the sign-in succeed.
  mThread->requestSignIn(directory("untrusted"), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 1; }, 30000));
  EXPECT_EQ(mSignals.lastError("needUserConsent").toStdString(), "The identity of the peer could not be verified");
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "");
  // Verification stays on for every other host.
  EXPECT_TRUE(qz::IsVerifySSLCertByDefault());
  mThread->disconnectDirectory(false, true);
  // Both directories are on localhost and differ in their port. A second question, counted below,
  // shows that accepting the first does not cover the other.
  mConsentAnswer = 2;
  mThread->requestSignIn(directory("untrusted2"), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 2; }, 30000));
  EXPECT_EQ(mSignals.count("needUserConsent"), 2u);
  EXPECT_EQ(mSignals.lastError("authenticated").toStdString(), "The identity of the peer could not be verified");
}

TEST_F(NetworkThreadTest, CancelledAfterTheTimeCheckOpensNoBrowser) {
  configure(R"({"faults":[{"match":"getclientversion","delay_ms":1500}]})");
  start();
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  // The delay of 1500 ms leaves time to cancel while the request is under way. Waiting for the log
  // entry makes sure that it has reached the directory.
  ASSERT_TRUE(waitFor([this] { return logged("getclientversion") == 1; }));
  mThread->cancelCurrentRequest();
  mThread->requestBuildList(); // served once the sign-in returned
  ASSERT_TRUE(waitFor([this] { return mSignals.count("buildsRetrieved") == 1; }));
  // The whole list is compared: a cancelled sign-in reports neither "authenticated" nor
  // "openBrowser".
  EXPECT_EQ(mSignals.names(), std::vector<std::string>{"buildsRetrieved"});
  EXPECT_TRUE(lines(mBrowserLog).empty());
}

TEST_F(NetworkThreadTest, ProxyAccessFailures) {
  configure("{}");
  start();
  ASSERT_TRUE(signIn());
  configure(R"({"faults":[{"match":"TT_BuildAccess","status":400,"ipc_error":"E1","ipc_error_info":""}]})");
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 2; }, 30000));
  mThread->requestProxyInfo("b1");
  ASSERT_TRUE(waitFor([this] { return mSignals.count("proxiesRetrieved") == 1; }));
  // The directory's error code is appended when the answer has one. The plain status 500 below has
  // none, so its message ends there, and its body is passed on in mJson.
  EXPECT_EQ(mSignals.lastError("proxiesRetrieved").toStdString(), "Failed to get proxys infos E1");
  configure(R"({"faults":[{"match":"TT_BuildAccess","status":500,"body":"server broke"}]})");
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 3; }, 30000));
  mThread->requestProxyInfo("b1");
  ASSERT_TRUE(waitFor([this] { return mSignals.count("proxiesRetrieved") == 2; }));
  EXPECT_EQ(mSignals.lastError("proxiesRetrieved").toStdString(), "Failed to get proxys infos");
  EXPECT_EQ(mSignals.mJson.toStdString(), "server broke");
}

TEST_F(NetworkThreadTest, PackedBuildOpensTheFileUrlInTheBrowser) {
  configure("{}");
  start();
  ASSERT_TRUE(signIn());
  mThread->requestParcelaDownload("b1");
  const std::string expected = "https://localhost:443/fs/data/parcela/b1.parcela?accesstoken=bat-b1";
  // The first openBrowser was the sign-in page, so the file URL is the second.
  ASSERT_TRUE(waitFor([this] { return mSignals.count("openBrowser") == 2; }));
  EXPECT_EQ(mSignals.lastError("openBrowser").toStdString(), expected);
  // The GUI thread handed it to the desktop's browser (the stub).
  ASSERT_TRUE(waitFor([this] { return lines(mBrowserLog).size() == 2; }, 30000)) << readText(mBrowserLog);
  EXPECT_EQ(lines(mBrowserLog)[1], expected);
  // No proxy: nothing is opened.
  configure(R"({"proxyaccess":{"proxies":[]}})");
  mThread->requestSignIn(directory(), qz::qzSystemUtils::CreateUuid(false));
  ASSERT_TRUE(waitFor([this] { return mSignals.count("authenticated") == 2; }, 30000));
  mThread->requestParcelaDownload("b1");
  // Again a marker: its answer shows that the download request before it has been dealt with.
  mThread->requestBuildList();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("buildsRetrieved") == 1; }));
  // The proxy access was asked for once since the last configure, so the download got that far and
  // stopped for want of a proxy.
  EXPECT_EQ(logged("TT_ParcDl"), 1u);
  EXPECT_EQ(mSignals.count("openBrowser"), 3u); // the second sign-in page only
}

TEST_F(NetworkThreadTest, DirectoryHeartbeatRenewsOnTheSeamClock) {
  // With 700 s to live and renewal due 600 s before the end, nothing is due at first. A shift of
  // 101 leaves 599 s, just inside that window.
  configure(R"({"max_age":700})");
  std::atomic<std::int64_t> shift{0};
  NetworkThread::Clocks clocks;
  clocks.mNowSec = [&shift] { return qz::jwt::NowSec() + shift.load(); };
  start(clocks);
  ASSERT_TRUE(signIn());
  EXPECT_EQ(logged("\"accesstoken\""), 0u);
  // 600 s before the end the token is renewed; the directory's own clock has
  // not moved, so it accepts the renewal.
  shift = 101;
  // The worker may be sleeping towards a time reckoned before the shift. Waking it makes it look
  // at the clock again.
  mThread->wake();
  ASSERT_TRUE(waitFor([this] { return logged("\"accesstoken\"") == 1; }));
  // An answered list and a session still connected show that the renewal kept the session going.
  mThread->requestBuildList();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("buildsRetrieved") == 1; }));
  EXPECT_TRUE(mThread->isConnected());
  // Past the end of the renewed token: the session ends on its own.
  shift = 100000;
  mThread->wake();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("directoryDisconnected") == 1; }));
  EXPECT_FALSE(mThread->isConnected());
}

class NetworkDataSessionTest : public NetworkThreadTest {
protected:
  void SetUp() override {
    NetworkThreadTest::SetUp();
    mProxyPort = proxystandin::port();
    ASSERT_NE(mProxyPort, 0) << "no test proxy state in " << QZ_TESTPROXY_STATE;
  }
  void configureProxy(const std::string& json) { proxystandin::configure(mTag, json); }
  std::vector<std::string> proxyRequests() { return proxystandin::requests(mTag); }
  /// The proxy's log as JSON text, with the request bodies.
  std::string rawProxyLog() {
    // The log is kept as text because tests compare the positions of fragments in it to learn the
    // order of requests.
    qz::http::HttpConnection connection;
    std::string answer;
    EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(connection, proxystandin::controlUrl(mTag + "/log"), answer));
    return answer;
  }
  qz::Url proxy() const { return qz::Url("http://127.0.0.1:" + std::to_string(mProxyPort) + "/t/" + mTag); }
  // openInfo comes back in the proxy's log, which lets a test tell several queued opens apart.
  void open(const std::string& openInfo = "download") {
    Map clientInfo;
    clientInfo["app"] = std::string("hub");
    mThread->openDataSession(proxy(), "build-token", clientInfo, openInfo);
  }
  int mProxyPort = 0;
};

TEST_F(NetworkDataSessionTest, OpensBeatsAndCloses) {
  configureProxy(R"({"datasession":{"interval":1000,"buildproperties":{"v":"8.0"}}})");
  std::atomic<std::int64_t> shift{0};
  NetworkThread::Clocks clocks;
  clocks.mNowSec = [&shift] { return qz::jwt::NowSec() + shift.load(); };
  start(clocks);
  // No token held: closing queues nothing; idle cancelling does nothing.
  mThread->closeDataSession();
  mThread->cancelCurrentRequest();
  open();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionAuthenticated") == 1; }));
  EXPECT_EQ(mSignals.mBuildProperties.toStdString(), R"({"v":"8.0"})");
  EXPECT_FALSE(mToken.getValue().empty());
  // Kept to notice the renewal, which shows as a different token in mToken.
  const std::string first = mToken.getValue();
  // 180 s later the first heartbeat goes out without asking for a new token.
  shift = 181;
  mThread->wake();
  // Two requests: the open and one heartbeat.
  ASSERT_TRUE(waitFor([this] { return proxyRequests().size() == 2; }));
  // Within the last 360 s of the token each heartbeat asks for a new one.
  // The clock moves on until one is due, whenever the first reply came.
  shift = 680;
  ASSERT_TRUE(waitFor([this, &first, &shift] {
    // Stops at 990, short of the configured 1000, so the search for the next heartbeat doesn't run
    // the clock past the end of the session.
    if (shift < 990) shift += 10;
    mThread->wake();
    return mToken.getValue() != first;
  }));
  const std::vector<std::string> paths = proxyRequests();
  // An exact list: the close before the open sent nothing, and the many wakes brought no heartbeat
  // that wasn't due.
  EXPECT_EQ(paths, (std::vector<std::string>{"datasession/open.cgi", "datasession/heartbeat.cgi",
                                             "datasession/heartbeat.cgi"}));
  const std::string log = rawProxyLog();
  EXPECT_LT(log.find(R"("renewaccesstoken": false)"), log.find(R"("renewaccesstoken": true)")) << log;
  mThread->closeDataSession();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionDisconnected") == 1; }));
  // Checked right after the signal, so the thread must drop the token before it emits
  // dataSessionDisconnected.
  EXPECT_TRUE(mToken.getValue().empty());
  EXPECT_EQ(proxyRequests().back(), "datasession/close.cgi");
  EXPECT_EQ(mSignals.count("dataSessionAuthenticationFailed"), 0u);
}

TEST_F(NetworkDataSessionTest, FailedOpensStoreNothing) {
  start();
  // A long error body is cut at 1024 bytes in the message.
  const std::string body(5000, 'x');
  configureProxy(R"({"faults":[{"match":"open.cgi","kind":"status","code":500,"body":")" + body + R"("}]})");
  open();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionAuthenticationFailed") == 1; }));
  const std::string message = mSignals.lastError("dataSessionAuthenticationFailed").toStdString();
  // rfind with position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(message.rfind("Fail to open data session error code :", 0), 0u) << message;
  // The 1024 characters of body must be the very end of the message. With the check below for 1025
  // in a row, this pins the cut exactly.
  EXPECT_EQ(message.size() - message.find(std::string(1024, 'x')), 1024u);
  EXPECT_EQ(message.find(std::string(1025, 'x')), std::string::npos);
  // A token without the source-model pool version.
  configureProxy(R"({"datasession":{"srcmodelpoolver":null}})");
  open();
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionAuthenticationFailed") == 2; }));
  EXPECT_EQ(mSignals.lastError("dataSessionAuthenticationFailed").toStdString(),
            "Failed to parse jwt content : srcmodelpoolver");
  EXPECT_TRUE(mToken.getValue().empty());
  mThread->closeDataSession();
  // Only the second open is counted, as the proxy's log also starts afresh with a configure. With
  // no token stored, the close adds no request.
  EXPECT_EQ(proxyRequests().size(), 1u);
}

TEST_F(NetworkDataSessionTest, ItemsRunInOrderAndCancelledCloseStillEnds) {
  configureProxy(R"({"faults":[{"match":"close.cgi","kind":"status","code":200,"body":"{}","delay_ms":5000}]})");
  start();
  open("1");
  open("2");
  open("3");
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionAuthenticated") == 3; }));
  const std::string log = rawProxyLog();
  const std::size_t one = log.find(R"("openinfo": "1")");
  const std::size_t two = log.find(R"("openinfo": "2")");
  const std::size_t three = log.find(R"("openinfo": "3")");
  // Checking the last one is enough: if either of the others were missing, its npos would be the
  // largest value and fail a comparison below.
  ASSERT_NE(three, std::string::npos) << log;
  EXPECT_LT(one, two);
  EXPECT_LT(two, three);
  // The close is cancelled mid-transfer: the token is dropped all the same.
  mThread->closeDataSession();
  // Three opens and the close, which the proxy has logged but won't answer for 5 s.
  ASSERT_TRUE(waitFor([this] { return proxyRequests().size() == 4; }));
  mThread->cancelCurrentRequest();
  // The limit of 4000 ms is below the proxy's delay of 5000 ms, so only the cancel can bring the
  // signal in time.
  ASSERT_TRUE(waitFor([this] { return mSignals.count("dataSessionDisconnected") == 1; }, 4000));
  EXPECT_TRUE(mToken.getValue().empty());
}

TEST_F(NetworkDataSessionTest, DestructionCancelsAndDropsTheQueue) {
  configureProxy(R"({"faults":[{"match":"open.cgi","kind":"status","code":200,"body":"{}","delay_ms":5000}]})");
  start();
  open("1");
  open("2");
  // Makes sure that the first open is in transfer and the second still queued when the thread is
  // destroyed.
  ASSERT_TRUE(waitFor([this] { return proxyRequests().size() == 1; }));
  QElapsedTimer timer;
  timer.start();
  mThread.reset();
  // Less than the 5000 ms delay, so the destructor must have broken off the transfer and not
  // waited for its answer.
  EXPECT_LT(timer.elapsed(), 4000);
  EXPECT_EQ(proxyRequests().size(), 1u);
  // Neither the open that was broken off nor the one dropped from the queue may report anything,
  // not even a failure.
  EXPECT_TRUE(mSignals.names().empty());
}
