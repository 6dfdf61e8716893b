// The main window, the general frame, the project page and the tray inside
// a real controller (windows under Xvfb, where no notification area exists:
// the tray icon's visibility and menu are still readable). The handler is
// driven to its states as the handler's own tests do: a sign-in at an
// unreachable directory whose answers are handed to the handler's slots.
// The process-wide "builds seen" flag of the frame needs one process per
// test, which ctest gives.
#include "HubWindowsFixture.h"
#include "QzFullDisk.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubGeneral.h>
#include <LumerisHubTray/HubSettings.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/Login.h>
#include <LumerisHubTray/ManageView.h>
#include <LumerisHubTray/ParametersView.h>
#include <LumerisHubTray/ProjectView.h>
#include <LumerisHubTray/ServersTray.h>
#include <LumerisHubTray/Splashscreen.h>
#include <LumerisHubTray/UsersHandler.h>
#include <LumerisHubTray/WaitWidget.h>

#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/DirectoryItemWidget.h>
#include <LumerisHubTray/ExtensionsWidget.h>
#include <LumerisHubTray/LoginRegisterAccount.h>
#include <LumerisHubTray/LumerisHubTrayVersion.h>

#include <AppWidgetKit/AboutDialog.h>
#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <SplashShared/SplashSharedMemory.h>
#include <qzGlView/qzComboBox.h>
#include <qzSingleApplication/qzSingleInstanceMessage.h>
#include <qzSystem/qzSystemUtils.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace kv {

/// Reads the last balloon, which no tray shows here.
struct ServersTrayTestAccess {
  static QString title(const ServersTray& tray) { return tray.mLastMsgTitle; }
  static QString message(const ServersTray& tray) { return tray.mLastMsg; }
  // The tray keeps its last balloon until another replaces it, so a test that expects silence, or
  // wants to see just the next balloon, has to clear both texts first. After that, an empty
  // message means that nothing was announced since.
  static void clear(ServersTray& tray) { tray.mLastMsgTitle.clear(), tray.mLastMsg.clear(); }
};

} // namespace kv

namespace {

using kv::ConnectionHandler;
using kv::ServersTrayTestAccess;

using Map = qz::qzVariant::qzVariantMapImpl;

std::string text(const QString& value) { return value.toStdString(); }


/// The menu's entries, separators as empty texts.
std::vector<std::string> entries(const QMenu* menu) {
  // The order of the menu is kept and separators count, so comparing this list with an expected
  // one checks the texts, their order and their grouping at once.
  std::vector<std::string> texts;
  for (const QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "" : text(action->text()));
  return texts;
}

// The whole text must match and the first match wins. The menu keeps ownership of the action. The
// result is null when no entry has that name, as in a menu that a busy state has emptied, so a
// caller that triggers it directly relies on the entry being there.
QAction* entry(const QMenu* menu, const char* name) {
  for (QAction* action : menu->actions())
    if (action->text() == QString::fromUtf8(name)) return action;
  return nullptr;
}

// The fixture of the window tests. A test fills mController and mHandler through startWindows or
// makeController, or builds the controller itself when it must act before the start. The accessors
// below then reach the live windows, and widgets inside them are found by object name.
class HubFrameTest : public HubWindowsTest {
protected:
  static void SetUpTestSuite() {
    HubWindowsTest::SetUpTestSuite();
    // The directory's stand-in, for the road by clicks: the network again
    // with its CA and its browser stub.
    const Map state = hubtest::DirectoryState();
    // Without a directory state the network stays as the base class left it. The tests that need
    // the directory check for the state themselves: MainRoadByClicks fails without it, the
    // manual's test skips its second half.
    if (state.empty()) return;
    // Set before the network starts again, so that code reading the variable from then on, child
    // processes included, finds the state file.
    setenv("QZ_TESTDIRECTORY_STATE", QZ_TESTDIRECTORY_STATE, 1);
    // The CA is handed over when the network starts, so the network that is already running has to
    // end first. Starting it a second time without this would not be the restart the directory
    // needs.
    hubtest::EndNetwork();
    hubtest::StartNetwork(state.getValuePath("ca", {}, '/').toString());
  }

  // The viewer is looked for in an empty folder of this test, not where a real one may be
  // installed. A test that wants START to work puts its own program there, as MainRoadByClicks
  // does. The setter is static, so the folder outlives the controller and is set anew for each
  // test.
  void SetUp() override {
    HubWindowsTest::SetUp();
    QDir().mkpath(mFolder.filePath(QStringLiteral("bin")));
    ConnectionHandler::SetViewerFolder(mFolder.filePath(QStringLiteral("bin")));
  }

  /// A refresh of the build list that brings list.
  void refresh(const QString& list) {
    // The order matters: the request first takes the handler out of state 3, and the slot then
    // receives the answer as if the network had brought it. State 3 shows that the list was
    // accepted, and Settle lets the windows catch up. A failed ASSERT here leaves only this
    // helper, and the calling test goes on.
    QString error;
    ASSERT_TRUE(mHandler->refreshBuildList(error)) << text(error);
    mHandler->onbuildListRetrieved(list, QString());
    ASSERT_EQ(mHandler->currentState(), 3);
    hubtest::Settle();
  }

  // These go through the controller on each call and keep nothing, so they follow a controller
  // that a test replaces. They must not be called before mController is set or after it is reset.
  kv::HubWidget* widget() const { return mController->hubWidget(); }
  kv::HubGeneral* frame() const { return widget()->generalFrame(); }
  kv::ServersTray* tray() const { return mController->tray(); }
  kv::UsersHandler* users() const { return mController->usersHandler(); }
  kv::ProjectView* projectPage() const { return frame()->projectPage(); }
  // The search covers all descendants and needs both the object name and the type to fit;
  // otherwise the result is null. Renaming a widget therefore shows up when the test runs, not
  // when it is compiled.
  template <typename T> T* child(QWidget* parent, const char* name) const {
    return parent->findChild<T*>(QString::fromLatin1(name));
  }

