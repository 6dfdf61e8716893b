/*
 * Checks the main widget's header and window controls at three levels: free functions that turn
 * ids, a file name and a colour into text and style, a bare KevraneWidget fed by hand, and a
 * widget wired to a session and a context. Children are looked up by object name, so those names
 * are part of what is tested. State is read from isHidden, text and styleSheet, since many of
 * these widgets are never shown. Where the context updates asynchronously, the tests settle before
 * they read, because an earlier read could see the state before the change.
 */
#include "ContextFixture.h"
#include "ViewerWith3DView.h"
#include "ViewerWithBuild.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/HeaderStatus.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using kv::client::ConfContext;
using kv::client::ConfigurationList;
using kv::client::KevraneWidget;
namespace headerstatus = kv::client::headerstatus;
using tIds = std::vector<std::string>;

// Stands in for the desktop's program: records what it was asked to open.
class UrlRecorder : public QObject {
  Q_OBJECT
public:
  // Kept in call order, so a test can check both how often something was opened and with which
  // url.
  QList<QUrl> urls;
public slots:
  // QDesktopServices finds this slot through the name "open" given to setUrlHandler, so it must
  // stay a slot that takes a single QUrl.
  void open(const QUrl& url) { urls.append(url); }
};

// An absent property converts to an empty list, so a comparison fails instead of crashing. A class
// stored as a single string comes back as a list of one.
QStringList textClass(const QWidget* widget) { return widget->property("class").toStringList(); }

// Ids missing from the list are dropped before counting: {"unknown", "a"} reads "A", as if only a
// were active. Two known ids give a count with the names in the tool tip, in the order of the
// active ids rather than the list's.
TEST(LumerisPluginHeaderStatus, ConfigurationButtonCountsTheKnownActiveConfigurations) {
  ConfigurationList statics;
  statics.insert({"a", QStringLiteral("A"), QString()});
  statics.insert({"b", QStringLiteral("B"), QString()});
  struct Case {
    tIds active;
    QString text;
    QString toolTip;
    bool italic;
  };
  const Case cases[] = {
      {{"a", "b"}, QStringLiteral("2 configurations"), QStringLiteral("A\nB"), false},
      {{"b", "a"}, QStringLiteral("2 configurations"), QStringLiteral("B\nA"), false},
      {{"b"}, QStringLiteral("B"), QString(), false},
      {{"unknown", "a"}, QStringLiteral("A"), QString(), false},
      {{"unknown"}, QStringLiteral("Unconfigured"), QString(), true},
      {{}, QStringLiteral("Unconfigured"), QString(), true},
  };
  for (const Case& c : cases) {
    const headerstatus::ButtonText button = headerstatus::configurationButton(c.active, statics);
    EXPECT_EQ(button.text, c.text);
    EXPECT_EQ(button.toolTip, c.toolTip);
    EXPECT_EQ(button.italic, c.italic);
  }
}

// A match needs the whole sequence: {"c2"} is only part of {"c2", "c3"} and {"c3", "c2"} is its
// reverse, so both are refused. An empty selection is refused too once there are groups.
TEST(LumerisPluginHeaderStatus, ConfigurationIsAuthorizedOnlyByAGroupInTheSameOrder) {
  const std::vector<tIds> groups{{"c1"}, {"c2", "c3"}};
  EXPECT_TRUE(headerstatus::isConfigurationAuthorized(groups, {"c2", "c3"}));
  EXPECT_TRUE(headerstatus::isConfigurationAuthorized(groups, {"c1"}));
  EXPECT_FALSE(headerstatus::isConfigurationAuthorized(groups, {"c1", "c2"}));
  EXPECT_FALSE(headerstatus::isConfigurationAuthorized(groups, {"c3", "c2"}));
  EXPECT_FALSE(headerstatus::isConfigurationAuthorized(groups, {"c2"}));
  EXPECT_FALSE(headerstatus::isConfigurationAuthorized(groups, {}));
  // A task without groups never warns.
  EXPECT_TRUE(headerstatus::isConfigurationAuthorized({}, {"c1", "c2"}));
}

