/*
 * Lists the annotations of the active AnnotationModel as rows and turns clicks, menus and buttons
 * into selection changes, commands and actions. The model is not cached: it is looked up from
 * session, container id and annotation id on each use, and the code has to cope with finding none.
 * Model signals refresh the rows, where row i stands for annotation i. Edits go the other way,
 * from a row through this class to the action manager. While commands are pushed or rows refilled,
 * mUpdating is set, which stops row callbacks from starting further edits.
 */
#include <LumerisTasks/AnnotationPropertiesDialog.h>
#include <LumerisTasks/AnnotationTool.h>

#include "AnnotationWidget.h"

#include <KalKernel/kalActionManager.h>
#include <TaskCore/AddRemoveAnnotationAction.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteAnnotationAction.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateIndexedContentValue.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <list>

namespace kv::client {

namespace {

using OrientationCommand =
    UpdateIndexedContentValue<AnnotationModel, std::size_t, bool,
                              &AnnotationModel::isAnnotationOrientationLocked,
                              &AnnotationModel::setAnnotationOrientationLocked>;
using ScaleLockCommand =
    UpdateIndexedContentValue<AnnotationModel, std::size_t, bool,
                              &AnnotationModel::isAnnotationScaleLocked,
                              &AnnotationModel::setAnnotationScaleLocked>;
using IgnoreZCommand =
    UpdateIndexedContentValue<AnnotationModel, std::size_t, bool, &AnnotationModel::isIgnoreZTest,
                              &AnnotationModel::setIgnoreZTest>;
using ContentScaleCommand =
    UpdateIndexedContentValue<AnnotationModel, std::list<std::size_t>, std::vector<float>,
                              &AnnotationModel::scaleAnnotationContentDummyGetter,
                              &AnnotationModel::scaleAnnotationContent>;

constexpr char kIcon[] = ":/icons/icons/annotation.png";

QString Translate(const char* text) { return QCoreApplication::translate("AnnotationTool", text); }

} // namespace

AnnotationTool::AnnotationTool(ServicesInterface* services, const QString& title,
                               const QString& toolId, QWidget* parent, Qt::WindowFlags flags)
    : GenericTools(toolId, title, QIcon(), parent, flags), mServices(services) {
  installEventFilter(this);
  QIcon icon;
  icon.addFile(QString::fromLatin1(kIcon), QSize(24, 24), QIcon::Normal);
  icon.addFile(QString::fromLatin1(kIcon), QSize(24, 24), QIcon::Disabled);
  setIcon(icon);
  // The form comes first because the calls below use mList, mEmptyState and the clone button it
  // creates.
  buildForm();
  if (mServices && mServices->mContext)
    connect(mServices->mContext, SIGNAL(activeAnnotationIdChanged(const kv::asset::tContentId&)),
            this, SLOT(onActiveAnnotationIdChanged(const kv::asset::tContentId&)));
  updateAnnotationTool();
  mList->installEventFilter(this);
  // Connects on_cloneButton_clicked through the object name set in buildForm, so the two names
  // have to change together.
  QMetaObject::connectSlotsByName(this);
}

AnnotationTool::~AnnotationTool() {
  // Deleting a child widget also removes it from its parent, so Qt does not delete the rows a
  // second time afterwards.
  for (AnnotationWidget* entry : mEntries) delete entry;
}

void AnnotationTool::buildForm() {
  setObjectName(QStringLiteral("AnnotationTool"));
  resize(423, 505);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  mHeader = new QFrame(this);
  mHeader->setObjectName(QStringLiteral("toolsFrame"));
  mHeader->setProperty("class", QStringLiteral("sectionHeader"));
  auto* header = new QHBoxLayout(mHeader);
  header->setSpacing(3);
  header->setContentsMargins(9, 6, 3, 4);
  header->addWidget(new QLabel(Translate("Annotation"), mHeader));
  header->addStretch();
  auto* clone = new QPushButton(mHeader);
  clone->setObjectName(QStringLiteral("cloneButton"));
  clone->setFixedSize(28, 28);
  clone->setIcon(QIcon(QStringLiteral(":/icons/icons/copy.png")));
  clone->setIconSize(QSize(20, 20));
  clone->setToolTip(Translate("Copy selected annotations"));
  clone->setProperty("class", QStringLiteral("iconButton"));
  header->addWidget(clone);
  layout->addWidget(mHeader);

  mContent = new QFrame(this);
  mContent->setObjectName(QStringLiteral("mainannotationContainer"));
  auto* content = new QVBoxLayout(mContent);
  content->setObjectName(QStringLiteral("thumbnailLayout"));
  content->setSpacing(0);
  content->setContentsMargins(0, 0, 0, 0);
  mEmptyState = new QFrame(mContent);
  mEmptyState->setObjectName(QStringLiteral("emptyStateFrame"));
  auto* empty = new QVBoxLayout(mEmptyState);
  empty->setContentsMargins(0, 9, 0, 0);
  auto* hintRow = new QHBoxLayout();
  hintRow->setContentsMargins(0, 0, 20, 0);
  auto* texts = new QVBoxLayout();
  for (const char* text : {"Copy selected", "annotations"}) {
    auto* label = new QLabel(Translate(text), mEmptyState);
    label->setAlignment(Qt::AlignRight);
    label->setProperty("class", QStringLiteral("specialText"));
    texts->addWidget(label);
  }
  hintRow->addLayout(texts);
  auto* arrow = new QLabel(mEmptyState);
  arrow->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/newLayerArrow.png")));
  arrow->setMaximumWidth(64);
  arrow->setAlignment(Qt::AlignTop | Qt::AlignRight);
  arrow->setScaledContents(false);
  hintRow->addWidget(arrow);
  empty->addLayout(hintRow);
  empty->addStretch();
  content->addWidget(mEmptyState);
  auto* shadow = new qz::qzDropShadowWidget(mContent);
  shadow->setObjectName(QStringLiteral("dropShadowFrame"));
  shadow->setElevationLevel(1);
  auto* shadowLayout = new QVBoxLayout(shadow);
  shadowLayout->setContentsMargins(0, 0, 0, 0);
  mList = new QWidget(shadow);
  mList->setObjectName(QStringLiteral("annotationContainer"));
  mList->setProperty("class", QStringLiteral("sectionContainer"));
  mListLayout = new QVBoxLayout(mList);
  mListLayout->setSpacing(0);
  mListLayout->setContentsMargins(0, 0, 0, 0);
  // This stretch stays the last item and keeps the rows packed at the top. updateAnnotationTool
  // relies on it when it inserts rows at count() - 1.
  mListLayout->addStretch();
  shadowLayout->addWidget(mList);
  content->addWidget(shadow);
  layout->addWidget(mContent);
}

QWidget* AnnotationTool::getHeader() { return mHeader; }
QWidget* AnnotationTool::getContent() { return mContent; }

void AnnotationTool::setIsInPopupToolContainer(bool inPopup) {
  GenericTools::setIsInPopupToolContainer(inPopup);
  // Starts from the current margins so that only the right one changes and the top margin from
  // buildForm survives.
  QMargins margins = mEmptyState->layout()->contentsMargins();
  margins.setRight(inPopup ? 32 : 0);
  mEmptyState->layout()->setContentsMargins(margins);
}

kv::asset::Container* AnnotationTool::editTaskContainer() const {
  return mSession ? mSession->getContainer(mContainerId) : nullptr;
}

// Gives nullptr when the session, the container, the id or the content is absent. Callers test for
// that each time, since the active annotation can change between two events.
AnnotationModel* AnnotationTool::getAnnotationModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !mAnnotationId.isEmpty()
             ? container->getContent<AnnotationModel>(mAnnotationId)
             : nullptr;
}

