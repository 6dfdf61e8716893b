// The connection handler inside a real controller (windows under Xvfb),
// with its real network thread. The directory's and the local VAZ
// manager's answers are handed to the handler's slots directly where a test
// needs them at a chosen moment; the viewer's host program is a shell
// script in a folder of the test's own. The last test takes the whole road
// against the directory's stand-in (tools/testdirectory).
#include "HubTestSupport.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HandOverRecord.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/ServersThread.h>
#include <LumerisHubTray/UsersHandler.h>
#include <LumerisHubTray/VerdanceProxy.h>

#include <HttpKit/HttpKitInit.h>
#include <JsonKit/Json2Variant.h>
#include <SplashShared/SplashSharedMemory.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <sys/stat.h>

namespace {

using kv::ConnectionHandler;
using kv::DirectoryItem;
using Map = qz::qzVariant::qzVariantMapImpl;

// The sub and preferred_username values come back in the hand-over map as directory/oidcsubid
// "u-1" and directory/username "Ann".
const char* const kUser = R"({"sub":"u-1","preferred_username":"Ann"})";
// Both builds belong to one project, but b1 alone may be downloaded, so b2 serves for the refusal.
// The tags come in both accepted forms, an array and a text with commas. The hardware switch shows
// up later as sendhwreport 1.
const char* const kBuildList = R"({"client_hardwarereport":true,"builds":{
  "k1":{"buildid":"b1","buildcomment":"First","generationdate":"2026-01-02T03:04:05","projectid":"p1",
        "projectcomment":"Project one","tags":["t1"],"download":true},
  "k2":{"buildid":"b2","buildcomment":"Second","generationdate":"2026-01-03T03:04:05","projectid":"p1",
        "projectcomment":"Project one","tags":"t1,t2"}},
  "tags":["t1","t2"],"teams":{"team1":"Team one"}})";
// With a single proxy nothing has to be measured, so one poll after this reply is enough to hand
// over. The paths are written with uneven slashes on purpose of the splitting: "/fs//data" must
// arrive as "fs" and "data".
const char* const kOneProxy =
    R"({"proxies":[{"portcouch":5984,"portelasticsearch":9200,"porthttp":443,
  "portpg":5432,"url":"proxy.example","label":"P","build_access_token":"bat-1","haspack":false,"hasweb":true,
  "couchserverpath":"/couch","elasticsearchserverpath":"es/x","fileserverpath":"/fs//data"}],
  "buildproperties":{"buildversion":"8.0"}})";

std::string text(const QString& value) { return value.toStdString(); }


/// A directory entry that no server answers: its sign-in fails, later.
DirectoryItem unreachableDirectory() {
  DirectoryItem directory(false);
  directory.setName(QStringLiteral("Corp"));
  directory.setDirectoryAddress(QStringLiteral("127.0.0.1"), 1);
  return directory;
}

// Each test gets its own folder, local settings file and block id, and builds its controller when
// it needs one. The controller owns the handler, so a handler pointer is dead once mController is
// reset or replaced.
class HandlerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    hubtest::PrepareEnvironment();
    // The directory's stand-in, for the road test: its CA before the HTTP
    // library reads the trusted certificates, its browser stub on the path.
    const Map state = hubtest::DirectoryState();
    if (!state.empty()) setenv("QZ_TESTDIRECTORY_STATE", QZ_TESTDIRECTORY_STATE, 1);
    hubtest::StartNetwork(state.empty() ? std::string() : state.getValuePath("ca", {}, '/').toString());
    sApplication = hubtest::NewWidgetApplicationIfNone();
  }
  static void TearDownTestSuite() {
    // The application goes before the network is ended, the reverse of the order of creation.
    // Deleting a null pointer does nothing, so this also holds if no application was made here.
    delete sApplication;
    sApplication = nullptr;
    hubtest::EndNetwork();
  }

  void SetUp() override {
    ASSERT_TRUE(mFolder.isValid());
    mLocalSettings = mFolder.filePath(QStringLiteral("local/Settings.ini"));
    mHubSettings = kv::HubSettings::HubSettingsPath();
    // This path does not lie in the test's own folder, so a lastAccount written by an earlier test
    // would still be there without the removal.
    QFile::remove(mHubSettings);
    QDir().mkpath(mFolder.filePath(QStringLiteral("bin")));
    // The viewer folder is set on the class and not on one handler, so it outlives the test and
    // TearDown has to put it back.
    ConnectionHandler::SetViewerFolder(mFolder.filePath(QStringLiteral("bin")));
  }
  void TearDown() override {
    // The controller must go first: it still uses the settings and viewer in mFolder, which is
    // deleted together with the fixture after TearDown.
    mController.reset();
    ConnectionHandler::SetViewerFolder(
        QString::fromStdString(hubtest::PrepareEnvironment() + "/viewer"));
  }

  // An empty argument leaves the key out of the file instead of writing an empty value. Keys from
  // an earlier call stay. The QSettings object writes the file when it is destroyed, so the file
  // is complete on return.
  void writeLocalSettings(const QString& port, const QString& version) {
    QSettings settings(mLocalSettings, QSettings::IniFormat);
    if (!port.isEmpty()) settings.setValue(QStringLiteral("localserver/pgport"), port);
    if (!version.isEmpty()) settings.setValue(QStringLiteral("localserver/version"), version);
  }
  /// A viewer stub that runs for seconds, then ends.
  /// A viewer that records its arguments, sleeps, then runs `end` ("kill
  /// -9 $$" ends it as a crash does).
  void writeViewer(const char* name, double seconds, const char* end = "") {
    const QString path = mFolder.filePath(QStringLiteral("bin/") + QLatin1String(name));
    // The temporary stream is closed at the end of this statement, so the script is fully written
    // before it becomes executable. The script puts its arguments beside itself:
    // bin/3DAvaviLumeris.x64 writes bin/3DAvaviLumeris.x64.args.
    std::ofstream(text(path)) << "#!/bin/sh\necho \"$@\" > \"$0.args\"\nsleep " << seconds << "\n" << end << "\n";
    ::chmod(text(path).c_str(), 0755);
  }

  ConnectionHandler* makeHandler() {
    // The new controller is built before the assignment destroys the old one. A test that needs a
    // second handler therefore resets mController first, or two controllers would share one block
    // and one set of settings for a moment.
    mController = std::make_unique<kv::HubController>(mLocalSettings, mHubSettings, mBlockId);
    ConnectionHandler* handler = mController->connectionHandler();
    QString error;
    // The result of the start is not checked here; tests look at the state it leads to.
    handler->start(error);
    return handler;
  }

  /// Signs in at an unreachable directory with the answers given here:
  /// state 3 with the build list.
  void connect(ConnectionHandler* handler, const char* buildList = kBuildList) {
    QString error;
    // An ASSERT in a helper leaves just the helper, so callers that depend on the session check
    // for state 3 again themselves.
    ASSERT_TRUE(handler->connectDirectory(unreachableDirectory(), 1, false, error)) << text(error);
    ASSERT_EQ(handler->currentState(), 11);
    // These answers are handed in while the real sign-in is still under way. The 3600 becomes
    // maxBuildRentTime, and the 600 reaches the viewer as maxidledurationsec.
    handler->onAuthenticated(QString::fromUtf8(kUser), {}, 3600, 600, QString());
    handler->onbuildListRetrieved(QString::fromUtf8(buildList), QString());
  }

  /// Polls until predicate holds, as the controller's timer would.
  bool pollUntil(ConnectionHandler* handler, const std::function<bool()>& predicate,
                 int limitMs = 10000) {
    return hubtest::WaitFor(
        [&] {
          // Polling comes before the check, so the predicate sees the state that this very step
          // led to.
          handler->poll();
          return predicate();
        },
        limitMs);
  }

  /// The hand-over map in the block.
  Map handOver() {
    // The block is opened afresh by its id, as another process would do it. Its user data is a
    // list with one JSON text; with any other length the map stays empty, and the expectations
    // fail on missing values.
    SplashSharedMemory block(mBlockId);
    const QVariantList list = block.userData().toList();
    Map map;
    if (list.size() != 1) return map;
    const std::string json = list.front().toString().toStdString();
    qz::json::Json2Variant::Convert(json.data(), json.size(), map);
    return map;
  }

  // Qt allows one application object per process, so the whole suite shares it.
  static inline QApplication* sApplication = nullptr;
  QTemporaryDir mFolder;
  QString mLocalSettings;
  QString mHubSettings;
  // A fresh id for each test keeps one test's block apart from the state and user data another has
  // left.
  QString mBlockId = QString::fromStdString(qz::qzSystemUtils::CreateUuid(true));
  std::unique_ptr<kv::HubController> mController;
};