// The folder is cut from the session's path and the flag puts "* " in front. An empty path gives
// the italic placeholder, and an empty colour falls back to #474747 so that the frame still gets a
// complete rule.
TEST(LumerisPluginHeaderStatus, SessionNameAndTaskLine) {
  const headerstatus::ButtonText modified = headerstatus::sessionName(QStringLiteral("/tmp/x/review.oo"), true);
  EXPECT_EQ(modified.text, QStringLiteral("* review.oo"));
  EXPECT_FALSE(modified.italic);
  const headerstatus::ButtonText unnamed = headerstatus::sessionName(QString(), false);
  EXPECT_EQ(unnamed.text, QStringLiteral("Unnamed session"));
  EXPECT_TRUE(unnamed.italic);
  EXPECT_EQ(headerstatus::taskLineStyleSheet(QStringLiteral("#554EA6")),
            QStringLiteral("#bottomHeaderFrame{border-color:\"#554EA6\";}"));
  EXPECT_EQ(headerstatus::taskLineStyleSheet(QString()), QStringLiteral("#bottomHeaderFrame{border-color:\"#474747\";}"));
}

// One widget goes through its states in order, and later steps build on earlier ones: the previous
// ids read after the switch to the second context are those last set on the first.
TEST(LumerisPluginHeaderStatus, HeaderWidgetsFollowTheWatchedConfigurationContext) {
  KevraneWidget widget(nullptr, nullptr);
  auto* button = widget.findChild<QPushButton*>(QStringLiteral("configurationButton"));
  auto* warning = widget.findChild<QLabel*>(QStringLiteral("confWarningLabel"));
  auto* loader = widget.findChild<QWidget*>(QStringLiteral("confLoaderWidget"));
  auto* session = widget.findChild<QLabel*>(QStringLiteral("sessionNameLabel"));
  auto* line = widget.findChild<QFrame*>(QStringLiteral("bottomHeaderFrame"));
  // findChild gives null when the name or the type does not match, and the lines below use these
  // pointers unchecked.
  ASSERT_TRUE(button && warning && loader && session && line);
  // Neither a session nor a context has been given yet, so these are the widget's starting values.
  EXPECT_EQ(button->text(), QStringLiteral("Unconfigured"));
  EXPECT_EQ(textClass(button), QStringList{QStringLiteral("textItalic")});
  EXPECT_EQ(session->text(), QStringLiteral("Unnamed session"));
  EXPECT_EQ(line->styleSheet(), QStringLiteral("#bottomHeaderFrame{border-color:\"#474747\";}"));
  widget.setTaskColour(QStringLiteral("#554EA6"));
  EXPECT_EQ(line->styleSheet(), QStringLiteral("#bottomHeaderFrame{border-color:\"#554EA6\";}"));

  kv::client::Session reviewSession;
  widget.setHeaderSession(&reviewSession);
  // Set after the session was handed over, so the label must follow the change and not a value
  // read once at connection.
  reviewSession.setSessionFile(QDir::temp().filePath(QStringLiteral("review.oo")));
  EXPECT_EQ(session->text(), QStringLiteral("review.oo"));
  EXPECT_EQ(textClass(session), QStringList{QStringLiteral("textNormal")});

  // Held by pointer so that it can be destroyed in the middle of the test while the widget lives
  // on.
  auto first = std::make_unique<ConfContext>();
  first->setActiveConfs({"c1", "c2"});
  widget.watchConfContext(first.get());
  EXPECT_TRUE(widget.getPreviousConfigurationIds().empty());
  const std::vector<tIds> groups{{"c1"}, {"c2", "c3"}};
  widget.updateConfigurationAuthorized(groups);
  // {"c1", "c2"} takes ids from both groups without equalling either, so the warning shows. {"c2",
  // "c3"}, set next, is the second group as a whole.
  EXPECT_FALSE(warning->isHidden());
  first->setActiveConfs({"c2", "c3"});
  widget.updateConfigurationAuthorized(groups);
  EXPECT_TRUE(warning->isHidden());

  // The loader shows while the context recomputes.
  emit first->asyncDocumentStartUpdate();
  EXPECT_FALSE(loader->isHidden());
  emit first->asyncDocumentUpdateDone();
  EXPECT_TRUE(loader->isHidden());

  // Declared after the widget and therefore destroyed before it: the widget outlives the context
  // it follows at the end of the test.
  ConfContext second;
  widget.watchConfContext(&second);
  // The previous ids are the last ones active in the first context, which is still alive at this
  // point.
  EXPECT_EQ(widget.getPreviousConfigurationIds(), (tIds{"c2", "c3"}));
  // The first context is no longer followed.
  emit first->asyncDocumentStartUpdate();
  EXPECT_TRUE(loader->isHidden());

  // The previous context deleted with its visual context: no previous ids
  // instead of a read of freed memory.
  first.reset();
  EXPECT_TRUE(widget.getPreviousConfigurationIds().empty());
}