// Attaches or detaches whichever model the current ids name, and switches its 3D display along
// with it. Does nothing when they name none.
void AnnotationTool::connectModel(bool on) {
  AnnotationModel* model = getAnnotationModel();
  if (!model) return;
  model->setDisplayIn3D(on);
  if (on) {
    connect(model, &AnnotationModel::annotationCountChanged, this,
            &AnnotationTool::updateAnnotationTool);
    connect(model, &AnnotationModel::annotationOrientationLockedChangedAt, this,
            &AnnotationTool::updateAnnotationToolEntry);
    connect(model, &AnnotationModel::annotationSelectionChanged, this,
            &AnnotationTool::updateAnnotationSelection);
  } else {
    // Null for both signal and slot drops every connection from this model to the tool, so a
    // connection added above needs no matching line here.
    disconnect(model, nullptr, this, nullptr);
  }
}

void AnnotationTool::setActiveAnnotationId(kv::asset::Session* session,
                                           const QByteArray& containerId,
                                           const QByteArray& annotationId) {
  // Stops a repeated notification for the same target from detaching and reattaching the model.
  if (annotationId == mAnnotationId && session == mSession && containerId == mContainerId) return;
  // The old model must be detached before the ids change, because connectModel finds its model
  // through them. In the other order the old model would stay connected and keep its 3D display
  // on.
  connectModel(false);
  mSession = session;
  mContainerId = containerId;
  mAnnotationId = annotationId;
  connectModel(true);
  updateAnnotationTool();
}

