/*
 * Shows one object group as a row of a list: its name, result counts, error mark and a frame for
 * editing it. The row stores a session, a container id and a group id, and looks the model up from
 * them whenever it needs it. Binding a row moves its signal connections from the old group to the
 * new one, then fills the display and starts the filter solver, whose signals refresh the counts.
 * Event filters on two nested frames turn mouse input into clicks, renames and drags, and accept
 * dropped filters. Edits to the name and simplification go through shared actions found by name,
 * while clicks and reordering are handed to the content container or emitted as a signal.
 */
#include <LumerisWidgets/ObjectGroupWidget.h>

#include "PlainText.h"
#include "ServicesActions.h"

#include <LumerisWidgets/CompactCount.h>
#include <LumerisWidgets/ContentContainerInterface.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveEmitter.h>

#include <TaskCore/ColorBucketModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportBucketModel.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GeometryExportAction.h>
#include <TaskCore/GotoAction.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/LayerModel.h>
#include <TaskCore/MetadataExportAction.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/PasteObjectGroupTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>

#include <KalKernel/kalActionManager.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzGlView/qzLoaderWidget.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace kv::client {

// Written by the row's own drag and read back in onDrop; the move emitter is built with the same
// type, so the three have to agree.
const QString ObjectGroupWidget::sObjectGroupMimeType =
    QStringLiteral("application/x-com.3davavi:objectGroup");
const QString ObjectGroupWidget::sFilterMimeType = QStringLiteral("application/x-com.3davavi:filter");
const QString ObjectGroupWidget::sLegacyFilterMimeType = QStringLiteral("application/kevrane.filter");

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ObjectGroupWidget", text); }

/// The filter type of the drop, or an empty string for none of ours.
QString FilterType(const QMimeData* data) {
  if (!data) return QString();
  // When a drop carries both formats, this one is preferred and is the one whose bytes are read.
  if (data->hasFormat(ObjectGroupWidget::sFilterMimeType)) return ObjectGroupWidget::sFilterMimeType;
  if (data->hasFormat(ObjectGroupWidget::sLegacyFilterMimeType))
    return ObjectGroupWidget::sLegacyFilterMimeType;
  return QString();
}

// True when the filter or anything nested below it is invalid for the build or holds an error. The
// search goes depth first and stops at the first hit.
bool MarksError(const Filter& filter, const std::string& buildId) {
  if (!filter.isValidForBuild(buildId) || !filter.getLastError().isEmpty()) return true;
  // Only type 3 is cast to FilterSet below; for any other type the filter's own state decides.
  if (filter.getFilterType().mType != 3) return false;
  for (const Filter* child : static_cast<const FilterSet&>(filter).getFilters())
    if (child && MarksError(*child, buildId)) return true;
  return false;
}

// Counts 0 and 1 take the singular word and 2 or more the plural, for both values of
// pluralFromTwo: 0 gives "instance", 2 gives "instances".
QString CountWord(std::uint64_t count, const char* singular, const char* plural,
                  bool pluralFromTwo) {
  const bool single = pluralFromTwo ? count < 2 : count <= 1;
  return Tr(single ? singular : plural);
}

// Names a new widget and hands it back with its own type. The names matter: connectSlotsByName
// finds the senders of the on_... slots by them.
template <class T> T* Named(const char* name, T* widget) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

} // namespace

