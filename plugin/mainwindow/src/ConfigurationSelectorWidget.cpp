/*
 * Lets the user choose the session's active configurations from two lists: single configurations,
 * and groups authorised for a task. The session fills the first list and an ApplicableConf the
 * second. A user's selection goes through applySelection to the session settings and then the
 * context; changes of the configuration context come back through onConfcontextChanged, which
 * selects the matching items with signals blocked so that they are not applied again. updateView
 * works out what is visible from the mode, the switch and the active task. Call connectSession
 * before setApplicableConfId, which needs the session and context for its look-up.
 */
#include <LumerisPlugin/ConfigurationSelectorWidget.h>

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionSettingsModel.h>

#include "ui_ConfigurationSelectorWidget.h"

#include <AppWidgetKit/PlainText.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/ConfContext.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <qzGlView/qzMovableObject.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace kv::client {

namespace {

/// The ids an authorised item holds, in its order.
std::vector<std::string> groupOf(const QListWidgetItem* item) {
  std::vector<std::string> group;
  for (const QString& id : item->data(Qt::UserRole).toStringList()) group.push_back(id.toStdString());
  return group;
}

} // namespace

ConfigurationSelectorWidget::ConfigurationSelectorWidget(kal::qzDMIApplication* application, QWidget* parent,
                                                         Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint),
      mForm(std::make_unique<Ui::ConfigurationSelectorWidget>()), mApplication(application) {
  mForm->setupUi(getCentralWidget());
  // The slots are named after the form's widgets, which live under the
  // central widget: bind them to this dialog, not to the form's top.
  QMetaObject::connectSlotsByName(this);
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableDialog(this);
  setProperty("class", QStringLiteral("defaultBack"));
  resize(getCentralWidget()->size());
  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setExpandOnDlbClick(false);
  mMover->setAnchorObject(mForm->headerFrame, this);
  connect(mForm->automaticalyLoadTaskConf, &QCheckBox::toggled, this,
          &ConfigurationSelectorWidget::autoSwitchChanged);
  // Selector mode: both lists in the main column, under the switch row.
  mEditorMode = true;
  // setEditorMode ignores a call for the mode already set, so the flag starts as true to make this
  // call place the lists.
  setEditorMode(false);
  hide();
}

ConfigurationSelectorWidget::~ConfigurationSelectorWidget() = default;

void ConfigurationSelectorWidget::connectSession(Session* session, Context* context) {
  mSession = session;
  mContext = context;
  if (session)
    connect(session, &Session::loadingComplete, this, &ConfigurationSelectorWidget::onConfigurationChanged);
  // The available list is filled before the context is looked at, since
  // onActiveVisualContextChanged selects among the items that exist by then.
  onConfigurationChanged();
  if (context) {
    connect(context, &ContextInterface::activeVisualContextChanged, this,
            &ConfigurationSelectorWidget::onActiveVisualContextChanged);
    connect(context, &ContextInterface::activeTaskChanged, this, &ConfigurationSelectorWidget::updateView);
  }
  onActiveVisualContextChanged();
}

bool ConfigurationSelectorWidget::isAutoSwitchEnabled() const {
  return mForm->automaticalyLoadTaskConf->isChecked();
}

void ConfigurationSelectorWidget::setAutoSwitchEnabled(bool enabled) {
  mForm->automaticalyLoadTaskConf->setChecked(enabled);
}

void ConfigurationSelectorWidget::onConfigurationChanged() {
  mForm->configurationList->clear();
  mForm->taskConfigurationList->clear();
  // Puts the view in its empty state, which is what stays when there is no session; the call after
  // the loop takes the new rows into account.
  updateView();
  if (!mSession) return;
  const QIcon icon(QStringLiteral(":/configurations/configurations/staticConf.png"));
  for (const ConfigurationList::Entry& entry : mSession->getStaticConfigurations()) {
    auto* item = new QListWidgetItem(icon, entry.name, mForm->configurationList);
    item->setToolTip(plaintext::forAutoFormat(entry.description));
    // Stored as a byte array, whereas an authorised item stores a string list: applySelection
    // tells the two kinds apart by this type.
    item->setData(Qt::UserRole, QByteArray::fromStdString(entry.id));
  }
  updateView();
}