// Only the annotation id changes here; the session and container from the last
// setActiveAnnotationId call stay in force.
void AnnotationTool::onActiveAnnotationIdChanged(const kv::asset::tContentId& id) {
  setActiveAnnotationId(mSession, mContainerId, id);
}

// Kept in mClock as well, so rows created later get the same clock as those that exist now.
void AnnotationTool::setClock(PressTimer::tClock clock) {
  mClock = std::move(clock);
  for (AnnotationWidget* entry : mEntries) entry->setClock(mClock);
}

// Matches the rows to the annotation count. Rows are reused and never deleted here: going from
// five annotations to two refills rows 0 and 1 and hides rows 2 to 4, which are ready again when
// the count grows. With no model the count is 0, so all rows are hidden and the empty-state hint
// is shown. A call made while mUpdating is set is dropped.
void AnnotationTool::updateAnnotationTool() {
  if (mUpdating) return;
  AnnotationModel* model = getAnnotationModel();
  const std::size_t count = model ? model->getAnnotationCount() : 0;
  while (mEntries.size() < count) {
    auto* entry = new AnnotationWidget(mServices, this);
    entry->setClock(mClock);
    // One before the end is just above the trailing stretch, so new rows line up in index order.
    // Inserting also reparents the row to mList.
    mListLayout->insertWidget(mListLayout->count() - 1, entry);
    connect(entry, &AnnotationWidget::removeClicked, this, &AnnotationTool::onRemoveButtonClicked);
    mEntries.push_back(entry);
  }
  mUpdating = true;
  for (std::size_t i = 0; i < count; ++i) updateAnnotationToolEntry(i);
  for (std::size_t i = count; i < mEntries.size(); ++i) {
    // Clears the highlight as well as hiding the row, so a surplus row does not keep a stale
    // selected state.
    mEntries[i]->setSelected(false);
    mEntries[i]->hide();
  }
  mUpdating = false;
  mEmptyState->setVisible(count == 0);
  mList->setVisible(count > 0);
  if (mServices && mServices->mGuiServices)
    mServices->mGuiServices->setAnnotationEditingEnabled(count > 0);
}

// Also serves as a slot for a model signal, so it checks the index against both rows and model; a
// signal for an annotation that has no row yet is ignored.
void AnnotationTool::updateAnnotationToolEntry(size_t pIndex) {
  AnnotationModel* model = getAnnotationModel();
  if (pIndex >= mEntries.size() || !model || pIndex >= model->getAnnotationCount()) return;
  AnnotationWidget* entry = mEntries[pIndex];
  const QSignalBlocker blocker(entry);
  entry->setSelected(model->isAnnotationSelected(pIndex));
  // Showing the row explicitly is what makes shownEntries count it.
  entry->show();
  entry->setAnnotationEntry(model->getAnnotationName(pIndex), static_cast<unsigned int>(pIndex),
                            model->isAnnotationOrientationLocked(pIndex));
}

// Returns the rows in use. They form an unbroken run from index 0, since updateAnnotationTool
// hides only the tail, so the walk can stop at the first hidden row.
std::vector<AnnotationWidget*> AnnotationTool::shownEntries() const {
  std::vector<AnnotationWidget*> shown;
  for (AnnotationWidget* entry : mEntries) {
    // isHidden() reflects an explicit hide, unlike isVisible(), which is also false when a parent
    // is hidden. The result therefore holds while the tool itself is off screen.
    if (entry->isHidden()) break;
    shown.push_back(entry);
  }
  return shown;
}

void AnnotationTool::updateAnnotationSelection() {
  AnnotationModel* model = getAnnotationModel();
  if (!model) return;
  for (AnnotationWidget* entry : shownEntries())
    entry->setSelected(model->isAnnotationSelected(entry->getAnnotationIndex()));
}