ObjectGroupWidget::ObjectGroupWidget(ServicesInterface* services, OBJECT_GROUP_TYPE type,
                                     QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(services), mObjectGroupType(type) {
  // Comes first because everything below works on the widgets it creates.
  buildForm();
  hide();
  mNameEdit->setEnabled(false);
  // Both frames report to eventFilter; the header handles clicks and double clicks, the main frame
  // drags and filter drops.
  mHeaderFrame->installEventFilter(this);
  mMainFrame->setAcceptDrops(true);
  mMainFrame->installEventFilter(this);
  mMoveEmitter = new GenericMoveEmitter(sObjectGroupMimeType, this, Qt::Vertical, this);
  connect(mMoveEmitter, &GenericMoveEmitter::showDropFrame, this, &ObjectGroupWidget::showDropFrame);
  connect(mMoveEmitter, &GenericMoveEmitter::drop, this, &ObjectGroupWidget::onDrop);
  mNameEdit->setPlaceholderText(type == LAYER ? QCoreApplication::translate("", "Unnamed layer")
                                              : QCoreApplication::translate("", "Unnamed bucket"));
  // Triangle counts and the simplification editor are shown for export buckets only.
  mTriangleStatsFrame->setVisible(type == EXPORT_BUCKET);
  // Every row listens for a change of the active group, so the one that loses that state closes
  // its edit frame and the one that gains it opens its own.
  if (mServices && mServices->mContext)
    connect(mServices->mContext, &ContextInterface::activeObjectGroupChanged, this,
            &ObjectGroupWidget::updateObjectGroupUi);
  mTrianglesEdition->hide();
  mIgnoreCutplaneLabel->hide();
  // Lifts the form's limit of 1e9 until a finished solver sets the real triangle count as the
  // maximum.
  mSimplificationSpinBox->setMaximum(std::numeric_limits<double>::max());
  // Has to follow buildForm, since it searches the existing children for names that match the
  // on_... slots.
  QMetaObject::connectSlotsByName(this);
}

ObjectGroupWidget::~ObjectGroupWidget() = default;

// Lays out a fixed-height header (action button, name, tools) above an edit frame that stays
// hidden until the group becomes active. Parts that are needed later are kept in members; the
// others are reached by object name or not at all.
void ObjectGroupWidget::buildForm() {
  setObjectName(QStringLiteral("ObjectGroupWidget"));
  resize(997, 88);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mMainFrame = Named("mainFrame", new QFrame(this));
  mMainFrame->setLineWidth(0);
  // Gives the property a first value, which onObjectGroupSelectedChanged compares with before it
  // restyles the row.
  mMainFrame->setProperty("isSelected", false);
  mMainFrame->setProperty("class", QStringLiteral("sectionContent"));
  outer->addWidget(mMainFrame);
  auto* mainLayout = new QVBoxLayout(mMainFrame);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  mainLayout->setSpacing(0);

  mHeaderFrame = Named("headerFrame", new QFrame(mMainFrame));
  mHeaderFrame->setFixedHeight(46);
  mHeaderFrame->setLineWidth(0);
  mainLayout->addWidget(mHeaderFrame);
  auto* header = new QHBoxLayout(mHeaderFrame);
  mActionButtonFrame = Named("actionButtonFrame", new QWidget(mHeaderFrame));
  mActionButtonFrame->setFixedSize(32, 32);
  auto* actionLayout = new QHBoxLayout(mActionButtonFrame);
  actionLayout->setContentsMargins(0, 0, 0, 0);
  mActionButton = Named("actionButton", new QPushButton(mActionButtonFrame));
  mActionButton->setIconSize(QSize(18, 18));
  mActionButton->setProperty("class", QStringLiteral("iconButton"));
  actionLayout->addWidget(mActionButton);
  header->addWidget(mActionButtonFrame);
  mNameEdit = Named("nameEdit", new QLineEdit(mHeaderFrame));
  mNameEdit->setFixedHeight(28);
  mNameEdit->setProperty("class", QStringLiteral("lineEditBorderless"));
  header->addWidget(mNameEdit);

  auto* toolFrame = Named("toolFrame", new QFrame(mHeaderFrame));
  auto* tools = new QHBoxLayout(toolFrame);
  tools->setSpacing(3);
  tools->setContentsMargins(6, 0, 0, 0);
  header->addWidget(toolFrame);
  mWaitWidget = Named("waitWidget", new qz::LoaderWidget(toolFrame));
  mWaitWidget->setFixedSize(20, 20);
  // Shown while the solver is updating and hidden again when it has finished.
  mWaitWidget->hide();
  tools->addWidget(mWaitWidget);
  mStatsFrame = Named("statsFrame", new QWidget(toolFrame));
  auto* stats = new QHBoxLayout(mStatsFrame);
  stats->setContentsMargins(0, 0, 0, 0);
  mCounterLabel = Named("counterLabel", new QLabel(QStringLiteral("0"), mStatsFrame));
  mCounterLabel->setAlignment(Qt::AlignCenter);
  stats->addWidget(mCounterLabel);
  mTriangleStatsFrame = Named("triangleStatsFrame", new QWidget(mStatsFrame));
  auto* triangles = new QHBoxLayout(mTriangleStatsFrame);
  triangles->setContentsMargins(0, 0, 0, 0);
  mTrianglesButton = Named("trianglesButton", new QPushButton(mTriangleStatsFrame));
  mTrianglesButton->setProperty("class", QStringLiteral("iconButton"));
  auto* inner = Named("trianglesButtonInnerFrame", new QWidget(mTrianglesButton));
  auto* innerLayout = new QHBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  mTrianglesCount = Named("trianglesCount", new QLabel(QStringLiteral("0"), inner));
  mTrianglesCount->setAlignment(Qt::AlignCenter);
  mTrianglesCount->setProperty("class", QString());
  innerLayout->addWidget(mTrianglesCount);
  triangles->addWidget(mTrianglesButton);
  // Shares its place with trianglesButton: opening the editor hides the button, and closing it
  // brings the button back.
  mTrianglesEdition = Named("trianglesEdition", new QWidget(mTriangleStatsFrame));
  auto* edition = new QHBoxLayout(mTrianglesEdition);
  edition->setContentsMargins(0, 0, 0, 0);
  auto* restore = Named("restoreSimplifButton", new QPushButton(mTrianglesEdition));
  restore->setFixedSize(23, 23);
  restore->setIcon(QIcon(QStringLiteral(":/icons/icons/restore.png")));
  restore->setIconSize(QSize(20, 20));
  restore->setToolTip(Tr("Reset to non simplify export"));
  restore->setProperty("class", QStringLiteral("iconButton"));
  edition->addWidget(restore);
  mSimplificationSpinBox =
      Named("triangleSimplifDoubleSpinBox", new QDoubleSpinBox(mTrianglesEdition));
  mSimplificationSpinBox->setMinimumWidth(95);
  mSimplificationSpinBox->setMaximumHeight(22);
  mSimplificationSpinBox->setAlignment(Qt::AlignRight);
  // Decimals and range are set before the value, because a spin box rounds and clamps what it is
  // given; with the default maximum of 99.99 the 1e9 below would be cut down.
  mSimplificationSpinBox->setDecimals(0);
  // Keeps 0 out of the initial range, as 0 is the stored value for "no simplification"; the
  // restore button writes that value itself.
  mSimplificationSpinBox->setMinimum(2);
  mSimplificationSpinBox->setMaximum(1e9);
  mSimplificationSpinBox->setSingleStep(10000);
  mSimplificationSpinBox->setValue(1e9);
  edition->addWidget(mSimplificationSpinBox);
  triangles->addWidget(mTrianglesEdition);
  stats->addWidget(mTriangleStatsFrame);
  tools->addWidget(mStatsFrame);

  mIgnoreCutplaneLabel = Named("ignoreCutplaneLabel", new QLabel(toolFrame));
  mIgnoreCutplaneLabel->setFixedSize(20, 20);
  mIgnoreCutplaneLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/ignoreCutPlane.png")));
  mIgnoreCutplaneLabel->setScaledContents(true);
  mIgnoreCutplaneLabel->setToolTip(Tr("Ignore cut plane"));
  tools->addWidget(mIgnoreCutplaneLabel);
  auto* inSelection = Named("inSelectionLabel", new QLabel(toolFrame));
  inSelection->setFixedSize(24, 24);
  inSelection->setPixmap(QPixmap(QStringLiteral(":/icons/icons/modification.png")));
  inSelection->hide();
  tools->addWidget(inSelection);
  auto* deleteFrame = Named("deleteFrame", new QFrame(toolFrame));
  deleteFrame->setLineWidth(0);
  auto* deletes = new QHBoxLayout(deleteFrame);
  deletes->setSpacing(6);
  deletes->setContentsMargins(0, 0, 0, 0);
  mErrorIndicatorLabel = Named("errorIndicatorLabel", new QLabel(deleteFrame));
  mErrorIndicatorLabel->setFixedSize(24, 24);
  mErrorIndicatorLabel->setPixmap(QPixmap(QStringLiteral(":/icons/icons/warning.png")));
  mErrorIndicatorLabel->setScaledContents(true);
  mErrorIndicatorLabel->hide();
  deletes->addWidget(mErrorIndicatorLabel);
  auto* remove = Named("removeButton", new QPushButton(deleteFrame));
  remove->setMinimumSize(24, 24);
  remove->setMaximumSize(24, 28);
  remove->setIcon(QIcon(QStringLiteral(":/icons/icons/close_dark.png")));
  remove->setIconSize(QSize(16, 16));
  remove->setToolTip(Tr("Delete "));
  remove->setProperty("class", QStringLiteral("iconButton"));
  deletes->addWidget(remove);
  tools->addWidget(deleteFrame);

  mEditFrame = Named("editFrame", new QWidget(mMainFrame));
  auto* editLayout = new QVBoxLayout(mEditFrame);
  editLayout->setObjectName(QStringLiteral("editFrameLayout"));
  // Keeps the left margin supplied by the style and replaces the other three with 9 pixels.
  const QMargins margins = editLayout->contentsMargins();
  editLayout->setContentsMargins(margins.left(), 9, 9, 9);
  auto* editRow = new QHBoxLayout();
  editRow->addStretch();
  auto* close = Named("closeEditionButton", new QPushButton(Tr("CLOSE"), mEditFrame));
  close->setMinimumSize(80, 24);
  close->setToolTip(Tr("Quit edition"));
  close->setProperty("class", QStringLiteral("iconButton"));
  editRow->addWidget(close);
  editLayout->addLayout(editRow);
  mEditFrame->hide();
  mainLayout->addWidget(mEditFrame);
}

// The cast holds because buildForm gives the edit frame a QVBoxLayout; it has to change if that
// layout's type does.
QVBoxLayout* ObjectGroupWidget::editFrameLayout() const {
  return static_cast<QVBoxLayout*>(mEditFrame->layout());
}

// Looks the container up from the stored id on each call. The result is null without a session, so
// callers have to test it.
kv::asset::Container* ObjectGroupWidget::getTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

// Gives null when the container is missing or the row has no group id. The pointer is looked up
// anew for each use and is not kept in a member.
ObjectGroupModel* ObjectGroupWidget::getObjectGroupModel() const {
  kv::asset::Container* container = getTaskContainer();
  return container && !mObjectGroupId.isEmpty()
             ? container->getContent<ObjectGroupModel>(mObjectGroupId)
             : nullptr;
}

// Connects the row to a group and its solver, or disconnects it from both. The group must not be
// null, while the solver may be.
void ObjectGroupWidget::connectGroup(ObjectGroupModel* group, bool on) {
  // Some group types have no such property; without this test the string-based connect below would
  // fail at run time.
  const bool simplification = group->property("simplification").isValid();
  FilterSolver* solver = group->editFilterSolver();
  if (on) {
    connect(group, &ObjectGroupModel::selectedChanged, this,
            &ObjectGroupWidget::onObjectGroupSelectedChanged);
    connect(group, &ObjectGroupModel::ignoreCutplaneChanged, this,
            &ObjectGroupWidget::onIgnoreCutplaneChanged);
    if (solver) {
      connect(solver, &AsyncDocument::asyncDocumentStartUpdate, this,
              &ObjectGroupWidget::onFilterSolverStartUpdate);
      connect(solver, &AsyncDocument::asyncDocumentUpdateDone, this,
              &ObjectGroupWidget::onFilterSolverFinished);
    }
    // Connected by string because ObjectGroupModel is the static type here and the signal is found
    // by name on the actual object.
    if (simplification)
      connect(group, SIGNAL(simplificationChanged()), this, SLOT(onSimplificationChanged()));
  } else {
    // Drops all connections from the group to this row and leaves those of other receivers alone.
    // The solver is a separate sender and needs its own call.
    disconnect(group, nullptr, this, nullptr);
    if (solver) disconnect(solver, nullptr, this, nullptr);
  }
}

// Binds the row to another group. The steps are ordered: release the old group, end open edits,
// store the ids, fill the display, connect, then start the solver.
void ObjectGroupWidget::setObjectGroupId(kv::asset::Session* session,
                                         const QByteArray& taskContainerId,
                                         const QByteArray& objectGroupId) {
  if (objectGroupId == mObjectGroupId && session == mSession && taskContainerId == mTaskContainerId)
    return;
  // The lookup uses the stored ids, so it has to come before they are overwritten; otherwise the
  // old group would go on updating this row.
  if (ObjectGroupModel* old = getObjectGroupModel()) connectGroup(old, false);
  // Rows are pooled and lent again: a rename, a simplification edit or a
  // double click's pending release of the last group must not carry over.
  mNameEdit->setEnabled(false);
  closeSimplificationEditing();
  mIgnoreNextRelease = false;
  // Changed only after the edits are closed: a name edit that loses focus can emit
  // editingFinished, and its slot writes to whichever group these members identify.
  mSession = session;
  mObjectGroupId = objectGroupId;
  mTaskContainerId = taskContainerId;
  ObjectGroupModel* group = getObjectGroupModel();
  // Without a model the ids stay stored, but nothing is connected and the display is not refilled.
  if (!group) return;
  fillUi();
  onObjectGroupSelectedChanged();
  mIgnoreCutplaneLabel->setVisible(group->isIgnoreCutplane());
  requestUpdateDisplay();
  updateErrorIcon();
  // Connected before the solver is started, so that its start and done signals reach the row.
  connectGroup(group, true);
  FilterSolver* solver = group->editFilterSolver();
  if (solver) solver->updateSolver(false);
  // When no update is running there may be no done signal to wait for, so the counts are filled in
  // at once. A group without a solver also comes here and shows 0.
  if (!solver || !solver->isAsyncDocumentUpdating()) onFilterSolverFinished();
}

void ObjectGroupWidget::requestUpdateDisplay() {
  if (mServices && mServices->mGuiServices) mServices->mGuiServices->requestUpdateDisplay();
}

void ObjectGroupWidget::startUpdateFilterSolver() {
  ObjectGroupModel* group = getObjectGroupModel();
  // Does nothing for a row without a group or a group without a solver.
  if (FilterSolver* solver = group ? group->editFilterSolver() : nullptr) solver->updateSolver(false);
}

void ObjectGroupWidget::onFilterSolverStartUpdate() { mWaitWidget->show(); }

// Takes over the solver's results: counts, tool tips, spin box limit, error icon and visibility of
// the statistics. Also called directly from setObjectGroupId when nothing is being computed.
void ObjectGroupWidget::onFilterSolverFinished() {
  ObjectGroupModel* group = getObjectGroupModel();
  if (!group) return;
  mWaitWidget->hide();
  const FilterSolver* solver = group->getFilterSolver();
  const QString error = solver ? solver->getLastError() : QString();
  const std::uint32_t count = solver ? solver->getResultsPIIDsCount() : 0;
  const std::uint64_t triangles = solver ? solver->getResultsTrianglesCount() : 0;
  // After an error the old numbers stay in the labels, but the statistics frame that holds them is
  // hidden at the end.
  if (error.isEmpty()) {
    mCounterLabel->setText(formatCompactCount(count));
    mCounterLabel->setToolTip(
        Tr("%1 %2").arg(count).arg(CountWord(count, "instance", "instances", false)));
    // A target above the real count makes no sense, so the count is the limit. Qt also lowers the
    // minimum when the maximum falls below it: 0 triangles give the range 0 to 0.
    mSimplificationSpinBox->setMaximum(static_cast<double>(triangles));
    // Refreshes the triangle label too, which depends on the result as well as on the target.
    onSimplificationChanged();
  }
  updateErrorIcon();
  mStatsFrame->setVisible(group->isSelected() && error.isEmpty());
}

// Looks for one message in order of priority: no solver, the solver's own error, then an invalid
// filter. An empty text means no problem and hides the icon.
void ObjectGroupWidget::updateErrorIcon() {
  QString text;
  if (ObjectGroupModel* group = getObjectGroupModel()) {
    const FilterSolver* solver = group->getFilterSolver();
    if (!solver) {
      text = QCoreApplication::translate("FilterWidget", "No filter solver");
    } else if (!solver->getLastError().isEmpty()) {
      text = impl::PlainToolTip(solver->getLastError());
    } else if (const FilterSet* root = solver->getRootFilter()) {
      const of::ofBuildProperties* build =
          mServices && mServices->mCommonServices ? mServices->mCommonServices->getBuildProperties()
                                                  : nullptr;
      // Without build properties the filters are checked against an empty build id.
      const std::string buildId = build ? build->getBuildId() : std::string();
      for (const Filter* filter : root->getFilters())
        if (filter && MarksError(*filter, buildId)) {
          text = QCoreApplication::translate("FilterWidget", "Filter error");
          // One bad filter is enough, since the message is the same for all of them.
          break;
        }
    }
  }
  mErrorIndicatorLabel->setVisible(!text.isEmpty());
  mErrorIndicatorLabel->setToolTip(text);
}

// Gives 0 both for a group without the property and for one with no target, so callers can treat
// the two alike.
qint64 ObjectGroupWidget::simplificationTarget() const {
  ObjectGroupModel* group = getObjectGroupModel();
  return group ? group->property("simplification").toLongLong() : 0;
}

// Shows the target when one is set and the solver's count otherwise. With 1500000 triangles and a
// target of 20000 the tool tip reads "1500000 triangles -> 20000 triangles" and the label shows
// the compact form of 20000.
void ObjectGroupWidget::onSimplificationChanged() {
  ObjectGroupModel* group = getObjectGroupModel();
  const FilterSolver* solver = group ? group->getFilterSolver() : nullptr;
  const qint64 target = simplificationTarget();
  const std::uint64_t triangles = solver ? solver->getResultsTrianglesCount() : 0;
  QString tip = Tr("%1 %2").arg(triangles).arg(CountWord(triangles, "triangle", "triangles", true));
  if (target != 0)
    tip += QStringLiteral(" -> %1 %2")
               .arg(target)
               .arg(CountWord(static_cast<std::uint64_t>(target), "triangle", "triangles", true));
  // The property selects the style for a simplified count, so it has to be reset when the target
  // returns to 0.
  mTrianglesCount->setProperty("class", target != 0 ? QStringLiteral("klein") : QString());
  mTrianglesCount->setToolTip(tip);
  mTrianglesCount->setText(
      formatCompactCount(target != 0 ? static_cast<std::uint64_t>(target) : triangles));
  // Changing a property does not restyle a widget; setting the same style sheet again makes Qt
  // evaluate its selectors afresh.
  mTrianglesCount->setStyleSheet(mTrianglesCount->styleSheet());
}

// Changes the model through the shared update action instead of writing to it directly. Returns
// false when the container, group id or action is missing; true means that the action was
// triggered, not that the model has changed.
bool ObjectGroupWidget::updateGroupProperty(const char* property, const QVariant& value) {
  kv::asset::Container* container = getTaskContainer();
  auto* update = widgets::FindAction<UpdateAction>(mServices, "UpdateAction");
  if (!container || mObjectGroupId.isEmpty() || !update) return false;
  // The action is shared, so its data is set right before each trigger.
  update->setData(container, mObjectGroupId, property, value, true, nullptr);
  update->trigger();
  return true;
}

void ObjectGroupWidget::closeSimplificationEditing() {
  mTrianglesButton->show();
  mTrianglesEdition->hide();
}

void ObjectGroupWidget::on_trianglesButton_clicked() {
  ObjectGroupModel* group = getObjectGroupModel();
  const FilterSolver* solver = group ? group->getFilterSolver() : nullptr;
  const qint64 target = simplificationTarget();
  // Starts from the stored target, else from the current count, else from 0, and the box clamps
  // the result to its range. With no target and 12000 triangles the editor opens at 12000.
  mSimplificationSpinBox->setValue(target != 0 ? static_cast<double>(target)
                                   : solver    ? static_cast<double>(solver->getResultsTrianglesCount())
                                               : 0.0);
  mTrianglesButton->hide();
  mTrianglesEdition->show();
}

// Runs on Enter and also when the box loses focus, so leaving the editor commits the value. The
// cast to qint64 matches the type that simplificationTarget reads.
void ObjectGroupWidget::on_triangleSimplifDoubleSpinBox_editingFinished() {
  updateGroupProperty("simplification",
                      QVariant::fromValue(static_cast<qint64>(mSimplificationSpinBox->value())));
  closeSimplificationEditing();
}

void ObjectGroupWidget::on_restoreSimplifButton_clicked() {
  // Writes 0, which the display code reads as "no target", so the label goes back to the solver's
  // count.
  updateGroupProperty("simplification", QVariant::fromValue(qint64(0)));
  closeSimplificationEditing();
}

// The test for an empty id is needed: the context holds an empty id when no group is active, and
// an unbound row would otherwise count as active.
bool ObjectGroupWidget::isActiveGroup() const {
  return mServices && mServices->mContext && !mObjectGroupId.isEmpty() &&
         mServices->mContext->getActiveObjectGroupId() == mObjectGroupId;
}

// Brings the edit frame, the selection and the triangle label into line with the active state.
// Reached from the context's signal, from a selection change and from binding.
void ObjectGroupWidget::updateObjectGroupUi() {
  ObjectGroupModel* group = getObjectGroupModel();
  if (!group) return;
  const bool active = isActiveGroup();
  mEditFrame->setVisible(active);
  // An active group is always selected; leaving the active state does not
  // deselect it.
  if (active) group->setSelected(true);
  updateWidgetUi();
  onSimplificationChanged();
}

void ObjectGroupWidget::onObjectGroupSelectedChanged() {
  updateObjectGroupUi();
  // Read after the update above, which may itself have selected the group.
  ObjectGroupModel* group = getObjectGroupModel();
  const bool selected = group && group->isSelected();
  mStatsFrame->setVisible(selected);
  const QVariant shown = mMainFrame->property("isSelected");
  // Restyling the row and its children is costly, so it is done only when the displayed state
  // differs from the new one.
  if (!shown.isValid() || shown.toBool() != selected) {
    mMainFrame->setProperty("isSelected", selected);
    setStyleSheet(styleSheet());
  }
}

void ObjectGroupWidget::onIgnoreCutplaneChanged() {
  ObjectGroupModel* group = getObjectGroupModel();
  mIgnoreCutplaneLabel->setVisible(group && group->isIgnoreCutplane());
  requestUpdateDisplay();
}

// These two slots are connected by name to removeButton and actionButton and pass the click on to
// the handlers.
void ObjectGroupWidget::on_removeButton_clicked() { onRemoveButtonClicked(); }
void ObjectGroupWidget::on_actionButton_clicked() { onActionButtonClicked(); }

// Clearing the active group closes the edit frame through activeObjectGroupChanged. The row is
// then reported as clicked without modifiers, like a plain click on its header.
void ObjectGroupWidget::on_closeEditionButton_clicked() {
  if (mServices && mServices->mContext) mServices->mContext->setActiveObjectGroup(QByteArray());
  if (mContentContainer) mContentContainer->onContentWidgetClicked(mObjectGroupId, Qt::NoModifier, true);
}

void ObjectGroupWidget::fillUi() {
  if (ObjectGroupModel* group = getObjectGroupModel()) mNameEdit->setText(group->getName());
}

// The edit is kept disabled outside a rename and has to be enabled first, since a disabled widget
// cannot take the focus.
void ObjectGroupWidget::editName() {
  mNameEdit->setEnabled(true);
  mNameEdit->setFocus(Qt::ShortcutFocusReason);
}

void ObjectGroupWidget::on_nameEdit_editingFinished() {
  ObjectGroupModel* group = getObjectGroupModel();
  // An unchanged name triggers no action, so leaving the field without typing does not touch the
  // model.
  if (group && mNameEdit->text() != group->getName())
    updateGroupProperty("name", mNameEdit->text());
  mNameEdit->setEnabled(false);
}

// The header may consume an event, and then filtering ends here. The main frame's handler only
// reacts, so its events always go on to normal handling.
bool ObjectGroupWidget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mHeaderFrame && headerEvent(event)) return true;
  if (watched == mMainFrame) mainFrameEvent(event);
  return QWidget::eventFilter(watched, event);
}

