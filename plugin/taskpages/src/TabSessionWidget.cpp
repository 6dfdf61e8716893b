/*
 * Keeps a row of task tabs in step with a session. setSession stores the session and context,
 * follows their signals and rebuilds the new-task menu; handlers of the session's signals then
 * create, remove and reorder the tabs, while clicks and drops only ask the session or context for
 * a change. mTabs holds the tabs in display order, each one place behind its layout slot. Adding
 * or removing tabs and resizing lead to updateAddButtonPosition, which decides whether the row
 * overflows, and the scroll buttons follow that decision.
 */
#include <LumerisPlugin/TabSessionWidget.h>

#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/TabTaskWidget.h>

#include "ui_TabSessionWidget.h"

#include <LumerisWidgets/GenericMoveEmitter.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/TaskDescriptor.h>

#include <QDropEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace kv::client {

namespace {

constexpr int kScrollStep = 60;
constexpr int kGrowthPollMs = 10;
// Past the consultation button by this much, a drop on the bar goes to the end.
constexpr int kFrontDropMargin = 13;

} // namespace

TabSessionWidget::TabSessionWidget(kal::qzDMIApplication* application, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::TabSessionWidget>()), mApplication(application),
      mPlugin(KevranePlugin::FromApplication(application)) {
  // setupUi also connects slots by name, such as on_nextScrollButton_clicked, so renaming one of
  // them or its button cuts the link.
  mUi->setupUi(this);
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &TabSessionWidget::onScrollBarChanged);
  connect(bar, &QScrollBar::rangeChanged, this, [this](int, int) { onScrollBarChanged(0); });
  onScrollBarChanged(0);
  // Must exist before the first session is set, because onTaskCreated connects new tabs to it.
  mReceiver = std::make_unique<GenericMoveReceiver>(TabTaskWidget::kMimeType, mUi->scrollArea, Qt::Horizontal);
  connect(mReceiver.get(), &GenericMoveReceiver::drop, this, &TabSessionWidget::onDrop);
}

TabSessionWidget::~TabSessionWidget() {
  // The tabs go while mUi is still alive, since clearTabSession also updates the buttons.
  clearTabSession();
  mReceiver.reset();
}

Session* TabSessionWidget::getSession() const { return mSession; }

ContextInterface* TabSessionWidget::getContext() const { return mContext; }

bool TabSessionWidget::isConnected() const { return mPlugin && mPlugin->isConnected(); }

// Falls back to a default-constructed id when there is no session or no consultation task.
kv::asset::tContainerId TabSessionWidget::consultationTaskId() const {
  const ConsultationTask* task = mSession ? mSession->getConsultationTask() : nullptr;
  return task ? task->getContainerId() : kv::asset::tContainerId();
}

void TabSessionWidget::setSession(Session* session, ContextInterface* context) {
  // Covers the taskRemoved lambda as well, because it was connected with this as its context
  // object.
  if (mSession) disconnect(mSession, nullptr, this, nullptr);
  const bool changed = session != mSession;
  mSession = session;
  // Reconnected even for the same session, which the disconnection above
  // would otherwise leave unfollowed.
  connectSession();
  // A different session rebuilds the tabs; passing the same one again keeps the existing widgets.
  if (changed && mSession) onSessionChanged();

  if (mContext && mContext != context) disconnect(mContext, nullptr, this, nullptr);
  mContext = context;
  if (mContext) {
    // A context passed a second time was not disconnected above, so without UniqueConnection the
    // handler would run twice per signal.
    connect(mContext, &ContextInterface::activeTaskChanged, this, &TabSessionWidget::onActiveTaskChanged,
            Qt::UniqueConnection);
    mUi->consultationButton->setChecked(mContext->getActiveTaskId() == consultationTaskId());
  }

  // Assigning the pointer deletes the previous menu and its entries. The new entries reflect the
  // plugin and its connection state at this moment; a later connection shows up only after another
  // setSession.
  mNewTaskMenu = std::make_unique<QMenu>(this);
  if (mPlugin)
    for (const asset::TaskDescriptor& descriptor : mPlugin->getTaskDescriptors()) {
      QAction* entry = mNewTaskMenu->addAction(QIcon(descriptor.mIconPath), descriptor.mDisplayName);
      // Read back by onNewTaskTriggered, which finds the entry through sender().
      entry->setProperty("taskType", descriptor.mTaskType);
      connect(entry, &QAction::triggered, this, &TabSessionWidget::onNewTaskTriggered);
    }
  if (isConnected()) {
    mNewTaskMenu->addSeparator();
    QAction* download = mNewTaskMenu->addAction(QIcon(QStringLiteral(":/icons/icons/cloud_white.png")),
                                                QCoreApplication::translate("", "Download"));
    connect(download, &QAction::triggered, this, &TabSessionWidget::onDisplayCloud);
  }
  mUi->addNewTaskButton->setMenu(mNewTaskMenu.get());
  mUi->addNewTaskButton_2->setMenu(mNewTaskMenu.get());
}