  // A new id for each test, shared by the controller and the test body. MainRoadByClicks opens the
  // splash memory under the same id to report progress to this hub and no other.
  QString mBlockId = QString::fromStdString(qz::qzSystemUtils::CreateUuid(true));
};

TEST_F(HubFrameTest, TrayMenusByStateAndTheirActionNames) {
  // Built by hand instead of through startWindows, because the checks below need the tray as it is
  // between the construction of the controller and the start of the handler.
  mController = std::make_unique<kv::HubController>(mLocalSettings, kv::HubSettings::HubSettingsPath(),
                                                    mBlockId);
  // Before the handler's first state change: a visible icon, no menu.
  QSystemTrayIcon* icon = tray()->trayIcon();
  EXPECT_TRUE(icon->isVisible());
  EXPECT_TRUE(icon->contextMenu()->actions().isEmpty());
  EXPECT_TRUE(icon->toolTip().isEmpty());
  mHandler = mController->connectionHandler();
  QString error;
  mHandler->start(error);
  hubtest::Settle();
  ASSERT_EQ(mHandler->currentState(), 1);
  using Entries = std::vector<std::string>;
  // Signed out, the menu is already filled although the icon is hidden: the two follow the state
  // separately, so both are checked. Signing in below shows the icon and swaps "Login" for the
  // pages and "Log out".
  EXPECT_EQ(entries(icon->contextMenu()), (Entries{"Login", "", "3DAvavi \u25ca log", "", "Exit"}));
  EXPECT_FALSE(icon->isVisible());

  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}));
  EXPECT_TRUE(icon->isVisible());
  EXPECT_EQ(entries(icon->contextMenu()),
            (Entries{"Project", "Manage", "Profil", "", "3DAvavi \u25ca log", "", "Log out", "Exit"}));

  // Entries send the hub's action names; a tray of its own, so that the
  // controller does not act on them.
  kv::ServersTray own(mHandler, users());
  // This second tray has seen no state change, so its menu is built by an explicit call. The menu
  // reflects the account and the handler's state at the time of that call, which is why the calls
  // are repeated further down.
  own.updateTrayMenu();
  QSignalSpy sent(&own, &kv::ServersTray::actionCalled);
  // The text shown and the action sent are separate things: "Profil" sends "Parameters", and "Log
  // out" sends "Logout" without the space. HubWidget::onActionCalled takes the action names, so a
  // change of a menu text must leave them alone.
  for (const auto& [name, action] : {std::pair{"Profil", "Parameters"}, std::pair{"3DAvavi \u25ca log", "ShowLog"},
                                     std::pair{"Log out", "Logout"}, std::pair{"Project", "Project"}}) {
    QAction* item = entry(own.trayIcon()->contextMenu(), name);
    ASSERT_NE(item, nullptr) << name;
    // Emptied for each entry, so that a count of 1 belongs to this click and not to an earlier
    // one.
    sent.clear();
    item->trigger();
    ASSERT_EQ(sent.count(), 1) << name;
    EXPECT_EQ(text(sent.front().front().toString()), action);
  }
  // Only a single left click asks for the window.
  QSignalSpy activated(&own, &kv::ServersTray::activated);
  for (auto reason : {QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick})
    Q_EMIT own.trayIcon()->activated(reason);
  EXPECT_EQ(activated.count(), 0);
  // Trigger is Qt's reason for a single click. The count is 1 in total, so the three reasons
  // before it must have added nothing.
  Q_EMIT own.trayIcon()->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(activated.count(), 1);

  // The local account has no profile; a busy state empties the menu.
  users()->selectLocalAccount();
  own.updateTrayMenu();
  EXPECT_EQ(entries(own.trayIcon()->contextMenu()),
            (Entries{"Project", "Manage", "", "3DAvavi \u25ca log", "", "Log out", "Exit"}));
  // No answer is handed to the handler this time, so it stays in the busy state and the rebuilt
  // menu has no entries at all, not even "Exit".
  ASSERT_TRUE(mHandler->refreshBuildList(error));
  own.updateTrayMenu();
  EXPECT_TRUE(own.trayIcon()->contextMenu()->actions().isEmpty());
}

TEST_F(HubFrameTest, WindowsByState) {
  startWindows(mBlockId);
  ASSERT_EQ(mHandler->currentState(), 1);
  kv::Splashscreen* splash = widget()->splashPage();
  // The rows below fill these by position: window, login page, general frame, splash page.
  struct Shown {
    bool window, login, frame, splash;
  };
  auto shown = [&] {
    // The two pages are asked with isVisibleTo, which tells whether a page would show if the main
    // window did. That is how a row can expect the window hidden and the frame true: in state 4
    // the frame stays the chosen page behind a hidden window. The splash page is asked directly,
    // since it shows while the main window does not.
    return Shown{widget()->isVisible(), widget()->loginPage()->isVisibleTo(widget()), frame()->isVisibleTo(widget()),
                 splash->isVisible()};
  };
  auto expect = [&](const Shown& want, const char* where) {
    const Shown now = shown();
    EXPECT_EQ(now.window, want.window) << where;
    EXPECT_EQ(now.login, want.login) << where;
    EXPECT_EQ(now.frame, want.frame) << where;
    EXPECT_EQ(now.splash, want.splash) << where;
  };
  expect({true, true, false, false}, "signed out after start");
  EXPECT_FALSE(widget()->waitWidget()->isVisible()) << "the overlay's Initializing ends with the pages";

  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}));
  expect({true, false, true, false}, "signed in");

  // The table for the states a sign-in does not reach here.
  const struct {
    // The rows build on each other, since each state meets the pages that the row before left.
    // State 2 brings the login page, 3 the frame again, and the last row returns to 4 so that the
    // splash page is up when "Exit" is tried below.
    int state;
    Shown shown;
  } cases[] = {{4, {false, false, true, true}},  {11, {false, false, true, true}}, {5, {false, false, true, false}},
               {13, {false, false, true, false}}, {2, {true, true, false, false}},  {3, {true, false, true, false}},
               {4, {false, false, true, true}}};
  for (const auto& c : cases) {
    // The window's slot is called directly, so only the pages move; the handler itself stays in
    // the state the sign-in reached.
    widget()->onStateChanged(0, c.state);
    expect(c.shown, std::to_string(c.state).c_str());
  }
  // "Exit" leaves the pages as they are and only hides the splash page.
  widget()->onActionCalled(QStringLiteral("Exit"));
  // The login page is still hidden and the frame still chosen, exactly as the last row left them.
  // Only the splash flag went from true to false.
  const Shown exited = shown();
  EXPECT_FALSE(exited.login);
  EXPECT_TRUE(exited.frame);
  EXPECT_FALSE(exited.splash);
  // The tray's pages bring the frame, "Login" the login page.
  widget()->onActionCalled(QStringLiteral("Manage"));
  EXPECT_EQ(frame()->currentPage(), kv::HubGeneral::kManagePage);
  EXPECT_TRUE(frame()->isVisibleTo(widget()));
  widget()->onActionCalled(QStringLiteral("Login"));
  EXPECT_TRUE(widget()->loginPage()->isVisibleTo(widget()));
  EXPECT_FALSE(frame()->isVisibleTo(widget()));
}

TEST_F(HubFrameTest, NotificationsOfNewProjectsAndBuilds) {
  startWindows(mBlockId);
  // The arguments are build id, project id, project name and date. Project B gets four builds, so
  // that lists can add two builds or one to a project already known, while D is in every list and
  // must never be announced.
  const std::string a1 = hubtest::BuildJson("a1", "pa", "A", "2026-01-05T00:00:00");
  const std::string b1 = hubtest::BuildJson("b1", "pb", "B", "2026-01-01T00:00:00");
  const std::string b2 = hubtest::BuildJson("b2", "pb", "B", "2026-01-02T00:00:00");
  const std::string b3 = hubtest::BuildJson("b3", "pb", "B", "2026-01-03T00:00:00");
  const std::string b4 = hubtest::BuildJson("b4", "pb", "B", "2026-01-04T00:00:00");
  const std::string c1 = hubtest::BuildJson("c1", "pc", "C", "2026-01-01T00:00:00");
  const std::string d1 = hubtest::BuildJson("d1", "pd", "D", "2026-01-01T00:00:00");
  kv::ServersTray& balloons = *tray();
  // The first list after start only fills the known builds.
  signIn(hubtest::BuildListJson({b1, c1, d1}));
  EXPECT_TRUE(ServersTrayTestAccess::message(balloons).isEmpty());

  // Compared with the first list, project pa is unknown and is announced as a project, without a
  // line for its build a1. Project pb was known with b1 and now has b1, b2 and b3, which makes 2
  // new builds. The project line ends with a line break, the builds line does not.
  refresh(hubtest::BuildListJson({a1, b1, b2, b3, c1, d1}));
  EXPECT_EQ(text(ServersTrayTestAccess::title(balloons)), "3DAvavi Lumeris - Hub");
  EXPECT_EQ(text(ServersTrayTestAccess::message(balloons)),
            "New project A is available.\n2 new builds is available for project B.");

  ServersTrayTestAccess::clear(balloons);
  refresh(hubtest::BuildListJson({a1, b1, b2, b3, b4, c1, d1}));
  EXPECT_EQ(text(ServersTrayTestAccess::message(balloons)), "1 new build is available for project B.");

  // Nothing new, then C goes and comes back: new again.
  for (const QString& list : {hubtest::BuildListJson({a1, b1, b2, b3, b4, c1, d1}), hubtest::BuildListJson({a1, b1, b2, b3, b4, d1})}) {
    ServersTrayTestAccess::clear(balloons);
    refresh(list);
    EXPECT_TRUE(ServersTrayTestAccess::message(balloons).isEmpty());
  }
  // The build c1 is the same one as in the first list. It counts as new because the comparison is
  // with the list just before, which had no project C, and not with everything ever seen.
  refresh(hubtest::BuildListJson({a1, b1, b2, b3, b4, c1, d1}));
  EXPECT_EQ(text(ServersTrayTestAccess::message(balloons)), "New project C is available.\n");
}