// Works out the new selection from the rows' present state, the anchor and the modifiers, then
// sends it to the model as one list to select and one to unselect. Clicking with no modifier on
// the only selected row unselects it, while the same click with several rows selected keeps just
// the clicked one.
void AnnotationTool::itemClicked(unsigned int index, Qt::KeyboardModifiers modifiers) {
  AnnotationModel* model = getAnnotationModel();
  if (!model) return;
  const int before = model->getAnnotationSelectedCount();
  const bool ctrl = modifiers & Qt::ControlModifier;
  const bool shift = modifiers & Qt::ShiftModifier;
  const int clicked = static_cast<int>(index);
  // Before any click without Shift there is no anchor: the clicked entry
  // is its own.
  const int anchor = mAnchor < 0 ? clicked : mAnchor;
  // The range may run either way: anchor 5 with a Shift click on 2 gives 2 to 5.
  const int low = std::min(anchor, clicked);
  const int high = std::max(anchor, clicked);
  std::list<std::size_t> select;
  std::list<std::size_t> unselect;
  // Silences the model for all its receivers until the function returns, so the slot that normally
  // refreshes the rows does not run and updateAnnotationSelection is called directly at the end.
  const QSignalBlocker blocker(model);
  for (AnnotationWidget* entry : shownEntries()) {
    const int i = static_cast<int>(entry->getAnnotationIndex());
    const bool s = entry->isSelected();
    // With anchor 1 and row 1 selected, a Shift click on 3 takes rows 1, 2 and 3. A plain click on
    // 2 then finds three selected, keeps 2 and drops 1 and 3. Another plain click on 2 finds a
    // count of 1, so no term holds and 2 is dropped too. Through the last term, rows already
    // selected stay so under Shift, even outside the range.
    const bool in = (shift && i >= low && i <= high) || (i == clicked && !s) ||
                    (i == clicked && s && !ctrl && before != 1) || ((shift || ctrl) && s);
    (in ? select : unselect).push_back(static_cast<std::size_t>(i));
  }
  // Both lists are already complete, so whatever this clears cannot alter which rows are chosen.
  if (mServices && mServices->mGuiServices) mServices->mGuiServices->clearAnnotationSelection(true);
  model->setAnnotationSelected(select, true, false);
  model->setAnnotationSelected(unselect, false, false);
  // Shift clicks leave the anchor in place, so successive ones pivot on the same row: from anchor
  // 2, clicking 5 covers 2 to 5 and clicking 0 then covers 0 to 2.
  if (!shift) mAnchor = clicked;
  updateAnnotationSelection();
}

void AnnotationTool::gotoAnnotationView(unsigned int index) {
  if (AnnotationModel* model = getAnnotationModel()) model->gotoAnnotationView(index, 350, false);
}

// Sets one flag through undo commands. If the given annotation is selected, the value goes to
// every selected one, otherwise to that one alone. With annotations 1 and 4 selected, index 4
// changes both, while index 2 changes only 2. All commands of a call share one macro.
template <class Command>
void AnnotationTool::applyFlag(unsigned int index, bool value, bool orientation) {
  AnnotationModel* model = getAnnotationModel();
  kal::kalActionManager* manager =
      mServices && mServices->mCommonServices ? mServices->mCommonServices->getActionManager()
                                              : nullptr;
  // The mUpdating test also ends the recursion that starts when a row's toggle slot, called below,
  // comes back through setAnnotationOrientationLocked.
  if (!model || !manager || mUpdating) return;
  mUpdating = true;
  manager->beginCommandMacro(Translate("Update annotation(s)"));
  kv::asset::Container* container = editTaskContainer();
  const auto push = [&](std::size_t j) {
    manager->pushCommand(new Command(container, mAnnotationId, j, nullptr, value), true);
  };
  if (model->isAnnotationSelected(index)) {
    for (std::size_t j = 0; j < model->getAnnotationCount(); ++j) {
      if (!model->isAnnotationSelected(j)) continue;
      push(j);
      // Brings the row's lock button in line with the value. The slot calls back into this tool,
      // where the set mUpdating makes that call return without pushing a second command.
      if (orientation && j < mEntries.size())
        mEntries[j]->on_mPushButtonOrientationLocked_toggled(value);
    }
  } else {
    push(index);
  }
  manager->endCommandMacro();
  mUpdating = false;
}