// Separates a click from a drag and a double click; returns true for the events it consumes. An
// ordinary click on the active group starts a rename, on another group it goes to the container
// with its modifiers.
bool ObjectGroupWidget::headerEvent(QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    mPressPosition = static_cast<QMouseEvent*>(event)->pos();
    mPressTime.start();
    // Not consumed, so that the press can travel on to the main frame, which needs it to begin a
    // drag.
    return false;
  case QEvent::MouseButtonRelease: {
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Qt sends press, release, double click, release. The last release must not count as a second
    // click, which would start a rename if the double click had just made the group active.
    if (mIgnoreNextRelease) {
      mIgnoreNextRelease = false;
      return false;
    }
    // With Qt's usual limits of 500 ms and 10 pixels, a release after 200 ms and a move of (2, 1)
    // is a click, while a move of (4, 7) adds up to 11 and is not. The timer is tested first
    // because it is invalid once a drag has begun.
    const bool click = mPressTime.isValid() &&
                       mPressTime.elapsed() <= QApplication::startDragTime() &&
                       (mouse->pos() - mPressPosition).manhattanLength() <=
                           QApplication::startDragDistance() &&
                       mouse->button() == Qt::LeftButton;
    if (!click) return false;
    if (isActiveGroup())
      editName();
    else if (mContentContainer)
      mContentContainer->onContentWidgetClicked(mObjectGroupId, mouse->modifiers(), true);
    event->accept();
    return true;
  }
  case QEvent::MouseButtonDblClick:
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (mContentContainer) mContentContainer->onContentWidgetDblClicked(mObjectGroupId);
    mIgnoreNextRelease = true;
    event->accept();
    return true;
  default:
    return false;
  }
}