TEST_F(HubFrameTest, LocalAccountWithoutProjectsOpensManageWithoutProfile) {
  startWindows(mBlockId);
  users()->selectLocalAccount();
  ASSERT_TRUE(mHandler->projects().empty());
  // The frame is told of the change from 11 to 3 directly, without a sign-in, so the handler has
  // no projects. With nothing to show on the project page, the frame has to choose the manage
  // page.
  frame()->onStateChanged(11, 3);
  EXPECT_EQ(frame()->currentPage(), kv::HubGeneral::kManagePage);
  EXPECT_TRUE(frame()->managePage()->isVisibleTo(frame()));
  EXPECT_FALSE(child<QPushButton>(frame(), "parametersButton")->isVisibleTo(frame()));
  // Neither the tab nor its page comes back for the local account.
  frame()->showPage(QStringLiteral("Parameters"));
  EXPECT_FALSE(frame()->parametersPage()->isVisibleTo(frame()));
  EXPECT_FALSE(child<QPushButton>(frame(), "parametersButton")->isVisibleTo(frame()));
  // The leading separator stays although nothing stands above it: the empty text is that
  // separator, and the profile entry is missing for the local account.
  std::vector<std::string> menu = entries(frame()->accountMenu());
  EXPECT_EQ(menu, (std::vector<std::string>{"", "Log out"}));
}

// The button's look is worked out by a static function from three values, so this test needs no
// windows, controller or fixture.
TEST(HubGeneralServersButton, TooltipIconAndMenuByStatus) {
  const struct {
    // Status 1 appears three times because "Start" needs more than stopped servers: the manager
    // must be installed and also current. Stop and restart are offered for status 3 alone. Values
    // outside 0 to 3, such as 7 and -1, give the unknown text and no icon instead of the look of a
    // neighbouring status.
    int status;
    bool installed, current;
    const char* tooltip;
    const char* icon;
    bool start, stopAndRestart;
  } cases[] = {
      {0, true, true, "Local VAZ Manager server stopping", ":/icons/icons/localServer_disabled.png", false, false},
      {1, true, true, "Local VAZ Manager server stopped", ":/icons/icons/localServer_Stoped.png", true, false},
      {1, true, false, "Local VAZ Manager server stopped", ":/icons/icons/localServer_Stoped.png", false, false},
      {1, false, false, "Local VAZ Manager server stopped", ":/icons/icons/localServer_Stoped.png", false, false},
      {2, true, true, "Local VAZ Manager server starting", ":/icons/icons/localServer_disabled.png", false, false},
      {3, true, true, "Local VAZ Manager server started", ":/icons/icons/localServer.png", false, true},
      {7, true, true, "Local VAZ Manager server- Unknown state", "", false, false},
      {-1, true, true, "Local VAZ Manager server- Unknown state", "", false, false},
  };
  for (const auto& c : cases) {
    const auto button = kv::HubGeneral::LocalServersButton(c.status, c.installed, c.current);
    EXPECT_EQ(text(button.mTooltip), c.tooltip) << c.status;
    EXPECT_EQ(text(button.mIconPath), c.icon) << c.status;
    // The current flag is added to the message because the rows with status 1 could not be told
    // apart by the status.
    EXPECT_EQ(button.mStart, c.start) << c.status << c.current;
    EXPECT_EQ(button.mStopAndRestart, c.stopAndRestart) << c.status;
  }
}

TEST_F(HubFrameTest, StartServersWaitsWithItsIdUntilTheServersSettle) {
  // The manager has to be written before the windows start: with it in place the handler comes up
  // in state 2, while the tests that start without one see state 1.
  writeLocalManager(true, QStringLiteral("6.0.0"));
  startWindows(mBlockId);
  ASSERT_EQ(mHandler->currentState(), 2);
  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}));
  auto* button = child<QPushButton>(frame(), "localServerButton");
  EXPECT_TRUE(button->isVisibleTo(frame()));
  EXPECT_EQ(text(button->toolTip()), "Local VAZ Manager server stopped");
  ASSERT_EQ(entries(frame()->localServersMenu()), (std::vector<std::string>{"Start"}));

  entry(frame()->localServersMenu(), "Start")->trigger();
  // The click reaches the handler at once, so the state can be checked without waiting. The
  // overlay carries the same number as its wait id, which ties it to this operation.
  ASSERT_EQ(mHandler->currentState(), 19);
  kv::WaitWidget* overlay = widget()->waitWidget();
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_EQ(overlay->waitId(), 19);
  // The servers thread reports its state: stopped, the frame ends the wait.
  mHandler->onLocalServersStatusChanged(QStringLiteral("stopped"));
  hubtest::Settle();
  EXPECT_FALSE(overlay->isVisible());
  // The click marks the frame as busy with something the user asked for. The mark must go together
  // with the overlay when the servers report a settled state.
  EXPECT_FALSE(frame()->property("userAction").toBool());
}

TEST(ProjectViewItems, TextMarksLocalAndFailedBuilds) {
  // The date is set in local time, so the expected text does not depend on the time zone of the
  // computer that runs the test.
  kv::BuildEntry row;
  row.mComment = QStringLiteral("Nightly");
  row.mGenerationDate = QDateTime(QDate(2020, 3, 4), QTime(5, 6), Qt::LocalTime);
  const struct {
    // Kinds 2 and 3 get the "[Local]" mark and kind 0 does not. Status 5 adds nothing, while 3 and
    // 0 add "on error". The last row has both marks and fixes their order: "[Local]" comes first.
    int kind, status;
    const char* text;
  } cases[] = {{0, 5, "Nightly - 04 Mar 2020, 05:06"},
               {2, 5, "Nightly - 04 Mar 2020, 05:06 [Local]"},
               {0, 3, "Nightly - 04 Mar 2020, 05:06 - on error"},
               {3, 0, "Nightly - 04 Mar 2020, 05:06 [Local] - on error"}};
  for (const auto& c : cases) {
    row.mKind = c.kind;
    row.mStatus = c.status;
    EXPECT_EQ(text(kv::ProjectView::BuildItemText(row)), c.text);
  }
}