TEST_F(HandlerTest, StartLeavesZeroByTheOfflineRule) {
  struct Case {
    const char* port;
    const char* version;
    int state;
  };
  // State 2 needs both a port and a version that is new enough. A port alone gives 1, and so does
  // 5.0.0, while 6.0.0 gives 2.
  for (const Case& c :
       {Case{"", "", 1}, Case{"5432", "", 1}, Case{"5432", "5.0.0", 1}, Case{"5432", "6.0.0", 2}}) {
    writeLocalSettings(QString::fromLatin1(c.port), QString::fromLatin1(c.version));
    EXPECT_EQ(makeHandler()->currentState(), c.state) << c.port << " " << c.version;
    mController.reset();
    // The next case may leave keys out, and a value kept from this case would then still count.
    QFile::remove(mLocalSettings);
  }
}

TEST_F(HandlerTest, ConnectionRefusalsChangeNothing) {
  ConnectionHandler* handler = makeHandler();
  QString error;
  // A local entry with an installed manager of no version.
  writeLocalSettings(QStringLiteral("5432"), QString());
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  // The true marks the local entry, and the mode goes with it: 2 here, 1 for a directory.
  EXPECT_FALSE(handler->connectDirectory(DirectoryItem(true), 2, false, error));
  EXPECT_EQ(text(error), "Cannot connect: Local VAZ Manager is out of date");
  // The refusal comes before any state is assigned, so listeners see no change at all.
  EXPECT_EQ(states.count(), 0);

  // The earlier refusal must not block a directory connection. This one is accepted and stays in
  // 11, which is the busy state that the following requests run into.
  ASSERT_TRUE(handler->connectDirectory(unreachableDirectory(), 1, false, error));
  EXPECT_EQ(handler->currentState(), 11);
  error.clear();
  EXPECT_FALSE(handler->connectDirectory(unreachableDirectory(), 1, false, error));
  EXPECT_EQ(text(error), "Invalid state");
  error.clear();
  EXPECT_FALSE(handler->logOff(error));
  EXPECT_EQ(text(error), "Cannot log off while processing");
  EXPECT_EQ(handler->currentState(), 11);
  // The plus sign turns each lambda into a plain function pointer. That gives the list one common
  // type, which the loop needs.
  for (auto request :
       {+[](ConnectionHandler*h, QString&e) { return h->refreshBuildList(e); },
        +[](ConnectionHandler*h, QString&e) { return h->uninstallBuild("b1", e); },
        +[](ConnectionHandler*h, QString&e) { return h->openDatabase("p1", "b1", 0, e); }}) {
    error.clear();
    EXPECT_FALSE(request(handler, error));
    // Each request words its refusal differently, so just the shared ending is compared.
    EXPECT_TRUE(error.endsWith(QLatin1String("while processing"))) << text(error);
  }
}

