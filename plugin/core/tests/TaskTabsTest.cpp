// The task tabs and their bar over a started plug-in whose asset driver
// works on a database and an index of its own (the CouchDB and search-server
// stand-ins): cloud states against the plug-in's change watcher, menus,
// synchronisation through the real action, renaming with the cloud check,
// placement, scrolling, removal and drops.

#include "../../../documents/actions/tests/FakeContext.h"
#include "CloudViewer.h"
#include "ModalAnswers.h"

#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/SecurityEditorDialog.h>
#include <LumerisPlugin/SyncAction.h>
#include <LumerisPlugin/TabSessionWidget.h>
#include <LumerisPlugin/TabTaskWidget.h>
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include <LumerisWidgets/GenericMoveEmitter.h>
#include <LumerisWidgets/GenericMoveReceiver.h>

#include <TaskCore/Container.h>
#include <TaskCore/Content.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>

#include <QApplication>
#include <QDataStream>
#include <QDropEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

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
  // A task of the session, the user's or that team's.
  kv::asset::Container* add(const QString& name, const QByteArray& team = {}) {
    std::unique_ptr<kv::asset::Container> made = task(name, {}, team);
    if (!tasks->addContainer(made.get(), -1)) return nullptr;
    made->setName(name); // the session names a new task after its type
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
// of that text once it is enabled (with that comment typed first, when it
// has a comment box), rejected when no button has it.
template <class tDialog> void answerDialog(const QString& button, const QString& comment = {}, bool* seen = nullptr) {
  QTimer::singleShot(10, [button, comment, seen] {
    auto* dialog = qobject_cast<tDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    if (seen) *seen = true;
    if (auto* edit = dialog->template findChild<QPlainTextEdit*>(QStringLiteral("commentTextEdit")))
      edit->setPlainText(comment);
    for (QPushButton* candidate : dialog->template findChildren<QPushButton*>())
      if (candidate->text() == button && candidate->isVisibleTo(dialog)) {
        if (candidate->isEnabled())
          candidate->click();
        else // the dialog is still checking something
          answerDialog<tDialog>(button, comment, seen);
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

  // The name, another user's too, reads as written in the tab's tip.
  local->setName("<i>Plan</i> & co");
  tab->refresh();
  const QString nameTip = child(tab.get(), "mainButton")->toolTip();
  QTextDocument shown;
  if (Qt::mightBeRichText(nameTip))
    shown.setHtml(nameTip);
  else
    shown.setPlainText(nameTip);
  EXPECT_EQ(shown.toPlainText(), "<i>Plan</i> & co") << nameTip.toStdString();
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

TEST(LumerisPluginTaskTabs, SharingSynchronisingAndFreezingGoThroughTheSyncAction) {
  TabsViewer v("tabs_sync");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* local = v.add("Plan");
  ASSERT_NE(local, nullptr);
  ASSERT_TRUE(local->hasUncommitedModifications());
  auto tab = v.tab(*local);
  auto* syncButton = child<QPushButton>(tab.get(), "syncButton");

  // A cancelled first share leaves the default rights (view for the user's
  // teams) and sends nothing.
  bool seen = false;
  answerDialog<kv::client::TaskPropertiesDialog>("no such button", {}, &seen);
  syncButton->click();
  EXPECT_TRUE(seen);
  EXPECT_FALSE(v.sync->isBusy());
  EXPECT_FALSE(local->isShared());
  EXPECT_EQ(local->getSecurityDescriptor().getTeamAccessRights("team-a"), 1u);

  // Accepted, the comment goes with the first commit (content change plus
  // creation).
  seen = false;
  answerDialog<kv::client::TaskPropertiesDialog>("SHARE", "first share", &seen);
  syncButton->click();
  EXPECT_TRUE(seen);
  ASSERT_TRUE(v.until([&] { return !v.sync->isBusy(); }));
  ASSERT_TRUE(local->isShared()) << v.toast().toStdString();
  EXPECT_EQ(local->getRevisionInfo().mLastSave.mComment, QByteArray("first share"));
  EXPECT_EQ(local->getRevisionInfo().mLastSave.mCommitTypeFlags, 3u);

  // Nothing left to commit: the synchronisation starts at once, no dialog.
  ASSERT_FALSE(local->hasUncommitedModifications());
  seen = false;
  answerDialog<kv::client::TaskPropertiesDialog>("SYNCHRONIZE", "unused", &seen);
  tab->findChild<QAction*>("actionSync")->trigger();
  EXPECT_TRUE(v.sync->isBusy());
  ASSERT_TRUE(v.until([&] { return !v.sync->isBusy(); }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(seen);

  // Cancelled rights and freeze dialogs send nothing and change nothing.
  const auto rights = local->getSecurityDescriptor();
  for (const char* action : {"actionChangeRights", "actionFreeze"}) {
    seen = false;
    answerDialog<kv::client::SecurityEditorDialog>("no such button", {}, &seen);
    tab->findChild<QAction*>(action)->trigger();
    EXPECT_TRUE(seen) << action;
    EXPECT_FALSE(v.sync->isBusy()) << action;
    EXPECT_TRUE(local->getSecurityDescriptor() == rights) << action;
  }
}

// Accepted rights, freeze and unfreeze dialogs commit their bits (4 for
// changed rights, 2 more for a changed content, 8 freeze, 16 unfreeze), the
// freeze-and-export button exporting after the commit (its file dialog is
// the sign). Any other box is refused and recorded, so that nothing hangs.
TEST(LumerisPluginTaskTabs, AcceptedRightsDialogsCommitTheirBits) {
  TabsViewer v("tabs_rights");
  ASSERT_TRUE(v.ok);
  kv::asset::Container* local = v.add("Plan");
  ASSERT_NE(local, nullptr);
  ASSERT_FALSE(local->listContents().empty());
  auto tab = v.tab(*local);
  answerDialog<kv::client::TaskPropertiesDialog>("SHARE", "first share");
  child<QPushButton>(tab.get(), "syncButton")->click();
  ASSERT_TRUE(v.until([&] { return !v.sync->isBusy(); }));
  ASSERT_TRUE(local->isShared()) << v.toast().toStdString();

  QStringList unexpected;
  bool exported = false;
  QTimer boxes;
  QObject::connect(&boxes, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || qobject_cast<kv::client::SecurityEditorDialog*>(dialog)) return;
    if (qobject_cast<QFileDialog*>(dialog)) {
      exported = true;
    } else {
      QStringList texts;
      for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
      unexpected << texts.join(" ");
    }
    dialog->reject();
  });
  boxes.start(50);

  struct Case {
    const char* action;
    const char* button;
    bool editTeam; // the team's rights raised to edit in the dialog
    bool editContent;
    bool admin;
    std::uint32_t flags;
    bool frozen;
    bool exported;
  };
  for (const Case& c : {Case{"actionChangeRights", "SYNC", true, true, false, 4u | 2u, false, false},
                        Case{"actionFreeze", "FREEZE && EXPORT", false, false, false, 8u, true, true},
                        Case{"actionUnfreeze", "UNFREEZE", false, false, true, 16u, false, false}}) {
    if (c.admin) v.makeAdmin();
    if (c.editContent) local->listContents().front()->setModified();
    exported = false;
    if (c.editTeam)
      QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
          if (auto* rights = dialog->findChild<QComboBox*>(QStringLiteral("comboBox")))
            rights->setCurrentIndex(rights->count() - 1);
      });
    bool seen = false;
    answerDialog<kv::client::SecurityEditorDialog>(c.button, {}, &seen);
    tab->findChild<QAction*>(c.action)->trigger();
    const std::string label = std::string(c.action) + " " + c.button;
    EXPECT_TRUE(seen) << label;
    ASSERT_TRUE(v.until([&] { return !v.sync->isBusy(); })) << label;
    if (c.exported) v.until([&] { return exported; });
    QCoreApplication::processEvents();
    EXPECT_EQ(local->isFrozen(), c.frozen) << label << " " << v.toast().toStdString();
    EXPECT_EQ(local->getRevisionInfo().mLastSave.mCommitTypeFlags, c.flags) << label;
    EXPECT_FALSE(local->hasUncommitedModifications()) << label;
    EXPECT_EQ(exported, c.exported) << label;
    EXPECT_TRUE(unexpected.isEmpty()) << label << ": " << unexpected.join(" | ").toStdString();
    unexpected.clear();
  }
}

TEST(LumerisPluginTaskTabs, AClickOnTheActiveTabRenamesWithTheCloudCheck) {
  TabsViewer v("tabs_rename");
  ASSERT_TRUE(v.ok);
  auto cloudPlan = v.task("Plan", {});
  v.indexTasks({cloudPlan.get()});
  kv::asset::Container* local = v.add("Draft");
  ASSERT_NE(local, nullptr);
  auto tab = v.tab(*local);
  auto* button = child<QPushButton>(tab.get(), "mainButton");
  auto* edit = child<QLineEdit>(tab.get(), "taskNameEdit");
  auto* name = child<QLabel>(tab.get(), "taskName");

  // Real presses and releases: the tab watches them for drags, the button
  // must still see its clicks.
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  EXPECT_EQ(v.plugin->editContext()->getActiveTaskId(), local->getContainerId());
  EXPECT_TRUE(edit->isHidden());
  EXPECT_TRUE(button->isChecked());
  QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
  EXPECT_FALSE(edit->isHidden());
  EXPECT_TRUE(name->isHidden());

  // The name is kept whatever the cloud holds; a name taken there warns.
  edit->setText("plan");
  emit edit->editingFinished();
  EXPECT_EQ(local->getName(), "plan");
  EXPECT_TRUE(edit->isHidden());
  EXPECT_FALSE(name->isHidden());
  ASSERT_TRUE(v.until([&] { return !v.toast().isEmpty(); }));
  EXPECT_EQ(v.toast(), "Caution: There is already a task with this name in the cloud.");
  EXPECT_EQ(v.plugin->getGuiServices()->getShownMessage().mDuration, 2500);

  // A name free in the cloud: no warning once the search has answered.
  v.plugin->editGuiServices()->showStatusMessage(QString(), 0);
  auto* search = v.action<kv::client::CloudSearchAction>("CloudSearchAction");
  ASSERT_NE(search, nullptr);
  bool answered = false;
  QObject::connect(search, &kv::client::CloudSearchAction::searchDone, tab.get(), [&answered] { answered = true; });
  button->click();
  edit->setText("Unique name");
  emit edit->editingFinished();
  EXPECT_EQ(local->getName(), "Unique name");
  ASSERT_TRUE(v.until([&] { return answered; }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(v.toast().isEmpty()) << v.toast().toStdString();
}

// A bar of the test's over the plug-in's session and context, shown.
struct BarViewer : TabsViewer {
  explicit BarViewer(const std::string& db) : TabsViewer(db) {
    if (!ok) return;
    bar = std::make_unique<TestBar>(&plugin->getApplication());
    bar->resize(800, 34);
    bar->show();
  }
  void attach() { bar->setSession(plugin->editSession(), plugin->editContext()); }
  QStringList order() const {
    QStringList names;
    for (const kv::asset::Container* container : tasks->getContainers()) names << container->getName();
    return names;
  }
  QByteArray idOf(const QString& name) const {
    for (const kv::asset::Container* container : tasks->getContainers())
      if (container->getName() == name) return container->getContainerId();
    ADD_FAILURE() << "no task " << name.toStdString() << " in " << order().join(",").toStdString();
    return {};
  }
  kv::client::TabTaskWidget* tabOf(const QString& name) const {
    const QByteArray id = idOf(name);
    for (kv::client::TabTaskWidget* tab : bar->getTabs())
      if (tab->getContainerId() == id) return tab;
    ADD_FAILURE() << "no tab " << name.toStdString();
    return nullptr;
  }
  QScrollBar* scroll() const { return child<QScrollArea>(bar.get(), "scrollArea")->horizontalScrollBar(); }
  QByteArray payload(const QString& name) const {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    for (const kv::asset::Container* container : tasks->getContainers())
      if (container->getName() == name) stream << container->getContainerId();
    return bytes;
  }
  // A drop outside a drag reaches the filter that watches the target: the
  // tab's emitter, or the bar's receiver on its scroll area.
  void drop(QWidget* target, const QPoint& at, const QByteArray& bytes) const {
    QMimeData data;
    data.setData(kv::client::TabTaskWidget::kMimeType, bytes);
    QDropEvent event(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    event.setDropAction(Qt::MoveAction);
    auto* tab = qobject_cast<kv::client::TabTaskWidget*>(target);
    QObject* filter = tab ? static_cast<QObject*>(tab->getMoveEmitter()) : bar->getMoveReceiver();
    filter->eventFilter(target, &event);
  }
  QByteArray consultationId() const { return plugin->getSession()->getConsultationTask()->getContainerId(); }

  std::unique_ptr<TestBar> bar;
};

TEST(LumerisPluginTaskBar, TheAddButtonFollowsTheTabsAndTheBarScrolls) {
  BarViewer v("bar_scroll");
  ASSERT_TRUE(v.ok);
  v.attach();
  ASSERT_NE(v.add("First"), nullptr);
  QCoreApplication::processEvents();
  ASSERT_EQ(v.bar->getTabs().size(), 1u);
  EXPECT_FALSE(child(v.bar.get(), "freeAddFrame")->isHidden());
  EXPECT_TRUE(child(v.bar.get(), "lockAddFrame")->isHidden());
  EXPECT_TRUE(child(v.bar.get(), "previousScrollButton")->isHidden());

  for (int i = 0; i < 5; ++i) ASSERT_NE(v.add(QString("More %1").arg(i)), nullptr);
  EXPECT_TRUE(child(v.bar.get(), "freeAddFrame")->isHidden());
  EXPECT_FALSE(child(v.bar.get(), "lockAddFrame")->isHidden());
  EXPECT_FALSE(child(v.bar.get(), "previousScrollButton")->isHidden());
  // Scrolled to the end once the layout has grown.
  ASSERT_TRUE(v.until([&] { return v.scroll()->maximum() > 0 && v.scroll()->value() == v.scroll()->maximum(); }));
  auto* previous = child<QPushButton>(v.bar.get(), "previousScrollButton");
  auto* next = child<QPushButton>(v.bar.get(), "nextScrollButton");
  EXPECT_FALSE(next->isEnabled());
  EXPECT_TRUE(previous->isEnabled());
  const int maximum = v.scroll()->maximum();
  previous->click();
  EXPECT_EQ(v.scroll()->value(), std::max(0, maximum - 60));
  EXPECT_TRUE(next->isEnabled());
  next->click();
  EXPECT_EQ(v.scroll()->value(), maximum);
  v.scroll()->setValue(0);
  EXPECT_FALSE(previous->isEnabled());
  EXPECT_TRUE(next->isEnabled());

  // A wheel notch moves by its delta; a sideways wheel does nothing.
  const auto wheel = [&v](const QPoint& delta) {
    QWheelEvent event(QPointF(10, 10), v.bar->mapToGlobal(QPoint(10, 10)), QPoint(), delta, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(v.bar.get(), &event);
  };
  wheel(QPoint(0, 120));
  EXPECT_EQ(v.scroll()->value(), std::min(120, maximum));
  wheel(QPoint(0, -120));
  EXPECT_EQ(v.scroll()->value(), 0);
  wheel(QPoint(120, 0));
  EXPECT_EQ(v.scroll()->value(), 0);
}

TEST(LumerisPluginTaskBar, FollowsTheSessionMenusAndTheActiveTask) {
  BarViewer v("bar_session");
  ASSERT_TRUE(v.ok);
  // Set twice with the same session, the bar still follows it.
  v.attach();
  v.attach();
  ASSERT_NE(v.add("A"), nullptr);
  EXPECT_EQ(v.bar->getTabs().size(), 1u);

  // One entry per task type; "Download" only when connected at that time.
  ASSERT_NE(v.bar->getNewTaskMenu(), nullptr);
  ASSERT_FALSE(v.bar->getNewTaskMenu()->actions().isEmpty());
  const auto lastText = [&v] { return v.bar->getNewTaskMenu()->actions().last()->text(); };
  EXPECT_NE(lastText(), "Download");
  for (QAction* entry : v.bar->getNewTaskMenu()->actions())
    EXPECT_FALSE(entry->property("taskType").toString().isEmpty()) << entry->text().toStdString();
  EXPECT_EQ(v.bar->getNewTaskMenu()->actions().size(), int(v.plugin->getTaskDescriptors().size()));
  v.bar->connected = true;
  v.attach();
  EXPECT_EQ(lastText(), "Download");
  EXPECT_EQ(v.bar->getTabs().size(), 1u) << "the same session is not rebuilt";

  ASSERT_NE(v.add("B"), nullptr);
  ASSERT_NE(v.add("C"), nullptr);
  kv::client::Context* context = v.plugin->editContext();
  const auto idOf = [&v](const QString& name) { return v.idOf(name); };
  struct Case {
    const char* active;
    const char* removed;
    const char* next; // "" the consultation task
  } cases[] = {{"B", "B", "C"}, {"C", "C", "B"}, {"A", "B", "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.removed);
    context->setActiveTask(idOf(c.active));
    const QByteArray removed = idOf(c.removed);
    const QByteArray next = *c.next ? idOf(c.next) : v.consultationId();
    v.bar->activateNextTask(removed);
    EXPECT_EQ(context->getActiveTaskId(), next);
  }
  EXPECT_TRUE(child<QPushButton>(v.bar.get(), "consultationButton")->isChecked() == false);
  // The only task, active and removed: the consultation task.
  v.plugin->editSession()->removeContainer(idOf("B"));
  v.plugin->editSession()->removeContainer(idOf("C"));
  context->setActiveTask(idOf("A"));
  const QByteArray only = idOf("A");
  v.plugin->editSession()->removeContainer(only);
  EXPECT_EQ(context->getActiveTaskId(), v.consultationId());
  EXPECT_TRUE(child<QPushButton>(v.bar.get(), "consultationButton")->isChecked());
  EXPECT_TRUE(v.bar->getTabs().empty());

  // Removed from its own button, the tab goes once its click has returned.
  ASSERT_NE(v.add("D"), nullptr);
  lumerisplugintest::Box box;
  lumerisplugintest::answerBox(box, "DELETE");
  child<QPushButton>(v.bar->getTabs().front(), "removeTaskButton")->click();
  EXPECT_TRUE(box.shown);
  EXPECT_TRUE(v.bar->getTabs().empty());
  EXPECT_TRUE(v.tasks->getContainers().empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A type of the new-task menu creates a task of that type, with its tab.
  QAction* type = v.bar->getNewTaskMenu()->actions().front();
  type->trigger();
  ASSERT_EQ(v.bar->getTabs().size(), 1u);
  const kv::asset::Container* created = v.tasks->getContainer(v.bar->getTabs().front()->getContainerId());
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->getApplicationType(), type->property("taskType").toString());

  // "Download" opens the session page on the cloud catalogue.
  kv::client::KevraneWidget* mainWidget = v.plugin->editKevraneWidget();
  ASSERT_NE(mainWidget, nullptr);
  ASSERT_FALSE(mainWidget->isSessionViewShown());
  v.bar->getNewTaskMenu()->actions().last()->trigger();
  EXPECT_TRUE(mainWidget->isSessionViewShown());
  mainWidget->showSessionView(false, false);
}

// A task removed while its tab's menu runs (the tab goes within the menu's
// own loop): the menu goes with the tab, nothing is freed twice.
TEST(LumerisPluginTaskBar, ATaskRemovedWhileItsMenuRuns) {
  BarViewer v("bar_menu_removal");
  ASSERT_TRUE(v.ok);
  v.attach();
  ASSERT_NE(v.add("A"), nullptr);
  const QByteArray id = v.idOf("A");
  bool removed = false;
  QTimer::singleShot(50, [&] {
    removed = QApplication::activePopupWidget() != nullptr;
    v.plugin->editSession()->removeContainer(id);
  });
  QTimer::singleShot(300, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  });
  emit child<QPushButton>(v.bar->getTabs().front(), "mainButton")->customContextMenuRequested(QPoint(5, 5));
  EXPECT_TRUE(removed) << "the menu was not running";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(v.bar->getTabs().empty());
}

// A new context replaces the old one, which is not followed any more; a
// context or session gone leaves the bar without it.
TEST(LumerisPluginTaskBar, FollowsOnlyTheLatestContext) {
  BarViewer v("bar_contexts");
  ASSERT_TRUE(v.ok);
  auto* consultation = child<QPushButton>(v.bar.get(), "consultationButton");
  actiontest::FakeContext first;
  auto second = std::make_unique<actiontest::FakeContext>();
  v.bar->setSession(v.plugin->editSession(), &first);
  emit first.activeTaskChanged(v.consultationId());
  EXPECT_TRUE(consultation->isChecked());
  v.bar->setSession(v.plugin->editSession(), second.get());
  emit second->activeTaskChanged("elsewhere");
  EXPECT_FALSE(consultation->isChecked());
  emit first.activeTaskChanged(v.consultationId());
  EXPECT_FALSE(consultation->isChecked()) << "the old context is still followed";
  emit second->activeTaskChanged(v.consultationId());
  EXPECT_TRUE(consultation->isChecked());
  second.reset();
  EXPECT_EQ(v.bar->getContext(), nullptr);
  v.bar->setSession(nullptr, nullptr);
  EXPECT_EQ(v.bar->getSession(), nullptr);
}

TEST(LumerisPluginTaskBar, DropsReorderTheSessionDocument) {
  BarViewer v("bar_drops");
  ASSERT_TRUE(v.ok);
  v.attach();
  for (const char* name : {"A", "B", "C"}) ASSERT_NE(v.add(name), nullptr);
  QCoreApplication::processEvents();
  const auto onHalf = [&v](const QString& target, bool right) {
    kv::client::TabTaskWidget* tab = v.tabOf(target);
    if (!tab) return QPoint();
    return QPoint(right ? tab->width() * 3 / 4 : tab->width() / 4, tab->height() / 2);
  };
  struct Case {
    const char* dragged;
    const char* target;
    bool right;
    QStringList order;
  } cases[] = {
      {"A", "C", true, {"B", "C", "A"}},  // back
      {"A", "C", false, {"B", "A", "C"}}, // from B C A: before C
      {"C", "B", false, {"C", "B", "A"}},
      {"C", "C", true, {"C", "B", "A"}}, // on its own tab: stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dragged) + " on " + c.target);
    kv::client::TabTaskWidget* target = v.tabOf(c.target);
    ASSERT_NE(target, nullptr);
    v.drop(target, onHalf(c.target, c.right), v.payload(c.dragged));
    EXPECT_EQ(v.order(), c.order);
    QStringList tabs;
    for (kv::client::TabTaskWidget* tab : v.bar->getTabs())
      if (const kv::asset::Container* shown = v.tasks->getContainer(tab->getContainerId())) tabs << shown->getName();
    EXPECT_EQ(tabs, c.order) << "the tabs follow the session";
  }

  // On the empty bar: right of the consultation button to the end, over it
  // to the front; the session is then modified.
  QWidget* area = child(v.bar.get(), "scrollArea");
  const int consultation = child(v.bar.get(), "consultationButton")->width();
  v.plugin->editSession()->editAssetSession()->clearModifiedFlag();
  v.drop(area, QPoint(consultation + 20, 5), v.payload("C"));
  EXPECT_EQ(v.order(), QStringList({"B", "A", "C"}));
  EXPECT_TRUE(v.tasks->hasUnsavedModifications());
  v.drop(area, QPoint(5, 5), v.payload("A"));
  EXPECT_EQ(v.order(), QStringList({"A", "B", "C"}));

  // Payloads cut at every length, or naming no task, move nothing.
  const QByteArray whole = v.payload("C");
  QByteArray stranger;
  {
    QDataStream stream(&stranger, QIODevice::WriteOnly);
    stream << QByteArray("no such task");
  }
  std::vector<QByteArray> bad{stranger, QByteArray("\xff\xff\xff\xff", 4)};
  for (int length = 0; length < whole.size(); ++length) bad.push_back(whole.left(length));
  ASSERT_NE(v.tabOf("A"), nullptr);
  for (const QByteArray& bytes : bad) {
    v.drop(v.tabOf("A"), onHalf("A", false), bytes);
    v.drop(area, QPoint(5, 5), bytes);
  }
  EXPECT_EQ(v.order(), QStringList({"A", "B", "C"}));
}

} // namespace