// Signed in, a second start's request to install a packed build is refused
// on the page while the local VAZ manager is missing, out of date or not
// running; the handler stays where it was.
TEST_F(HubFrameTest, InstallRequestsWaitForARunningLocalManager) {
  startWindows(mBlockId);
  signIn(hubtest::BuildListJson({hubtest::BuildJson("x1", "px", "Xylo", "2026-01-01T00:00:00")}));
  auto* errorLine = child<QLabel>(projectPage(), "errorLabel");
  struct Case {
    bool installed;
    const char* version;
    const char* message;
  };
  // The rows go through the three reasons in turn: no manager, a manager with another version than
  // the expected one, and the expected version that is not running. Each row gets past the check
  // that stopped the one before it.
  const Case cases[] = {
      {false, "", "An parcela cannot be installed right now, the local VAZ Manager is not installed"},
      {true, "5.0.0", "An parcela cannot be installed right now, the local VAZ Manager is out of date"},
      {true, "6.0.0", "An parcela cannot be installed right now, the local VAZ Manager is not up and running"},
  };
  for (const Case& c : cases) {
    // The manager is rewritten while the controller runs, so the expected message appears only if
    // the handler looks at the installation again at each request.
    writeLocalManager(c.installed, QString::fromLatin1(c.version));
    // The request takes the same form as one from a second start of the program: encoded, then
    // given to the controller to parse. The file it names is never created, as the refusal depends
    // on the manager alone.
    mController->parseMessage(
        qz::qzSingleInstanceMessage::Encode({QStringLiteral("-installparcela"), mFolder.filePath("b.parcela")}));
    hubtest::Settle();
    EXPECT_EQ(text(errorLine->text()), c.message) << c.version;
    EXPECT_TRUE(errorLine->isVisibleTo(projectPage())) << c.version;
    EXPECT_EQ(mHandler->currentState(), 3) << c.version;
  }
}

TEST_F(HubFrameTest, ProjectPageListsStartsAndDownloads) {
  startWindows(mBlockId);
  auto* projects = child<qz::qzComboBox>(projectPage(), "dmuComboBox");
  auto* builds = child<qz::qzComboBox>(projectPage(), "buildsComboBox");
  auto* startButton = child<QPushButton>(projectPage(), "startButton");
  auto* errorLine = child<QLabel>(projectPage(), "errorLabel");
  EXPECT_FALSE(startButton->isEnabled()) << "no build before sign-in";

  // The last two flags of a build say whether it may be downloaded and whether it has a pack. a1
  // has both and a2 only the first, which the download action must tell apart below.
  signIn(hubtest::BuildListJson({hubtest::BuildJson("x1", "px", "Xylo", "2026-01-01T00:00:00"),
                    hubtest::BuildJson("a1", "pa", "alpha", "2026-01-02T00:00:00", true, true),
                    hubtest::BuildJson("a2", "pa", "alpha", "2026-01-03T00:00:00", true, false)}));
  // The list sorts without case; the current project is the handler's
  // first by name.
  ASSERT_EQ(projects->count(), 2);
  EXPECT_EQ(text(projects->itemText(0)), "alpha");
  // "Xylo" is current although "alpha" stands first in the box. The handler's order respects case,
  // where a capital X comes before a small a, while the box sorts without case. An index in the
  // box must therefore not be taken for the handler's order.
  EXPECT_EQ(text(projects->currentData().toString()), "px");
  EXPECT_EQ(builds->count(), 1);
  frame()->onProjectChanged(QStringLiteral("pa"), false);
  EXPECT_EQ(text(projects->currentData().toString()), "pa");
  ASSERT_EQ(builds->count(), 2);
  // Newest first: a2 may be downloaded but has no pack.
  EXPECT_EQ(text(builds->itemData(0).toList().at(0).toString()), "a2");
  EXPECT_TRUE(startButton->isEnabled());
  EXPECT_FALSE(projectPage()->downloadAction()->isEnabled());
  builds->setCurrentIndex(1);
  EXPECT_TRUE(projectPage()->downloadAction()->isEnabled());

  // Choosing a project sends it once; refills send nothing.
  QSignalSpy chosen(projectPage(), &kv::ProjectView::selectedProjectId);
  // Filling the box and following a project set elsewhere both change the current row by code. If
  // they sent the signal, the page would report its own updates as choices of the user. The second
  // call also puts the box on px, so that index 0 below is a real change.
  projectPage()->onBuildsRefreshed();
  projectPage()->onProjectChanged(QStringLiteral("px"));
  EXPECT_EQ(chosen.count(), 0);
  projects->setCurrentIndex(0);
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(text(chosen.front().at(0).toString()), "pa");
  EXPECT_TRUE(chosen.front().at(1).toBool());
  hubtest::Settle();
  EXPECT_EQ(text(frame()->currentProjectId()), "pa");

  // The remembered build is preselected only in its recorded kind.
  kv::client::AccountItem* account = users()->currentAccount();
  ASSERT_NE(account, nullptr);
  // Turned off first, because the option overrides the remembered build: with it on, the newest
  // build is selected, as the check after this loop shows.
  account->setStartOnLastBuild(false);
  // a1 stands at index 1 behind the newer a2. Recorded as distant it matches its row and is
  // selected. Recorded as not distant it matches no row, and the selection falls back to index 0,
  // the newest build.
  for (const auto& [distant, index] : {std::pair{true, 1}, std::pair{false, 0}}) {
    account->setProjectAndBuild(QStringLiteral("pa"), QStringLiteral("a1"), distant);
    projectPage()->onProjectChanged(QStringLiteral("pa"));
    EXPECT_EQ(builds->currentIndex(), index) << distant;
  }
  account->setStartOnLastBuild(true);
  account->setProjectAndBuild(QStringLiteral("pa"), QStringLiteral("a1"), true);
  projectPage()->onProjectChanged(QStringLiteral("pa"));
  EXPECT_EQ(builds->currentIndex(), 0);

  // A build kept on this computer has no packed file to download.
  builds->addItem(QStringLiteral("local"), QVariantList{QStringLiteral("l1"), 2, true, false});
  // The added row carries kind 2, one of the kinds that BuildItemText marks as local. It is last
  // in the box and has to be current, because the download acts on the current row.
  builds->setCurrentIndex(builds->count() - 1);
  projectPage()->downloadParcela();
  EXPECT_EQ(text(errorLine->text()), "Unable to download local installed parcela build.");
  EXPECT_TRUE(errorLine->isVisibleTo(projectPage()));

  // START only in state 3: a refresh in progress refuses, and the refusal
  // shows in the error line.
  QString error;
  ASSERT_TRUE(mHandler->refreshBuildList(error));
  hubtest::Settle();
  EXPECT_FALSE(startButton->isEnabled());
  // The button is disabled during a refresh and would ignore a click, so the start is tried with
  // the Enter key. sendEvent delivers the key before it returns, and the error line can be read
  // right after it.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
  QCoreApplication::sendEvent(projectPage(), &enter);
  EXPECT_FALSE(errorLine->text().isEmpty());
  EXPECT_TRUE(errorLine->isVisibleTo(projectPage()));
  EXPECT_FALSE(startButton->isEnabled());
}

