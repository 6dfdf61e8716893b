/*
 * Gives the filter editors their common base: which filter is edited, how changes are sent, and
 * where the pop-up sits. The edited filter is kept as ids and looked up through session,
 * container, group and solver on each use, so a removed filter shows up as null instead of a stale
 * pointer. setEditedFilter stores the ids, watches the filter tree and then calls
 * initializeEditor, where an editor fills its widgets; showLinkedTo then places the editor under a
 * widget and follows it until it is hidden. Changes go through the shared update action, never
 * straight into the filter.
 */
#include <LumerisPlugin/CommonEditorWidget.h>

#include <LumerisPlugin/ShadowWidget.h>

#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/Session.h>

#include <QHideEvent>
#include <QTimer>

namespace kv::client {

namespace {

constexpr int cFollowIntervalMs = 100;
/// The gap between the link widget's bottom edge and the editor.
constexpr int cAnchorDrop = 4;

} // namespace

CommonEditorWidget::CommonEditorWidget(FilterEditorEnvironment environment, QWidget* parent, Qt::WindowFlags flags)
    : FilterEditorWidgetInterface(parent, flags), mEnvironment(std::move(environment)),
      mShadow(std::make_unique<ShadowWidget>(this)), mPositionTimer(std::make_unique<QTimer>()) {
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    connect(context, &ContextInterface::activeTaskChanged, this, &QWidget::hide);
  mPositionTimer->setInterval(cFollowIntervalMs);
  // The link widget's place is polled, ten times a second, so the editor follows it however it or
  // its window moves. Hiding the editor stops the timer.
  connect(mPositionTimer.get(), &QTimer::timeout, this, &CommonEditorWidget::computeEditorPosition);
}

CommonEditorWidget::~CommonEditorWidget() {
  // The shadow watches this widget's events; it goes before the widget does.
  mShadow.reset();
}

void CommonEditorWidget::setEditedFilter(kv::asset::Session* session, const QByteArray& containerId,
                                         const QByteArray& groupId, Filter::FilterId filterId,
                                         Filter::FilterId parentId) {
  // All ids are stored before the lookups below and before initializeEditor, since both resolve
  // the filter from them. With a null session no model is found, no watch is made, and
  // initializeEditor still runs.
  mSession = session;
  mContainerId = containerId;
  mObjectGroupId = groupId;
  mFilterId = filterId;
  mParentFilterId = parentId;
  // The watches belong to the previous root set; left connected, a removal there could close the
  // editor of the new filter.
  disconnect(mRemovalWatch);
  disconnect(mReloadWatch);
  ObjectGroupModel* model = getObjectGroupModel();
  FilterSolver* solver = model ? model->editFilterSolver() : nullptr;
  if (FilterSet* root = solver ? solver->getRootFilter() : nullptr) {
    mRemovalWatch = connect(root, &FilterSet::filterRemoved, this, &CommonEditorWidget::onFilterRemoved);
    mReloadWatch = connect(root, &FilterSet::bulkChanged, this, &CommonEditorWidget::onFilterTreeReloaded);
  }
  initializeEditor();
}

void CommonEditorWidget::setLayerMode(int layerMode) { mIsLayer = layerMode; }

void CommonEditorWidget::showLinkedTo(QWidget* linkWidget) {
  disconnect(mLinkWatch);
  mLinkWidget = linkWidget;
  if (linkWidget)
    mLinkWatch = connect(linkWidget, &QObject::destroyed, this, &CommonEditorWidget::onLinkWidgetDestroyed);
  // Placed before it is shown, so it does not appear at its former place first. Without a link
  // widget the position is left as it is.
  computeEditorPosition();
  show();
  mPositionTimer->start();
}

Filter::FilterId CommonEditorWidget::getRootFilterId() const {
  const ObjectGroupModel* model = getObjectGroupModel();
  const FilterSolver* solver = model ? model->getFilterSolver() : nullptr;
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  return root ? root->getFilterId() : Filter::FilterId::null;
}

kv::asset::Session* CommonEditorWidget::getSession() const { return mSession.data(); }

bool CommonEditorWidget::isFollowingLinkWidget() const { return mPositionTimer->isActive() && mLinkWidget; }

kv::asset::Container* CommonEditorWidget::getContainer() const {
  return mSession && !mContainerId.isEmpty() ? mSession->getContainer(mContainerId) : nullptr;
}

ObjectGroupModel* CommonEditorWidget::getObjectGroupModel() const {
  const kv::asset::Container* container = getContainer();
  return container && !mObjectGroupId.isEmpty() ? container->getContent<ObjectGroupModel>(mObjectGroupId) : nullptr;
}

Filter* CommonEditorWidget::getFilter() const {
  // The result holds only until the tree changes; after an update it has to be looked up again, as
  // sendFilterUpdate does.
  ObjectGroupModel* model = getObjectGroupModel();
  FilterSolver* solver = model ? model->editFilterSolver() : nullptr;
  FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  return root && !mFilterId.isNull() ? root->editFilter(mFilterId) : nullptr;
}

bool CommonEditorWidget::commitFilterUpdate(const QVariant& data, std::optional<bool> inverted) {
  // Stamps the data with the current build and has the filter evaluated again. Without a value for
  // `inverted` the filter keeps its flag.
  return sendFilterUpdate(data, inverted, false, true);
}

bool CommonEditorWidget::restoreFilterUpdate(const QVariant& data, bool inverted) {
  // Puts earlier data back under the build id already in the descriptor, and asks for no
  // evaluation of its own.
  return sendFilterUpdate(data, inverted, true, false);
}

bool CommonEditorWidget::sendFilterUpdate(const QVariant& data, std::optional<bool> inverted, bool keepDataBuild,
                                          bool reevaluate) {
  const Filter* filter = getFilter();
  CommonServicesInterface* services = mEnvironment.commonServices ? mEnvironment.commonServices() : nullptr;
  kal::kalActionManager* actions = services ? services->getActionManager() : nullptr;
  auto* action = actions ? qobject_cast<UpdateFilterAction*>(actions->getActionByName("UpdateFilterAction")) : nullptr;
  // Every missing link in the chain ends here with false, before anything has been changed. Past
  // this point `services` is not null either, because the action was found through it.
  if (!filter || !action) return false;
  // The change is made on a copy of the descriptor; the filter itself changes only when the action
  // runs.
  Filter::FilterDescriptor descriptor = filter->getFilterDescriptor();
  if (keepDataBuild) {
    descriptor.setFilterData(data, descriptor.getFilterDataBuild());
  } else {
    const of::ofBuildProperties* build = services->getBuildProperties();
    descriptor.setFilterData(data, build ? build->getBuildId() : std::string());
  }
  if (inverted) descriptor.mInverted = *inverted;
  action->setData(getContainer(), getObjectGroupId(), descriptor);
  action->activate(QAction::Trigger);
  // Looked up again: the update's listeners may have changed the tree.
  if (Filter* updated = reevaluate ? getFilter() : nullptr) updated->updateFilter();
  return true;
}

bool CommonEditorWidget::saveOpenedFilter() {
  // Remembers data and inversion as stored at this moment. Later commits do not move this state,
  // so cancelling goes back to what was there when the editor was opened.
  const Filter* stored = getStoredFilter();
  if (!stored) return false;
  mSavedFilterData = stored->getFilterData();
  mSavedInverted = stored->isInverted();
  return true;
}

bool CommonEditorWidget::cancelToOpenedFilter(std::uint32_t type) {
  const Filter* filter = getFilter();
  // The saved data only fits a filter of the expected type. On false nothing has been hidden or
  // announced, and closing is left to the caller.
  if (!filter || filter->getFilterType().mType != type) return false;
  restoreFilterUpdate(mSavedFilterData, mSavedInverted);
  hide();
  emit editingFinished();
  return true;
}

const Filter* CommonEditorWidget::getStoredFilter() const {
  const ObjectGroupModel* model = getObjectGroupModel();
  const FilterSolver* solver = model ? model->getFilterSolver() : nullptr;
  const FilterSet* root = solver ? solver->getRootFilter() : nullptr;
  return root && !mFilterId.isNull() ? root->getFilter(mFilterId) : nullptr;
}

void CommonEditorWidget::finishPopupSetup(Qt::DockWidgetAreas areas) {
  // The title comes from the central widget, so an editor must have built its form before calling
  // this.
  setWindowTitle(getCentralWidget()->windowTitle());
  setResizableWidget(this);
  setResizableAreas(areas);
  setBackgroundFrameClass(QStringLiteral("popupEditor"));
  hide();
  if (ContextInterface* context = mEnvironment.context ? mEnvironment.context() : nullptr)
    connect(context, &ContextInterface::activeObjectGroupChanged, this, &QWidget::hide);
}

void CommonEditorWidget::computeEditorPosition() {
  if (!mLinkWidget) return;
  QPoint anchor = mLinkWidget->mapToGlobal(mLinkWidget->rect().bottomLeft()) + QPoint(0, cAnchorDrop);
  QWidget* host = mEnvironment.mainWidget ? mEnvironment.mainWidget() : nullptr;
  // Qt::Popup includes the bit of Qt::Window, so a plain non-zero test would take every window for
  // a pop-up; all its bits must match.
  if ((windowFlags() & Qt::Popup) == Qt::Popup) {
    // A top-level pop-up is placed on the screen; it only keeps its right
    // edge inside the main widget.
    if (host) {
      // With the anchor at 900, a width of 300 and the main widget ending at 1100, the right edge
      // of 1200 is 100 too far and the anchor moves to 800.
      const int right = anchor.x() + width();
      const int hostRight = host->mapToGlobal(host->rect().topRight()).x();
      if (right > hostRight) anchor.rx() -= right - hostRight;
    }
    move(anchor);
    return;
  }
  if (!host) return;
  // A child editor stays inside the main widget and never starts left of
  // the 3D view, unless that would push it past the right edge.
  anchor = host->mapFromGlobal(anchor);
  // In a main widget 1000 wide, an editor 300 wide anchored at 800 is put at 700. This takes
  // precedence over the left limit of the 3D view.
  if (anchor.x() + width() > host->width()) {
    anchor.setX(host->width() - width());
  } else if (const QWidget* view = mEnvironment.graphicsView ? mEnvironment.graphicsView() : nullptr) {
    // mapTo needs the view to be a descendant of the main widget.
    const int viewLeft = view->mapTo(host, QPoint(0, 0)).x();
    if (anchor.x() < viewLeft) anchor.setX(viewLeft);
  }
  // The main widget is the editors' parent; any other parent gets the
  // same screen place.
  const QWidget* parent = parentWidget();
  move(parent && parent != host ? parent->mapFromGlobal(host->mapToGlobal(anchor)) : anchor);
}

void CommonEditorWidget::on_validButton_clicked() {
  hide();
  emit editingFinished();
}

// With no link widget the position timer finds nothing to do, and the editor stays where it is.
void CommonEditorWidget::onLinkWidgetDestroyed() { mLinkWidget = nullptr; }

void CommonEditorWidget::onFilterRemoved(Filter::FilterId id) {
  if (mFilterId.isNull()) return;
  // The set announces only the filter taken out, so an edited filter that
  // went with an enclosing set is found missing instead.
  if (QByteArray(id) != QByteArray(mFilterId) && getFilter()) return;
  closeForLostFilter();
}

void CommonEditorWidget::onFilterTreeReloaded() {
  // A tree read from its stored form (another user's change) replaces its
  // filters under new ids without announcing each removal.
  if (!mFilterId.isNull() && !getFilter()) closeForLostFilter();
}

void CommonEditorWidget::closeForLostFilter() {
  // The ids are cleared before hiding, so further removal announcements find a null id and return
  // at once. editingFinished is not emitted.
  setEditedFilter(nullptr, QByteArray(), QByteArray(), Filter::FilterId::null, Filter::FilterId::null);
  hide();
}

void CommonEditorWidget::hideEvent(QHideEvent* event) {
  // An editor with its own hideEvent has to call this one, or the timer would go on moving the
  // hidden widget.
  mPositionTimer->stop();
  FilterEditorWidgetInterface::hideEvent(event);
}

} // namespace kv::client