void TabSessionWidget::connectSession() {
  if (!mSession) return;
  connect(mSession, &Session::taskCreated, this, &TabSessionWidget::onTaskCreated);
  connect(mSession, &Session::taskRemoved, this,
          [this](const kv::asset::tContainerId& id, int) { onTaskRemoved(id); });
  connect(mSession, &Session::taskMoved, this, &TabSessionWidget::onTaskMoved);
  connect(mSession, &Session::clearTask, this, &TabSessionWidget::clearTabSession);
}

void TabSessionWidget::clearTabSession() {
  for (TabTaskWidget* tab : mTabs) delete tab;
  mTabs.clear();
  updateAddButtonPosition();
}

void TabSessionWidget::onSessionChanged() {
  if (!mSession) return;
  clearTabSession();
  asset::Session* tasks = mSession->editAssetSession();
  if (!tasks) return;
  int index = 0;
  // The index also advances over null containers, which onTaskCreated skips; its clamp absorbs the
  // gap. If the first entry is null, the second arrives with index 1 and lands at 0.
  for (asset::Container* container : tasks->getContainers()) onTaskCreated(container, index++);
}

void TabSessionWidget::onTaskCreated(kv::asset::Container* container, int index) {
  if (!container || !mSession) return;
  auto* tab = new TabTaskWidget(mApplication, mSession->editAssetSession(), container->getContainerId(), this);
  connect(tab, &TabTaskWidget::showDropFrame, mReceiver.get(), &GenericMoveReceiver::setDropFramePosition);
  connect(tab, &TabTaskWidget::move, this, &TabSessionWidget::onMove);
  // Out-of-range indexes are pulled to the ends: with three tabs, 9 becomes 3 and -1 becomes 0.
  // The layout slot is one higher, which keeps layout slot 0 in front of the tabs.
  const int at = std::clamp(index, 0, int(mTabs.size()));
  mTabs.insert(mTabs.begin() + at, tab);
  mUi->tabTaskLayout->insertWidget(at + 1, tab);
  tab->getMoveEmitter()->setScrollArea(mUi->scrollArea);
  updateAddButtonPosition();
  if (!mUi->lockAddFrame->isHidden()) {
    // The scroll range grows only once the layout has been redone, so the present maximum is
    // stored and ensureLastTaskVisible waits until it differs.
    setProperty("maximunScroll", mUi->scrollArea->horizontalScrollBar()->maximum());
    QTimer::singleShot(kGrowthPollMs, this, &TabSessionWidget::ensureLastTaskVisible);
  }
}

void TabSessionWidget::ensureLastTaskVisible() {
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  // Polls until the maximum has changed, then scrolls to the end. It also stops once the row no
  // longer overflows, as there is nothing left to scroll to.
  if (property("maximunScroll").toInt() != bar->maximum())
    bar->setValue(bar->maximum());
  else if (!mUi->lockAddFrame->isHidden())
    QTimer::singleShot(kGrowthPollMs, this, &TabSessionWidget::ensureLastTaskVisible);
}

void TabSessionWidget::updateAddButtonPosition() {
  // Each width counts one pixel less than its real size. With a button of 101, a free frame of 41
  // and two tabs of 151, the total is 100 + 40 + 300 = 440; the comparison is strict, so a scroll
  // area of 440 overflows and one of 441 fits.
  int total = (mUi->consultationButton->width() - 1) + (mUi->freeAddFrame->width() - 1);
  for (const TabTaskWidget* tab : mTabs) total += tab->width() - 1;
  const bool fits = total < mUi->scrollArea->width();
  mUi->freeAddFrame->setVisible(fits);
  mUi->lockAddFrame->setVisible(!fits);
  mUi->previousScrollButton->setVisible(!fits);
  onScrollBarChanged(0);
}

void TabSessionWidget::onTaskRemoved(const kv::asset::tContainerId& id) {
  const auto found =
      std::find_if(mTabs.begin(), mTabs.end(), [&id](const TabTaskWidget* tab) { return tab->getContainerId() == id; });
  if (found != mTabs.end()) {
    TabTaskWidget* tab = *found;
    // The tab outlives this call until the event loop deletes it, so its signals are cut now to
    // keep a removed tab from moving tasks or the drop frame.
    disconnect(tab, nullptr, this, nullptr);
    disconnect(tab, nullptr, mReceiver.get(), nullptr);
    mTabs.erase(found);
    // The removal may come from the tab's own remove button, still on the
    // stack: the tab goes once that click has returned.
    tab->hide();
    mUi->tabTaskLayout->removeWidget(tab);
    tab->deleteLater();
  }
  activateNextTask(id);
  updateAddButtonPosition();
}