/// The user's road by clicks against the directory's stand-in: the login
/// page, a click on the entry, "Connecting", the general frame on PROJECT,
/// START, the splash page while the viewer loads, no window while it runs,
/// and the general frame on PROJECT again once it ended.
TEST_F(HubFrameTest, MainRoadByClicks) {
  const Map state = hubtest::DirectoryState();
  ASSERT_FALSE(state.empty()) << "no test directory state in " << QZ_TESTDIRECTORY_STATE;
  hubtest::PrepareDirectorySignIn(text(mFolder.filePath(QStringLiteral("browser.log"))));
  // The viewer's host program: runs 3 s, then ends.
  const std::string viewer = text(mFolder.filePath(QStringLiteral("bin/3DAvaviLumeris.x64")));
  // The stream is a temporary and closes at the end of this statement, so the script is completely
  // written before it is made executable and started.
  std::ofstream(viewer) << "#!/bin/sh\nsleep 3\n";
  ::chmod(viewer.c_str(), 0755);

  mController = std::make_unique<kv::HubController>(mLocalSettings, kv::HubSettings::HubSettingsPath(), mBlockId);
  mHandler = mController->connectionHandler();
  kv::DirectoryItem directory(false);
  directory.setName(QStringLiteral("Test directory"));
  directory.setDirectoryAddress(QStringLiteral("localhost"), int(state.getValuePath("https", {}, '/').toInteger()));
  ASSERT_TRUE(users()->directoryDatabase()->addDirectory(directory));
  mController->start();
  ASSERT_TRUE(hubtest::WaitFor([this] { return widget()->loginPage() && widget()->loginPage()->isVisible(); }));

  kv::DirectoryItemWidget* tile = nullptr;
  // The entries are fetched again at each try, since the page may still be filling them. The tile
  // is recognised by its name and kept in the outer variable for the click.
  ASSERT_TRUE(hubtest::WaitFor([&] {
    for (kv::DirectoryItemWidget* item : widget()->loginPage()->itemWidgets())
      if (item->directoryItem().name() == directory.name()) tile = item;
    return tile != nullptr;
  }));
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 11; }));
  EXPECT_TRUE(widget()->waitWidget()->isVisible()) << "Connecting";

  // The wait is for leaving state 11, not for reaching 3. A refused sign-in then fails at once in
  // the next line, which shows the state it ended in, instead of running into the time limit.
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() != 11; }, 30000));
  ASSERT_EQ(mHandler->currentState(), 3);
  ASSERT_TRUE(hubtest::WaitFor([&] { return frame()->isVisible(); }));
  EXPECT_FALSE(widget()->loginPage()->isVisible());
  EXPECT_FALSE(widget()->waitWidget()->isVisible());
  EXPECT_EQ(frame()->currentPage(), kv::HubGeneral::kProjectPage);
  auto* startButton = child<QPushButton>(projectPage(), "startButton");
  // START is enabled only when a build is there to start, and a click on a disabled button would
  // be lost without a trace.
  ASSERT_TRUE(hubtest::WaitFor([&] { return startButton->isEnabled(); }));

  QTest::mouseClick(startButton, Qt::LeftButton);
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 4; }, 15000));
  ASSERT_TRUE(hubtest::WaitFor([&] { return widget()->splashPage()->isVisible(); }));
  EXPECT_FALSE(widget()->isVisible());

  // The script shows no progress of its own, so the test reports the viewer as fully loaded in its
  // place. This moves the hub from state 4 to 5 and takes the splash page away while the script is
  // still sleeping.
  SplashSharedMemory(mBlockId).setProgress(1.0f);
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 5; }));
  ASSERT_TRUE(hubtest::WaitFor([&] { return !widget()->splashPage()->isVisible(); }));
  EXPECT_FALSE(widget()->isVisible());

  // The viewer ends: the hub reconnects and shows the project page again.
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 3 && widget()->isVisible(); }, 30000));
  ASSERT_TRUE(hubtest::WaitFor([&] { return frame()->isVisible(); }));
  EXPECT_EQ(frame()->currentPage(), kv::HubGeneral::kProjectPage);
  EXPECT_FALSE(widget()->splashPage()->isVisible());

  hubtest::SendAction(widget(), QStringLiteral("Exit"));
  EXPECT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 23; }));
}

/// The manual lies in "manual" beside the program: missing, a box says so;
/// present, the desktop gets its file URL (three slashes before the path).
TEST_F(HubFrameTest, UserManualFromTheProgramFolder) {
  startWindows(mBlockId);
  // The program folder is returned with its closing slash, so "manual" is added without one.
  const QString folder = QString::fromStdString(qz::qzSystemUtils::GetProgramFolder()) + QStringLiteral("manual");
  const QString manual = folder + QStringLiteral("/3D Trivo Lumeris User manual.pdf");
  // A file left here would be opened, and the first half would then wait for a message box that
  // never comes. The folder lies beside the program and not in the test's own folder, so nothing
  // removes it automatically.
  ASSERT_FALSE(QFile::exists(manual)) << "left over from an earlier run: " << text(manual);
  QString message;
  // Arranged before the action, because a modal box keeps the call from returning until it is
  // closed. Its text arrives in message.
  closeNextModal(message);
  widget()->onUserManualAction();
  EXPECT_EQ(text(message), "Unable to find user manual.");

  if (hubtest::DirectoryState().empty()) GTEST_SKIP() << "the desktop's stand-in comes with the directory's";
  const std::string browserLog = text(mFolder.filePath(QStringLiteral("browser.log")));
  setenv("QZ_BROWSER_LOG", browserLog.c_str(), 1);
  QDir().mkpath(folder);
  hubtest::WriteFile(text(manual), "%PDF-1.4\n");
  message.clear();
  widget()->onUserManualAction();
  const bool opened = hubtest::WaitFor([&] { return !hubtest::ReadFile(browserLog).empty(); });
  // File and folder are removed before the result is checked: an ASSERT that fails ends the test
  // and would leave them behind for the next run. rmdir takes the folder away only when it is
  // empty.
  QFile::remove(manual);
  QDir().rmdir(folder);
  ASSERT_TRUE(opened);
  EXPECT_EQ(hubtest::ReadFile(browserLog).rfind("file://" + text(folder) + "/", 0), 0u) << hubtest::ReadFile(browserLog);
  EXPECT_EQ(hubtest::ReadFile(browserLog).find("file:////"), std::string::npos);
  EXPECT_TRUE(message.isEmpty());
}

} // namespace

// --- The registration dialog over the login page ---------------------------

/// The addresses in "directories.json", as "host:port".
QStringList storedAddresses() {
  // The list is read from the file and not from the database object, so it shows what a restarted
  // hub would find. A missing file counts as no addresses, and entries without a host are passed
  // over.
  QFile file(kv::DirectoryDatabase::FilePath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList addresses;
  for (const QJsonValue& entry : QJsonDocument::fromJson(file.readAll()).array()) {
    const QJsonObject object = entry.toObject();
    if (object.contains(QLatin1String("directoryHost")))
      addresses << object.value(QLatin1String("directoryHost")).toString() + QLatin1Char(':') +
                       QString::number(object.value(QLatin1String("directoryPort")).toInt());
  }
  return addresses;
}

// An unreadable file gives the same empty result as an empty one. A test that compares the
// contents before and after should first make sure that there were any.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture of the registration dialog. Its tests watch four things that must agree after each
// attempt: the dialog, the handler's state, the stored file and the tiles of the login page. An
// attempt that fails has to leave the last two as they were.
class RegistrationTest : public HubFrameTest {
protected:
  /// The controller's windows, the login page showing, the dialog opened by
  /// its button.
  kv::LoginRegisterAccount* openDialog() {
    // The controller's own start: its timer polls the handler, which then
    // follows the network thread's answers.
    mController = std::make_unique<kv::HubController>(mLocalSettings, kv::HubSettings::HubSettingsPath(), mBlockId);
    mHandler = mController->connectionHandler();
    mController->start();
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns something.
    EXPECT_TRUE(hubtest::WaitFor([this] { return widget()->loginPage() && widget()->loginPage()->isVisible(); }));
    kv::Login* page = widget()->loginPage();
    child<QPushButton>(page, "addAccountButton")->click();
    kv::LoginRegisterAccount* dialog = page->registerDialog();
    EXPECT_TRUE(dialog->isVisible());
    return dialog;
  }
  static void fill(kv::LoginRegisterAccount* dialog, const char* name, const char* host, const char* port) {
    for (const auto& [field, value] :
         {std::pair{"directoryName", name}, std::pair{"directoryEdit", host}, std::pair{"directoryPort", port}})
      dialog->findChild<QLineEdit*>(QString::fromLatin1(field))->setText(QString::fromUtf8(value));
  }
  static QLineEdit* field(kv::LoginRegisterAccount* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
  }
  static void clickRegister(kv::LoginRegisterAccount* dialog) {
    dialog->findChild<QPushButton*>(QStringLiteral("registerButton"))->click();
  }
  static QLabel* errorLine(kv::LoginRegisterAccount* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("errorLabel"));
  }
  // The local entry is left out, so an empty list means that no directory is registered.
  QStringList tileTitles() const {
    QStringList titles;
    for (const kv::DirectoryItemWidget* tile : widget()->loginPage()->itemWidgets())
      if (!tile->directoryItem().isLocal()) titles << tile->directoryItem().name();
    return titles;
  }
};

