/*
 * Shows the filters of the active object group as a horizontal strip of chips, with a create
 * button, scroll buttons and a result count. A group change in the context resolves session, task
 * and group, connects to the group's solver and root filter set, and rebuilds the chips. From then
 * on the set's signals add, remove or move chips, and the solver's signals swap the count for a
 * loader. Models are looked up by the stored ids at each use, so old connections have to be cut
 * before those ids change. mItems and the front of mItemLayout keep the same order.
 */
#include <LumerisWidgets/FilterContainer.h>

#include "ServicesActions.h"

#include <LumerisWidgets/CompactCount.h>
#include <LumerisWidgets/FilterItem.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <LumerisWidgets/ObjectGroupWidget.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/FilterEditActions.h>
#include <TaskCore/FilterEditorWidgetInterface.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/FilterSolver.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/VisibilityModel.h>

#include <KalKernel/kalActionManager.h>

#include <qzGlView/qzLoaderWidget.h>
#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cstdlib>

namespace kv::client {

namespace {

template <class T> T* Named(const char* name, T* widget) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

template <class Layout> Layout* Laid(const char* name, QWidget* on, int spacing, QMargins margins) {
  auto* layout = new Layout(on);
  layout->setObjectName(QString::fromLatin1(name));
  layout->setSpacing(spacing);
  layout->setContentsMargins(margins);
  return layout;
}

QPushButton* ScrollButton(const char* name, QWidget* parent, const char* icon, const char* disabled) {
  auto* button = Named(name, new QPushButton(parent));
  button->setFixedWidth(32);
  button->setSizePolicy(button->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
  button->setStyleSheet(QStringLiteral("margin-bottom:3px;"));
  QIcon icons(QString::fromLatin1(icon));
  icons.addFile(QString::fromLatin1(disabled), QSize(), QIcon::Disabled);
  button->setIcon(icons);
  // Holding the button keeps scrolling, one cScrollStep per repeat.
  button->setAutoRepeat(true);
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

QString TrCount(const char* text) { return QCoreApplication::translate("ObjectGroupWidget", text); }

constexpr int cScrollStep = 60;
/// The room kept free beside the chips before they scroll.
constexpr int cFitMargin = 128;

} // namespace

FilterContainer::FilterContainer(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(services) {
  buildForm();
  mScrollArea->setAcceptDrops(true);
  mScrollArea->installEventFilter(this);
  mMoveReceiver = new GenericMoveReceiver(ObjectGroupWidget::sFilterMimeType, mScrollArea, Qt::Horizontal);
  QScrollBar* bar = mScrollArea->horizontalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &FilterContainer::onScrollBarChanged);
  // The range changes with the content or the width, even if the value does not, and the button
  // states depend on the maximum.
  connect(bar, &QScrollBar::rangeChanged, this, [this] { onScrollBarChanged(0); });
  onScrollBarChanged(0);
  if (mServices && mServices->mContext) {
    connect(mServices->mContext, &ContextInterface::activeObjectGroupChanged, this,
            &FilterContainer::onActiveObjectGroupChanged);
    connect(mServices->mContext, &ContextInterface::activeVisibilityChanged, this,
            &FilterContainer::onActiveVisibilityChanged);
  }
  // Slots are matched by object name, so the names given in buildForm, odd spelling included, must
  // equal those in the on_..._clicked methods.
  QMetaObject::connectSlotsByName(this);
}

// The receiver is deleted by hand, before the base class destroys the scroll area it was given.
FilterContainer::~FilterContainer() {
  clearItems();
  delete mMoveReceiver;
}

void FilterContainer::buildForm() {
  setObjectName(QStringLiteral("FilterContainer"));
  resize(1058, 48);
  setFixedHeight(48);
  setStyleSheet(QStringLiteral("#statsFrame{border-left:1px solid #3D3D3D;}\n"));
  setProperty("class", QStringLiteral("defaultBack"));
  mContainerLayout = Laid<QHBoxLayout>("filterContainerLayout", this, 0, {});

  mPreviousButton = ScrollButton("previousScrollButton", this, ":/icons/icons/arrow_back.png",
                                 ":/icons/icons/arrow_back_disabled.png");
  mContainerLayout->addWidget(mPreviousButton);
  mScrollArea = Named("scrollArea", new QScrollArea(this));
  mScrollArea->setMaximumHeight(52);
  mScrollArea->setFrameShape(QFrame::NoFrame);
  mScrollArea->setLineWidth(0);
  // Hidden, but the bar's value and range still do the scrolling for the buttons and the wheel.
  mScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  mScrollArea->setWidgetResizable(true);
  mItemContainer = Named("filterItemContainer", new QWidget());
  mItemContainer->setGeometry(0, 0, 929, 47);
  mItemLayout = Laid<QHBoxLayout>("filterItemLayout", mItemContainer, 0, {3, 3, 0, 3});

  // Starts inside the scrolled part; computeScrollArea moves it out when the chips no longer fit.
  mCreateFrame = Named("createFilterFame", new QWidget(mItemContainer));
  auto* createLayout = Laid<QHBoxLayout>("horizontalLayout_3", mCreateFrame, 9, {9, 0, 9, 0});
  mCreateButton = Named("createFilterButton", new QPushButton(mCreateFrame));
  mCreateButton->setFixedSize(28, 28);
  mCreateButton->setStyleSheet(QStringLiteral(
      "#createFilterButton{border-radius:14px; border:2px solid \"#4B6896\"}\n"
      "#createFilterButton:disabled{border-color:transparent;}\n"
      "#createFilterButton:hover{border-color:\"#FFFFFF\"}"));
  mCreateButton->setIcon(QIcon(QStringLiteral(":/icons/icons/new.png")));
  mCreateButton->setIconSize(QSize(18, 18));
  mCreateButton->setToolTip(QCoreApplication::translate("FilterContainer", "Create filter"));
  mCreateButton->setProperty("class", QStringLiteral("raisedButton"));
  createLayout->addWidget(mCreateButton);
  mEmptyFrame = Named("emptyFrame", new QWidget(mCreateFrame));
  auto* emptyLayout = Laid<QHBoxLayout>("horizontalLayout", mEmptyFrame, 9, {9, 0, 9, 0});
  auto* arrow = Named("label", new QLabel(mEmptyFrame));
  arrow->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/addFilterArrow.png")));
  emptyLayout->addWidget(arrow);
  auto* emptyLabel = Named(
      "emptyLabel", new QLabel(QCoreApplication::translate("FilterContainer", "Add filter here !!!"), mEmptyFrame));
  emptyLabel->setProperty("class", QStringLiteral("specialText"));
  emptyLayout->addWidget(emptyLabel);
  createLayout->addWidget(mEmptyFrame);
  mItemLayout->addWidget(mCreateFrame);
  // Keeps the chips to the left. Being the last item, it is also what the count() - 1 insertion in
  // computeScrollArea goes before.
  mItemLayout->addStretch();
  mScrollArea->setWidget(mItemContainer);
  mContainerLayout->addWidget(mScrollArea);

  mNextButton = ScrollButton("nextScrollButton", this, ":/icons/icons/arrow_right_with_leading.png",
                             ":/icons/icons/arrow_right_with_leading_disabled.png");
  mContainerLayout->addWidget(mNextButton);

  auto* stats = Named("statsFrame", new QWidget(this));
  stats->setFixedWidth(64);
  auto* statsLayout = Laid<QHBoxLayout>("horizontalLayout_2", stats, 0, {});
  mActionFrame = Named("actionFrame", new QWidget(stats));
  mActionFrame->setMinimumWidth(50);
  auto* actionLayout = Laid<QVBoxLayout>("verticalLayout", mActionFrame, 0, {});
  mBackgroundFrame = Named("backgroundFrame", new QWidget(mActionFrame));
  auto* backgroundLayout = Laid<QHBoxLayout>("horizontalLayout_4", mBackgroundFrame, 0, {});
  backgroundLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  mBackgroundButton = Named("defaultBackgroundButtton", new QPushButton(mBackgroundFrame));
  mBackgroundButton->setFixedSize(24, 24);
  mBackgroundButton->setIcon(QIcon(QStringLiteral(":/icons/icons/hidden.png")));
  mBackgroundButton->setIconSize(QSize(20, 20));
  mBackgroundButton->setToolTip(
      QCoreApplication::translate("FilterContainer", "Toggle between hide/ghost elements unfiltered"));
  mBackgroundButton->setProperty("class", QStringLiteral("iconButton"));
  backgroundLayout->addWidget(mBackgroundButton);
  backgroundLayout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  mBackgroundFrame->hide();
  actionLayout->addWidget(mBackgroundFrame);
  mObjectCount = Named("objectCount", new QLabel(QStringLiteral("105 k"), mActionFrame));
  mObjectCount->setMinimumHeight(24);
  mObjectCount->setAlignment(Qt::AlignCenter);
  mObjectCount->setProperty("class", QStringList{QStringLiteral("textSecondary"), QStringLiteral("textItalic")});
  actionLayout->addWidget(mObjectCount);
  statsLayout->addWidget(mActionFrame);
  mLoader = Named("loaderWidget", new qz::LoaderWidget(stats));
  mLoader->setFixedSize(28, 28);
  mLoader->hide();
  statsLayout->addWidget(mLoader);
  mContainerLayout->addWidget(stats);
}

kv::asset::Container* FilterContainer::getTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

ObjectGroupModel* FilterContainer::getObjectGroupModel() const {
  kv::asset::Container* container = getTaskContainer();
  return container && !mObjectGroupId.isEmpty() ? container->getContent<ObjectGroupModel>(mObjectGroupId)
                                                : nullptr;
}

VisibilityModel* FilterContainer::getVisibilityModel() const {
  kv::asset::Container* container = getTaskContainer();
  return container && !mVisibilityId.isEmpty() ? container->getContent<VisibilityModel>(mVisibilityId)
                                               : nullptr;
}

FilterSolver* FilterContainer::getCurrentFilterSolver() const {
  ObjectGroupModel* group = getObjectGroupModel();
  return group ? group->editFilterSolver() : nullptr;
}

FilterSet* FilterContainer::getCurrentFilterSet() const {
  FilterSolver* solver = getCurrentFilterSolver();
  return solver ? solver->getRootFilter() : nullptr;
}

// Tries the active task in the session obtained with false, then falls back to the one obtained
// with true and turns on consultation mode. Without a context the session and ids stay as they
// were.
void FilterContainer::updateSessionContainer() {
  mBaseVisualStateEnabled = false;
  ContextInterface* context = mServices ? mServices->mContext : nullptr;
  if (!context) return;
  mTaskContainerId = context->getActiveTaskId();
  mSession = context->editSession(false);
  if (kv::asset::Container* container = getTaskContainer()) {
    mConsultationMode = false;
    // For a task found in the first session, the hide/ghost toggle is limited to this application
    // type; the fallback below enables it without a check.
    mBaseVisualStateEnabled = container->getApplicationType() == QLatin1String("AnnotationTask");
    return;
  }
  mSession = context->editSession(true);
  mBaseVisualStateEnabled = true;
  mConsultationMode = true;
}

// Off cuts the links to solver, set and visibility, and must run while the stored ids still name
// the old group. On expects a solver, which the caller has checked, and also brings the count and
// chips up to date.
void FilterContainer::connectGroup(bool on) {
  FilterSolver* solver = getCurrentFilterSolver();
  FilterSet* set = solver ? solver->getRootFilter() : nullptr;
  if (!on) {
    if (solver) disconnect(solver, nullptr, this, nullptr);
    if (set) disconnect(set, nullptr, this, nullptr);
    if (VisibilityModel* visibility = getVisibilityModel()) disconnect(visibility, nullptr, this, nullptr);
    return;
  }
  connect(solver, &AsyncDocument::asyncDocumentUpdateDone, this, &FilterContainer::onFilterSolverFinished);
  connect(solver, &AsyncDocument::asyncDocumentStartUpdate, this, &FilterContainer::onFilterSolverStartUpdate);
  // An update may have begun before the connections existed, so the matching state is shown at
  // once.
  if (solver->isAsyncDocumentUpdating())
    onFilterSolverStartUpdate();
  else
    onFilterSolverFinished();
  if (!set) {
    qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << "FilterContainer: failed to get filter set";
    return;
  }
  connect(set, &FilterSet::filterAdded, this, &FilterContainer::onFilterAdded);
  connect(set, &FilterSet::filterRemoved, this, &FilterContainer::onFilterRemoved);
  connect(set, &FilterSet::bulkChanged, this, &FilterContainer::onFiltersChanged);
  connect(set, &FilterSet::filterMoved, this, &FilterContainer::onFilterMoved);
  onFiltersChanged();
}

void FilterContainer::onActiveObjectGroupChanged(const kv::asset::tContentId& pObjectGroupId) {
  // First, because the lookups inside use the ids that the next lines replace.
  connectGroup(false);
  clearItems();
  updateSessionContainer();
  mObjectGroupId = pObjectGroupId;
  if (ObjectGroupModel* group = getObjectGroupModel()) {
    if (!group->editFilterSolver()) {
      qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << "FilterContainer: failed to get filter solver";
      return;
    }
    connectGroup(true);
    if (!getCurrentFilterSet()) return;
  }
  // connectGroup(false) dropped the visibility's signals too, so they are connected again here
  // even when the visibility itself is the same.
  VisibilityModel* visibility = getVisibilityModel();
  if (mBaseVisualStateEnabled && visibility) {
    connect(visibility, &VisibilityModel::baseVisualStateChanged, this,
            &FilterContainer::updateDefaultBackgroundButtton);
    mBackgroundFrame->show();
    updateDefaultBackgroundButtton();
  }
  setVisible(!mObjectGroupId.isEmpty());
  computeScrollArea();
}

// The same id again changes nothing; otherwise the button's icon is refreshed, as it shows the
// state of the visibility now named.
void FilterContainer::onActiveVisibilityChanged(const kv::asset::tContentId& pVisibilityContentId) {
  if (pVisibilityContentId == mVisibilityId) return;
  mVisibilityId = pVisibilityContentId;
  mBackgroundFrame->setVisible(mBaseVisualStateEnabled);
  updateDefaultBackgroundButtton();
}

// Throws the row away and rebuilds it from the set, both on connecting and on bulk changes. A
// pending request to open an editor is dropped, so a refill opens none.
void FilterContainer::onFiltersChanged() {
  mEditNextAddedFilter = false;
  clearItems();
  ObjectGroupModel* group = getObjectGroupModel();
  FilterSolver* solver = getCurrentFilterSolver();
  FilterSet* set = getCurrentFilterSet();
  if (group && solver && set && !set->getFilters().empty()) {
    // A layer's first filter is its base, with no chip.
    const bool layer = group->isLayer();
    // Positions count the base filter, and addItem subtracts it again: a layer's first chip has
    // position 1 and lands at index 0.
    int position = layer ? 1 : 0;
    group->recursiveUpdateDocument(set);
    const std::list<Filter*> filters = set->getFilters();
    auto it = filters.begin();
    if (layer) ++it;
    for (; it != filters.end(); ++it) {
      addItem((*it)->getFilterId(), position, false, set->getFilterId());
      (*it)->updateFilter(nullptr);
      ++position;
    }
    solver->updateSolver(false);
  }
  // Once for the whole row, not per chip; an emptied row shows its hint.
  updateFirstItem();
  computeScrollArea();
}

void FilterContainer::onFilterAdded(Filter::FilterId id, int position, bool editing, Filter::FilterId parentId) {
  addItem(id, position, editing, parentId);
  updateFirstItem();
  computeScrollArea();
}

// Filters inside nested sets get no chip, as just direct children of the root set pass the parent
// test. The pending editor flag is cleared even then, so it applies to one added filter at most.
void FilterContainer::addItem(const Filter::FilterId& id, int position, bool editing,
                              const Filter::FilterId& parentId) {
  ObjectGroupModel* group = getObjectGroupModel();
  FilterSet* set = getCurrentFilterSet();
  if (group && set && parentId == set->getFilterId()) {
    // While a reset runs, chips that appear do not open their editors.
    const bool open = (mEditNextAddedFilter || editing) && !mResetting;
    FilterItem* item = createItem();
    item->setFilterId(mSession, mTaskContainerId, group->getContentId(), id, parentId);
    item->show();
    item->setMoveEmitterScrollArea(mScrollArea);
    connect(item, &FilterItem::showDropFrame, mMoveReceiver, &GenericMoveReceiver::setDropFramePosition);
    connect(item, &FilterItem::editingFilterFinished, this, &FilterContainer::startUpdateFilterSolver);
    // Layer position 3 becomes index 2; the clamp keeps the result in 0 to size, so with one chip
    // it becomes 1, and position 0 becomes 0 rather than -1.
    const int index = std::clamp(group->isLayer() ? position - 1 : position, 0, int(mItems.size()));
    // The same index serves both containers because the chips come first in the layout.
    mItemLayout->insertWidget(index, item);
    mItems.insert(index, item);
    const Filter* filter = item->getCurrentFilter();
    const std::uint32_t type = filter ? filter->getFilterType().mType : Filter::NoFilter;
    // These types have nothing to edit.
    // A chip let go before the event loop runs opens nothing.
    if (open && type != Filter::BooleanFilter && type != Filter::HasFieldFilter)
      QTimer::singleShot(0, item, [this, item] {
        // deleteLater keeps a released chip alive for a while, so its lifetime alone does not show
        // that it is still in the row.
        if (mItems.contains(item)) item->showEditor();
      });
  }
  mEditNextAddedFilter = false;
}

FilterItem* FilterContainer::createItem() { return new FilterItem(mServices, this); }

// Leaves mItems to the caller, which either takes the chip out or clears the list.
void FilterContainer::releaseItem(FilterItem* item) {
  // The chip may be inside its own handler or drag: it goes later.
  mItemLayout->removeWidget(item);
  // Deletion waits for the event loop, so the chip is hidden now.
  item->hide();
  // Cuts the chip's signals to this container, so a late editingFilterFinished does not start the
  // solver.
  item->disconnect(this);
  item->deleteLater();
}

void FilterContainer::onFilterRemoved(Filter::FilterId id) {
  // Backwards, since takeAt shifts the later chips down and a forward loop would skip one.
  for (int i = mItems.size() - 1; i >= 0; --i)
    if (mItems.at(i)->getFilterId() == id) releaseItem(mItems.takeAt(i));
  updateFirstItem();
  startUpdateFilterSolver();
  computeScrollArea();
}

// The position counts chips before the move and names the one to land in front of; for a layer,
// one is taken off first. With A B C D, moving A to 2 gives B A C D, moving D to 1 gives A D B C,
// and moving A to 4 puts it at the end.
void FilterContainer::onFilterMoved(Filter::FilterId id, int position) {
  ObjectGroupModel* group = getObjectGroupModel();
  const int n = group && group->isLayer() ? position - 1 : position;
  int from = -1;
  for (int i = 0; i < mItems.size(); ++i)
    if (mItems.at(i)->getFilterId() == id) from = i;
  // A missing chip, or a layer position of 0, which gives -1, moves nothing.
  if (from >= 0 && n >= 0) {
    FilterItem* item = mItems.at(from);
    FilterItem* before = n < mItems.size() ? mItems.at(n) : nullptr;
    if (before != item) {
      mItems.removeAt(from);
      mItems.insert(before ? mItems.indexOf(before) : mItems.size(), item);
      mItemLayout->removeWidget(item);
      // Taking the chip out shifts those behind it, so a move to the right lands one lower; this
      // matches the index found for mItems above.
      mItemLayout->insertWidget(from <= n ? n - 1 : n, item);
    }
  }
  updateFirstItem();
  startUpdateFilterSolver();
  computeScrollArea();
}

void FilterContainer::updateFirstItem() {
  for (int i = 0; i < mItems.size(); ++i) mItems.at(i)->setIsFirstItem(i == 0);
}

void FilterContainer::clearItems() {
  for (FilterItem* item : mItems) releaseItem(item);
  mItems.clear();
  mEmptyFrame->hide();
}

// Decides whether the chips fit and places the create button accordingly. Three chips of 150 need
// 450 + 128 = 578; an area of 700 less a create frame of 60 gives 640, so they fit, while a fourth
// chip makes 728 and brings out the scroll buttons.
void FilterContainer::computeScrollArea() {
  mEmptyFrame->setVisible(mItems.isEmpty());
  int width = 0;
  for (const FilterItem* item : mItems) width += item->width();
  const bool fits = width + cFitMargin < mScrollArea->width() - mCreateFrame->width();
  // Adding a widget to a layout reparents it, so the parent tells where the frame is now, and it
  // moves just when the outcome changes.
  if (fits && mCreateFrame->parentWidget() == this) {
    mContainerLayout->removeWidget(mCreateFrame);
    mItemLayout->insertWidget(mItemLayout->count() - 1, mCreateFrame);
  } else if (!fits && mCreateFrame->parentWidget() == mItemContainer) {
    // The create button stays in sight, outside the scrolled part.
    mItemLayout->removeWidget(mCreateFrame);
    // Just before the stats frame, the last item, and so after the next button.
    mContainerLayout->insertWidget(mContainerLayout->count() - 1, mCreateFrame);
  }
  mPreviousButton->setVisible(!fits);
  mNextButton->setVisible(!fits);
}

void FilterContainer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  computeScrollArea();
}

void FilterContainer::startUpdateFilterSolver() {
  if (FilterSolver* solver = getCurrentFilterSolver()) solver->updateSolver(false);
}

void FilterContainer::onFilterSolverStartUpdate() {
  mActionFrame->hide();
  mLoader->show();
}

// Also run on connecting to an idle solver, so it must not assume an update took place. Without a
// solver the count is 0.
void FilterContainer::onFilterSolverFinished() {
  mActionFrame->show();
  mLoader->hide();
  const FilterSolver* solver = getCurrentFilterSolver();
  const std::uint32_t count = solver ? solver->getResultsPIIDsCount() : 0;
  mObjectCount->setText(formatCompactCount(count));
  // The tooltip gives the full number beside the short label: 12345 reads 12.3k on the label and
  // 12345 instances here; 0 and 1 use the singular.
  mObjectCount->setToolTip(TrCount("%1 %2").arg(count).arg(TrCount(count <= 1 ? "instance" : "instances")));
}

// Opens the generic set editor with null filter ids, so no existing filter is handed over. Without
// a group, GUI services or an editor the click does nothing.
void FilterContainer::on_createFilterButton_clicked() {
  ObjectGroupModel* group = getObjectGroupModel();
  if (!group || !mServices || !mServices->mGuiServices) return;
  FilterEditorWidgetInterface* editor =
      mServices->mGuiServices->getFilterEditor(Filter::FilterType{Filter::SetFilter, Filter::GenericSet});
  if (!editor) return;
  editor->setEditedFilter(mSession, mTaskContainerId, mObjectGroupId, Filter::FilterId::null,
                          Filter::FilterId::null);
  editor->setLayerMode(group->isLayer());
  // The chip of the filter the editor creates opens its own editor.
  mEditNextAddedFilter = true;
  editor->showLinkedTo(mCreateButton);
}

// A missing visibility counts as hidden; any non-zero state shows the ghost icon.
void FilterContainer::updateDefaultBackgroundButtton() {
  const VisibilityModel* visibility = getVisibilityModel();
  const bool ghost = visibility && visibility->getBaseVisualState() != 0;
  mBackgroundButton->setIcon(QIcon(ghost ? QStringLiteral(":/icons/icons/ghost.png")
                                         : QStringLiteral(":/icons/icons/hidden.png")));
}

// Goes from 0 to 2, and from any non-zero state back to 0. The icon is not touched here but left
// to the baseVisualStateChanged handler.
void FilterContainer::on_defaultBackgroundButtton_clicked() {
  VisibilityModel* visibility = getVisibilityModel();
  kv::asset::Container* container = getTaskContainer();
  auto* update = widgets::FindAction<UpdateAction>(mServices, "UpdateAction");
  if (!visibility || !container || !update) return;
  update->setData(container, visibility->getContentId(), "baseVisualState",
                  visibility->getBaseVisualState() == 0 ? 2 : 0, true, nullptr);
  update->trigger();
}

// Ignores the argument and reads the bar, which lets range changes and start-up share it.
void FilterContainer::onScrollBarChanged(int) {
  const QScrollBar* bar = mScrollArea->horizontalScrollBar();
  mPreviousButton->setEnabled(bar->value() > 0);
  mNextButton->setEnabled(bar->value() < bar->maximum());
}

void FilterContainer::on_previousScrollButton_clicked() {
  QScrollBar* bar = mScrollArea->horizontalScrollBar();
  // setValue keeps to the bar's range, so from 40 a step back ends at 0, not -20.
  bar->setValue(bar->value() - cScrollStep);
}

void FilterContainer::on_nextScrollButton_clicked() {
  QScrollBar* bar = mScrollArea->horizontalScrollBar();
  bar->setValue(bar->value() + cScrollStep);
}

// Turns wheel movement over the scroll area into horizontal scrolling. A mainly sideways turn
// returns false and takes its normal course.
bool FilterContainer::eventFilter(QObject* watched, QEvent* event) {
  if (watched != mScrollArea || event->type() != QEvent::Wheel) return QWidget::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint angle = wheel->angleDelta();
  // With y of 120 and x of 0 the turn is converted; with x of 120 or more it is left as it is.
  if (angle.y() == 0 || std::abs(angle.x()) >= std::abs(angle.y())) return false;
  // A vertical turn scrolls the one-line strip sideways.
  QWheelEvent sideways(wheel->position(), wheel->globalPosition(), QPoint(), QPoint(angle.y(), 0),
                       wheel->buttons(), Qt::AltModifier, wheel->phase(), wheel->inverted());
  QApplication::sendEvent(mScrollArea->horizontalScrollBar(), &sideways);
  return true;
}

// Takes the strip back to its base. In consultation mode that is left to a named action; otherwise
// the chips' filters are removed in a batch. mResetting stays true meanwhile so that addItem opens
// no editors.
void FilterContainer::onResetAction() {
  mResetting = true;
  if (mConsultationMode) {
    if (kal::kalActionManager* manager = widgets::ActionManager(mServices))
      if (QAction* reset = manager->getActionByName("ResetConsultationTaskAction")) reset->trigger();
  } else if (ObjectGroupModel* group = getObjectGroupModel()) {
    std::vector<Filter::FilterId> ids;
    if (const FilterSet* set = getCurrentFilterSet()) {
      // A layer keeps its base filter: of base, F1 and F2, just F1 and F2 are collected.
      bool skip = group->isLayer();
      for (const Filter* filter : set->getFilters()) {
        if (!skip) ids.push_back(filter->getFilterId());
        skip = false;
      }
    }
    if (kal::kalActionManager* manager = widgets::ActionManager(mServices)) {
      BatchRemoveFilterAction remove(manager);
      remove.setData(getTaskContainer(), group->getContentId(), std::move(ids));
      remove.trigger();
    }
  }
  mResetting = false;
}

void FilterContainer::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  kv::asset::Container* container = getTaskContainer();
  // childAt returns the deepest widget, perhaps one inside a chip, so the parents are climbed
  // until a chip or this container is met.
  for (QWidget* at = childAt(event->pos()); at && at != this; at = at->parentWidget()) {
    auto* item = qobject_cast<FilterItem*>(at);
    if (!item) continue;
    if (auto* remove = widgets::FindAction<RemoveFilterAction>(mServices, "RemoveFilterAction")) {
      remove->setData(container, mObjectGroupId, item->getFilterId());
      menu.addAction(remove);
      menu.addSeparator();
    }
    break;
  }
  menu.addAction(QCoreApplication::translate("FilterContainer", "Reset"), this, &FilterContainer::onResetAction);
  menu.addSeparator();
  if (!mObjectGroupId.isEmpty())
    if (auto* copy = widgets::FindAction<CopyContentAction>(mServices, "CopyContentAction")) {
      // Configured first, as isEnabled() is read right after and decides whether the entry
      // appears.
      copy->setContentsToCopy(container, {mObjectGroupId}, nullptr, nullptr);
      if (copy->isEnabled()) menu.addAction(copy);
    }
  if (ObjectGroupModel* group = getObjectGroupModel())
    if (auto* paste = widgets::FindAction<PasteContentToContentAction>(mServices, "PasteContentToContentAction")) {
      // The translator is global, so it is set to this group's type name at each opening, since
      // other widgets set it to theirs.
      PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
      translator.configureTranslator(
          mServices, {QStringLiteral("application/x-com.3davavi:") + QString::fromUtf8(group->getTypeName())});
      paste->configurePasteAction(container, mObjectGroupId, &translator);
      menu.addAction(paste);
    }
  // Blocks until the menu closes, so the local menu outlives its use.
  menu.exec(event->globalPos());
}

} // namespace kv::client