void ConfigurationSelectorWidget::onActiveVisualContextChanged() {
  if (mWatchedConfContext) disconnect(mWatchedConfContext, nullptr, this, nullptr);
  mWatchedConfContext = mContext ? mContext->getConfContext() : nullptr;
  if (mWatchedConfContext) {
    connect(mWatchedConfContext, &ConfContext::confChanged, this, &ConfigurationSelectorWidget::onConfcontextChanged);
    connect(mWatchedConfContext, &QObject::destroyed, this, &ConfigurationSelectorWidget::onConfcontextDestroyed);
  }
  onConfcontextChanged();
}

void ConfigurationSelectorWidget::onConfcontextDestroyed() {
  // Forgotten at once, so that the next onActiveVisualContextChanged does not disconnect from a
  // deleted object.
  mWatchedConfContext = nullptr;
  onConfcontextChanged();
}

void ConfigurationSelectorWidget::onConfcontextChanged() {
  // Without a configuration context the lists stay blocked: a click has
  // nothing to apply to until a later update finds one (or a context-menu
  // command, which applies its own result, unblocks the available list).
  mForm->configurationList->blockSignals(true);
  mForm->taskConfigurationList->blockSignals(true);
  const ConfContext* confContext = mContext ? mContext->getConfContext() : nullptr;
  if (!confContext) return;
  const std::vector<std::string>& active = confContext->getActiveConfs();

  // Each active id selects one item, the first still unmatched one. Counted
  // by id, so that thousands of configurations stay linear.
  std::unordered_map<std::string, std::size_t> unmatched;
  // With active ids a, a, b and rows a, b, the counts start as 2 for a and 1 for b; each row uses
  // up one, and the second a simply finds no row.
  for (const std::string& id : active) ++unmatched[id];
  QListWidgetItem* firstSelected = nullptr;
  for (int row = 0; row < mForm->configurationList->count(); ++row) {
    QListWidgetItem* item = mForm->configurationList->item(row);
    const auto match = unmatched.find(item->data(Qt::UserRole).toByteArray().toStdString());
    const bool selected = match != unmatched.end() && match->second != 0;
    if (selected) --match->second;
    item->setSelected(selected);
    if (selected && !firstSelected) firstSelected = item;
  }
  if (firstSelected) mForm->configurationList->scrollToItem(firstSelected, QAbstractItemView::PositionAtCenter);

  // A group matches only with the same ids in the same order.
  for (int row = 0; row < mForm->taskConfigurationList->count(); ++row) {
    QListWidgetItem* item = mForm->taskConfigurationList->item(row);
    // Active ids a, b select the group a, b but neither b, a nor a alone.
    item->setSelected(groupOf(item) == active);
  }
  if (QListWidgetItem* first = mForm->taskConfigurationList->item(0))
    mForm->taskConfigurationList->scrollToItem(first, QAbstractItemView::PositionAtCenter);

  mForm->configurationList->blockSignals(false);
  mForm->taskConfigurationList->blockSignals(false);
  updateView();
}

// Replaces the session's active configurations with those selected in the list; an empty selection
// sets an empty list. Ids that the session does not know are dropped, which matters for groups
// that name a missing configuration.
void ConfigurationSelectorWidget::applySelection(const QListWidget* list) {
  if (!mSession) return;
  const ConfigurationList& known = mSession->getStaticConfigurations();
  ConfigurationList chosen;
  for (const QListWidgetItem* item : list->selectedItems()) {
    const QVariant data = item->data(Qt::UserRole);
    QStringList ids;
    if (data.type() == QVariant::ByteArray)
      ids.append(QString::fromUtf8(data.toByteArray()));
    else
      ids = data.toStringList();
    for (const QString& id : ids)
      if (const ConfigurationList::Entry* entry = known.find(id.toStdString())) chosen.insert(*entry);
  }
  SessionSettingsModel* settings = mSession->getSessionSettingsModel();
  if (!settings) return;
  // Sorted so that the order follows the names and not the order in which selectedItems returns
  // the items. The settings must hold the new choice before the context is told to apply it.
  chosen.sortByName();
  settings->setActiveConfigurations(chosen);
  if (mContext) mContext->applySessionConfigurations();
}

void ConfigurationSelectorWidget::on_configurationList_itemSelectionChanged() {
  applySelection(mForm->configurationList);
}

void ConfigurationSelectorWidget::on_taskConfigurationList_itemSelectionChanged() {
  applySelection(mForm->taskConfigurationList);
}