// While the local servers are starting, a local connection is refused and
// changes nothing. An initdb that never ends holds the start.
TEST_F(HandlerTest, ALocalConnectionIsRefusedWhileTheServersStart) {
  // The start looks for its programs below serverPath, in postgresql-15/bin, so the stubs have to
  // lie exactly there.
  const std::string bin = text(mFolder.filePath(QStringLiteral("server/postgresql-15/bin")));
  QDir().mkpath(QString::fromStdString(bin));
  for (const auto& [name, body] : {std::pair{"initdb", "sleep 60"}, std::pair{"pg_ctl", "exit 1"}}) {
    hubtest::WriteFile(bin + "/" + name, std::string("#!/bin/sh\n") + body + "\n");
    ::chmod((bin + "/" + name).c_str(), 0755);
  }
  // Version 6.0.0 matters further down: it makes the offline state 2 and not 1, so the later
  // refusal is about the busy manager and not about an outdated one.
  writeLocalSettings(QStringLiteral("5432"), QStringLiteral("6.0.0"));
  {
    // The inner block ends the life of this object, which writes the file before the handler is
    // made.
    QSettings settings(mLocalSettings, QSettings::IniFormat);
    settings.setValue(QStringLiteral("localserver/elasticport"), QStringLiteral("9200"));
    settings.setValue(QStringLiteral("localserver/serverPath"), mFolder.filePath(QStringLiteral("server")));
  }
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  ASSERT_EQ(handler->currentState(), 3);
  QString error;
  ASSERT_TRUE(handler->startLocalServers(error)) << text(error);
  QString status;
  // The start runs on the servers' own thread, so its status has to be waited for and cannot be
  // read right after the request.
  ASSERT_TRUE(hubtest::WaitFor(
      [&] { return handler->getLocalServersStatus(status) == kv::ServersThread::SS_Starting; }));
  // The directory drops the session meanwhile: offline, the manager current.
  handler->onDirectoryDisconnected();
  handler->poll();
  ASSERT_EQ(handler->currentState(), 2);
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  EXPECT_FALSE(handler->connectDirectory(DirectoryItem(true), 2, false, error));
  EXPECT_EQ(text(error), "Cannot connect while Local VAZ Manager is busy");
  EXPECT_EQ(states.count(), 0);
  // The refused connection must leave the running start alone, hence the same status as before.
  EXPECT_EQ(handler->getLocalServersStatus(status), kv::ServersThread::SS_Starting);
}

TEST_F(HandlerTest, SignInReachesThreeWritesLastAccountAndRefusesAnotherConnection) {
  ConnectionHandler* handler = makeHandler();
  // The spies are created before the sign-in, because a spy records just the signals sent after
  // its creation.
  QSignalSpy connected(handler, &ConnectionHandler::clientConnected);
  QSignalSpy refreshed(handler, &ConnectionHandler::buildsRefreshed);
  connect(handler);
  ASSERT_EQ(handler->currentState(), 3);
  ASSERT_EQ(connected.count(), 1);
  // An empty text in clientConnected stands for success; a failure carries its message there.
  EXPECT_EQ(connected.front().front().toString(), QString());
  EXPECT_EQ(refreshed.count(), 1);
  EXPECT_TRUE(handler->hasDirectoryBuildList());
  EXPECT_EQ(handler->maxBuildRentTime(), 3600u);
  ASSERT_EQ(handler->projects().size(), 1u);
  EXPECT_EQ(handler->getProjectBuilds(QStringLiteral("p1"), false).size(), 2u);
  // The value is made from the directory's host and port, joined by an underscore.
  EXPECT_EQ(kv::HubSettings::Open(mHubSettings)->value(QStringLiteral("lastAccount")).toString(),
            QStringLiteral("127.0.0.1_1"));

  QString error;
  EXPECT_FALSE(handler->connectDirectory(unreachableDirectory(), 1, false, error));
  EXPECT_EQ(text(error), "Invalid state");

  // A status update in state 3 assigns 3 again.
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  // The signal carries the old and the new state and is sent even if both are equal, so a listener
  // must not take it as proof of a change.
  handler->proxyEndProcessing(0, false, QString());
  ASSERT_EQ(states.count(), 1);
  EXPECT_EQ(states.front().at(0).toInt(), 3);
  EXPECT_EQ(states.front().at(1).toInt(), 3);
}

TEST_F(HandlerTest, NoProjectEndsOfflineWithTheMessage) {
  ConnectionHandler* handler = makeHandler();
  QSignalSpy connected(handler, &ConnectionHandler::clientConnected);
  // The list is well formed, so this is no parse error. What ends the session is that it holds no
  // project.
  connect(handler, R"({"builds":{},"tags":[],"teams":{}})");
  // The handler waits for the poll to close the directory session.
  EXPECT_EQ(handler->currentState(), 11);
  handler->poll();
  EXPECT_EQ(handler->currentState(), 1);
  // The signal comes twice: first empty, for the sign-in that worked, then with the reason once
  // the session has been closed by the poll.
  ASSERT_EQ(connected.count(), 2);
  EXPECT_EQ(connected.at(0).front().toString(), QString());
  EXPECT_EQ(
      text(connected.at(1).front().toString()),
      "You don't have access to any databases.\nContact your administrator to give you an access.");
  // Ending offline also drops the account, so nothing later can act for a user who is no longer
  // signed in.
  EXPECT_EQ(mController->usersHandler()->currentAccount(), nullptr);
}

