/*
 * Shows one task as a tab: name, icon, cloud state, busy indicator, context menu and drag source.
 * The tab stores the container's id and looks the container up in the asset session when needed,
 * so a task that has left the session shows up as null. Signals from the context, the container
 * and the change watcher lead to updateTabTaskWidget, which redraws the tab and then re-attaches
 * the busy indicator through onContainerModified. Synchronising, rights changes and deletion are
 * handed to shared actions that take their parameters first and are then activated. Reordering
 * leaves through the move signal.
 */
#include <LumerisPlugin/TabTaskWidget.h>

#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/CloneTasksAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/ExportTasksAction.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/RevisionHistoryDialog.h>
#include <LumerisPlugin/SecurityEditorDialog.h>
#include <LumerisPlugin/SyncAction.h>
#include <LumerisPlugin/DeteteTaskAction.h>
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include "ui_TabTaskWidget.h"

#include <AppWidgetKit/PlainText.h>
#include <KalKernel/kalActionManager.h>
#include <LumerisWidgets/GenericMoveEmitter.h>
#include <TaskCore/AsyncDocument.h>
#include <TaskCore/Container.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/RevisionHistoryUtils.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>

#include <QApplication>
#include <QDataStream>
#include <QDrag>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace kv::client {

namespace {

constexpr int kToastDuration = 2500;
// These four values are bits combined into the flags argument of SyncAction::setSyncParameters; a
// content change with a freeze gives 2 | 8 = 10.
constexpr std::uint32_t kContentChange = 2;
constexpr std::uint32_t kAccessRightChange = 4;
constexpr std::uint32_t kFreeze = 8;
constexpr std::uint32_t kUnfreeze = 16;
// Passed to SecurityEditorDialog and tested again in editAccessRights once the dialog closes.
enum RightsMode : std::uint32_t { kChangeRights = 0, kFreezeMode = 1, kUnfreezeMode = 2 };
enum PropertiesMode : std::uint32_t { kProperties = 0, kShare = 1, kSynchronize = 2 };

QString translated(const char* text) { return QCoreApplication::translate("TabTaskWidget", text); }

// Finds an action by its registered name. The result is null without an application or manager,
// and also when the registered action is not a tAction, so callers have to check it.
template <class tAction> tAction* actionOf(kal::qzDMIApplication* application, const char* name) {
  kal::kalActionManager* manager = application ? application->getActionManager() : nullptr;
  return manager ? qobject_cast<tAction*>(manager->getActionByName(name)) : nullptr;
}

// Searches by type instead of name; if several actions match, the first in the manager's list
// wins.
template <class tAction> tAction* firstActionOf(kal::qzDMIApplication* application) {
  kal::kalActionManager* manager = application ? application->getActionManager() : nullptr;
  if (!manager) return nullptr;
  for (kal::kalAction* action : manager->actions())
    if (auto* found = qobject_cast<tAction*>(action)) return found;
  return nullptr;
}

// Setting the same sheet again makes Qt re-evaluate it, which a changed dynamic property alone
// does not trigger.
void restyle(QWidget* widget) { widget->setStyleSheet(widget->styleSheet()); }

} // namespace

// Shared by the payload functions, the move emitter and the session bar's receiver; drags are
// recognised by this exact string.
const QString TabTaskWidget::kMimeType = QStringLiteral("application/x-com.3davavi:");

// The caller owns the returned object; startDrag passes it on to QDrag.
QMimeData* TabTaskWidget::CreatePayload(const asset::tContainerId& id) {
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  stream << id;
  auto* data = new QMimeData();
  data->setData(kMimeType, bytes);
  return data;
}

// On failure id is left empty, never half read. Bytes remaining after the id make the payload
// invalid as well.
bool TabTaskWidget::ReadPayload(const QMimeData* data, asset::tContainerId& id) {
  id.clear();
  if (!data || !data->hasFormat(kMimeType)) return false;
  const QByteArray bytes = data->data(kMimeType);
  QDataStream stream(bytes);
  stream >> id;
  if (stream.status() == QDataStream::Ok && stream.atEnd()) return true;
  id.clear();
  return false;
}

