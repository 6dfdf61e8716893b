// The task tabs and their bar over a started plug-in whose asset driver
// works on a database and an index of its own (the CouchDB and search-server
// stand-ins): cloud states against the plug-in's change watcher, menus,
// synchronisation through the real action, renaming with the cloud check,
// placement, scrolling, removal and drops.

#include "CloudViewer.h"
#include "ModalAnswers.h"

#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/SecurityEditorDialog.h>
#include <LumerisPlugin/SyncAction.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/TabTaskWidget.h>
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/Session.h>

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using lumerisplugintest::CloudViewer;

template <class tWidget = QWidget> tWidget* child(const QWidget* parent, const char* name) {
  auto* widget = parent->findChild<tWidget*>(QString::fromLatin1(name));
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

// The texts of a menu's entries, a submenu as "Title[entry,entry]", the
// plug-in's export and clone actions as "Export" and "Clone".
QStringList entries(const QMenu& menu) {
  QStringList texts;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) continue;
    if (action->menu())
      texts << action->text() + "[" + entries(*action->menu()).join(",") + "]";
    else if (qobject_cast<kv::client::ExportTasksAction*>(action))
      texts << "Export";
    else if (qobject_cast<kv::client::CloneTasksAction*>(action))
      texts << "Clone";
    else
      texts << action->text();
  }
  return texts;
}

// A tab whose connection to the cloud is the test's (the plug-in is only
// connected through the proxy service), and whose menu is read, not run.
class TestTab : public kv::client::TabTaskWidget {
public:
  using TabTaskWidget::TabTaskWidget;
  bool connected = true;
  QStringList menu;
  QAction* syncComment = nullptr;
  QVariant hoverDuringMenu;
  void openMenu() { on_mainButton_customContextMenuRequested(QPoint(1, 1)); }
  void refresh() { updateTabTaskWidget(); }

protected:
  bool isConnected() const override { return connected; }
  void execContextMenu(QMenu& shown, const QPoint&) override {
    menu = entries(shown);
    syncComment = findChild<QAction*>(QStringLiteral("actionSyncComment"));
    hoverDuringMenu = property("qzhover");
  }
};

class TestBar : public kv::client::TabSessionWidget {
public:
  using TabSessionWidget::TabSessionWidget;
  bool connected = false;

protected:
  bool isConnected() const override { return connected; }
};

struct TabsViewer : CloudViewer {
  explicit TabsViewer(const std::string& db) : CloudViewer(db) {
    if (!ok) return;
    plugin->editCommonServices()->setUserTeams({{"team-a", "Alpha"}});
    watcher = plugin->editAssetChangeWatcher();
    tasks = plugin->editSession()->editAssetSession();
    sync = action<kv::client::SyncAction>("SyncAction");
    ok = watcher && tasks && sync;
    QObject::connect(&frames, &QTimer::timeout, [this] { driver->onFrameUpdate(); });
    frames.start(5);
  }
  // Runs the event loop until the condition holds, at most 5 s.
  bool until(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
  }
  // A task of the session, the user's or that team's.
  kv::asset::Container* add(const QString& name, const QByteArray& team = {}) {
    std::unique_ptr<kv::asset::Container> made = task(name, {}, team);
    if (!tasks->addContainer(made.get(), -1)) return nullptr;
    return made.release();
  }
  // Marks the task stored at that revision, with nothing left to commit and
  // one earlier save whose comment is `comment`; writable by the user or
  // read-only.
  void share(kv::asset::Container& local, const QByteArray& revision, bool writable,
             const QByteArray& comment = "note") {
    auto info = local.getRevisionInfo();
    info.mRevision = revision;
    kv::asset::ContainerInterface::ContainerRevisionHistoryItem save;
    save.mSaveDate = 1700000000;
    save.mSaveUserId = "someone";
    save.mComputerName = "host";
    save.mComment = comment;
    save.mCommitTypeFlags = 2;
    info.mHistory = {save};
    std::vector<kv::asset::ContainerInterface::ContentRevisionInformation> contents;
    for (const kv::asset::Content* content : local.listContents()) {
      contents.emplace_back();
      contents.back().mContentId = content->getContentId();
      contents.back().mRevision = "1-c";
    }
    kv::asset::ContainerInterface::tRevisionInformations revisions;
    revisions[local.getContainerId()] = {info, contents};
    EXPECT_TRUE(local.updateAfterCommitOrExport(revisions));
    auto descriptor = local.getSecurityDescriptor();
    descriptor.setUserAccessRights(writable ? user : QByteArray("nobody"), writable ? 3 : 1);
    local.setSecurityDescriptor(descriptor);
    local.clearModifiedFlag();
    EXPECT_EQ(local.isReadOnly(), !writable);
  }
  // The watcher tracks the session's tasks once it has asked for them;
  // then the latest cloud revision of that task is the test's.
  void cloudRevision(const kv::asset::Container& local, const QByteArray& revision) {
    watcher->forceUpdate();
    watcher->onFrameUpdate();
    until([this] { return !driver->isTaskRunning(); });
    QCoreApplication::processEvents();
    kv::asset::ContainerInterface::ContainerRevisionInformation information;
    information.mContainerId = local.getContainerId();
    information.mRevision = revision;
    watcher->recordRevision(information);
  }
  std::unique_ptr<TestTab> tab(const kv::asset::Container& local) {
    return std::make_unique<TestTab>(&plugin->getApplication(), tasks, local.getContainerId());
  }
  void makeAdmin() {
    plugin->editCommonServices()->setUserTags({QString::fromStdString("asset:admin." + project)});
    plugin->editCommonServices()->setUserRights(true);
  }