TEST_F(HandlerTest, BuildRequestRefusals) {
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  ASSERT_EQ(handler->currentState(), 3);
  struct Case {
    std::function<bool(QString&)> request;
    const char* message;
  };
  const QString notParcela = mFolder.filePath(QStringLiteral("not.parcela"));
  hubtest::WriteFile(text(notParcela), "plain text, no packed build");
  // Each case breaks one condition: b2 has no download flag, p9 is not in the list, an empty
  // project id is refused before any lookup, b9 has no source to renew, and the file is not a
  // packed build. An empty build id is refused without a message, so there the return value is the
  // sole sign.
  const std::vector<Case> cases = {
      {[&](QString& e) { return handler->downloadBuild("p1", "b2", 0, e); },
       "The given build b2 cannot be downloaded"},
      {[&](QString& e) { return handler->downloadBuild("p9", "b1", 0, e); },
       "Cannot find the given project p9 (internal Error)"},
      {[&](QString& e) { return handler->downloadBuild("", "b1", 0, e); },
       "Cannot download an empty build/project (internal Error)"},
      {[&](QString& e) { return handler->renewBuild("p1", "b9", 0, e); },
       "The given project / build (p1/b9) has no source (internal Error)"},
      {[&](QString& e) { return handler->installParcela(notParcela, "phrase", e); },
       "Invalid parcela file"},
      {[&](QString& e) { return handler->openDatabase("p1", "", 0, e); }, ""},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_FALSE(c.request(error));
    EXPECT_EQ(text(error), c.message);
    // A refusal leaves the handler in 3, which is why all cases can run one after another on the
    // same session.
    EXPECT_EQ(handler->currentState(), 3);
  }
}

TEST_F(HandlerTest, LocalSessionEndsThroughTheManager) {
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  QString error;
  // The manager takes the request; with no local cluster it ends the
  // session failed, and the handler goes back to the build list.
  ASSERT_TRUE(handler->openDatabase("p1", "b1", 1, error)) << text(error);
  EXPECT_EQ(handler->currentState(), 18);
  // The manager answers from its own thread, and waiting on the spy runs the event loop that
  // delivers the answer. The condition tests the state and not the signal, since a signal can also
  // repeat the same state. Without any signal the loop gives up after 200 times 100 ms, which is
  // 20 seconds.
  for (int i = 0; i < 200 && handler->currentState() == 18; ++i) states.wait(100);
  EXPECT_EQ(handler->currentState(), 3);
}

TEST_F(HandlerTest, DownloadWithoutAChosenProxyEndsAsFailed) {
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  QString error;
  ASSERT_TRUE(handler->downloadBuild("p1", "b1", 0, error)) << text(error);
  ASSERT_EQ(handler->currentState(), 14);
  QSignalSpy downloaded(handler, &ConnectionHandler::buildDownloaded);
  // The data session reports success although no proxy list has arrived, so no proxy has been
  // chosen. The handler must report that and return to 3 rather than stay in 14.
  handler->onDataSessionAuthenticated("login", "password", "s", "1", "{}");
  EXPECT_EQ(handler->currentState(), 3);
  ASSERT_EQ(downloaded.count(), 1);
  EXPECT_EQ(text(downloaded.front().front().toString()), "Failed to choose best proxy");
}

TEST_F(HandlerTest, FailedDownloadStillClosesAndRefreshes) {
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  QString error;
  ASSERT_TRUE(handler->downloadBuild("p1", "b1", 0, error)) << text(error);
  QSignalSpy downloaded(handler, &ConnectionHandler::buildDownloaded);
  QSignalSpy refreshed(handler, &ConnectionHandler::buildsRefreshed);
  // The failure is kept for later. The data session still has to be closed and the lists reloaded
  // before the user is told.
  handler->proxyEndProcessing(4, false, QStringLiteral("disk full"));
  // The data session's end, then the local store's clean-up (which the
  // manager ends failed at once: no local cluster runs here; the lists are
  // reloaded then, its failure joins the messages) and a new build list.
  QSignalSpy cleared(handler, &ConnectionHandler::buildsCleared);
  handler->onDataSessionDisconnected();
  // The signal may already have been sent inside the call above, and wait() counts just new ones,
  // so the count is checked first.
  ASSERT_TRUE(cleared.count() > 0 || cleared.wait(20000));
  EXPECT_EQ(handler->currentState(), 14);
  // Nothing has been reported yet: the download counts as ended when the new build list has
  // arrived.
  EXPECT_EQ(downloaded.count(), 0);
  handler->onbuildListRetrieved(QString::fromUtf8(kBuildList), QString());
  EXPECT_EQ(handler->currentState(), 3);
  ASSERT_EQ(downloaded.count(), 1);
  const std::string message = text(downloaded.front().front().toString());
  // The messages of the single steps are joined by line breaks, and the download's own comes
  // first. Its text ends with a space.
  EXPECT_EQ(message.substr(0, message.find('\n')), "Failed to download build : disk full ");
  // Just the beginning of the clean-up's message is compared, because the part in brackets depends
  // on the machine.
  EXPECT_NE(message.find("\nFailed to open connection with pg database ("), std::string::npos) << message;
  EXPECT_EQ(refreshed.count(), 1);
  EXPECT_FALSE(handler->isProjectEmpty(QStringLiteral("p1")));
}