// Returns 0 when there is nothing to report, 1 when the cloud holds another revision and 2 when a
// task with a local revision is marked deleted or missing. Revisions are compared for equality
// only, without any notion of newer: "r1" against "r1" gives 0, "r1" against "r2" gives 1, and an
// empty local revision against "r2" gives 1.
int TabTaskWidget::CloudState(const QByteArray& revision, const QByteArray& cloudRevision) {
  if (cloudRevision.isEmpty()) return 0;
  const bool marker =
      cloudRevision == AssetChangeWatcher::kDeletedRevision || cloudRevision == AssetChangeWatcher::kMissingRevision;
  // A task without a local revision has nothing to lose in the cloud, so a marker counts as 0
  // here. Both marker tests come before the equality test, which would report a marker as a
  // differing revision.
  if (revision.isEmpty()) return marker ? 0 : 1;
  if (marker) return 2;
  return cloudRevision == revision ? 0 : 1;
}

TabTaskWidget::TabTaskWidget(kal::qzDMIApplication* application, asset::Session* assetSession,
                             const asset::tContainerId& containerId, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::TabTaskWidget>()), mApplication(application),
      mPlugin(KevranePlugin::FromApplication(application)), mAssetSession(assetSession),
      mContainerId(containerId) {
  mUi->setupUi(this);
  // Kept as the fixed first part of the tooltip. Reading it back from the label on each update
  // would pile up one summary after another.
  mModificationToolTip = mUi->modificationLabel->toolTip();
  mUi->taskNameEdit->hide();
  mUi->mLockLabel->hide();
  // The button covers the tab and receives the mouse events itself; the filter lets the tab see
  // them and start a drag.
  mUi->mainButton->installEventFilter(this);

  // Without an asset session the tab has no history dialog and gets no first update, and
  // container() stays null.
  if (mAssetSession) {
    if (Context* context = mPlugin ? mPlugin->editContext() : nullptr)
      connect(context, &ContextInterface::activeTaskChanged, this, &TabTaskWidget::updateTabTaskWidget);
    KevraneWidget* mainWidget = mPlugin ? mPlugin->editKevraneWidget() : nullptr;
    mHistoryDialog = std::make_unique<RevisionHistoryDialog>(application, mainWidget);
    if (asset::Container* task = container()) {
      connect(task, &asset::ContainerInterface::containerModified, this, &TabTaskWidget::updateTabTaskWidget);
      connect(task, &asset::ContainerInterface::revisionChanged, this, &TabTaskWidget::updateTabTaskWidget);
    }
    updateTabTaskWidget();
  }
  // Paired with removeResizeListener in the destructor, so that the main widget does not keep a
  // pointer to a deleted tab.
  if (KevraneWidget* mainWidget = mPlugin ? mPlugin->editKevraneWidget() : nullptr)
    mainWidget->addResizeListener(this);
  setAcceptDrops(true);
  mMoveEmitter = std::make_unique<GenericMoveEmitter>(kMimeType, this, Qt::Horizontal);
  connect(mMoveEmitter.get(), &GenericMoveEmitter::showDropFrame, this, &TabTaskWidget::showDropFrame);
  connect(mMoveEmitter.get(), &GenericMoveEmitter::drop, this, &TabTaskWidget::onDrop);
  if (AssetChangeWatcher* watcher = mPlugin ? mPlugin->editAssetChangeWatcher() : nullptr)
    connect(watcher, &AssetChangeWatcher::taskChangeDetected, this, &TabTaskWidget::onTaskCloudChange);
}

TabTaskWidget::~TabTaskWidget() {
  if (KevraneWidget* mainWidget = mPlugin ? mPlugin->editKevraneWidget() : nullptr)
    mainWidget->removeResizeListener(this);
  mMoveEmitter.reset();
  mHistoryDialog.reset();
}

// Looked up afresh on each call. Callers must test for null, and must call again after running a
// dialog or menu, since the task may have left the session meanwhile.
asset::Container* TabTaskWidget::container() const {
  return mAssetSession ? mAssetSession->getContainer(mContainerId) : nullptr;
}

bool TabTaskWidget::isConnected() const { return mPlugin && mPlugin->isConnected(); }

