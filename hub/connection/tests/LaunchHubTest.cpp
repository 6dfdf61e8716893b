// launchHub end to end in the test process: settings and log, the lock
// file, the second start's request, and the controller's answers.
#include "HubTestSupport.h"

#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/Login.h>

#include <qzSingleApplication/qzHandleSuspendAndCloseQApplication.h>
#include <qzSingleApplication/qzSingleInstanceMessage.h>

#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzLog.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

namespace {

using hubtest::RunHub;
using hubtest::SendAction;
using hubtest::WaitFor;
using hubtest::WaitForHubWidget;

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

bool exists(const QString& path) { return QFileInfo::exists(path); }

// The cast gives null while no application exists or when it is of another class, so the tests
// call this inside a RunHub scenario, where the hub's own application is running.
qz::qzHandleSuspendAndCloseQApplication* application() {
  return qobject_cast<qz::qzHandleSuspendAndCloseQApplication*>(QCoreApplication::instance());
}

// --- Start-up values from the settings file ---------------------------------

struct StartCase {
  // Becomes the last part of the test's name through the lambda at the instantiation, so it has to
  // be unique and made of letters and digits.
  const char* name;
  // Entries in the form WriteHubSettings takes. A "<root>" in a value stands for the test's
  // temporary folder, which is not known until the test runs.
  std::vector<std::pair<QString, QString>> settings;
  QString logFile; // relative to the test root; empty: the hub folder's log_hub.txt
  bool verifyPeer;
  qz::http::ProxyPolicy proxy;
  bool debug;
};

class StartUp : public ::testing::TestWithParam<StartCase> {};

// The settings must be on disk before RunHub, because the hub takes its start-up values from them.
// The process-wide values are checked from inside the event loop, the removed lock file and the
// printed state changes after RunHub has returned.
TEST_P(StartUp, SettingsGiveLogVerificationProxyAndDebug) {
  const StartCase& c = GetParam();
  const QString root = QString::fromStdString(hubtest::PrepareEnvironment());
  std::vector<std::pair<QString, QString>> settings;
  // The structured binding copies the pair, so replace, which edits the string in place, changes
  // the copy and leaves the shared test parameter as it was.
  for (auto [key, value] : c.settings) settings.emplace_back(key, value.replace(QStringLiteral("<root>"), root));
  // With no entries no file is written, so the first case covers a hub that finds no settings at
  // all.
  if (!settings.empty()) hubtest::WriteHubSettings(settings);
  const QString expectedLog =
      c.logFile.isEmpty() ? kv::HubSettings::HubFolder() + QStringLiteral("/log_hub.txt") : root + c.logFile;
  const QString lockPath = kv::HubSettings::HubFolder() + QStringLiteral("/3DAvaviHub.lock");

  // A failed ASSERT inside the lambda leaves just the lambda, so this flag tells the test body
  // whether the scenario got past the wait for the window.
  bool ran = false;
  testing::internal::CaptureStdout();
  const int result = RunHub({}, [&] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    ran = true;
    EXPECT_EQ(qz::IsVerifySSLCertByDefault(), c.verifyPeer);
    EXPECT_EQ(qz::GetDefaultProxyPolicy(), c.proxy);
    EXPECT_EQ(qz::qzLog::get().isLogTypeEnabled(qz::DEBUG), c.debug);
    EXPECT_EQ(QString::fromStdString(qz::qzLog::get().getCurrentLogFileNameUtf8()), expectedLog);
    EXPECT_TRUE(exists(expectedLog));
    // The masked bits must be 0: mode 0600 passes, while 0640 leaves ReadGroup set and fails.
    EXPECT_EQ(QFileInfo(expectedLog).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    EXPECT_TRUE(exists(lockPath));
    EXPECT_TRUE(widget->isVisible());
    // The fonts and the style sheet compiled into the libraries.
    EXPECT_EQ(QDir(QStringLiteral(":/fonts/Fonts"), QStringLiteral("*.ttf")).entryList().size(), 6);
    EXPECT_EQ(hubtest::ReadFile(utf8(expectedLog)).find("Could not load font"), std::string::npos);
    EXPECT_FALSE(application()->styleSheet().isEmpty());
    SendAction(widget, QStringLiteral("Exit"));
  });
  const std::string output = testing::internal::GetCapturedStdout();
  // The scenario's failures were written while the output was captured.
  if (HasFailure()) std::fprintf(stderr, "%s", output.c_str());
  EXPECT_TRUE(ran);
  EXPECT_EQ(result, 0);
  // The lock file was there during the run, so its absence now shows that the hub removed it on
  // its way out.
  EXPECT_FALSE(exists(lockPath));
  // The line break belongs to the pattern: without it, "going from 0 to 1" would also match a
  // change from 0 to 11. The second pattern is the change that Exit causes.
  EXPECT_NE(output.find("going from 0 to 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("going from 1 to 23\n"), std::string::npos) << output;
}

// The hub's log takes its place from the viewer's: "_hub" goes in before the first dot of the file
// name, so viewer.log.txt gives viewer_hub.log.txt. A name without a dot gets "_hub." at its end,
// hence the trailing dot in the third case. The second case also turns verification, proxy and
// debug away from the values the first case expects.
INSTANTIATE_TEST_SUITE_P(
    Hub, StartUp,
    ::testing::Values(
        StartCase{"NoSettings", {}, QString(), true, qz::http::PP_AutomaticProxy, false},
        StartCase{"LogFollowsViewerLog",
                  {{QStringLiteral("Logging/logFile"), QStringLiteral("<root>/x/viewer.log.txt")},
                   {QStringLiteral("Security/verifySSLPeer"), QStringLiteral("false")},
                   {QStringLiteral("Security/enableHttpProxy"), QStringLiteral("false")},
                   {QStringLiteral("enablediag"), QStringLiteral("true")}},
                  QStringLiteral("/x/viewer_hub.log.txt"),
                  false,
                  qz::http::PP_NoProxy,
                  true},
        StartCase{"LogNameWithoutDot",
                  {{QStringLiteral("Logging/logFile"), QStringLiteral("<root>/y/name")}},
                  QStringLiteral("/y/name_hub."),
                  true,
                  qz::http::PP_AutomaticProxy,
                  false}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// --- The lock file ------------------------------------------------------------

TEST(HubLock, HeldElsewhereGivesTwoAndNoWindow) {
  hubtest::PrepareEnvironment();
  const QString folder = kv::HubSettings::HubFolder();
  // No hub has run yet under this HOME, so the folder for the lock file has to be made first.
  ASSERT_TRUE(QDir().mkpath(folder));
  qz::qzLockFile other;
  // Both lock objects live in this one process, so the lock has to conflict between two holders in
  // a process and not just between processes.
  ASSERT_TRUE(other.takeLockUtf8(utf8(folder + QStringLiteral("/3DAvaviHub.lock")), nullptr, qz::qzLockFile::Exclusive));
  // Set by the scenario, which runs from the event loop. The refused start has to return before
  // that point, so the scenario carries no Exit.
  bool windowShown = false;
  testing::internal::CaptureStdout();
  const int result = RunHub({}, [&] { windowShown = true; });
  const std::string output = testing::internal::GetCapturedStdout();
  if (HasFailure()) std::fprintf(stderr, "%s", output.c_str());
  EXPECT_EQ(result, 2);
  EXPECT_FALSE(windowShown);
  // No state change was printed, so the start gave up before the handler left its first state.
  EXPECT_EQ(output.find("going from"), std::string::npos);
  // The log has to be open by the time the lock is refused, since the message with the lock file's
  // path is expected in it.
  const std::string log = hubtest::ReadFile(utf8(folder + QStringLiteral("/log_hub.txt")));
  EXPECT_NE(log.find("CRITICAL"), std::string::npos);
  EXPECT_NE(log.find("Failed to get lock file " + utf8(folder) + "/3DAvaviHub.lock"), std::string::npos) << log;
}

// A leftover file is present but locked by nobody. The start must go by the lock and not by the
// file's existence, and the normal end then removes the file.
TEST(HubLock, StaleUnheldFileDoesNotBlock) {
  hubtest::PrepareEnvironment();
  const QString folder = kv::HubSettings::HubFolder();
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString lockPath = folder + QStringLiteral("/3DAvaviHub.lock");
  hubtest::WriteFile(utf8(lockPath), "Lock from thread : 1\r\n");
  const int result = RunHub({}, [] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    SendAction(widget, QStringLiteral("Exit"));
  });
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(exists(lockPath));
}

// --- A second start hands its request to the running hub --------------------

struct SecondStartCase {
  const char* name;
  QStringList arguments;
  QString message; // the Base64 text the running hub receives
};

class SecondStart : public ::testing::TestWithParam<SecondStartCase> {};

// Expected when the second start's arguments are not exactly the install switch and one path. The
// test also compares with it to choose which reaction of the running hub to wait for.
const QString kRestore = QStringLiteral("AAAAAQAAABAALQByAGUAcwB0AG8AcgBl");

// Two processes take part: the hub runs in this one, and a child started from the same program
// acts as the second start. The child must hand over its message and end with 0, leaving the
// running hub's lock file and log untouched.
TEST_P(SecondStart, RunningHubGetsTheRequest) {
  const SecondStartCase& c = GetParam();
  hubtest::PrepareEnvironment();
  const std::string lockPath = utf8(kv::HubSettings::LockFilePath());
  const std::string logPath = utf8(kv::HubSettings::HubFolder() + QStringLiteral("/log_hub.txt"));
  const int result = RunHub({}, [&] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    QStringList received;
    QObject::connect(application(), &qz::qzHandleSuspendAndCloseQApplication::messageReceived,
                     [&](const QString& message) { received << message; });
    // Hidden first, so that being visible again later can be put down to the received message.
    widget->hide();
    // The inode number is kept because a check of the path alone would miss a second start that
    // deleted the lock file and made a new one in its place.
    struct stat lockBefore {};
    ASSERT_EQ(::stat(lockPath.c_str(), &lockBefore), 0);
    const std::string logBefore = hubtest::ReadFile(logPath);

    QProcess second;
    // The copy carries over the HOME and XDG folders set for this process, so the child looks for
    // the same lock file. The added variable marks it as the second start.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HUB_TEST_SECOND_START"), QStringLiteral("1"));
    second.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    second.start(QCoreApplication::applicationFilePath(), c.arguments);
    // WaitFor keeps this process's events going while the child runs. Blocking in waitForFinished
    // would stop the hub from receiving the message that the child is trying to deliver.
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_LT(clock.elapsed(), 5000 + 3000); // the send's limit, and the process's own start and end
    ASSERT_TRUE(WaitFor([&] { return !received.isEmpty(); }));
    // The whole list is compared, so a message delivered twice fails as well.
    EXPECT_EQ(received, QStringList{c.message});

    struct stat lockAfter {};
    ASSERT_EQ(::stat(lockPath.c_str(), &lockAfter), 0);
    EXPECT_EQ(lockAfter.st_ino, lockBefore.st_ino);
    EXPECT_EQ(hubtest::ReadFile(logPath), logBefore);
    if (c.message == kRestore) {
      EXPECT_TRUE(WaitFor([&] { return widget->isVisible(); }));
    } else {
      // Nobody is signed in.
      EXPECT_TRUE(WaitFor([&] {
        return widget->loginPage()->errorMessage() ==
               QLatin1String("An parcela cannot be installed right now, you must be logged in to install");
      }));
    }
    SendAction(widget, QStringLiteral("Exit"));
  });
  EXPECT_EQ(result, 0);
}

// Just the first case has the switch followed by exactly one path. That path holds a letter of two
// UTF-8 bytes, so the message must carry more than ASCII. The other three expect the restore
// message, even where the switch is present.
INSTANTIATE_TEST_SUITE_P(
    Hub, SecondStart,
    ::testing::Values(
        SecondStartCase{"InstallRequest",
                        {QStringLiteral("-installparcela"), QString::fromUtf8("/tmp/\xc3\xa9.parcela")},
                        QStringLiteral("AAAAAgAAAB4ALQBpAG4AcwB0AGEAbABsAHAAYQByAGMAZQBsAGEAAAAcAC8AdABtAHAALwDpAC4AcABhAHIA"
                                       "YwBlAGwAYQ==")},
        SecondStartCase{"NoArguments", {}, kRestore},
        SecondStartCase{"InstallWithoutPath", {QStringLiteral("-installparcela")}, kRestore},
        SecondStartCase{"InstallWithExtraArgument",
                        {QStringLiteral("-installparcela"), QStringLiteral("p"), QStringLiteral("q")},
                        kRestore}),
    [](const ::testing::TestParamInfo<SecondStartCase>& info) { return std::string(info.param.name); });

// --- The controller's answers -------------------------------------------------

TEST(HubController, FirstStartWithInstallRequestIsRefusedOnTheLoginPage) {
  // No other hub runs here, so this hub handles the arguments itself, and its text differs from
  // the one given for a request that arrives from a second start.
  hubtest::PrepareEnvironment();
  const int result = RunHub({"-installparcela", "p"}, [] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    EXPECT_TRUE(WaitFor([&] {
      return widget->loginPage()->errorMessage() ==
             QLatin1String("Cannot install an parcela if the user is not logged in and the Local VAZ Manager is not "
                           "started");
    }));
    SendAction(widget, QStringLiteral("Exit"));
  });
  EXPECT_EQ(result, 0);
}

TEST(HubController, PeerMessagesThatAreNotRequests) {
  hubtest::PrepareEnvironment();
  const int result = RunHub({}, [] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    widget->hide();
    // Not Base64 of a list, an unknown request, a one-string installation
    // request: nothing comes forward and nothing breaks.
    for (const QString& message :
         {QStringLiteral("%%%"), qz::qzSingleInstanceMessage::Encode({QStringLiteral("-other")}),
          qz::qzSingleInstanceMessage::Encode({})}) {
      Q_EMIT application()->messageReceived(message);
      // Lets queued reactions run first; otherwise the checks that nothing changed could pass too
      // early.
      QCoreApplication::processEvents();
      EXPECT_FALSE(widget->isVisible());
      EXPECT_TRUE(widget->loginPage()->errorMessage().isEmpty());
    }
    // A real second start without a path sends the restore message instead, so the one-string
    // request is made by hand here. The text is read without a wait, so the hub has to answer
    // within the emit.
    Q_EMIT application()->messageReceived(qz::qzSingleInstanceMessage::Encode({QStringLiteral("-installparcela")}));
    EXPECT_EQ(widget->loginPage()->errorMessage(),
              QLatin1String("An parcela cannot be installed right now, you must be logged in to install"));
    SendAction(widget, QStringLiteral("Exit"));
  });
  EXPECT_EQ(result, 0);
}

TEST(HubController, LogoutReappliesTheVerificationSetting) {
  hubtest::PrepareEnvironment();
  // The file says false and the scenario later sets true, so reading false after Logout shows that
  // the setting was applied again and not merely left alone.
  hubtest::WriteHubSettings({{QStringLiteral("Security/verifySSLPeer"), QStringLiteral("false")}});
  const int result = RunHub({}, [] {
    kv::HubWidget* widget = WaitForHubWidget();
    ASSERT_NE(widget, nullptr);
    // As after the user accepted a server that could not be verified.
    qz::SetVerifySSLCertByDefault(true);
    qz::SetDefaultHostNameResolutionPolicy(qz::http::HNRP_PreferIpv4);
    // Nobody is signed in, so both values have to be put back even without a connection, and
    // before SendAction returns, as the checks follow directly.
    SendAction(widget, QStringLiteral("Logout"));
    EXPECT_FALSE(qz::IsVerifySSLCertByDefault());
    EXPECT_EQ(qz::GetDefaultHostNameResolutionPolicy(), qz::http::HNRP_Whatever);
    SendAction(widget, QStringLiteral("Exit"));
  });
  EXPECT_EQ(result, 0);
}

} // namespace