void ObjectGroupWidget::mainFrameEvent(QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
    // Shares the press position with headerEvent. The header is laid out at the main frame's top
    // left without margins, so both frames measure from the same point.
    mPressPosition = static_cast<QMouseEvent*>(event)->pos();
    mPressTime.start();
    break;
  case QEvent::MouseMove: {
    if (mObjectGroupId.isEmpty() || !mPressTime.isValid()) break;
    const QPoint position = static_cast<QMouseEvent*>(event)->pos();
    // Waits only while both limits are unmet, so either one starts the drag: a long enough hold
    // followed by a tiny move, or a quick move that is far enough.
    if (mPressTime.elapsed() < QApplication::startDragTime() &&
        (position - mPressPosition).manhattanLength() < QApplication::startDragDistance())
      break;
    // Done before exec, which runs its own event loop: later moves cannot start a second drag, and
    // a later release is not taken for a click.
    mPressTime.invalidate();
    auto* data = new QMimeData();
    data->setData(sObjectGroupMimeType, DragPayload::Write({mObjectGroupId}));
    QPointer<QDrag> drag = new QDrag(mMainFrame);
    // The drag takes ownership of the data, and Qt disposes of the drag itself.
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction);
    break;
  }
  case QEvent::DragEnter:
  case QEvent::DragMove: {
    // One cast serves both events, because QDragEnterEvent derives from QDragMoveEvent.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    // Accepts filters only, and only to copy or move. Dragged rows have another type and are not
    // accepted here.
    if (!FilterType(drag->mimeData()).isEmpty() &&
        (drag->proposedAction() == Qt::CopyAction || drag->proposedAction() == Qt::MoveAction))
      drag->acceptProposedAction();
    break;
  }
  case QEvent::Drop: {
    auto* drop = static_cast<QDropEvent*>(event);
    const QString type = FilterType(drop->mimeData());
    if (type.isEmpty()) break;
    // The payload has to hold two parts; the first becomes the filter id passed to the action.
    // Unreadable data ends the drop without a change.
    const auto parts = DragPayload::Read(drop->mimeData()->data(type), 2);
    ObjectGroupModel* group = getObjectGroupModel();
    if (!parts || !group) break;
    // The drop action chooses which of two actions of the same class is looked up; any other drop
    // action gives a null name and is ignored.
    const char* name = drop->dropAction() == Qt::CopyAction   ? "CopyFilterAction"
                       : drop->dropAction() == Qt::MoveAction ? "MoveFilterAction"
                                                              : nullptr;
    auto* transfer = name ? widgets::FindAction<FilterTransferAction>(mServices, name) : nullptr;
    if (!transfer) break;
    transfer->setData(getTaskContainer(), mObjectGroupId, parts->at(1), Filter::FilterId(parts->at(0)),
                      -1, Filter::FilterId::null);
    transfer->trigger();
    break;
  }
  default:
    break;
  }
}