TEST_F(HandlerTest, LateProxyRepliesAreDropped) {
  ConnectionHandler* handler = makeHandler();
  connect(handler);
  QString error;
  ASSERT_TRUE(handler->openDatabase("p1", "b1", 0, error));
  // A session that is being opened refuses a log-off, so the session is ended from the directory's
  // side instead.
  EXPECT_FALSE(handler->logOff(error));
  // Logged off while the reply travels.
  handler->onDirectoryDisconnected();
  // State 22 is the step between a session and offline; the next poll completes it.
  ASSERT_EQ(handler->currentState(), 22);
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  QSignalSpy opened(handler, &ConnectionHandler::databaseOpened);
  // Both a good reply and a failed one are tried, since either could start work or report an error
  // for a session that is over.
  handler->onProxiesRetrieved(QString::fromUtf8(kOneProxy), QString());
  handler->onProxiesRetrieved(QString(), QStringLiteral("late failure"));
  EXPECT_EQ(states.count(), 0);
  EXPECT_EQ(opened.count(), 0);
  handler->poll();
  EXPECT_EQ(handler->currentState(), 1);

  // After "Exit" as well.
  connect(handler);
  ASSERT_TRUE(handler->downloadBuild("p1", "b1", 0, error));
  handler->onActionCalled(QStringLiteral("Exit"));
  // State 23 is final. The replies that follow must neither bring the handler back to 3 nor report
  // the end of the download.
  ASSERT_EQ(handler->currentState(), 23);
  handler->onProxiesRetrieved(QString::fromUtf8(kOneProxy), QString());
  EXPECT_EQ(handler->currentState(), 23);
  QSignalSpy downloaded(handler, &ConnectionHandler::buildDownloaded);
  handler->onDataSessionAuthenticated("login", "password", "s", "1", "{}");
  handler->onDataSessionAuthenticationFailed(QStringLiteral("late failure"));
  EXPECT_EQ(handler->currentState(), 23);
  EXPECT_EQ(downloaded.count(), 0);

  // "Exit" while the build list of a sign-in is awaited: the list and the
  // local manager's end arrive afterwards.
  mController.reset();
  handler = makeHandler();
  // The steps of connect() are written out here, so that "Exit" can fall between the sign-in and
  // the build list.
  ASSERT_TRUE(handler->connectDirectory(unreachableDirectory(), 1, false, error)) << text(error);
  handler->onAuthenticated(QString::fromUtf8(kUser), {}, 3600, 600, QString());
  handler->onActionCalled(QStringLiteral("Exit"));
  handler->onbuildListRetrieved(QString::fromUtf8(kBuildList), QString());
  handler->proxyEndProcessing(0, false, QString());
  EXPECT_EQ(handler->currentState(), 23);
  // A poll that returns false tells the caller that the program may end. Late answers must not
  // keep it alive.
  EXPECT_FALSE(handler->poll());
}

TEST_F(HandlerTest, RepeatedSignInAndLogOffEndOfflineEachTime) {
  ConnectionHandler* handler = makeHandler();
  // All rounds use the same handler, so an account, a project list or a state left over from one
  // session would show in the next.
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    connect(handler);
    ASSERT_EQ(handler->currentState(), 3);
    QString error;
    ASSERT_TRUE(handler->logOff(error)) << text(error);
    // Logging off drops the account at once, but the handler is offline just after the next poll.
    // The projects are checked after that poll.
    EXPECT_EQ(handler->currentState(), 22);
    EXPECT_EQ(mController->usersHandler()->currentAccount(), nullptr);
    handler->poll();
    ASSERT_EQ(handler->currentState(), 1);
    EXPECT_TRUE(handler->projects().empty());
  }
  connect(handler);
  handler->onActionCalled(QStringLiteral("Exit"));
  // "Exit" straight from an open session: with no local servers to stop, the first poll already
  // allows the end.
  EXPECT_FALSE(handler->poll());
  EXPECT_EQ(handler->currentState(), 23);
}

TEST_F(HandlerTest, ExitQuitsOnceTheServersAreStoppedAndSuspendReturns) {
  ConnectionHandler* handler = makeHandler();
  // True means that the program goes on running.
  EXPECT_TRUE(handler->poll());
  QElapsedTimer clock;
  clock.start();
  handler->onSuspend();
  // The call must return promptly, as it is made while the system is going to sleep. Here no local
  // servers are running that could delay it.
  EXPECT_LT(clock.elapsed(), 1000);
  handler->onActionCalled(QStringLiteral("Exit"));
  EXPECT_EQ(handler->currentState(), 23);
  EXPECT_FALSE(handler->poll());
}