  kv::AssetChangeWatcher* watcher = nullptr;
  kv::asset::Session* tasks = nullptr;
  kv::client::SyncAction* sync = nullptr;
  QTimer frames;
};

// Answers the next modal dialog of that class: accepted through the button
// of that text (with that comment typed first, when it has a comment box),
// rejected when no button has it.
template <class tDialog> void answerDialog(const QString& button, const QString& comment = {}, bool* seen = nullptr) {
  QTimer::singleShot(0, [button, comment, seen] {
    auto* dialog = qobject_cast<tDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (seen) *seen = true;
    if (auto* edit = dialog->template findChild<QPlainTextEdit*>(QStringLiteral("commentTextEdit")))
      edit->setPlainText(comment);
    for (QPushButton* candidate : dialog->template findChildren<QPushButton*>())
      if (candidate->text() == button && candidate->isVisibleTo(dialog)) {
        candidate->click();
        return;
      }
    dialog->reject();
  });
}

TEST(LumerisPluginTaskTabs, CloudStateBadgesAndSyncTips) {
  TabsViewer v("tabs_state");
  ASSERT_TRUE(v.ok);
  const QString save = "Save into the 3DAvavi cloud";
  const QString synchronize = "Synchronize with the 3DAvavi cloud";
  struct Case {
    QByteArray revision, cloud;
    int state;
    QString tip;
    const char* badge; // "" hidden
  } cases[] = {
      {"", "", 0, save, ""},
      {"", "##deleted##", 0, save, ""},
      {"", "2-r2", 1, synchronize, "new_tag"},
      {"1-r1", "1-r1", 0, synchronize, ""},
      {"1-r1", "2-r2", 1, synchronize, "new_tag"},
      {"1-r1", "##missing##", 2, save, "miss_tag"},
      {"1-r1", "##deleted##", 2, save, "miss_tag"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.revision + " / " + c.cloud).toStdString());
    kv::asset::Container* local = v.add(QString("Task %1").arg(++n));
    ASSERT_NE(local, nullptr);
    if (!c.revision.isEmpty()) {
      v.share(*local, c.revision, true);
    }
    v.cloudRevision(*local, c.cloud);
    auto tab = v.tab(*local);
    tab->refresh();
    EXPECT_EQ(tab->getCloudState(), c.state);
    auto* sync = child<QPushButton>(tab.get(), "syncButton");
    EXPECT_TRUE(sync->toolTip().startsWith(c.tip)) << sync->toolTip().toStdString();
    EXPECT_FALSE(sync->isHidden());
    EXPECT_EQ(child(tab.get(), "syncframe")->isVisibleTo(tab.get()), !c.revision.isEmpty());
    auto* badge = child<QLabel>(tab.get(), "newIcon");
    // (Inside the icon frame, which gives way to the busy mark while the
    // task's filters compute.)
    EXPECT_EQ(!badge->isHidden(), *c.badge != 0);
    EXPECT_NE(child(tab.get(), "iconContainer")->isHidden(), child(tab.get(), "waitWidget")->isHidden());
    if (*c.badge) EXPECT_EQ(badge->property("badge").toString(), c.badge);

    // Offline, neither the sync frame nor a badge shows.
    tab->connected = false;
    tab->refresh();
    EXPECT_FALSE(child(tab.get(), "syncframe")->isVisibleTo(tab.get()));
    EXPECT_TRUE(badge->isHidden());
  }
}