int TabTaskWidget::getCloudState() const {
  const asset::Container* task = container();
  const AssetChangeWatcher* watcher = mPlugin ? mPlugin->getAssetChangeWatcher() : nullptr;
  // Without a task or a watcher the state is 0, the same as having nothing to report.
  if (!task || !watcher) return 0;
  return CloudState(task->getRevisionInfo().mRevision, watcher->getTrackedRevision(mContainerId).mRevision);
}

// ------------------------------------------------------------ state

void TabTaskWidget::updateTabTaskWidget() {
  if (asset::Container* task = container()) {
    const bool connected = isConnected();
    const bool shared = task->isShared();
    mUi->modificationLabel->setVisible(connected && task->hasUncommitedModifications() && shared);
    QString summary = asset::RevisionHistoryUtils::ToString(*task, 5);
    // The blank line separates the summary from the text it is appended to in both tooltips; an
    // empty summary adds nothing.
    if (!summary.isEmpty()) summary.prepend(QStringLiteral("\n\n"));
    mUi->modificationLabel->setToolTip(plaintext::forAutoFormat(mModificationToolTip + summary));

    if (mPlugin)
      for (const asset::TaskDescriptor& descriptor : mPlugin->getTaskDescriptors()) {
        // The first descriptor of the task's type provides icon and colour. If none matches, the
        // previous ones stay.
        if (descriptor.mTaskType != task->getApplicationType()) continue;
        mUi->taskIcon->setPixmap(QPixmap(descriptor.mIconPath));
        setStyleSheet(QStringLiteral("QPushButton:checked:enabled{background-color:\"%1\";}").arg(descriptor.mColor));
        break;
      }
    mUi->taskNameEdit->setText(task->getName());

    const int state = getCloudState();
    if (connected) {
      QString text;
      QString iconPath;
      bool lock = false;
      // A shared read-only task gets the lock instead of the sync button. Otherwise the upload
      // icon stands for a task to be put into the cloud: a shared one in state 2, or an unshared
      // one in state 0 or 2. A shared task in state 0 or 1, and an unshared one in state 1, gets
      // the sync icon.
      if (shared && task->isReadOnly()) {
        text = translated("Task not modifiable");
        lock = true;
      } else if (shared ? state == 2 : state != 1) {
        text = translated("Save into the 3DAvavi cloud");
        iconPath = QStringLiteral(":/icons/icons/upload.png");
      } else {
        text = translated("Synchronize with the 3DAvavi cloud");
        iconPath = QStringLiteral(":/icons/icons/sync.png");
      }
      mUi->syncButton->setIcon(iconPath.isEmpty() ? QIcon() : QIcon(iconPath));
      mUi->syncButton->setToolTip(plaintext::forAutoFormat(text + summary));
      mUi->mLockLabel->setToolTip(mUi->syncButton->toolTip());
      if (lock)
        mUi->mLockLabel->setPixmap(
            QPixmap(task->isFrozen() ? QStringLiteral(":/icons/icons/frozen.png") : QStringLiteral(":/icons/icons/lock.png"))
                .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      mUi->mLockLabel->setVisible(lock);
      mUi->syncButton->setVisible(!lock);
      // Without hovering, the frame shows for shared tasks only; enterEvent also reveals it for
      // unshared ones.
      mUi->syncframe->setVisible(shared);
    } else {
      mUi->syncframe->hide();
    }

    mUi->mainButton->setToolTip(plaintext::forAutoFormat(task->getName()));
    Context* context = mPlugin ? mPlugin->editContext() : nullptr;
    mUi->mainButton->setChecked(context && context->getActiveTaskId() == mContainerId);
    mUi->removeTaskButton->show();
    // Has to follow the visibility changes above, because the room for the name depends on which
    // parts are shown.
    elideName();

    // State 1 gets the new tag and state 2 the missing tag; offline, the badge is hidden whatever
    // the state.
    if (connected && state != 0) {
      mUi->newIcon->setPixmap(QPixmap(state == 1 ? QStringLiteral(":/icons/icons/new_tag.png")
                                                 : QStringLiteral(":/icons/icons/miss_tag.png")));
      mUi->newIcon->setProperty("badge", state == 1 ? QStringLiteral("new_tag") : QStringLiteral("miss_tag"));
      mUi->newIcon->show();
    } else {
      mUi->newIcon->hide();
    }
  }
  // Runs without a task too, so that documents watched for a vanished container are released.
  onContainerModified();
}

void TabTaskWidget::onTaskCloudChange(kv::asset::tContainerId id) {
  // The watcher's signal carries the id of the changed task, and other tabs' tasks are ignored
  // here.
  if (id == mContainerId) updateTabTaskWidget();
}

void TabTaskWidget::elideName() {
  const asset::Container* task = container();
  if (!task) return;
  // Fifteen pixels are held back, then the width of each shown part. A tab 200 wide with a 20
  // pixel remove button and a 30 pixel sync frame leaves 200 - 15 - 50 = 135 for the name.
  int available = width() - 15;
  for (const QWidget* part : {static_cast<QWidget*>(mUi->removeTaskButton), static_cast<QWidget*>(mUi->syncframe),
                              static_cast<QWidget*>(mUi->modificationLabel), static_cast<QWidget*>(mUi->iconContainer)})
    if (part->isVisibleTo(this)) available -= part->width();
  // In a very narrow tab the remainder can be negative, so it is raised to 0 before eliding.
  plaintext::setLabelText(*mUi->taskName, QFontMetrics(mUi->taskName->font())
                                              .elidedText(task->getName(), Qt::ElideRight, std::max(0, available)));
}

// ------------------------------------------------------------ busy indicator

void TabTaskWidget::onContainerModified() {
  // The old connections are cut before the list is rebuilt. Since this runs on every update, a
  // document that stays would otherwise gain another set of connections each time. Entries whose
  // document has been destroyed are null and are skipped.
  for (const QPointer<AsyncDocument>& document : mWatchedDocuments)
    if (document) disconnect(document, nullptr, this, nullptr);
  mWatchedDocuments.clear();
  if (asset::Container* task = container())
    for (ObjectGroupModel* model : task->getContentsOfType<ObjectGroupModel>()) {
      AsyncDocument* document = model->editFilterSolver();
      if (!document) continue;
      connect(document, &QObject::destroyed, this, &TabTaskWidget::onAssetDocumentDestroyed);
      connect(document, &AsyncDocument::asyncDocumentStartUpdate, this,
              &TabTaskWidget::onAsyncDocumentUpdateStateChanged);
      connect(document, &AsyncDocument::asyncDocumentUpdateDone, this,
              &TabTaskWidget::onAsyncDocumentUpdateStateChanged);
      mWatchedDocuments.emplace_back(document);
    }
  // The new set may contain a document that is already updating, or no longer contain the busy
  // one, so the indicator is recomputed without waiting for a signal.
  onAsyncDocumentUpdateStateChanged();
}

void TabTaskWidget::onAsyncDocumentUpdateStateChanged() {
  // One updating document is enough to show the wait widget, which takes the place of the icon
  // container.
  bool busy = false;
  for (const QPointer<AsyncDocument>& document : mWatchedDocuments)
    busy = busy || (document && document->isAsyncDocumentUpdating());
  mUi->waitWidget->setVisible(busy);
  mUi->iconContainer->setVisible(!busy);
}

void TabTaskWidget::onAssetDocumentDestroyed(QObject* document) {
  // By the time destroyed is emitted a QPointer may already read null, so null entries go along
  // with an exact match. The entry is removed first so that onContainerModified does not try to
  // disconnect from the dying object.
  mWatchedDocuments.erase(std::remove_if(mWatchedDocuments.begin(), mWatchedDocuments.end(),
                                         [document](const QPointer<AsyncDocument>& watched) {
                                           return !watched || watched.data() == document;
                                         }),
                          mWatchedDocuments.end());
  onContainerModified();
}

// ------------------------------------------------------------ clicks and renaming

void TabTaskWidget::on_mainButton_clicked() {
  if (!container()) return;
  Context* context = mPlugin ? mPlugin->editContext() : nullptr;
  // A click on an inactive tab activates its task; a click on the tab that is already active opens
  // the name editor. Without a context there is nothing to activate, so the editor opens as well.
  if (context && context->getActiveTaskId() != mContainerId) {
    context->setActiveTask(mContainerId);
  } else {
    mUi->taskName->hide();
    mUi->taskNameEdit->show();
    mUi->taskNameEdit->setFocus();
  }
  mUi->removeTaskButton->show();
  // Undoes the toggle that the click itself caused, so the active tab stays checked.
  mUi->mainButton->setChecked(true);
}

void TabTaskWidget::on_taskNameEdit_editingFinished() {
  asset::Container* task = container();
  if (!task) return;
  const QString name = mUi->taskNameEdit->text();
  // editingFinished comes on Return and again on loss of focus, so one edit may arrive twice. The
  // comparison keeps an unchanged name from starting a search.
  if (name != task->getName()) {
    if (auto* search = actionOf<CloudSearchAction>(mApplication, "CloudSearchAction")) {
      // A second rename can come while a search is still pending; UniqueConnection prevents a
      // doubled toast in that case.
      connect(search, &CloudSearchAction::searchDone, this, &TabTaskWidget::onCloudSearchDone, Qt::UniqueConnection);
      connect(search, &CloudSearchAction::searchFailed, this, &TabTaskWidget::onCloudSearchFailed,
              Qt::UniqueConnection);
      search->triggerSearchFor(name, QString::fromUtf8(mContainerId));
    }
    // The rename does not wait for the search. A name already present in the cloud leads to a
    // warning afterwards, not to a refusal.
    task->setName(name);
  }
  mUi->taskName->show();
  mUi->taskNameEdit->hide();
  elideName();
}

void TabTaskWidget::stopListeningToSearch() {
  // The search action is shared through the action manager. A tab that stayed connected would also
  // react to searches started by others.
  if (auto* search = actionOf<CloudSearchAction>(mApplication, "CloudSearchAction"))
    disconnect(search, nullptr, this, nullptr);
}

void TabTaskWidget::onCloudSearchDone(kv::asset::AssetDriver::tSearchResults results, qzUInt32) {
  stopListeningToSearch();
  // An empty result needs no message.
  if (!results.empty())
    GuiServices::Toast(mApplication,
                       QCoreApplication::translate("", "Caution: There is already a task with this name in the cloud."),
                       kToastDuration);
}

// A failed search is silent: the name has been set already and only the warning is lost.
void TabTaskWidget::onCloudSearchFailed(QString) { stopListeningToSearch(); }

// ------------------------------------------------------------ synchronising and rights

void TabTaskWidget::on_syncButton_clicked() {
  const asset::Container* task = container();
  // This check belongs to the button alone; the menu entries call syncTask directly.
  if (task && !task->isReadOnly()) syncTask(false);
}

// These four entries run the same unforced synchronisation. Whether it becomes a first share or an
// ordinary sync is decided in syncTask from the state of the task.
void TabTaskWidget::on_actionShare_triggered() { syncTask(false); }
void TabTaskWidget::on_actionSync_triggered() { syncTask(false); }
void TabTaskWidget::on_actionRefresh_triggered() { syncTask(false); }
void TabTaskWidget::on_actionSyncComment_triggered() { syncTask(false); }
void TabTaskWidget::on_actionForceSync_triggered() { syncTask(true); }
void TabTaskWidget::on_actionChangeRights_triggered() { editAccessRights(kChangeRights, false); }
void TabTaskWidget::on_actionForceChangeRights_triggered() { editAccessRights(kChangeRights, true); }

void TabTaskWidget::on_actionFreeze_triggered() {
  // Admin status is read at the moment of the click. Freezing goes ahead without it, while
  // editAccessRights performs an unfreeze only with it.
  CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
  editAccessRights(kFreezeMode, common && common->isAssetAdmin());
}

void TabTaskWidget::on_actionUnfreeze_triggered() {
  CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
  editAccessRights(kUnfreezeMode, common && common->isAssetAdmin());
}

void TabTaskWidget::syncTask(bool force) {
  asset::Container* task = container();
  if (!task) return;
  // With nothing to commit, or with a frozen task, no dialog asks for a comment; the old one is
  // cleared so that it is not sent again.
  if (!task->hasUncommitedModifications() || task->getSecurityDescriptor().isFrozen()) {
    mSyncComment.clear();
  } else {
    TaskPropertiesDialog dialog(mApplication);
    if (!task->isShared()) {
      // A task shared for the first time starts from a new descriptor with an entry for each of
      // the user's teams. It is set on the task before the dialog receives the task.
      asset::Container::SecurityDescriptor descriptor;
      if (CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr)
        for (const auto& team : common->getUserTeams()) descriptor.setTeamAccessRights(team.first.toUtf8(), 1);
      task->setSecurityDescriptor(descriptor);
      dialog.setMode(kShare);
    } else {
      dialog.setMode(kSynchronize);
    }
    dialog.setContainer(task);
    const QPointer<TabTaskWidget> self(this);
    const int result = dialog.exec();
    // The dialog runs its own loop: the tab or its task may be gone now.
    if (!self || !container()) return;
    // Stored even when the dialog is cancelled, and editAccessRights passes the stored comment
    // along with its own synchronisation.
    mSyncComment = dialog.getComment();
    if (result != QDialog::Accepted) return;
    // The pointer from before the dialog may be stale, so the container is looked up again.
    task = container();
  }
  auto* sync = actionOf<SyncAction>(mApplication, "SyncAction");
  if (!sync) return;
  // The parameters must be in place before activate, because the trigger itself carries none. The
  // fixed false sits where editAccessRights passes the dialog's export request.
  sync->setSyncParameters(task, mPlugin ? mPlugin->editContext() : nullptr, force, force, false, kContentChange,
                          mSyncComment);
  sync->activate(QAction::Trigger);
}

void TabTaskWidget::editAccessRights(std::uint32_t mode, bool admin) {
  if (!container()) return;
  CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
  SecurityEditorDialog dialog(mode);
  dialog.setSecurityDescriptor(container()->getSecurityDescriptor(),
                               common ? common->getUserTeams() : SecurityEditor::tTeams());
  const QPointer<TabTaskWidget> self(this);
  const int result = dialog.exec();
  // self is tested first, since container() reads members of a tab that may have been deleted
  // while the dialog ran.
  asset::Container* task = self ? container() : nullptr;
  if (!task || result != QDialog::Accepted) return;

  asset::Container::SecurityDescriptor descriptor =
      dialog.getSecurityDescriptor(common ? common->getUserId() : QByteArray());
  std::uint32_t flags = 0;
  // Compared before freeze or unfreeze alters the descriptor, and before it is stored on the task,
  // so this bit stands for edited rights only. Edited rights, uncommitted content and a freeze
  // together give 4 | 2 | 8 = 14.
  if (!(descriptor == task->getSecurityDescriptor())) flags |= kAccessRightChange;
  if (task->hasSubContentWithUncommitedModifications()) flags |= kContentChange;
  if (mode == kFreezeMode) {
    descriptor.freeze();
    flags |= kFreeze;
  } else if (mode == kUnfreezeMode && admin) {
    descriptor.unfreeze();
    flags |= kUnfreeze;
  }
  task->setSecurityDescriptor(descriptor);
  auto* sync = actionOf<SyncAction>(mApplication, "SyncAction");
  if (!sync) return;
  // The first switch is on for admins and for any freeze, the second for admins only.
  sync->setSyncParameters(task, mPlugin ? mPlugin->editContext() : nullptr, admin || mode == kFreezeMode, admin,
                          dialog.isExportRequested(), flags, mSyncComment);
  sync->activate(QAction::Trigger);
}

void TabTaskWidget::on_actionProperties_triggered() {
  asset::Container* task = container();
  if (!task) return;
  TaskPropertiesDialog dialog(mApplication);
  dialog.setMode(kProperties);
  dialog.setContainer(task);
  // Nothing of the tab is used after exec returns, so no check for a deleted tab follows, unlike
  // in syncTask.
  dialog.exec();
}

void TabTaskWidget::on_actionShowChangelog_triggered() {
  asset::Container* task = container();
  if (!task || !mHistoryDialog) return;
  // One dialog serves the whole life of the tab, so it is given the current container before each
  // showing.
  mHistoryDialog->setContainer(task);
  mHistoryDialog->showChangelog();
}

void TabTaskWidget::on_removeTaskButton_clicked() {
  asset::Container* task = container();
  auto* remove = actionOf<DeteteTaskAction>(mApplication, "DeteteTaskAction");
  if (!task || !remove) return;
  // The tab does not remove itself; it disappears when the session reports the removal to
  // TabSessionWidget::onTaskRemoved.
  remove->setContainer(task);
  remove->activate(QAction::Trigger);
}

// ------------------------------------------------------------ context menu

void TabTaskWidget::on_mainButton_customContextMenuRequested(const QPoint& position) {
  const asset::Container* task = container();
  if (!task) return;
  const bool connected = isConnected();
  const bool shared = task->isShared();
  const int state = getCloudState();
  // On the heap: the task may leave the session while the menu runs, and
  // its tab then goes within the menu's loop, taking the menu with it.
  const QPointer<QMenu> held = new QMenu(mUi->mainButton);
  QMenu& menu = *held;
  if (connected) {
    if (!shared) {
      menu.addAction(mUi->actionShare);
    } else {
      // State 1 counts as a change too, since a sync has something to fetch even when nothing was
      // edited locally.
      const bool changes = task->hasUnsavedModifications() || task->hasUncommitedModifications() || state == 1;
      mUi->actionSyncComment->setEnabled(changes);
      mUi->actionSyncComment->setToolTip(changes ? translated("Synchronize this task with the cloud")
                                                 : translated("No change detected, sync will do nothing"));
    }
    menu.addSeparator();
  }
  if (auto* exporter = firstActionOf<ExportTasksAction>(mApplication)) {
    // The export and clone actions are shared between tabs, so they are pointed at this task each
    // time a menu is built.
    exporter->setTaskId(mContainerId);
    menu.addAction(exporter);
  }
  if (auto* cloner = firstActionOf<CloneTasksAction>(mApplication)) {
    cloner->setTaskId(mContainerId);
    menu.addAction(cloner);
  }
  menu.addSeparator();
  // Cloud entries need a connection and a task known to the cloud or shared. For a writable task,
  // state 0 offers sync and freeze, state 1 sync alone, and state 2 sharing again. A read-only
  // task offers refresh unless its state is 2, while an admin gets a submenu with the forced
  // variants and unfreeze.
  if (connected && (shared || state == 1 || state == 2)) {
    CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
    if (task->isReadOnly() && common && common->isAssetAdmin()) {
      QMenu* admin = menu.addMenu(QCoreApplication::translate("", "Admin"));
      if (state == 2)
        menu.addAction(mUi->actionShare);
      else
        admin->addAction(mUi->actionForceSync);
      admin->addAction(mUi->actionForceChangeRights);
      admin->addAction(mUi->actionUnfreeze);
    } else if (task->isReadOnly()) {
      if (state != 2) menu.addAction(mUi->actionRefresh);
    } else if (state == 0) {
      menu.addAction(mUi->actionSyncComment);
      menu.addAction(mUi->actionFreeze);
    } else if (state == 1) {
      menu.addAction(mUi->actionSyncComment);
    } else {
      menu.addAction(mUi->actionShare);
    }
  }
  if (shared) menu.addAction(mUi->actionShowChangelog);
  menu.addSeparator();
  menu.addAction(mUi->actionProperties);

  const QPointer<TabTaskWidget> self(this);
  // Keeps the tab marked as hovered for its style while the menu is open, although the pointer has
  // moved into the menu.
  setProperty("qzhover", true);
  restyle(this);
  execContextMenu(menu, mUi->mainButton->mapToGlobal(position));
  // If the tab is gone, so is the menu, as a child of its button; touching either would be use
  // after deletion.
  if (!self) return;
  // Without this, each right click would leave one more menu attached to the button. The actions
  // it lists belong to other objects and survive.
  delete held.data();
  // An invalid QVariant removes the dynamic property altogether.
  setProperty("qzhover", QVariant());
  restyle(this);
}

void TabTaskWidget::execContextMenu(QMenu& menu, const QPoint& globalPosition) { menu.exec(globalPosition); }

// ------------------------------------------------------------ hover, drag and drop

void TabTaskWidget::enterEvent(QEvent* event) {
  QWidget::enterEvent(event);
  if (!isEnabled()) return;
  // While hovered, an unshared task shows its sync frame too; leaveEvent goes back to showing it
  // for shared tasks only. Both then elide the name again, because the frame takes up width.
  mUi->syncframe->setVisible(isConnected());
  mUi->removeTaskButton->show();
  elideName();
  emit hoverEvent(mContainerId);
}

void TabTaskWidget::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (!isEnabled()) return;
  const asset::Container* task = container();
  mUi->syncframe->setVisible(task && task->isShared() && isConnected());
  mUi->removeTaskButton->show();
  elideName();
  // A default id tells listeners that no tab is hovered.
  emit hoverEvent(asset::tContentId());
}