void AnnotationTool::setAnnotationOrientationLocked(unsigned int index, bool locked) {
  applyFlag<OrientationCommand>(index, locked, true);
}
void AnnotationTool::setAnnotationScaleLocked(unsigned int index, bool locked) {
  applyFlag<ScaleLockCommand>(index, locked, false);
}
void AnnotationTool::setAnnotationIgnoreZTest(unsigned int index, bool ignore) {
  applyFlag<IgnoreZCommand>(index, ignore, false);
}

// This and the two getters below answer false when there is no active model.
bool AnnotationTool::isAnnotationOrientationLocked(unsigned int index) const {
  AnnotationModel* model = getAnnotationModel();
  return model && model->isAnnotationOrientationLocked(index);
}
bool AnnotationTool::isAnnotationScaleLocked(unsigned int index) const {
  AnnotationModel* model = getAnnotationModel();
  return model && model->isAnnotationScaleLocked(index);
}
bool AnnotationTool::isAnnotationIgnoreZTest(unsigned int index) const {
  AnnotationModel* model = getAnnotationModel();
  return model && model->isIgnoreZTest(index);
}

// Scales the content of all selected annotations with a single command. Nothing happens unless the
// given annotation is itself selected. The factor must not be zero, because its reciprocal is
// taken.
void AnnotationTool::setScaleAnnotationContent(unsigned int index, float factor) {
  AnnotationModel* model = getAnnotationModel();
  kal::kalActionManager* manager =
      mServices && mServices->mCommonServices ? mServices->mCommonServices->getActionManager()
                                              : nullptr;
  if (!model || !manager || mUpdating) return;
  std::list<std::size_t> selected;
  for (std::size_t j = 0; j < model->getAnnotationCount(); ++j)
    if (model->isAnnotationSelected(j)) selected.push_back(j);
  mUpdating = true;
  if (model->isAnnotationSelected(index) && !selected.empty()) {
    const std::vector<float> factors(selected.size(), factor);
    // The command receives one factor and one reciprocal per selected index, in matching order:
    // for two annotations and a factor of 1.25 the lists are {1.25, 1.25} and {0.8, 0.8}.
    const std::vector<float> inverse(selected.size(), 1.f / factor);
    manager->pushCommand(
        new ContentScaleCommand(editTaskContainer(), mAnnotationId, selected, &inverse, factors),
        true);
  }
  mUpdating = false;
}

// Opens the dialog on the first selected annotation and, after OK, gives its three values to the
// whole selection. Annotations that differed from the first one take over its values even for
// switches the user left alone.
void AnnotationTool::execAnnotationProperties() {
  AnnotationModel* model = getAnnotationModel();
  if (!model || model->getAnnotationSelectedCount() == 0) return;
  // The count check above means a selected annotation should be found; the loop bound still keeps
  // the search inside the model.
  std::size_t first = 0;
  while (first < model->getAnnotationCount() && !model->isAnnotationSelected(first)) ++first;
  AnnotationPropertiesDialog dialog;
  dialog.setAnnotationModel(model, first);
  if (dialog.exec() != QDialog::Accepted) return;
  const auto i = static_cast<unsigned int>(first);
  // The index is a selected one, so applyFlag spreads each value over the selection. Each of the
  // three calls has its own macro.
  setAnnotationOrientationLocked(i, dialog.isOrientationLocked());
  setAnnotationScaleLocked(i, dialog.isScaledLocked());
  setAnnotationIgnoreZTest(i, dialog.isIgnoreZTest());
}

// Removes the row's annotation, together with the other selected ones if that row is selected.
// With 1, 3 and 4 selected, the button on 3 passes {3, 1, 4}; on an unselected row 2 it passes
// {2}.
void AnnotationTool::onRemoveButtonClicked(unsigned int index) {
  kv::asset::Container* container = editTaskContainer();
  if (!container || mAnnotationId.isEmpty() || !mServices || !mServices->mCommonServices) return;
  std::vector<unsigned int> indices{index};
  if (index < mEntries.size() && mEntries[index]->isSelected())
    for (AnnotationWidget* entry : shownEntries())
      if (entry->isSelected() && entry->getAnnotationIndex() != index)
        indices.push_back(entry->getAnnotationIndex());
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  // The cast gives null both for an absent action and for one of another type, and either case
  // ends the removal here.
  auto* remove = manager ? dynamic_cast<AddRemoveAnnotationAction*>(
                               manager->getActionByName("AddRemoveAnnotationAction"))
                         : nullptr;
  if (!remove) return;
  // The action takes its target from this call, so the data has to be set before the trigger.
  remove->setDataForRemove(container, mAnnotationId, indices);
  remove->trigger();
}