TEST_F(RegistrationTest, FormChecksComeFirstAndAKnownAddressChangesNothing) {
  kv::DirectoryItem known(false);
  known.setName(QStringLiteral("Known"));
  known.setDirectoryAddress(QStringLiteral("10.1.2.3"), 8443);
  {
    // This controller exists only to store the known address through its database. It is gone
    // before openDialog makes the next one, which therefore has to read the entry from the file,
    // as after a restart of the hub.
    mController = std::make_unique<kv::HubController>(mLocalSettings, kv::HubSettings::HubSettingsPath(), mBlockId);
    ASSERT_TRUE(users()->directoryDatabase()->addDirectory(known));
    mController.reset();
  }
  kv::LoginRegisterAccount* dialog = openDialog();
  EXPECT_EQ(text(field(dialog, "directoryPort")->text()), "443");
  // The exact bytes are kept, so that even a rewrite with the same entries in another form would
  // be noticed. The check that there are some gives the later comparisons their meaning.
  const QByteArray before = fileBytes(kv::DirectoryDatabase::FilePath());
  ASSERT_FALSE(before.isEmpty());

  const struct {
    // The first row leaves everything empty and expects the host's message, so the host is checked
    // before the port. The "Other" rows show that an address is known by host and port, whatever
    // its name, and that the port is compared as a number: "08443", "+8443" and "8,443" all mean
    // 8443.
    const char *name, *host, *port, *error;
  } cases[] = {
      {"", "", "", "Directory host is required and cannot be empty"},
      {"X", "example.org", "", "Directory port is required and cannot be empty"},
      // The validator lets a sixth digit's worth stand while it is typed.
      {"X", "example.org", "70000", "Directory port must be a number from 0 to 65535"},
      // Another name for a registered address.
      {"Other", "10.1.2.3", "8443", "Unable to register an directory already registered"},
      // The same port written otherwise: the validator lets these stand.
      {"Other", "10.1.2.3", "08443", "Unable to register an directory already registered"},
      {"Other", "10.1.2.3", "+8443", "Unable to register an directory already registered"},
      {"Other", "10.1.2.3", "8,443", "Unable to register an directory already registered"},
  };
  for (const auto& c : cases) {
    fill(dialog, c.name, c.host, c.port);
    clickRegister(dialog);
    EXPECT_EQ(text(dialog->errorMessage()), c.error) << c.port;
    EXPECT_TRUE(errorLine(dialog)->isVisible()) << c.error;
    EXPECT_TRUE(dialog->isEnabled()) << c.error;
    EXPECT_EQ(mHandler->currentState(), 1) << c.error;
    EXPECT_EQ(fileBytes(kv::DirectoryDatabase::FilePath()), before) << c.error;
  }
  EXPECT_EQ(tileTitles(), QStringList({QStringLiteral("Known")}));

  // The port field takes whole numbers from 0 only.
  QLineEdit* port = field(dialog, "directoryPort");
  port->clear();
  // The characters arrive one at a time, so the validator judges each. It drops the minus sign and
  // the letters and keeps the digits: "-4a4x3" becomes "443".
  QTest::keyClicks(port, QStringLiteral("-4a4x3"));
  EXPECT_EQ(text(port->text()), "443");
  port->setText(QStringLiteral("65535"));
  EXPECT_TRUE(port->hasAcceptableInput());

  // Closing empties the form; opened again it holds "443" and no error.
  dialog->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  EXPECT_FALSE(dialog->isVisible());
  child<QPushButton>(widget()->loginPage(), "addAccountButton")->click();
  EXPECT_EQ(text(port->text()), "443");
  EXPECT_TRUE(field(dialog, "directoryEdit")->text().isEmpty());
  EXPECT_TRUE(field(dialog, "directoryName")->text().isEmpty());
  EXPECT_FALSE(errorLine(dialog)->isVisible());
}

TEST_F(RegistrationTest, FailedOrRefusedConnectionLeavesNoTrace) {
  kv::LoginRegisterAccount* dialog = openDialog();
  // An unreachable directory, whose sign-in the handler is told failed.
  fill(dialog, "Nowhere", "127.0.0.1", "1");
  clickRegister(dialog);
  // The dialog is locked while the connection is open, so the form cannot be sent twice.
  EXPECT_FALSE(dialog->isEnabled());
  ASSERT_EQ(mHandler->currentState(), 11);
  // The entry is stored and has its tile before the outcome is known. This is why a failure or a
  // cancel must take both away again, which the checks below follow.
  EXPECT_EQ(storedAddresses(), QStringList({QStringLiteral("127.0.0.1:1")}));
  EXPECT_EQ(tileTitles(), QStringList({QStringLiteral("Nowhere")}));
  mHandler->onAuthenticated(QString(), {}, 0, 0, QStringLiteral("Directory unreachable"));
  ASSERT_TRUE(hubtest::WaitFor([&] { return !dialog->errorMessage().isEmpty(); }));
  EXPECT_TRUE(dialog->errorMessage().contains(QStringLiteral("Directory unreachable"))) << text(dialog->errorMessage());
  EXPECT_TRUE(dialog->isEnabled());
  EXPECT_TRUE(errorLine(dialog)->isVisible());
  EXPECT_TRUE(storedAddresses().isEmpty());
  // The tile and the state may change at different moments after the failure, so the wait is for
  // both together.
  ASSERT_TRUE(hubtest::WaitFor([&] { return tileTitles().isEmpty() && mHandler->currentState() == 1; }));
  EXPECT_FALSE(widget()->waitWidget()->isVisible());
  // The typed values stay for a correction.
  EXPECT_EQ(text(field(dialog, "directoryEdit")->text()), "127.0.0.1");
  EXPECT_EQ(text(field(dialog, "directoryPort")->text()), "1");

  // Signed in elsewhere the handler refuses another connection: the entry
  // goes again and the dialog shows the handler's reason.
  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}));
  fill(dialog, "Later", "127.0.0.1", "2");
  clickRegister(dialog);
  // The refusal comes back during the click itself, so there is no wait here. The handler keeps
  // its sign-in and stays in state 3.
  EXPECT_EQ(text(dialog->errorMessage()), "Invalid state");
  EXPECT_TRUE(dialog->isEnabled());
  EXPECT_EQ(mHandler->currentState(), 3);
  EXPECT_FALSE(storedAddresses().contains(QStringLiteral("127.0.0.1:2"))) << text(storedAddresses().join(' '));
  EXPECT_FALSE(tileTitles().contains(QStringLiteral("Later")));
}