TEST_F(HandlerTest, HandOverThroughAProxyThenTheViewerEnds) {
  struct Case {
    const char* name;
    double viewerSeconds; // < 0: no viewer program
    const char* end;
    // Says whether the test reports full progress for the viewer, which takes the handler from 4
    // to 5 before the viewer ends.
    bool reachFive;
    bool crashed;
  };
  // What counts as a crash depends on the state. Before 5 any end is one, even with exit code 0,
  // as in the first case. In 5 an exit code of 0 is a normal end, while a kill signal or exit code
  // 3 is a crash. A missing program still reaches 4 and is then reported in the same way.
  for (const Case& c :
       {Case{"ends while starting", 0.5, "", false, true}, Case{"ends when running", 2.0, "", true, false},
        Case{"killed when running", 2.0, "kill -9 $$", true, true},
        Case{"fails when running", 2.0, "exit 3", true, true}, Case{"no program", -1, "", false, true}}) {
    SCOPED_TRACE(c.name);
    // This removes the script and the recorded arguments of the case before. Otherwise "no
    // program" would find a viewer, and the check of the arguments could read an old file.
    QDir(mFolder.filePath(QStringLiteral("bin"))).removeRecursively();
    QDir().mkpath(mFolder.filePath(QStringLiteral("bin")));
    if (c.viewerSeconds >= 0) writeViewer("3DAvaviLumeris.x64", c.viewerSeconds, c.end);
    ConnectionHandler* handler = makeHandler();
    connect(handler);
    ASSERT_EQ(handler->currentState(), 3);
    QString error;
    ASSERT_TRUE(handler->openDatabase("p1", "b1", 0, error)) << text(error);
    EXPECT_EQ(handler->currentState(), 18);
    QSignalSpy opened(handler, &ConnectionHandler::databaseOpened);
    handler->onProxiesRetrieved(QString::fromUtf8(kOneProxy), QString());
    // One proxy is not measured: the next poll hands over.
    handler->poll();
    ASSERT_EQ(handler->currentState(), 4);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.front().front().toString(), QString());

    // The map has to be read now, because the block is emptied as soon as the handler notices the
    // viewer's end.
    const Map map = handOver();
    EXPECT_EQ(map.getValuePath("type", {}, '/').toInteger(), 0);
    EXPECT_EQ(map.getValuePath("proxy/host", {}, '/').toString(), "proxy.example");
    // The bearer is the build_access_token of the proxy reply.
    EXPECT_EQ(map.getValuePath("proxybearer", {}, '/').toString(), "bat-1");
    EXPECT_EQ(map.getValuePath("buildid", {}, '/').toString(), "b1");
    EXPECT_EQ(map.getValuePath("directory/username", {}, '/').toString(), "Ann");
    EXPECT_EQ(map.getValuePath("directory/oidcsubid", {}, '/').toString(), "u-1");
    EXPECT_EQ(map.getValuePath("directory/sessionid", {}, '/').toString(),
              handler->directorySessionId());
    EXPECT_EQ(map.getValuePath("maxidledurationsec", {}, '/').toInteger(), 600);
    EXPECT_EQ(map.getValuePath("sendhwreport", {}, '/').toInteger(), 1);
    EXPECT_TRUE(map.getValuePath("security/verifysslpeer", {}, '/').toBool());
    // The path "/fs//data" arrives as a list of its parts, without the empty ones at the front and
    // in the middle.
    const std::vector<std::string> fileServer{"fs", "data"};
    EXPECT_EQ(map.getValuePath("proxy/httppath", {}, '/').toStringList(), fileServer);
    EXPECT_EQ(map.getValuePath("teams/team1", {}, '/').toString(), "Team one");
    // The block's state is 1 while it is handed over and 0 again after the viewer's end.
    EXPECT_EQ(SplashSharedMemory(mBlockId).state(), 1);

    if (c.viewerSeconds >= 0) {
      // The viewer got the block's id as its only argument.
      const std::string args =
          text(mFolder.filePath(QStringLiteral("bin/3DAvaviLumeris.x64.args")));
      // The script writes this file in its own process some time after the hand-over, so the test
      // waits for it. The line break comes from echo.
      EXPECT_TRUE(
          hubtest::WaitFor([&] { return hubtest::ReadFile(args) == text(mBlockId) + "\n"; }));
    }
    if (c.reachFive) {
      // The test plays the viewer's part here, since the stub does not touch the block. It has to
      // happen within the stub's two seconds, or the end would fall into state 4 and count as a
      // crash.
      SplashSharedMemory(mBlockId).setProgress(1.0f);
      handler->poll();
      EXPECT_EQ(handler->currentState(), 5);
    }
    QSignalSpy connected(handler, &ConnectionHandler::clientConnected);
    // The viewer ends; the hub reconnects (12, 11) to the same directory,
    // whose sign-in fails, and ends offline.
    QSignalSpy states(handler, &ConnectionHandler::stateChanged);
    // The stub really has to end first, so this takes up to its running time and is found by
    // polling.
    ASSERT_TRUE(pollUntil(handler, [&] { return handler->currentState() == 11; }));
    ASSERT_GE(states.count(), 2);
    // The last change leads to 11, so the one before it must have led to 12. The count is asserted
    // first because the index would be negative otherwise.
    EXPECT_EQ(states.at(states.count() - 2).at(1).toInt(), 12);
    // The failure is handed in directly, so the test need not wait for the real connection attempt
    // to fail.
    handler->onAuthenticated(QString(), {}, 0, 0, QStringLiteral("sign-in failed"));
    handler->poll();
    EXPECT_EQ(handler->currentState(), 1);
    ASSERT_FALSE(connected.isEmpty());
    const QString last = connected.back().front().toString();
    // The crash message is not lost through the failed reconnection: it is part of the last text
    // the user gets.
    EXPECT_EQ(last.contains(QLatin1String("Client has crashed")), c.crashed) << text(last);
    SplashSharedMemory block(mBlockId);
    EXPECT_EQ(block.state(), 0);
    // The block is given back empty, so the access data of the ended session do not stay in shared
    // memory.
    EXPECT_TRUE(block.userData().toList().isEmpty());
    mController.reset();
  }
}

// A local session handed over through the handler: type 1 for a directory
// account, with its directory and identity; type 2 for the local account,
// without an identity and with certificate checks off for the local
// servers. The session itself is the manager's (empty here).
TEST_F(HandlerTest, LocalSessionsAreHandedOverByAccountKind) {
  // Thirty seconds are longer than the checks take, so the viewer does not end and empty the block
  // in the middle of them.
  writeViewer("3DAvaviLumeris.x64", 30);
  struct Case {
    bool localAccount;
    int type;
    const char* subject;
    bool verify;
  };
  for (const Case& c : {Case{false, 1, "u-1", true}, Case{true, 2, "", false}}) {
    SCOPED_TRACE(c.type);
    ConnectionHandler* handler = makeHandler();
    connect(handler);
    ASSERT_EQ(handler->currentState(), 3);
    // The account is switched after the sign-in, so the directory session still exists and its id
    // goes into the map for both kinds.
    if (c.localAccount) mController->usersHandler()->selectLocalAccount();
    QString error;
    ASSERT_TRUE(handler->openDatabase("p1", "b1", 1, error)) << text(error);
    ASSERT_EQ(handler->currentState(), 18);
    QSignalSpy opened(handler, &ConnectionHandler::databaseOpened);
    // The manager's success is handed in, as no local cluster runs here that could open a session.
    handler->proxyEndProcessing(kv::VerdanceProxy::OpenLocalSession, true, QString());
    ASSERT_EQ(handler->currentState(), 4);
    ASSERT_EQ(opened.count(), 1);
    const Map map = handOver();
    EXPECT_EQ(map.getValuePath("type", {}, '/').toInteger(), c.type);
    EXPECT_EQ(map.getValuePath("proxy/host", {}, '/').toString(), "127.0.0.1");
    // A local session goes straight to the servers on this machine and needs no proxy bearer.
    EXPECT_EQ(map.getValuePath("proxybearer", {}, '/').toString(), "");
    EXPECT_EQ(map.getValuePath("directory/oidcsubid", {}, '/').toString(), c.subject);
    EXPECT_EQ(map.getValuePath("directory/sessionid", {}, '/').toString(), handler->directorySessionId());
    EXPECT_EQ(map.getValuePath("security/verifysslpeer", {}, '/').toBool(), c.verify);
    if (!c.localAccount) {
      EXPECT_EQ(map.getValuePath("directory/username", {}, '/').toString(), "Ann");
      EXPECT_EQ(map.getValuePath("directory/host", {}, '/').toString(), "127.0.0.1");
      EXPECT_EQ(map.getValuePath("directory/port", {}, '/').toInteger(), 1);
    }
    EXPECT_EQ(SplashSharedMemory(mBlockId).state(), 1);
    mController.reset();
  }
}