// Does nothing when the services, the manager or the named action are absent.
void AnnotationTool::trigger(const char* actionName) const {
  kal::kalActionManager* manager =
      mServices && mServices->mCommonServices ? mServices->mCommonServices->getActionManager()
                                              : nullptr;
  if (kal::kalAction* action = manager ? manager->getActionByName(actionName) : nullptr)
    action->trigger();
}

void AnnotationTool::on_cloneButton_clicked() {
  // The clipboard is emptied first so that, if the copy puts nothing there, the paste cannot pick
  // up older content.
  QApplication::clipboard()->clear();
  trigger("CopyAnnotationAction");
  trigger("PasteAnnotationAction");
}

// Shared by both menus. The entry menu forces Copy on, because its row has just been clicked into
// the selection; the general menu enables it only for an existing action and a non-empty
// selection. Paste is tested the same way in both, when the menu is built.
void AnnotationTool::addCopyPaste(QMenu& menu, bool copyAlwaysEnabled) {
  kal::kalActionManager* manager =
      mServices && mServices->mCommonServices ? mServices->mCommonServices->getActionManager()
                                              : nullptr;
  AnnotationModel* model = getAnnotationModel();
  QAction* copy = menu.addAction(Translate("Copy"), this, [this] { trigger("CopyAnnotationAction"); });
  copy->setEnabled(copyAlwaysEnabled || (manager && manager->getActionByName("CopyAnnotationAction") &&
                                         model && model->getAnnotationSelectedCount() > 0));
  QAction* paste =
      menu.addAction(Translate("Paste"), this, [this] { trigger("PasteAnnotationAction"); });
  paste->setEnabled(PasteAnnotationAction::CouldPasteAnnotation() && manager &&
                    dynamic_cast<PasteAnnotationAction*>(
                        manager->getActionByName("PasteAnnotationAction")));
}

void AnnotationTool::contextMenuEvent(QContextMenuEvent* event) {
  if (!getAnnotationModel()) return;
  QMenu menu;
  addCopyPaste(menu, false);
  event->accept();
  menu.exec(event->globalPos());
}

// A right click on an unselected row first goes through itemClicked, so the menu actions work on
// that row. On a row already selected the selection is left as it is, which lets an action apply
// to several annotations.
void AnnotationTool::showEntryMenu(AnnotationWidget* entry, QContextMenuEvent* event) {
  // Read once and captured by value, so Goto keeps to the annotation the menu was opened on even
  // if the row is refilled meanwhile.
  const unsigned int index = entry->getAnnotationIndex();
  if (!entry->isSelected()) itemClicked(index, event->modifiers());
  QMenu menu;
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/navigation.png")), Translate("Goto"), this,
                 [this, index] { gotoAnnotationView(index); });
  menu.addSeparator();
  addCopyPaste(menu, true);
  menu.addSeparator();
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/metadata.png")),
                 QCoreApplication::translate("", "Properties"), this,
                 &AnnotationTool::execAnnotationProperties);
  event->accept();
  menu.exec(event->globalPos());
}

// Clears the selection on a left release over free list space or on a left double click without
// modifiers. The event is not consumed, and the rows are not touched here: they follow through the
// model's selection signal.
bool AnnotationTool::eventFilter(QObject* watched, QEvent* event) {
  const bool mouseEvent = event->type() == QEvent::MouseButtonRelease ||
                          event->type() == QEvent::MouseButtonDblClick;
  if (watched == mList && mouseEvent) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const bool left = mouse->button() == Qt::LeftButton;
    // Rows let their mouse events through, so a release on a row can arrive here too. childAt
    // finds the row at that position and keeps such a click from undoing what itemClicked just
    // did.
    const bool freeSpaceRelease =
        event->type() == QEvent::MouseButtonRelease && left && !mList->childAt(mouse->pos());
    const bool plainDoubleClick = event->type() == QEvent::MouseButtonDblClick && left &&
                                  mouse->modifiers() == Qt::NoModifier;
    if (freeSpaceRelease || plainDoubleClick)
      if (AnnotationModel* model = getAnnotationModel()) model->setAnnotationSelected({}, false, true);
  }
  return GenericTools::eventFilter(watched, event);
}

} // namespace kv::client