// Turns the drop of another row onto this one into a move signal with the old and the new index.
void ObjectGroupWidget::onDrop(QDropEvent* event, int pCorrection) {
  const QMimeData* data = event ? event->mimeData() : nullptr;
  if (!data || !data->hasFormat(sObjectGroupMimeType) || !mContentContainer) return;
  const std::optional<QByteArray> dragged = DragPayload::ReadId(data->data(sObjectGroupMimeType));
  if (!dragged) return;
  const int from = mContentContainer->getOrder(*dragged);
  const int to = mContentContainer->getOrder(mObjectGroupId);
  // A row dropped on itself stays: "after itself" counted once it left the
  // list would be below its neighbour. A row of another list (every list
  // reads the same type) is not in this one: nothing to move.
  if (*dragged == mObjectGroupId || from < 0 || to < 0) return;
  // Zero places the dragged row above this one, any other value below it.
  const bool lower = pCorrection != 0;
  // The destination counts positions after the dragged row has left the list, so rows behind it
  // shift up by one. From 1 onto 3 gives 2 above or 3 below; from 3 onto 1 gives 1 above or 2
  // below.
  const int destination = from < to ? (lower ? to : to - 1) : (lower ? to + 1 : to);
  emit move(from, destination);
}

// Collects the menu from shared actions, a toggle for layers and the container's entries. Each
// shared action is optional and gets this group's data just before the menu opens.
void ObjectGroupWidget::contextMenuEvent(QContextMenuEvent* event) {
  ObjectGroupModel* group = getObjectGroupModel();
  if (!group) return;
  QMenu menu;
  const FilterSolver* solver = group->getFilterSolver();
  if (auto* gotoAction = widgets::FindAction<GotoAction>(mServices, "GotoAction")) {
    const kv::tGIIDVector results = solver ? solver->getResultsAsGIIDs() : kv::tGIIDVector();
    gotoAction->setData(results, 750);
    // Without results there is nothing to go to, so the entry is shown but disabled.
    gotoAction->setEnabled(!results.isAllEmpty());
    menu.addAction(gotoAction);
  }
  menu.addSeparator();
  if (auto* geometry = widgets::FindAction<GeometryExportAction>(mServices, "GeometryExportAction")) {
    ExportServicesInterface::tExportItem item;
    item.mContent = group;
    // Only export buckets carry a target; for other groups the cast gives null and the item keeps
    // its default.
    if (const auto* bucket = qobject_cast<const ExportBucketModel*>(group))
      item.mSimplification = bucket->getSimplification();
    geometry->setData({item}, false);
    menu.addAction(geometry);
  }
  if (auto* metadata = widgets::FindAction<MetadataExportAction>(mServices, "MetadataExportAction")) {
    metadata->setData(group);
    menu.addAction(metadata);
  }
  // Stays null for groups that are not layers, so no chosen entry can match it below.
  QAction* ignoreCutplane = nullptr;
  if (mObjectGroupType == LAYER) {
    menu.addSeparator();
    ignoreCutplane = menu.addAction(QCoreApplication::translate("", "Ignore cut plane"));
    ignoreCutplane->setCheckable(true);
    ignoreCutplane->setChecked(group->isIgnoreCutplane());
  }
  menu.addSeparator();
  if (mContentContainer) {
    PasteObjectGroupTranslator& translator = PasteObjectGroupTranslator::sGlobalInstace;
    // The translator is one global object used by all rows, so it is set to this row's model type
    // each time before use.
    translator.configureTranslator(mServices, mObjectGroupType == LAYER ? LayerModel::sLayerModelTypeName
                                              : mObjectGroupType == EXPORT_BUCKET
                                                  ? ExportBucketModel::sExportBucketTypeName
                                                  : ColorBucketModel::sColorBucketTypeName);
    mContentContainer->onContentWidgetShowContextMenu(mObjectGroupId, event->modifiers(), menu,
                                                      &translator, true, false, nullptr, nullptr);
  }
  // The menu runs its own event loop, during which this row may be deleted; the guard shows
  // whether members may still be used.
  QPointer<ObjectGroupWidget> self(this);
  QAction* chosen = menu.exec(QCursor::pos());
  // The other entries act through their own trigger; only the cut plane toggle is carried out
  // here.
  if (!self || !chosen || chosen != ignoreCutplane) return;
  // The group is looked up again, since the earlier pointer may have gone stale while the menu was
  // open. The toggle starts from the model's present value, not from the entry's check mark.
  if (ObjectGroupModel* still = getObjectGroupModel()) still->setIgnoreCutplane(!still->isIgnoreCutplane());
}

} // namespace kv::client