void ConfigurationSelectorWidget::applyAvailableCommand(AvailableCommand command) {
  QListWidget* list = mForm->configurationList;
  // Blocked so that the loop does not apply a partial selection for each row it changes;
  // applySelection is called once, after it. With three rows and the first selected, Invert
  // applies the other two in one go. Rows hidden by the search are changed as well.
  list->blockSignals(true);
  for (int row = 0; row < list->count(); ++row) {
    QListWidgetItem* item = list->item(row);
    switch (command) {
    case AvailableCommand::SelectAll: item->setSelected(true); break;
    case AvailableCommand::DeselectAll: item->setSelected(false); break;
    case AvailableCommand::Invert: item->setSelected(!item->isSelected()); break;
    }
  }
  applySelection(list);
  list->blockSignals(false);
}

void ConfigurationSelectorWidget::contextMenuEvent(QContextMenuEvent* pEvent) {
  QMenu menu(this);
  QAction* selectAll = menu.addAction(QCoreApplication::translate("", "Select all"));
  QAction* deselectAll = menu.addAction(QCoreApplication::translate("", "Deselect all"));
  QAction* invert = menu.addAction(QCoreApplication::translate("", "Invert"));
  const QAction* chosen = menu.exec(pEvent->globalPos());
  if (chosen == selectAll)
    applyAvailableCommand(AvailableCommand::SelectAll);
  else if (chosen == deselectAll)
    applyAvailableCommand(AvailableCommand::DeselectAll);
  else if (chosen == invert)
    applyAvailableCommand(AvailableCommand::Invert);
}

void ConfigurationSelectorWidget::on_closeButton_clicked() { reject(); }

void ConfigurationSelectorWidget::on_quitButton_clicked() { accept(); }

void ConfigurationSelectorWidget::on_switchMode_stateChanged(int) { updateView(); }

// Hides the rows whose text lacks the search text, ignoring case; an empty text is contained in
// every name and shows all rows again.
void ConfigurationSelectorWidget::on_searchEdit_textChanged(const QString& pText) {
  for (QListWidget* list : {mForm->configurationList, mForm->taskConfigurationList})
    for (int row = 0; row < list->count(); ++row) {
      QListWidgetItem* item = list->item(row);
      item->setHidden(!item->text().contains(pText, Qt::CaseInsensitive));
    }
}

// Runs the filter again for the same text: rows created since it last changed start out visible.
void ConfigurationSelectorWidget::on_searchButton_clicked() { on_searchEdit_textChanged(mForm->searchEdit->text()); }

// The consultation task does not count as a task in force. Without a session or a consultation
// task, any non-empty active task id counts.
bool ConfigurationSelectorWidget::isTaskInForce() const {
  if (!mContext || mContext->getActiveTaskId().isEmpty()) return false;
  const ConsultationTask* consultation = mSession ? mSession->getConsultationTask() : nullptr;
  return !consultation || mContext->getActiveTaskId() != consultation->getContainerId();
}

void ConfigurationSelectorWidget::updateView() {
  const bool taskInForce = isTaskInForce();
  // The switch keeps its checked state while it is disabled, so the task is tested too: with the
  // switch on and no task in force the available list is shown, and the authorised one returns
  // with the next task.
  const bool authorizedMode = mForm->switchMode->isChecked() && taskInForce;
  // Both lists depend on the available one having rows: without any, the selector shows the empty
  // frame even if groups exist. The editor shows both lists regardless.
  const bool any = mForm->configurationList->count() != 0;
  mForm->configurationList->setVisible((any && !authorizedMode) || mEditorMode);
  mForm->taskConfigurationList->setVisible((any && authorizedMode) || mEditorMode);
  mForm->frame->setVisible(any && !mEditorMode);
  mForm->searchFrame->setVisible(any);
  mForm->emptyConfigurationFrame->setVisible(!any);
  mForm->switchMode->setEnabled(taskInForce);
  mForm->modeLabel->setText(authorizedMode ? QCoreApplication::translate("", "Authorized")
                                           : QCoreApplication::translate("", "Available"));
  mForm->modeComments->setToolTip(
      authorizedMode
          ? QCoreApplication::translate("", "Select a configuration from the various configurations allowed")
          : QCoreApplication::translate("", "Select one or more configurations among the configurations available "
                                            "for the project"));
  const QString title = mEditorMode ? QCoreApplication::translate("", "Configuration editor")
                                    : QCoreApplication::translate("", "Configuration selector");
  mForm->label->setText(title);
  setWindowTitle(title);
}