TEST_F(RegistrationTest, CancelledConnectionLeavesNoTraceAndTheSameAddressRegistersAgain) {
  kv::LoginRegisterAccount* dialog = openDialog();
  fill(dialog, "Nowhere", "127.0.0.1", "1");
  clickRegister(dialog);
  ASSERT_EQ(mHandler->currentState(), 11);
  // The wait's cancel button: the handler goes back to state 1 without a
  // failure text.
  mHandler->cancelOperation(11);
  // A cancel gives no text to wait for, so the sign of its end is the dialog being usable again
  // together with the handler's return to state 1.
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 1 && dialog->isEnabled(); }));
  EXPECT_TRUE(storedAddresses().isEmpty()) << text(storedAddresses().join(' '));
  EXPECT_TRUE(tileTitles().isEmpty());
  // A second try with the same values is a new registration.
  clickRegister(dialog);
  // The form was not filled again, so the cancel must have kept its values. Had the entry stayed
  // behind, this click would be refused as an address already registered, and the state would
  // still be 1.
  EXPECT_EQ(mHandler->currentState(), 11) << text(dialog->errorMessage());
  EXPECT_EQ(storedAddresses(), QStringList({QStringLiteral("127.0.0.1:1")}));
  mHandler->onAuthenticated(QString(), {}, 0, 0, QStringLiteral("Directory unreachable"));
  ASSERT_TRUE(hubtest::WaitFor([&] { return !dialog->errorMessage().isEmpty() && mHandler->currentState() == 1; }));
  EXPECT_TRUE(storedAddresses().isEmpty());
}

TEST_F(RegistrationTest, SuccessfulConnectionClosesTheDialogAndKeepsTheEntry) {
  const Map state = hubtest::DirectoryState();
  ASSERT_FALSE(state.empty()) << "no test directory state in " << QZ_TESTDIRECTORY_STATE;
  hubtest::PrepareDirectorySignIn(text(mFolder.filePath(QStringLiteral("browser.log"))));
  const QByteArray port = QByteArray::number(static_cast<qlonglong>(state.getValuePath("https", {}, '/').toInteger()));
  kv::LoginRegisterAccount* dialog = openDialog();
  int registered = 0;
  QObject::connect(dialog, &kv::LoginRegisterAccount::registerDirectory, [&registered] { ++registered; });
  fill(dialog, "Test directory", "localhost", port.constData());
  clickRegister(dialog);
  ASSERT_EQ(mHandler->currentState(), 11);
  ASSERT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() != 11; }, 30000));
  ASSERT_EQ(mHandler->currentState(), 3) << text(dialog->errorMessage());
  ASSERT_TRUE(hubtest::WaitFor([&] { return frame()->isVisible(); }));
  // Asked relative to the login page: that page is hidden after the sign-in, so a plain isVisible
  // would be false even for a dialog that had not closed.
  EXPECT_FALSE(dialog->isVisibleTo(widget()->loginPage()));
  // Counted from before the click to the end of the sign-in. The dialog must announce the
  // registration once, not at the click and again at the success.
  EXPECT_EQ(registered, 1);
  EXPECT_EQ(storedAddresses(), QStringList({QStringLiteral("localhost:") + QString::fromLatin1(port)}));
  EXPECT_EQ(tileTitles(), QStringList({QStringLiteral("Test directory")}));
  // Ready for the next registration.
  EXPECT_EQ(text(field(dialog, "directoryPort")->text()), "443");
  EXPECT_TRUE(field(dialog, "directoryEdit")->text().isEmpty());
  hubtest::SendAction(widget(), QStringLiteral("Exit"));
  EXPECT_TRUE(hubtest::WaitFor([&] { return mHandler->currentState() == 23; }));
}

TEST_F(RegistrationTest, AnEntryThatCannotBeSavedIsNotRegistered) {
  kv::LoginRegisterAccount* dialog = openDialog();
  const QByteArray before = fileBytes(kv::DirectoryDatabase::FilePath());
  const QStringList tilesBefore = tileTitles();
  const QStringList storedBefore = storedAddresses();
  fill(dialog, "Full", "full.example", "443");
  {
    // Inside this scope writing the file fails with "File too large", as a full disk would make it
    // fail in another way. The scope covers only the click, so that the second try below can write
    // again.
    const qztest::ScopedFileSizeLimit fullDisk(8);
    clickRegister(dialog);
  }
  // No connection, the reason shown, the dialog ready for another try.
  EXPECT_EQ(mHandler->currentState(), 1);
  EXPECT_TRUE(dialog->errorMessage().contains(kv::DirectoryDatabase::FilePath()) &&
              dialog->errorMessage().contains(QStringLiteral("File too large")))
      << text(dialog->errorMessage());
  EXPECT_TRUE(errorLine(dialog)->isVisible());
  EXPECT_TRUE(dialog->isEnabled());
  // A failed save must leave the old file whole, neither cut short nor half written, because it
  // holds the other registered directories.
  EXPECT_EQ(fileBytes(kv::DirectoryDatabase::FilePath()), before);
  EXPECT_EQ(tileTitles(), tilesBefore);
  // The database knows an entry by host and port joined with an underscore. The entry must be gone
  // from memory as well as from the file, or the second try would be refused as already
  // registered.
  EXPECT_FALSE(users()->directoryDatabase()->exist(QStringLiteral("full.example_443")));

  // With room again the same values register.
  clickRegister(dialog);
  EXPECT_EQ(mHandler->currentState(), 11) << text(dialog->errorMessage());
  EXPECT_EQ(storedAddresses(), storedBefore + QStringList({QStringLiteral("full.example:443")}));
  mHandler->onAuthenticated(QString(), {}, 0, 0, QStringLiteral("Directory unreachable"));
  // The earlier text is still in the line: wait for the new one.
  ASSERT_TRUE(hubtest::WaitFor([&] {
    // The wait asks for the new text and not just for any, and for state 1 as well, because the
    // stored entry is taken back on the way there.
    return dialog->errorMessage().contains(QStringLiteral("Directory unreachable")) && mHandler->currentState() == 1;
  }));
  EXPECT_EQ(storedAddresses(), storedBefore);
}

// --- The parameters page, the extensions panel and the About box -------------

