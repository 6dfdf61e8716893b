/*
 * Runs the dialog in which a task's name, description, tags and rights are edited, or in which the
 * task is shared or synchronised. A mode chosen first decides which frames show; the container set
 * next fills the widgets and starts a search that checks the name. While that search runs, the
 * name field and the save button are disabled, and its answer arrives through signals of an action
 * shared with the rest of the plug-in. Edits stay in the widgets until saving writes them to the
 * container, so closing or cancelling leaves it unchanged. Tags live as buttons in a flow layout,
 * each carrying its text as a property that saving and the completer read back.
 */
#include <LumerisPlugin/TaskPropertiesDialog.h>

#include <LumerisPlugin/AggregationAction.h>
#include <LumerisPlugin/CloudSearchAction.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/SecurityEditor.h>

#include "PluginLog.h"
#include "ui_TagButton.h"
#include "ui_TaskPropertiesDialog.h"

#include <AppWidgetKit/PlainText.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/Container.h>
#include <qzGlView/qzFlowLayout.h>
#include <qzGlView/qzLoaderWidget.h>
#include <qzGlView/qzMovableObject.h>

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace kv::client {

namespace {

// These values index the table in setMode, so their order must match its rows.
constexpr std::uint32_t kProperties = 0;
constexpr std::uint32_t kShare = 1;
constexpr std::uint32_t kSynchronise = 2;
/// What a synchronisation accepts (80 MB).
constexpr std::uint64_t kCloudLimit = 83886080;
constexpr int kLoaderSize = 32;
constexpr int kTagHeight = 22;
/// Room beside a tag's text for the label's indent and the remove button.
constexpr int kTagPadding = 52;
constexpr int kLayoutDelayMs = 10;

QString translated(const char* text) { return QCoreApplication::translate("", text); }

// Divisions drop the remainder: 1536 gives "1 KB", 1048575 gives "1023 KB" and 1048576 gives "1
// MB".
QString sizeText(std::uint64_t size) {
  if (size < 1024) return QStringLiteral("%1 Bytes").arg(size);
  if (size < (1u << 20)) return QStringLiteral("%1 KB").arg(size / 1024);
  if (size < (1u << 30)) return QStringLiteral("%1 MB").arg(size >> 20);
  return QStringLiteral("%1 GB").arg(size >> 30);
}

/// The plug-in's action of that name and class; null when there is none.
template <class tAction> tAction* PluginAction(KevranePlugin* plugin, const char* name) {
  CommonServices* common = plugin ? plugin->editCommonServices() : nullptr;
  kal::kalActionManager* actions = common ? common->getActionManager() : nullptr;
  return actions ? qobject_cast<tAction*>(actions->getActionByName(name)) : nullptr;
}

} // namespace

TaskPropertiesDialog::TaskPropertiesDialog(kal::qzDMIApplication* application, QWidget* parent,
                                           Qt::WindowFlags flags)
    : qz::qzResizableDialog(parent, flags | Qt::FramelessWindowHint),
      mUi(std::make_unique<Ui::TaskPropertiesDialog>()),
      mPlugin(KevranePlugin::FromApplication(application)) {
  mUi->setupUi(getCentralWidget());
  // The slots are named after widgets of the central widget's form.
  QMetaObject::connectSlotsByName(this);
  // The form was set up on the central widget, so its title landed there and has to be copied to
  // the window itself.
  setWindowTitle(getCentralWidget()->windowTitle());
  setProperty("class", QStringLiteral("defaultBack"));

  mMover = std::make_unique<qz::qzMovableObject>();
  mMover->setAnchorObject(mUi->headerFrame, this);
  mMover->setExpandOnDlbClick(false);

  mUi->newTagEdit->hide();
  // eventFilter needs both watches: the edit's loss of focus commits a tag, unless the mouse is
  // held on the add button.
  mUi->newTagEdit->installEventFilter(this);
  mUi->addTagButton->installEventFilter(this);

  // As a child of the name field, the loader is positioned in the field's coordinates and deleted
  // with it.
  mLoader = new qz::LoaderWidget(mUi->nameLineEdit);
  mLoader->setMinimumSize(kLoaderSize, kLoaderSize);
  mLoader->resize(kLoaderSize, kLoaderSize);
  mLoader->hide();

  mCompleterModel = new QStringListModel(this);
  mCompleter = new QCompleter(mCompleterModel, this);
  mCompleter->setCaseSensitivity(Qt::CaseInsensitive);
  QAbstractItemView* popup = mCompleter->popup();
  // A styled delegate draws the popup's items through the style, so that style sheets reach them.
  popup->setItemDelegate(new QStyledItemDelegate(popup));
  popup->setObjectName(QStringLiteral("completer"));
  popup->setStyleSheet(QStringLiteral(
      "#completer{background-color:#303030;border:1px solid rgba(0,0,0,40); font-size:11pt;}"));
  mUi->newTagEdit->setCompleter(mCompleter);

  mFlowLayout = new qz::qzFlowLayout(0, mUi->tagsContainer);
  // The edit goes in first and stays the last item, because addTag inserts in front of it.
  mFlowLayout->addWidget(mUi->newTagEdit);
  mUi->mShareButtonWaitWidget->hide();
  // Queued, so that the slot connected by name has stored the text in "rawData" before commitTag
  // reads it.
  connect(mUi->newTagEdit, &QLineEdit::returnPressed, this,
          &TaskPropertiesDialog::onNewTagEditReturnPressed, Qt::QueuedConnection);
}

// Defined here because deleting the form through its unique_ptr needs the complete type from the
// generated ui header.
TaskPropertiesDialog::~TaskPropertiesDialog() = default;

// Looked up at each call and possibly null, so callers test the result.
CloudSearchAction* TaskPropertiesDialog::searchAction() const {
  return PluginAction<CloudSearchAction>(mPlugin, "CloudSearchAction");
}

AggregationAction* TaskPropertiesDialog::aggregationAction() const {
  return PluginAction<AggregationAction>(mPlugin, "AggregationAction");
}

// A task counts as shared once its revision info holds a non-empty revision.
bool TaskPropertiesDialog::isShared() const {
  return mContainer && !mContainer->getRevisionInfo().mRevision.isEmpty();
}

// Call this before setContainer, which reads the mode to decide on the rights frame, the security
// editor and the name check. A mode above kSynchronise gets empty texts and hides all the frames
// listed in the table.
void TaskPropertiesDialog::setMode(std::uint32_t mode) {
  mMode = mode;
  struct Look {
    const char* title;
    const char* save;
    bool message, comment, hint, name, disk, description, tags, rights;
  };
  static const Look kLooks[] = {
      {"Task properties", "SAVE", false, false, false, true, true, true, true, true},
      {"Share", "SHARE", true, true, true, false, false, false, false, false},
      {"Synchronize", "SYNCHRONIZE", true, true, false, false, false, false, false, false},
  };
  static const Look kNone = {"", "", false, false, false, false, false, false, false, false};
  const Look& look = mode <= kSynchronise ? kLooks[mode] : kNone;
  const QString title = *look.title ? translated(look.title) : QString();
  setWindowTitle(title);
  mUi->widgetTitleLabel->setText(title);
  mUi->saveButton->setText(*look.save ? translated(look.save) : QString());
  mUi->messageFrame->setVisible(look.message);
  mUi->commentFrame->setVisible(look.comment);
  mUi->securityHintFrame->setVisible(look.hint);
  mUi->nameFrame->setVisible(look.name);
  mUi->diskSpaceFrame->setVisible(look.disk);
  mUi->descriptionFrame->setVisible(look.description);
  mUi->tagsFrame->setVisible(look.tags);
  mUi->securityDescriptorFrame->setVisible(look.rights);

  // Drops what an earlier name check may have left: its errors, its loader and the disabled field.
  mUi->messageErrorFrame->hide();
  mUi->errorNameLabel->hide();
  mLoader->hide();
  mUi->nameLineEdit->setEnabled(true);
  adjustSize();
}

// Setting the same container again returns at once and keeps unsaved edits. Null only forgets the
// container; the widgets keep their old contents, and saving then writes nothing.
void TaskPropertiesDialog::setContainer(asset::ContainerInterface* container) {
  if (container == mContainer) return;
  mContainer = container;
  if (!container) return;

  mUi->nameLineEdit->setText(container->getName());
  mUi->descriptionTextEdit->setPlainText(container->getDescription());
  clearTags();
  for (const QString& tag : container->getTags()) addTag(tag);
  mUi->tagsContainer->setVisible(!container->getTags().isEmpty());

  const bool shared = isShared();
  // setMode shows the rights frame for the whole properties mode; a task that is not shared has it
  // hidden again here.
  mUi->securityDescriptorFrame->setVisible(shared && mMode == kProperties);
  auto* task = qobject_cast<asset::Container*>(container);
  // Remembers whether the editor holds this task's rights, which on_saveButton_clicked needs to
  // know. For an unshared task in properties mode it is false, and saving leaves the descriptor
  // alone.
  mSecurityLoaded = task && (shared || mMode != kProperties);
  if (mSecurityLoaded) {
    CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
    mUi->securityEditor->setSecurityDescriptor(
        true, task->getSecurityDescriptor(), common ? common->getUserTeams() : SecurityEditor::tTeams());
  }

  const QString revision = QString::fromUtf8(container->getRevisionInfo().mRevision);
  mUi->taskUUID->setText(QString::fromUtf8(container->getContainerId()));
  mUi->taskRev->setText(revision);
  mUi->revisionFrame->setVisible(!revision.isEmpty());
  mUi->commentTextEdit->clear();

  // The bar ignores values above its maximum: a task over the limit shows
  // it full.
  const std::uint64_t size = container->byteSize();
  mUi->diskProgress->setMaximum(int(kCloudLimit));
  // Limited before the cast: a 5 GB task gives 83886080, which fits an int, where the raw size
  // would not.
  mUi->diskProgress->setValue(int(std::min(size, kCloudLimit)));
  mUi->diskLabel->setText(translated("%1 used on 80MB").arg(sizeText(size)));

  updateCompleterModel();
  // Setting the text from code does not emit editingFinished, so the first check is started by
  // hand.
  on_nameLineEdit_editingFinished();
}

QString TaskPropertiesDialog::getComment() const { return mUi->commentTextEdit->toPlainText(); }

void TaskPropertiesDialog::setNameCheckRunning(bool running) {
  if (running) {
    mLoader->move(mUi->nameLineEdit->rect().center() - QPoint(kLoaderSize / 2, kLoaderSize / 2));
    mLoader->show();
  } else {
    mLoader->hide();
  }
  mUi->nameLineEdit->setEnabled(!running);
}

// Connected by name to the field. An unshared task in properties mode needs no check. The "input"
// property holds the last name sent to the search, so leaving the field unchanged starts no second
// request.
void TaskPropertiesDialog::on_nameLineEdit_editingFinished() {
  if (!mContainer || !(isShared() || mMode != kProperties)) return;
  const QString name = mUi->nameLineEdit->text();
  const QVariant checked = mUi->nameLineEdit->property("input");
  // The property is invalid until the first check, which lets even an empty name through once.
  if (checked.isValid() && checked.toString() == name) return;
  // Stored before the field is disabled below, since losing focus can emit editingFinished again;
  // the comparison above then ends that call.
  mUi->nameLineEdit->setProperty("input", name);
  mUi->errorNameLabel->hide();
  mUi->messageErrorFrame->hide();
  if (mMode == kShare)
    mUi->messageLabel->setText(translated("Share your task \"%1\" in the cloud ?").arg(name));
  else if (mMode == kSynchronise)
    mUi->messageLabel->setText(translated("Synchronize your task \"%1\" in the cloud ?").arg(name));

  setNameCheckRunning(true);
  mUi->mShareButtonWaitWidget->show();
  mUi->saveButton->setEnabled(false);
  CloudSearchAction* search = searchAction();
  if (!search) {
    pluginlog::Line(qz::WARNING) << "Task properties: no CloudSearchAction to check the name with";
    onCloudSearchFailed(QString());
    return;
  }
  // Listened to for this one request: the answer ends it either way.
  connect(search, &CloudSearchAction::searchDone, this, &TaskPropertiesDialog::onCloudSearchDone,
          Qt::UniqueConnection);
  connect(search, &CloudSearchAction::searchFailed, this, &TaskPropertiesDialog::onCloudSearchFailed,
          Qt::UniqueConnection);
  // Triggered after both connections are made, so an answer emitted during this call is not
  // missed.
  search->triggerSearchFor(name, QString::fromUtf8(mContainer->getContainerId()));
}

void TaskPropertiesDialog::stopListeningToSearch() {
  // Cuts all signals from the action to this dialog; other listeners of the action keep theirs.
  if (CloudSearchAction* search = searchAction()) disconnect(search, nullptr, this, nullptr);
}

void TaskPropertiesDialog::onCloudSearchDone(kv::asset::AssetDriver::tSearchResults results, qzUInt32) {
  setNameCheckRunning(false);
  stopListeningToSearch();
  mUi->mShareButtonWaitWidget->hide();
  mUi->saveButton->setEnabled(true);
  if (!results.empty()) {
    mUi->errorNameLabel->show();
    // isVisibleTo tells whether the button would show if the dialog did, so it also works before
    // the dialog is opened. Once the properties are unfolded the button is hidden, and the label
    // beside the name is enough.
    mUi->messageErrorFrame->setVisible(mUi->editPropertiesButton->isVisibleTo(this));
  } else {
    mUi->messageErrorFrame->hide();
  }
}

void TaskPropertiesDialog::onCloudSearchFailed(QString) {
  // The save button stays disabled until a changed name is checked.
  setNameCheckRunning(false);
  stopListeningToSearch();
  mUi->mShareButtonWaitWidget->hide();
}

void TaskPropertiesDialog::on_closeButton_clicked() { reject(); }

void TaskPropertiesDialog::on_cancelButton_clicked() { reject(); }

// Copies the widgets into the container, then accepts. Tags are written in the order of their
// buttons.
void TaskPropertiesDialog::on_saveButton_clicked() {
  if (mContainer) {
    mContainer->setName(mUi->nameLineEdit->text());
    mContainer->setDescription(mUi->descriptionTextEdit->toPlainText());
    QStringList tags;
    for (QPushButton* button : mTagButtons) tags << button->property("tagName").toString();
    mContainer->setTags(tags);
    // A descriptor the editor never loaded would replace the task's rights.
    auto* task = qobject_cast<asset::Container*>(mContainer.data());
    if (task && mSecurityLoaded) {
      CommonServices* common = mPlugin ? mPlugin->editCommonServices() : nullptr;
      task->setSecurityDescriptor(
          mUi->securityEditor->getSecurityDescriptor(common ? common->getUserId() : QByteArray()));
    }
  }
  accept();
}

// Unfolds the property frames within the current mode, without changing mMode. The security editor
// was already filled by setContainer, which loads it for an asset::Container outside properties
// mode.
void TaskPropertiesDialog::on_editPropertiesButton_clicked() {
  mUi->editPropertiesButton->hide();
  mUi->messageErrorFrame->hide();
  mUi->securityHintFrame->hide();
  mUi->nameFrame->show();
  mUi->descriptionFrame->show();
  mUi->tagsFrame->show();
  mUi->securityDescriptorFrame->show();
  adjustSize();
  // The dialog has changed size, so it is centred on its parent again: a parent centre at (960,
  // 540) and a dialog centre at (200, 150) give the position (760, 390).
  if (QWidget* owner = parentWidget())
    move(owner->mapToGlobal(owner->rect().center()) - rect().center());
}

// ------------------------------------------------------------------- tags

void TaskPropertiesDialog::addTag(const QString& tag) {
  // The form's top widget only carries the button; the button is kept.
  QWidget holder;
  Ui::TagButton form;
  form.setupUi(&holder);
  QPushButton* button = form.pushButton;
  plaintext::setLabelText(*form.label, tag);
  // The plain text is kept here because saving, the completer and tag removal work with the
  // button, not its label.
  button->setProperty("tagName", tag);
  // A text 60 pixels wide gives a button at least 112 wide.
  button->setMinimumSize(QFontMetrics(form.label->font()).horizontalAdvance(tag) + kTagPadding, kTagHeight);
  connect(form.removeButton, &QPushButton::clicked, this, &TaskPropertiesDialog::onTagRemoved);
  mTagButtons.append(button);
  // With two tags and the edit, count() is 3 and the new button goes to index 2, before the edit.
  // The button must have left the holder when the method ends, as a widget deletes its children.
  mFlowLayout->insertWidget(button, mFlowLayout->count() - 1);
  // The dialog is the timer's context, so a dialog destroyed in the meantime gets no call.
  QTimer::singleShot(kLayoutDelayMs, this, &TaskPropertiesDialog::updateLayout);
}

void TaskPropertiesDialog::clearTags() {
  for (QPushButton* button : mTagButtons) {
    // Taken out of the layout before deletion, so the layout keeps no pointer to a deleted button.
    mFlowLayout->removeWidget(button);
    delete button;
  }
  mTagButtons.clear();
}

// Finds the tag through the signal's sender, whose parent is the tag button, so it works only as a
// slot. removeOne fails for a button already removed, which makes a repeated click harmless.
void TaskPropertiesDialog::onTagRemoved() {
  auto* remove = qobject_cast<QWidget*>(sender());
  auto* button = remove ? qobject_cast<QPushButton*>(remove->parentWidget()) : nullptr;
  if (button && mTagButtons.removeOne(button)) {
    mFlowLayout->removeWidget(button);
    button->hide();
    // Its own remove button is still delivering this click.
    button->deleteLater();
    QTimer::singleShot(kLayoutDelayMs, this, &TaskPropertiesDialog::updateLayout);
  }
  // A removed tag may be suggested again.
  updateCompleterModel();
}

// The button has two uses: with text in the edit it commits the tag and keeps the focus for the
// next one; with an empty edit it opens the edit.
void TaskPropertiesDialog::on_addTagButton_clicked() {
  if (!mUi->newTagEdit->text().isEmpty()) {
    mUi->newTagEdit->setProperty("rawData", mUi->newTagEdit->text());
    commitTag();
    mUi->newTagEdit->setFocus();
    return;
  }
  mUi->tagsContainer->show();
  mUi->tagsContainer->setProperty("editing", true);
  // Setting the style sheet again makes rules that depend on the "editing" property take effect.
  setStyleSheet(styleSheet());
  mUi->newTagEdit->clear();
  mUi->newTagEdit->show();
  mUi->newTagEdit->setFocus();
  updateLayout();
}

void TaskPropertiesDialog::on_newTagEdit_returnPressed() {
  mUi->newTagEdit->setProperty("rawData", mUi->newTagEdit->text());
}

void TaskPropertiesDialog::onNewTagEditReturnPressed() { commitTag(); }

// If the add button is held, its click will commit the text, so the edit is neither committed nor
// hidden here.
void TaskPropertiesDialog::onTagEditFocusOut() {
  if (!mAddTagButtonHeld) {
    mUi->newTagEdit->setProperty("rawData", mUi->newTagEdit->text());
    commitTag();
    mUi->newTagEdit->hide();
  }
  mAddTagButtonHeld = false;
}

// Both Return and loss of focus lead here. Emptying "rawData" and the edit after adding makes a
// following call find nothing and return, so one entry gives one tag.
void TaskPropertiesDialog::commitTag() {
  const QString tag = mUi->newTagEdit->property("rawData").toString();
  if (tag.isEmpty()) return;
  addTag(tag);
  if (AggregationAction* aggregation = aggregationAction()) aggregation->addLocalTerm(tag);
  mUi->newTagEdit->setProperty("rawData", QString());
  mUi->newTagEdit->clear();
  updateCompleterModel();
  mUi->addTagButton->setEnabled(true);
}

void TaskPropertiesDialog::updateLayout() { mFlowLayout->invalidate(); }

// With stale results it requests new ones and returns; aggregationDone then calls it again to fill
// the list. Without an action the list stays as it is.
void TaskPropertiesDialog::updateCompleterModel() {
  AggregationAction* aggregation = aggregationAction();
  if (!aggregation) return;
  if (aggregation->needsRefresh()) {
    connect(aggregation, &AggregationAction::aggregationDone, this,
            &TaskPropertiesDialog::updateCompleterModel, Qt::UniqueConnection);
    aggregation->aggregate(asset::AssetDriver::AT_Tags);
    return;
  }
  // The action counts its results as fresh from the request on: keep
  // listening until the answer itself comes.
  if (sender() == aggregation)
    disconnect(aggregation, &AggregationAction::aggregationDone, this,
               &TaskPropertiesDialog::updateCompleterModel);
  QStringList values = aggregation->getTagCompleterList();
  // Tags the task already has are not offered again.
  for (QPushButton* button : mTagButtons) values.removeOne(button->property("tagName").toString());
  mCompleterModel->setStringList(values);
}

bool TaskPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mUi->addTagButton) {
    if (event->type() == QEvent::MouseButtonPress)
      mAddTagButtonHeld = true;
    else if (event->type() == QEvent::MouseButtonRelease)
      mAddTagButtonHeld = false;
  } else if (watched == mUi->newTagEdit && event->type() == QEvent::FocusOut) {
    // Clicking the add button moves the focus before the press reaches the button. The zero delay
    // lets the press set mAddTagButtonHeld before onTagEditFocusOut reads it.
    QTimer::singleShot(0, this, &TaskPropertiesDialog::onTagEditFocusOut);
  }
  // Events are only observed here; whether they are consumed is left to the base class.
  return qz::qzResizableDialog::eventFilter(watched, event);
}

} // namespace kv::client