void ConfigurationSelectorWidget::setEditorMode(bool editorMode) {
  if (editorMode == mEditorMode) return;
  mEditorMode = editorMode;
  mForm->frame->setVisible(!editorMode);
  mForm->editorWidgetFrame->setVisible(editorMode);
  if (editorMode) {
    // The same two list widgets serve both modes: adding one to another layout takes it out of its
    // former one, and its items stay.
    mForm->availableEditorLayout->addWidget(mForm->configurationList);
    mForm->authorizedEditorLayout->addWidget(mForm->taskConfigurationList);
  } else {
    // The available list goes in first, at index 2, so that the authorised one lands right below
    // it at index 3.
    mForm->mainLayout->insertWidget(2, mForm->configurationList);
    mForm->mainLayout->insertWidget(3, mForm->taskConfigurationList);
  }
  updateView();
}

void ConfigurationSelectorWidget::setApplicableConfId(const QByteArray& id) {
  if (mApplicableConf)
    disconnect(mApplicableConf, &ApplicableConf::applicableConfChanged, this,
               &ConfigurationSelectorWidget::updateTaskConfigurationList);
  // The id is looked up in the task active at this moment; activeTaskChanged only runs updateView,
  // so another task needs another call.
  mTaskId = mContext ? mContext->getActiveTaskId() : QByteArray();
  mApplicableConfId = id;
  mApplicableConf = nullptr;
  // Each step of the look-up may fail; mApplicableConf then stays null, which gives an empty
  // authorised list and makes the add and remove buttons do nothing.
  if (mSession && mSession->editAssetSession() && !mTaskId.isEmpty() && !id.isEmpty())
    if (const kv::asset::Container* task = mSession->editAssetSession()->getContainer(mTaskId))
      mApplicableConf = task->getContent<ApplicableConf>(id);
  updateTaskConfigurationList();
  if (mApplicableConf)
    connect(mApplicableConf, &ApplicableConf::applicableConfChanged, this,
            &ConfigurationSelectorWidget::updateTaskConfigurationList);
  // The rebuild created unselected items, so the group that matches the active configurations is
  // selected again here.
  onConfcontextChanged();
  updateView();
}

void ConfigurationSelectorWidget::updateTaskConfigurationList() {
  QListWidget* list = mForm->taskConfigurationList;
  {
    // Blocked so that clearing and refilling cannot apply a selection; the block ends with this
    // scope, before updateView.
    QSignalBlocker block(list);
    list->clear();
    if (mApplicableConf) {
      const ConfigurationList* known = mSession ? &mSession->getStaticConfigurations() : nullptr;
      for (const std::vector<std::string>& group : mApplicableConf->getApplicableConf()) {
        QString text;
        QString toolTip;
        QStringList ids;
        for (const std::string& id : group) {
          ids.append(QString::fromStdString(id));
          const ConfigurationList::Entry* entry = known ? known->find(id) : nullptr;
          if (entry) {
            text += entry->name + QLatin1Char(' ');
            if (!entry->description.isEmpty()) toolTip += entry->description + QLatin1Char('\n');
          } else {
            // An id unknown to the session stays visible between asterisks: a group a, x where a
            // is named Alpha and x is missing reads "Alpha *x* ".
            text += QLatin1Char('*') + QString::fromStdString(id) + QStringLiteral("* ");
            toolTip += QCoreApplication::translate("", "Missing configuration");
          }
        }
        auto* item = new QListWidgetItem(text, list);
        item->setToolTip(plaintext::forAutoFormat(toolTip));
        // Every id of the group is kept, missing ones too and in order, because groupOf needs the
        // exact group for matching and removal.
        item->setData(Qt::UserRole, ids);
      }
    }
  }
  updateView();
}

void ConfigurationSelectorWidget::on_addConfButton_clicked() {
  if (!mApplicableConf) return;
  std::vector<std::string> group;
  for (const QListWidgetItem* item : mForm->configurationList->selectedItems())
    group.push_back(item->data(Qt::UserRole).toByteArray().toStdString());
  // Sorted so that the same selection gives the same group whatever the order of selectedItems. No
  // row is added here: the list is rebuilt when applicableConfChanged is emitted.
  std::sort(group.begin(), group.end());
  if (!group.empty()) mApplicableConf->appendGroup(group);
}

void ConfigurationSelectorWidget::on_removeConfButton_clicked() {
  if (!mApplicableConf) return;
  const QList<QListWidgetItem*> selected = mForm->taskConfigurationList->selectedItems();
  // The group is identified by its ids, not its row, and only the first selected one is removed.
  if (!selected.isEmpty()) mApplicableConf->removeGroup(groupOf(selected.first()));
}

} // namespace kv::client