// Here the deleted context is the one being followed, not an earlier one as in the test above.
TEST(LumerisPluginHeaderStatus, TheFollowedContextDeletedLeavesTheNeutralButton) {
  KevraneWidget widget(nullptr, nullptr);
  auto* button = widget.findChild<QPushButton*>(QStringLiteral("configurationButton"));
  auto* warning = widget.findChild<QLabel*>(QStringLiteral("confWarningLabel"));
  auto context = std::make_unique<ConfContext>();
  context->setActiveConfs({"c1"});
  widget.watchConfContext(context.get());
  widget.updateConfigurationAuthorized({{"c2"}});
  EXPECT_FALSE(warning->isHidden());
  context.reset();
  EXPECT_EQ(button->text(), QStringLiteral("Unconfigured"));
  // The same groups warned a moment ago. Having no context must not be treated as an empty
  // selection, which isConfigurationAuthorized refuses when there are groups.
  widget.updateConfigurationAuthorized({{"c2"}});
  EXPECT_TRUE(warning->isHidden());
}

// Gives these tests their own suite name; the session, the context and the helpers come from the
// base.
class LumerisPluginHeaderContext : public lumerisplugintest::ContextFixture {};

TEST_F(LumerisPluginHeaderContext, WarningFollowsTheActiveTaskAndItsApplicableConfiguration) {
  KevraneWidget widget(nullptr, nullptr);
  auto* warning = widget.findChild<QLabel*>(QStringLiteral("confWarningLabel"));
  ASSERT_TRUE(context->createVisualContext("vc"));
  context->setActiveVisualContextId("vc");
  widget.connectHeader(session.get(), context.get());
  Task task = addTask();
  auto* applicable = add(task, new kv::client::ApplicableConf());
  applicable->setApplicableConf({{"c1"}, {"c2", "c3"}});
  // {"c1", "c2"} matches neither group, so the lack of an active task is what keeps the warning
  // hidden at first.
  context->editConfContext()->setActiveConfs({"c1", "c2"});
  settle();
  EXPECT_TRUE(warning->isHidden()) << "no active task yet";

  // With the auto switch on, activating the task could apply its first group {"c1"} and replace
  // the selection that the warning needs.
  widget.setAutoSwitchEnabled(false);
  context->setActiveTask(task.id);
  context->setActiveApplicableConfId(applicable->getContentId());
  settle();
  EXPECT_FALSE(warning->isHidden());

  // The selection now equals the second group, so the warning has to go.
  context->editConfContext()->setActiveConfs({"c2", "c3"});
  widget.updateConfigurationAuthorized();
  EXPECT_TRUE(warning->isHidden());

  // The groups changed under a watched applicable configuration.
  applicable->setApplicableConf({{"c1"}});
  // Nothing is called on the widget and nothing settles in between: the change of groups must
  // reach the warning directly. {"c2", "c3"} does not match {"c1"}, the only group left.
  EXPECT_FALSE(warning->isHidden());
  // One without any group never warns.
  applicable->setApplicableConf({});
  EXPECT_TRUE(warning->isHidden());

  // The task gone: nothing to warn about.
  applicable->setApplicableConf({{"c1"}});
  // The group was put back first, so the selection is unauthorized again and a hidden warning can
  // only come from the task going away.
  context->setActiveTask(QByteArray());
  settle();
  EXPECT_TRUE(warning->isHidden());
}

// With the auto switch on, a task whose applicable configuration has groups
// applies its first group, unless one of its groups is what the view
// showed before; with it off, what the view showed stays.
using LumerisPluginHeaderAutoSwitch = lumerisplugintest::BuildWithConfigurations;