TEST(LumerisPluginTaskTabs, LocksPendingMarksAndEscapedSummaries) {
  TabsViewer v("tabs_lock");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* local = v.add("Read only", "team-z");
  ASSERT_NE(local, nullptr);
  v.share(*local, "1-r1", false, "<b>bold</b>\nnext");
  auto tab = v.tab(*local);
  tab->refresh();
  auto* lock = child<QLabel>(tab.get(), "mLockLabel");
  EXPECT_TRUE(lock->isVisibleTo(tab.get()));
  EXPECT_FALSE(child(tab.get(), "syncButton")->isVisibleTo(tab.get()));
  EXPECT_TRUE(lock->toolTip().contains("Task not modifiable"));
  // Another user's comment is shown as text, never as markup: the tip is
  // plain text to Qt, or escaped.
  const QString tip = lock->toolTip();
  if (Qt::mightBeRichText(tip)) {
    EXPECT_TRUE(tip.startsWith("<qt>")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("&lt;b&gt;bold&lt;/b&gt;")) << tip.toStdString();
  } else {
    EXPECT_TRUE(tip.contains("<b>bold</b>")) << tip.toStdString();
  }

  // A pending change of a shared task shows the mark, its tip ending with
  // the summary after an empty line.
  local->setDescription("changed");
  ASSERT_TRUE(local->hasUncommitedModifications());
  tab->refresh();
  auto* pending = child<QLabel>(tab.get(), "modificationLabel");
  EXPECT_TRUE(pending->isVisibleTo(tab.get()));
  EXPECT_TRUE(pending->toolTip().startsWith("This task has pending modifications\n\nPending modification"))
      << pending->toolTip().toStdString();
}

TEST(LumerisPluginTaskTabs, MenusFollowSharingRightsAndCloudState) {
  TabsViewer v("tabs_menu");
  ASSERT_TRUE(v.ok);
  const QString history = "Show task history", props = "Properties";
  struct Case {
    const char* name;
    QByteArray revision, cloud;
    bool writable, admin, connected;
    QStringList menu;
  } cases[] = {
      {"never shared", "", "", true, false, true, {"Share", "Export", "Clone", props}},
      {"offline", "1-r1", "1-r1", true, false, false, {"Export", "Clone", history, props}},
      {"writable 0", "1-r1", "1-r1", true, false, true, {"Export", "Clone", "Synchronize", "Freeze", history, props}},
      {"writable 1", "1-r1", "2-r2", true, false, true, {"Export", "Clone", "Synchronize", history, props}},
      {"writable 2", "1-r1", "##missing##", true, false, true, {"Export", "Clone", "Share", history, props}},
      {"read-only 0", "1-r1", "1-r1", false, false, true, {"Export", "Clone", "Refresh", history, props}},
      {"read-only 2", "1-r1", "##deleted##", false, false, true, {"Export", "Clone", history, props}},
      {"admin 0", "1-r1", "1-r1", false, true, true,
       {"Export", "Clone", "Admin[Force sync (admin),Force change access rights (admin),Unfreeze]", history, props}},
      {"admin 2", "1-r1", "##missing##", false, true, true,
       {"Export", "Clone", "Admin[Force change access rights (admin),Unfreeze]", "Share", history, props}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.admin) v.makeAdmin();
    kv::asset::Container* local = v.add(QString("Menu %1").arg(++n), c.writable ? QByteArray() : "team-z");
    ASSERT_NE(local, nullptr);
    if (!c.revision.isEmpty()) {
      v.share(*local, c.revision, c.writable);
    }
    ASSERT_EQ(local->isReadOnly(), !c.writable);
    v.cloudRevision(*local, c.cloud);
    auto tab = v.tab(*local);
    tab->connected = c.connected;
    tab->openMenu();
    EXPECT_EQ(tab->menu, c.menu) << tab->menu.join(" | ").toStdString();
    EXPECT_EQ(tab->hoverDuringMenu, QVariant(true));
    EXPECT_FALSE(tab->property("qzhover").isValid());
  }
}

TEST(LumerisPluginTaskTabs, SynchronizeIsOfferedOnlyWithSomethingToSend) {
  TabsViewer v("tabs_menu_sync");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* local = v.add("Sync");
  ASSERT_NE(local, nullptr);
  v.share(*local, "1-r1", true);
  auto tab = v.tab(*local);
  v.cloudRevision(*local, "1-r1");
  tab->openMenu();
  ASSERT_NE(tab->syncComment, nullptr);
  EXPECT_FALSE(tab->syncComment->isEnabled()) << "saved, committed and up to date";
  EXPECT_EQ(tab->syncComment->toolTip(), "No change detected, sync will do nothing");
  v.cloudRevision(*local, "2-r2");
  tab->openMenu();
  EXPECT_TRUE(tab->syncComment->isEnabled());
  EXPECT_EQ(tab->syncComment->toolTip(), "Synchronize this task with the cloud");
}

} // namespace