void TabSessionWidget::onTaskMoved(const kv::asset::tContainerId& id, int destination) {
  const auto found =
      std::find_if(mTabs.begin(), mTabs.end(), [&id](const TabTaskWidget* tab) { return tab->getContainerId() == id; });
  if (found == mTabs.end()) return;
  TabTaskWidget* tab = *found;
  mTabs.erase(found);
  // The clamp uses the size after the erase, so destination counts places without the moved tab:
  // with three tabs, 3 becomes 2, the last place.
  const int at = std::clamp(destination, 0, int(mTabs.size()));
  mTabs.insert(mTabs.begin() + at, tab);
  mUi->tabTaskLayout->removeWidget(tab);
  mUi->tabTaskLayout->insertWidget(at + 1, tab);
}

void TabSessionWidget::activateNextTask(const kv::asset::tContainerId& id) {
  // Removing a task that is not active leaves the selection as it is.
  if (!mContext || mContext->getActiveTaskId() != id) return;
  const auto found =
      std::find_if(mTabs.begin(), mTabs.end(), [&id](const TabTaskWidget* tab) { return tab->getContainerId() == id; });
  kv::asset::tContainerId next = consultationTaskId();
  if (found != mTabs.end() && mTabs.size() > 1)
    next = std::next(found) != mTabs.end() ? (*std::next(found))->getContainerId()
                                           : (*std::prev(found))->getContainerId();
  mContext->setActiveTask(next);
}

void TabSessionWidget::onActiveTaskChanged(const kv::asset::tContainerId& id) {
  mUi->consultationButton->setChecked(id == consultationTaskId());
}

void TabSessionWidget::on_consultationButton_clicked() {
  if (mContext) mContext->setActiveTask(consultationTaskId());
  // Clicking a checkable button toggles it, so a click while it is already checked would otherwise
  // leave it unchecked.
  mUi->consultationButton->setChecked(true);
}

void TabSessionWidget::onNewTaskTriggered() {
  // Works only as a slot, since sender() is null in a direct call. No tab is made here; it appears
  // when the session emits taskCreated.
  const auto* entry = qobject_cast<const QAction*>(sender());
  if (entry && mSession) mSession->createTask(entry->property("taskType").toString());
}

void TabSessionWidget::onDisplayCloud() {
  if (KevraneWidget* mainWidget = mPlugin ? mPlugin->editKevraneWidget() : nullptr)
    mainWidget->showSessionView(true, true);
}

void TabSessionWidget::on_previousScrollButton_clicked() {
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  bar->setValue(bar->value() - kScrollStep);
}

void TabSessionWidget::on_nextScrollButton_clicked() {
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  bar->setValue(bar->value() + kScrollStep);
}

void TabSessionWidget::onScrollBarChanged(int) {
  const QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  // isHidden reflects the explicit setVisible calls in updateAddButtonPosition, so the overflow
  // state can be read even while the whole widget is not shown. The signal's value is ignored,
  // which is why callers may pass 0.
  const bool overflowing = !mUi->lockAddFrame->isHidden();
  mUi->previousScrollButton->setEnabled(overflowing && bar->value() > 0);
  mUi->nextScrollButton->setEnabled(overflowing && bar->value() < bar->maximum());
}

void TabSessionWidget::onMove(int origin, int destination) {
  asset::Session* tasks = mSession ? mSession->editAssetSession() : nullptr;
  // Negative positions are refused before the cast, which would turn -1 into 4294967295.
  if (tasks && origin >= 0 && destination >= 0) tasks->moveContainer(unsigned(origin), unsigned(destination));
}

void TabSessionWidget::onDrop(QDropEvent* event) {
  kv::asset::tContainerId id;
  if (!TabTaskWidget::ReadPayload(event->mimeData(), id)) return;
  asset::Session* tasks = mSession ? mSession->editAssetSession() : nullptr;
  if (!tasks || event->dropAction() != Qt::MoveAction) return;
  const unsigned origin = tasks->getContainerOrder(id);
  // This value stands for a task that the session does not hold.
  if (origin == 0xFFFFFFFFu) return;
  // The receiver watches the scroll area: the position is in its coordinates.
  const unsigned destination =
      event->pos().x() > mUi->consultationButton->width() + kFrontDropMargin ? unsigned(mTabs.size()) : 0u;
  event->acceptProposedAction();
  tasks->moveContainer(origin, destination);
}

void TabSessionWidget::wheelEvent(QWheelEvent* event) {
  // A purely horizontal wheel movement is passed on to the parent widget.
  if (event->angleDelta().y() == 0) {
    event->ignore();
    return;
  }
  QScrollBar* bar = mUi->scrollArea->horizontalScrollBar();
  bar->setValue(bar->value() + event->angleDelta().y());
}

void TabSessionWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateAddButtonPosition();
}

} // namespace kv::client