/// The road of a user: sign-in at the directory's stand-in, the build list,
/// START, the proxy choice and the hand-over, the viewer loading and
/// ending, the reconnection with the directory session kept, and "Exit".
TEST_F(HandlerTest, HeadlessRoadAgainstTheTestDirectory) {
  const Map state = hubtest::DirectoryState();
  ASSERT_FALSE(state.empty()) << "no test directory state in " << QZ_TESTDIRECTORY_STATE;
  hubtest::PrepareDirectorySignIn(text(mFolder.filePath(QStringLiteral("browser.log"))));
  // Three seconds leave time for the polls to see state 5 before the viewer ends.
  writeViewer("3DAvaviLumeris.x64", 3.0);

  ConnectionHandler* handler = makeHandler();
  QSignalSpy connected(handler, &ConnectionHandler::clientConnected);
  DirectoryItem directory(false);
  directory.setName(QStringLiteral("Test directory"));
  directory.setDirectoryAddress(QStringLiteral("localhost"),
                                int(state.getValuePath("https", {}, '/').toInteger()));
  QString error;
  ASSERT_TRUE(handler->connectDirectory(directory, 1, false, error)) << text(error);
  // The wait is for leaving 11 and not for reaching 3, so a failed sign-in shows at the next
  // assertion instead of using up the 30 seconds.
  ASSERT_TRUE(pollUntil(
      handler, [&] { return handler->currentState() != 11; }, 30000));
  ASSERT_EQ(handler->currentState(), 3);
  ASSERT_EQ(connected.count(), 1);
  EXPECT_EQ(connected.front().front().toString(), QString());
  ASSERT_FALSE(handler->isProjectEmpty(QStringLiteral("p1")));

  ASSERT_TRUE(handler->openDatabase("p1", "b1", 0, error)) << text(error);
  ASSERT_TRUE(pollUntil(handler, [&] { return handler->currentState() != 18; }));
  ASSERT_EQ(handler->currentState(), 4);
  const Map map = handOver();
  EXPECT_EQ(map.getValuePath("proxybearer", {}, '/').toString(), "bat-b1");
  EXPECT_EQ(map.getValuePath("directory/port", {}, '/').toInteger(),
            state.getValuePath("https", {}, '/').toInteger());

  SplashSharedMemory(mBlockId).setProgress(1.0f);
  ASSERT_TRUE(pollUntil(handler, [&] { return handler->currentState() == 5; }));
  // The viewer ends: 12, then 11 on the directory session still open, then 3.
  QSignalSpy states(handler, &ConnectionHandler::stateChanged);
  ASSERT_TRUE(pollUntil(
      handler, [&] { return handler->currentState() == 3; }, 30000));
  std::vector<int> reached;
  for (const QList<QVariant>& change : states) reached.push_back(change.at(1).toInt());
  // The whole sequence is compared, so a detour through 22 or an offline state would fail. That is
  // what shows that the directory session was kept.
  EXPECT_EQ(reached, (std::vector<int>{12, 11, 3}));
  EXPECT_EQ(connected.back().front().toString(), QString());

  handler->onActionCalled(QStringLiteral("Exit"));
  EXPECT_EQ(handler->currentState(), 23);
  EXPECT_FALSE(handler->poll());
}