TEST_F(LumerisPluginHeaderAutoSwitch, WithTheAutoSwitchOnATaskAppliesItsFirstGroup) {
  kv::client::Session session;
  session.initialize(mViewer->application());
  session.newSession();
  // The rounds below apply configurations by id, so a wrong number of loaded ones stops the test
  // here, where the cause is plain.
  ASSERT_EQ(session.getStaticConfigurations().size(), 3u);
  kv::client::Context context(nullptr, &session, nullptr);
  KevraneWidget widget(nullptr, nullptr);
  widget.connectHeader(&session, &context);
  auto* task = new kv::asset::Container();
  ASSERT_TRUE(session.editAssetSession()->addContainer(task, -1));
  auto* applicable = new kv::client::ApplicableConf();
  ASSERT_TRUE(task->addContent(applicable, nullptr, true));
  applicable->setApplicableConf({{"c2"}, {"c1", "c10"}});
  // The shown configurations are worked out on the data session's threads:
  // settled once the active view's update has come back, however loaded
  // the machine is.
  const auto settle = [&context] {
    const kv::client::ConfContext* conf = context.getConfContext();
    // A missing context counts as settled. Otherwise both conditions are needed, since an update
    // that has ended can still have signals waiting to be delivered.
    EXPECT_TRUE(adaptertest::WaitFor(
        [conf] { return !conf || (!conf->isAsyncDocumentUpdating() && !conf->hasAsyncDocumentPendingSignals()); }));
  };
  // Reads the ids from the session's settings model and not from the ConfContext, so it shows what
  // was applied to the session.
  const auto applied = [&session] {
    tIds ids;
    for (const ConfigurationList::Entry& entry : session.getSessionSettingsModel()->getActiveConfigurations())
      ids.push_back(entry.id);
    // Sorted so that the order in the model does not matter. As strings "c1" comes before "c10",
    // and the expected lists below are written in that order.
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  struct Case {
    const char* what;
    bool autoSwitch;
    tIds shownBefore;
    tIds applied;
  };
  // {"c10"} is only a part of the second group, so the auto switch replaces it with {"c2"}. {"c1",
  // "c10"} is a whole group and stays. With the switch off {"c10"} stays although no group allows
  // it.
  const Case cases[] = {
      {"the first group", true, {"c10"}, {"c2"}},
      {"the group shown before", true, {"c1", "c10"}, {"c1", "c10"}},
      {"off: what was shown", false, {"c10"}, {"c10"}},
  };
  // Gives each round its own view ids, "before0" and "after0", then "before1" and "after1",
  // because one context serves all the rounds.
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The view before the task's shows `shownBefore`; then the task's view.
    const QByteArray before = "before" + QByteArray::number(round);
    const QByteArray after = "after" + QByteArray::number(round++);
    ASSERT_TRUE(context.createVisualContext(before));
    ASSERT_TRUE(context.createVisualContext(after));
    context.setActiveVisualContextId(before);
    context.editConfContext()->setActiveConfs(c.shownBefore);
    // What the first view shows must have come through before the switch, since the choice for the
    // task's view depends on it.
    settle();
    // Must be set before the task and its applicable configuration are activated, as that is when
    // the flag decides the outcome.
    widget.setAutoSwitchEnabled(c.autoSwitch);
    context.setActiveVisualContextId(after);
    context.setActiveTask(task->getContainerId());
    context.setActiveApplicableConfId(applicable->getContentId());
    settle();
    // Polls, as the settings model may still change after the context has settled. The comparison
    // is repeated below so that a failure prints both lists.
    EXPECT_TRUE(adaptertest::WaitFor([&] { return applied() == c.applied; }, 10));
    EXPECT_EQ(applied(), c.applied);
    // Back to no task, so that activating the same task in the next round is a change again.
    context.setActiveApplicableConfId(QByteArray());
    context.setActiveTask(QByteArray());
    settle();
  }
}