TEST_F(HubFrameTest, ParametersPageShowsTheAccountAndSavesAnOptionOnlyWhenItChanges) {
  writeLocalManager(true, QStringLiteral("6.0.0"));
  startWindows(mBlockId);
  kv::ParametersView* page = frame()->parametersPage();
  auto* lastBuild = child<QCheckBox>(page, "useLastBuild");
  auto* localServer = child<QCheckBox>(page, "startLocalServer");
  // Before a sign-in the form's texts stay; the second option still
  // follows the local VAZ manager.
  ASSERT_EQ(users()->currentAccount(), nullptr);
  // The page's slot is called directly to show that it copes with having no account: it leaves the
  // account's fields alone and still updates the server option.
  page->onStateChanged(0, 1);
  EXPECT_EQ(text(child<QLabel>(page, "loginName")->text()), "Login name");
  EXPECT_TRUE(localServer->isEnabled());
  // isHidden asks for the widget's own flag. isVisible would be false in any case, since the page
  // around it is not showing.
  EXPECT_TRUE(localServer->isHidden());
  EXPECT_TRUE(child<QWidget>(page, "mainLocalServerFrame")->isHidden());
  EXPECT_TRUE(child<QLabel>(page, "errorMessage")->isHidden());

  // The sign-in is made with a port of its own, so that the page can show 2702 only by taking it
  // from the account.
  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}), 2702);
  kv::client::AccountItem* account = users()->currentAccount();
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(text(child<QLabel>(page, "directoryPort")->text()), "2702");
  EXPECT_EQ(text(child<QLabel>(page, "directoryHost")->text()), "127.0.0.1");
  EXPECT_EQ(text(child<QLabel>(page, "loginName")->text()), text(account->getLogin()));
  EXPECT_TRUE(child<QWidget>(page, "directoryFrame")->isEnabled());
  EXPECT_TRUE(child<QWidget>(page, "offlineModeLabel")->isHidden());
  EXPECT_EQ(lastBuild->isChecked(), account->isStartOnLastBuild());

  // The account's changed signal stands for a save here. The expected values are all relative to
  // the value held at this point, so the test does not depend on the option's default.
  QSignalSpy saves(account, &kv::client::AccountItem::changed);
  const bool held = account->isStartOnLastBuild();
  // A refresh sets the boxes to what the account holds: no save.
  page->updateOptions();
  // Setting a box to the value it already has sends nothing in Qt. Together with updateOptions
  // this covers both ways in which a mere redisplay could cause a save.
  lastBuild->setChecked(held);
  EXPECT_EQ(saves.count(), 0);
  lastBuild->setChecked(!held);
  EXPECT_EQ(saves.count(), 1);
  EXPECT_EQ(account->isStartOnLastBuild(), !held);
  // The accounts file holds the new value.
  const QString stored =
      QString::fromUtf8(fileBytes(kv::client::AccountDatabase::GetAccountFilePath())).remove(QRegularExpression("\\s"));
  // White space was removed above, so the check does not depend on how the file is laid out. The
  // file must hold the opposite of the earlier value, hence "false" when held was true.
  EXPECT_TRUE(stored.contains(QStringLiteral("\"startOnLastBuild\":") + (held ? "false" : "true"))) << text(stored);

  // The second option is offered only with the expected local VAZ manager;
  // the box keeps showing the account's flag.
  account->setLaunchLocalServerOnStart(true);
  // The option needs both an installed manager and the expected version; the first two rows each
  // lack one of them. The box stays checked in all three, so a manager that is missing for a while
  // does not cost the user the setting.
  const struct {
    bool installed;
    const char* version;
    bool enabled;
  } managers[] = {{true, "2.0.0", false}, {false, "6.0.0", false}, {true, "6.0.0", true}};
  for (const auto& m : managers) {
    writeLocalManager(m.installed, QString::fromLatin1(m.version));
    // A change from 3 to 3 moves nothing and serves to make the page look at the manager again.
    page->onStateChanged(3, 3);
    EXPECT_EQ(localServer->isEnabled(), m.enabled) << m.installed << m.version;
    EXPECT_TRUE(localServer->isChecked()) << m.installed << m.version;
  }
}

TEST_F(HubFrameTest, ParametersPageRestoresAnOptionThatCannotBeSaved) {
  startWindows(mBlockId);
  signIn(hubtest::BuildListJson({hubtest::BuildJson("b1", "p1", "One", "2026-01-02T03:04:05")}));
  kv::ParametersView* page = frame()->parametersPage();
  auto* lastBuild = child<QCheckBox>(page, "useLastBuild");
  kv::client::AccountItem* account = users()->currentAccount();
  ASSERT_NE(account, nullptr);
  const bool held = account->isStartOnLastBuild();
  // Box and account have to agree before the failing change. Otherwise setting the box might be no
  // change at all and no save would be tried.
  ASSERT_EQ(lastBuild->isChecked(), held);
  const QString path = kv::client::AccountDatabase::GetAccountFilePath();
  const QByteArray before = fileBytes(path);
  {
    const qztest::ScopedFileSizeLimit fullDisk(8);
    lastBuild->setChecked(!held);
  }
  // The save fails within the click, and both the account's flag and the box must return to the
  // old value. If only one did, the page would show something the account does not hold.
  EXPECT_EQ(account->isStartOnLastBuild(), held);
  EXPECT_EQ(lastBuild->isChecked(), held);
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_TRUE(child<QLabel>(page, "errorMessage")->isVisibleTo(page));
  EXPECT_TRUE(page->errorMessage().contains(path) && page->errorMessage().contains(QStringLiteral("File too large")))
      << text(page->errorMessage());

  // With room again the change is saved.
  lastBuild->setChecked(!held);
  // The same call as under the limit works as a change again only because the box was put back in
  // between.
  EXPECT_EQ(account->isStartOnLastBuild(), !held);
  EXPECT_NE(fileBytes(path), before);
}

TEST_F(HubFrameTest, ExtensionsPanelShowsTheVersionsOfTheHubAndTheLocalManager) {
  makeController();
  const struct {
    bool installed;
    const char* version;
    const char* shown;
    bool description, incompatible;
    const char* icon;
  } cases[] = {
      {true, "6.0.0", "6.0.0", true, false, ":/icons/icons/localServer.png"},
      {true, "2.0.0", "2.0.0", false, true, ":/icons/icons/localServer.png"},
      {false, "", "not installed", true, false, ":/icons/icons/localServer_disabled.png"},
  };
  for (const auto& c : cases) {
    writeLocalManager(c.installed, QString::fromLatin1(c.version));
    // A new panel for each row, made after the manager is written, so the labels are checked as
    // they are filled at construction. No sign-in is needed, and the controller is not started
    // here.
    kv::ExtensionsWidget panel(mController->connectionHandler(), nullptr);
    EXPECT_EQ(panel.size(), QSize(512, 230));
    // The hub's own version is written out here, so this text has to change together with the
    // version of the hub.
    EXPECT_EQ(text(child<QLabel>(&panel, "clientVersion")->text()), "3.2.18");
    EXPECT_EQ(text(child<QLabel>(&panel, "localServerVersion")->text()), c.shown);
    // The description and the version error take turns: an outdated manager shows the error in
    // place of the description, while a missing one shows the description. The frame below is
    // disabled only for the missing manager and stays enabled for the outdated one.
    EXPECT_EQ(child<QWidget>(&panel, "localServerDescription")->isVisibleTo(&panel), c.description) << c.shown;
    EXPECT_EQ(child<QWidget>(&panel, "localServerVersionError")->isVisibleTo(&panel), c.incompatible) << c.shown;
    EXPECT_EQ(child<QWidget>(&panel, "mainLocalServerFrame")->isEnabled(), c.installed) << c.shown;
    // Pixmaps have no comparison by content, so both sides are turned into images, which compare
    // pixel by pixel.
    EXPECT_EQ(child<QLabel>(&panel, "localServerIcon")->pixmap(Qt::ReturnByValue).toImage(),
              QPixmap(QString::fromLatin1(c.icon)).toImage())
        << c.shown;
  }
}

TEST_F(HubFrameTest, HelpMenuShowsTheExtensionsPanelAndRunsTheAboutBoxModally) {
  startWindows(mBlockId);
  EXPECT_FALSE(widget()->extensionsPanel()->isVisible());
  entry(widget()->helpMenu(), "Extensions")->trigger();
  EXPECT_TRUE(widget()->extensionsPanel()->isVisible());
  EXPECT_TRUE(widget()->extensionsPanel()->windowFlags().testFlag(Qt::Popup));
  // An open popup takes the mouse and keyboard input, so it is closed before the About box comes
  // up.
  widget()->extensionsPanel()->close();

  QString unused;
  // Set up before the trigger, because the About box runs modally and the trigger returns only
  // once the box is closed. Its text does not matter here; reaching the last check with the box
  // hidden is the result.
  closeNextModal(unused);
  entry(widget()->helpMenu(), "About")->trigger();
  EXPECT_FALSE(widget()->aboutDialog()->isVisible());
}