TEST(HandOverRecord, MapsOfTheThreeTypes) {
  // The context holds what belongs to the hub or the session as a whole; the records below hold
  // what belongs to one build.
  kv::HandOverRecord::Context context;
  context.mDirectorySessionId = "ds";
  context.mMaxIdleDurationSec = 600;
  context.mSendUsageReport = true;
  context.mHostNameResolutionPolicy = 1;
  // A negative value has to pass through with its sign, as -3 in each expected text.
  context.mTimeDiscrepancySec = -3;
  context.mVerifySslPeer = true;

  // The type is not set here, and the expected map shows 0 for it, the kind that goes through a
  // proxy.
  kv::HandOverRecord proxy;
  proxy.mDirectoryHost = "dir";
  proxy.mDirectoryPort = 443;
  proxy.mUserName = "Ann";
  proxy.mSubjectId = "u-1";
  proxy.mProxyBearer = "bat";
  proxy.mBuildId = "b1";
  proxy.mProxyHost = "proxy";
  proxy.mHttpPath = {"fs"};
  proxy.mCouchPath = {"couch", "db"};
  proxy.mPgPort = 5432;
  proxy.mHttpPort = 443;
  proxy.mCouchPort = 5984;
  proxy.mElasticsearchPort = 9200;
  proxy.mTeams["k"] = qz::qzVariant("Team");
  proxy.mTags.push_back(qz::qzVariant("t1"));

  kv::HandOverRecord local;
  local.mType = kv::HandOverRecord::kLocalDirectoryBuild;
  local.mDirectoryHost = "dir";
  local.mDirectoryPort = 443;
  local.mUserName = "Ann";
  local.mSubjectId = "u-1";
  local.mBuildId = "b1";
  local.mProxyHost = "127.0.0.1";
  local.mProxySessionId = "ls";
  local.mPgPort = 6543;
  local.mPgUser = "role";
  local.mPgPassword = "pw";
  local.mBuildFolder = "/w/builds/b1";
  local.mBuildInformation = "comment";

  // Copied once the local record is complete, so the two differ just in type and subject id, and
  // any other difference in the output comes from the type.
  kv::HandOverRecord localAccount = local;
  localAccount.mType = kv::HandOverRecord::kLocalAccountBuild;
  localAccount.mSubjectId.clear();

  struct Case {
    const kv::HandOverRecord* record;
    const char* json;
  };
  // Whole texts are compared, with keys in alphabetical order. Members that were not set still
  // appear, as an empty text, a 0 or an empty list, so a new member in the map changes all three
  // texts. The third has verifysslpeer false although the context says true: the type overrides
  // it.
  const Case cases[] = {
      {&proxy,
       R"({"buildid":"b1","buildinfo":"","directory":{"host":"dir","oidcsubid":"u-1","port":443,"sessionid":"ds",)"
       R"("username":"Ann"},"dmupath":"","hostnameresolutionpolicy":1,"maxidledurationsec":600,)"
       R"("proxy":{"cdbpath":["couch","db"],"cdbport":5984,"espath":[],"esport":9200,"host":"proxy",)"
       R"("httppath":["fs"],"httpport":443,"pgport":5432,"pgpwd":"","pguser":"","sessionid":""},)"
       R"("proxybearer":"bat","security":{"verifysslpeer":true},"sendhwreport":0,"sendusagereport":1,)"
       R"("tags":["t1"],"teams":{"k":"Team"},"timediscrepancy":-3,"type":0})"},
      {&local,
       R"({"buildid":"b1","buildinfo":"comment","directory":{"host":"dir","oidcsubid":"u-1","port":443,)"
       R"("sessionid":"ds","username":"Ann"},"dmupath":"/w/builds/b1","hostnameresolutionpolicy":1,)"
       R"("maxidledurationsec":600,"proxy":{"cdbpath":[],"cdbport":0,"espath":[],"esport":0,"host":"127.0.0.1",)"
       R"("httppath":[],"httpport":0,"pgport":6543,"pgpwd":"pw","pguser":"role","sessionid":"ls"},)"
       R"("proxybearer":"","security":{"verifysslpeer":true},"sendhwreport":0,"sendusagereport":1,)"
       R"("tags":[],"teams":{},"timediscrepancy":-3,"type":1})"},
      {&localAccount,
       R"({"buildid":"b1","buildinfo":"comment","directory":{"host":"dir","oidcsubid":"","port":443,)"
       R"("sessionid":"ds","username":"Ann"},"dmupath":"/w/builds/b1","hostnameresolutionpolicy":1,)"
       R"("maxidledurationsec":600,"proxy":{"cdbpath":[],"cdbport":0,"espath":[],"esport":0,"host":"127.0.0.1",)"
       R"("httppath":[],"httpport":0,"pgport":6543,"pgpwd":"pw","pguser":"role","sessionid":"ls"},)"
       R"("proxybearer":"","security":{"verifysslpeer":false},"sendhwreport":0,"sendusagereport":1,)"
       R"("tags":[],"teams":{},"timediscrepancy":-3,"type":2})"},
  };
  for (const Case& c : cases) {
    std::string json;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(c.record->makeMap(context), json, false));
    EXPECT_EQ(json, c.json);
    // The block gets a list with the JSON text as its one element, the same form that handOver()
    // unpacks above.
    const QVariantList userData =
        kv::HandOverRecord::MakeUserData(c.record->makeMap(context)).toList();
    ASSERT_EQ(userData.size(), 1);
    EXPECT_EQ(userData.front().toString().toStdString(), c.json);
  }
  // The hub's effective setting reaches the viewer for the network builds.
  context.mVerifySslPeer = false;
  EXPECT_FALSE(proxy.makeMap(context).getValuePath("security/verifysslpeer", {}, '/').toBool());
}

TEST(ViewerProgram, ChosenByNameInTheFolder) {
  struct Case {
    std::vector<std::pair<const char*, bool>> files; // name, executable
    const char* chosen;
  };
  // The exact name with .x64 wins even though another match sorts before it. Without it, a file
  // matches with the pattern in the middle of its name. A file that is not executable does not
  // count, not even under the exact name, and neither does an executable without the pattern.
  const std::vector<Case> cases = {
      {{{"3DAvaviLumeris.a", true}, {"3DAvaviLumeris.x64", true}, {"3DAvaviLumeris.b", true}},
       "3DAvaviLumeris.x64"},
      {{{"3DAvaviLumeris.x64.log", false},
        {"z3DAvaviLumerisConsole.1", true},
        {"b3DAvaviLumeris.2", true}},
       "b3DAvaviLumeris.2"},
      {{{"3DAvaviLumeris.log", false}, {"other", true}}, ""},
      {{{"3DAvaviLumeris.x64", false}}, ""},
  };
  for (const Case& c : cases) {
    // The folder's own name holds the pattern: only file names count.
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("3DAvaviLumeris.bin"));
    QDir().mkpath(folder);
    for (const auto& [name, executable] : c.files) {
      const std::string path = text(folder) + "/" + name;
      hubtest::WriteFile(path, "#!/bin/sh\n");
      ::chmod(path.c_str(), executable ? 0755 : 0644);
    }
    const QString chosen = ConnectionHandler::FindViewerProgram(folder);
    // An empty name in the table stands for no match, and then the result must be empty and not
    // the bare folder path.
    EXPECT_EQ(text(chosen), *c.chosen ? text(folder) + "/" + c.chosen : std::string());
  }
}

} // namespace