bool TabTaskWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mUi->mainButton) {
    // Seen before the button takes them; the button still gets them.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
      mousePressEvent(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseButtonRelease:
      mouseReleaseEvent(static_cast<QMouseEvent*>(event));
      break;
    case QEvent::MouseMove: {
      // A move can start a drag, whose exec runs a nested event loop in which the tab may be
      // deleted. Returning at once then avoids calling the base filter on a dead object.
      const QPointer<QObject> self(this);
      mouseMoveEvent(static_cast<QMouseEvent*>(event));
      if (!self) return true;
      break;
    }
    default:
      break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TabTaskWidget::mousePressEvent(QMouseEvent* event) {
  mPressPosition = event->globalPos();
  mPressTimer.start();
}

// The position (-1, -1) means that no press is pending, and mouseMoveEvent starts no drag from it.
void TabTaskWidget::mouseReleaseEvent(QMouseEvent*) { mPressPosition = QPoint(-1, -1); }

void TabTaskWidget::mouseMoveEvent(QMouseEvent* event) {
  if (mPressPosition == QPoint(-1, -1) || !(event->buttons() & Qt::LeftButton)) return;
  // Reaching either limit is enough. With limits of 500 ms and 10 pixels, a move of 4 pixels after
  // 100 ms waits, while 12 pixels after 100 ms or 1 pixel after 600 ms starts the drag.
  if (mPressTimer.elapsed() < QApplication::startDragTime() &&
      (event->globalPos() - mPressPosition).manhattanLength() < QApplication::startDragDistance())
    return;
  // Cleared before the drag blocks in exec, so further moves cannot start a second drag without a
  // new press.
  mPressPosition = QPoint(-1, -1);
  startDrag();
}

void TabTaskWidget::startDrag() {
  // Qt deletes the QDrag object once the drag is over, and the QDrag owns the payload.
  auto* drag = new QDrag(this);
  drag->setMimeData(CreatePayload(mContainerId));
  // The result is not needed: the reordering is done by whichever drop handler accepts the
  // payload.
  drag->exec(Qt::MoveAction);
}

void TabTaskWidget::onDrop(QDropEvent* event, int rightHalf) {
  asset::tContainerId dragged;
  if (!ReadPayload(event->mimeData(), dragged)) return;
  if (!mAssetSession || event->dropAction() != Qt::MoveAction) return;
  // Dropped back on its own tab (a drag that barely moved): nothing moves.
  if (dragged == mContainerId) return;
  const unsigned origin = mAssetSession->getContainerOrder(dragged);
  const unsigned target = mAssetSession->getContainerOrder(mContainerId);
  // Either task may have left the session during the drag; this value means that it has no
  // position.
  if (origin == 0xFFFFFFFFu || target == 0xFFFFFFFFu) return;
  // The result is the place counted after the dragged task has been taken out, with rightHalf 0
  // meaning before this tab. Among A, B, C, dragging A onto C gives 2 + 0 - 1 = 1 (B, A, C) on the
  // left half and 2 (B, C, A) on the right. Dragging C onto A gives 0 + 1 - 1 = 0 or 1. It cannot
  // be negative, since an origin below the target means a target of at least 1.
  const int destination = int(target) + (origin >= target ? 1 : 0) - (rightHalf == 0 ? 1 : 0);
  event->acceptProposedAction();
  // TabSessionWidget::onMove receives this and asks the session to move the container.
  emit move(int(origin), destination);
}

} // namespace kv::client