TEST(LumerisPluginMainWindow, UserManualIsOpenedFromTheProgramFolderAsALocalFile) {
  const QString path = KevraneWidget::userManualPath();
  // Only the folder is checked; the file's name is left to userManualPath.
  EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(QCoreApplication::applicationDirPath()).filePath("manual"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  // A real manual may already lie beside the test program, so only a file made here is removed at
  // the end.
  const bool existed = QFile::exists(path);
  if (!existed) {
    // The enclosing block closes the file before the widget opens it and before it is removed.
    QFile manual(path);
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
  }
  UrlRecorder recorder;
  // Takes over file urls for the whole process, so showUserManual starts no program.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  KevraneWidget widget(nullptr, nullptr);
  widget.showUserManual();
  // The handler and the file go before the checks: a failed ASSERT returns at once and would leave
  // both behind, the handler pointing to a destroyed recorder.
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  if (!existed) QFile::remove(path);
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls.front(), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
  // Three slashes before an absolute path, not four.
  EXPECT_TRUE(recorder.urls.front().toString().startsWith(QStringLiteral("file:///")));
  EXPECT_FALSE(recorder.urls.front().toString().startsWith(QStringLiteral("file:////")));
  EXPECT_EQ(recorder.urls.front().toLocalFile(), QFileInfo(path).absoluteFilePath());
}

TEST(LumerisPluginMainWindow, ConfigurationActionsAreDeletedOnlyWhenRegistered) {
  lumerisplugintest::ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  kal::kalActionManager* actions = v.manager->getActionManager();
  // Without them the destruction leaves the manager's other actions alone.
  auto* other = new kal::kalAction(QStringLiteral("OtherAction"), QStringLiteral("Other"), actions);
  actions->addAction(other);
  // The configuration action is not registered yet, so the widget's destruction has to cope with a
  // lookup that finds nothing.
  auto absent = std::make_unique<KevraneWidget>(v.manager.get(), nullptr);
  absent.reset();
  EXPECT_EQ(actions->getActionByName("OtherAction"), other);

  auto* created = new kal::kalAction(QStringLiteral("NewConfigurationAction"), QStringLiteral("New"), actions);
  actions->addAction(created);
  // A QPointer turns null when its object is deleted, so the check below never touches the freed
  // action.
  QPointer<kal::kalAction> watched(created);
  auto present = std::make_unique<KevraneWidget>(v.manager.get(), nullptr);
  present.reset();
  EXPECT_TRUE(watched.isNull());
  // Deleting the action is not enough: a manager that still knew the name would hand out a
  // dangling pointer.
  EXPECT_EQ(actions->getActionByName("NewConfigurationAction"), nullptr);
  // Taken out of the manager before the delete, so that the manager keeps no pointer to it.
  actions->removeAction(other);
  delete other;
}

TEST(LumerisPluginMainWindow, ConnectionModeAndWindowButtons) {
  struct Case {
    bool connected;
    bool local;
    bool labelShown;
    QString text;
    // Whether the inactivity controller is there once the mode has been shown; of these cases,
    // only the connected one keeps it.
    bool controllerKept;
  };
  // The mail button shows exactly while connected.
  const Case cases[] = {
      {true, false, false, QString(), true},
      {false, true, true, QStringLiteral("STANDALONE"), false},
      {false, false, true, QStringLiteral("OFFLINE"), false},
  };
  // Each case gets a fresh widget, so a label or a controller left by one mode cannot pass for the
  // result of the next.
  for (const Case& c : cases) {
    KevraneWidget widget(nullptr, nullptr);
    widget.initializeWidget();
    widget.setInactivityTimeout(60000);
    widget.showConnectionMode(c.connected, c.local);
    auto* label = widget.findChild<QLabel*>(QStringLiteral("connectionMode"));
    ASSERT_NE(label, nullptr);
    // isHidden tells the widget's own flag. isVisible would be false in each case, because the
    // window is not shown here.
    EXPECT_EQ(!label->isHidden(), c.labelShown);
    if (c.labelShown) EXPECT_EQ(label->text(), c.text);
    EXPECT_EQ(widget.getInactivityController() != nullptr, c.controllerKept);
    EXPECT_EQ(widget.findChild<QPushButton*>(QStringLiteral("mailButton"))->isHidden(), !c.connected);
  }

  KevraneWidget widget(nullptr, nullptr);
  widget.initializeWidget();
  widget.resize(400, 300);
  widget.show();
  auto* maximize = widget.findChild<QPushButton*>(QStringLiteral("maximizeButton"));
  auto* grip = widget.findChild<QWidget*>(QStringLiteral("sizeGrip"));
  ASSERT_TRUE(maximize && grip);
  EXPECT_FALSE(maximize->isChecked());
  EXPECT_FALSE(grip->isHidden());
  widget.setWindowState(Qt::WindowMaximized);
  // Lets window events still in the queue be delivered before the button and the grip are read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(maximize->isChecked());
  EXPECT_TRUE(grip->isHidden());
  widget.setWindowState(Qt::WindowNoState);
  QCoreApplication::processEvents();
  EXPECT_FALSE(maximize->isChecked());
  EXPECT_FALSE(grip->isHidden());
}

TEST(LumerisPluginMainWindow, DocModeOpens1024By768OnThePrimaryScreen) {
  lumerisplugintest::ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  // Stored before restoreWindowGeometry is called, since that call is what has to honour it.
  v.manager->getSettings().setValue(QStringLiteral("docmode"), true);
  KevraneWidget* main = v.plugin->editKevraneWidget();
  main->restoreWindowGeometry();
  EXPECT_EQ(main->size(), QSize(1024, 768));
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // The Manhattan length adds the horizontal and the vertical offset, so 2 allows one pixel of
  // rounding in each direction when odd sizes are halved.
  EXPECT_LE((main->frameGeometry().center() - screenCentre).manhattanLength(), 2);
  // The checks above are EXPECTs, so this line is reached even when they fail and the flag does
  // not stay in the settings.
  v.manager->getSettings().remove(QStringLiteral("docmode"));
}

// Nothing here calls setTaskColour: the colour has to arrive through the context's active task. It
// is read without settling, so it must have changed by the time setActiveTask returns.
TEST(LumerisPluginMainWindow, TaskLineTakesTheColourOfTheActiveTasksType) {
  lumerisplugintest::StartedViewer started;
  ASSERT_TRUE(started.ok);
  auto* line = started.plugin->editKevraneWidget()->findChild<QFrame*>(QStringLiteral("bottomHeaderFrame"));
  ASSERT_NE(line, nullptr);
  kv::asset::Container* annotation = started.addTask();
  ASSERT_NE(annotation, nullptr);
  kv::client::Context* context = started.plugin->editContext();
  context->setActiveTask(annotation->getContainerId());
  EXPECT_EQ(line->styleSheet(), QStringLiteral("#bottomHeaderFrame{border-color:\"#554EA6\";}"));
  // No task (the consultation task): the neutral grey.
  context->setActiveTask(QByteArray());
  EXPECT_EQ(line->styleSheet(), QStringLiteral("#bottomHeaderFrame{border-color:\"#474747\";}"));
}

// Every widget's enabled flag and whether it carries a property of the
// disabler's, by object address.
std::map<QObject*, bool> enabledStates(QWidget& root, bool* marked) {
  // The root is put in by hand because findChildren returns only the descendants.
  std::map<QObject*, bool> states{{&root, root.isEnabled()}};
  for (QWidget* child : root.findChildren<QWidget*>()) {
    // isEnabled also turns false when an ancestor is disabled, so the map holds the effective
    // state and not only the widget's own setting.
    states[child] = child->isEnabled();
    for (const QByteArray& name : child->dynamicPropertyNames())
      if (name.startsWith("DKWF::")) *marked = true;
  }
  return states;
}

TEST(LumerisPluginMainWindow, BusyStatesDisableAllButTheWhiteListAndIdleRestores) {
  KevraneWidget widget(nullptr, nullptr);
  widget.initializeWidget();
  widget.resize(400, 300);
  widget.show();
  auto* close = widget.findChild<QPushButton*>(QStringLiteral("closeButton"));
  auto* minimize = widget.findChild<QPushButton*>(QStringLiteral("minimizeButton"));
  auto* maximize = widget.findChild<QPushButton*>(QStringLiteral("maximizeButton"));
  auto* grip = widget.findChild<QWidget*>(QStringLiteral("sizeGrip"));
  ASSERT_TRUE(close && minimize && maximize && grip);
  // A white-listed widget disabled before the busy period.
  minimize->setEnabled(false);
  bool marked = false;
  // Taken after the minimize button was disabled, so a correct restore has to bring that disabled
  // state back as well.
  const std::map<QObject*, bool> before = enabledStates(widget, &marked);

  using App = kal::qzDMIApplication;
  widget.onApplicationStatusChanged(App::AppStatusImporting);
  EXPECT_TRUE(close->isEnabled());
  EXPECT_TRUE(minimize->isEnabled()) << "white-listed: enabled while busy";
  EXPECT_TRUE(widget.get3DWidget()->isEnabled());
  EXPECT_FALSE(maximize->isEnabled());
  EXPECT_FALSE(grip->isEnabled()) << "no resizing while busy";
  // A second busy status without an idle one in between: if the states were saved anew here, idle
  // would bring back the disabled ones.
  widget.onApplicationStatusChanged(App::AppStatusExporting);
  EXPECT_FALSE(maximize->isEnabled());

  // The close button still takes the user's click while busy (its quit
  // path is taken off here: closing ends the application's event loop).
  QObject::disconnect(close, &QPushButton::clicked, &widget, nullptr);
  QSignalSpy clicked(close, &QPushButton::clicked);
  // Sent as a real mouse event, which a disabled button would ignore, leaving the count at 0.
  QTest::mouseClick(close, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);

  widget.onApplicationStatusChanged(App::AppStatusIdle);
  // enabledStates sets the flag but never clears it, so it is reset before the second call.
  marked = false;
  // The comparison covers the set of widgets as well as their flags, so a child left over from the
  // busy period fails it too.
  EXPECT_EQ(enabledStates(widget, &marked), before);
  EXPECT_FALSE(marked) << "no property of the disabler remains";
  EXPECT_FALSE(minimize->isEnabled());
}

} // namespace

#include "HeaderStatusTest.moc"
