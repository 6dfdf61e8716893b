/*
 * Shows the layers of one visibility model as a column of row widgets, under a header with buttons
 * for the base colour, the base visual state and layer creation. setActiveVisibility binds the
 * tool to a session, a task container and a model, whose signals then drive the rows. User actions
 * do not touch the rows: they trigger named actions on the container, and the added, deleted and
 * moved signals bring the result back. The "editing" property and mPendingSplitAttribute carry the
 * intent of a creation over to onLayerModelAdded. mLayerWidgets and the layout of mMainLayerFrame
 * hold the same rows in the same order and must be changed together.
 */
#include <LumerisWidgets/VisibilityTool.h>

#include "ServicesActions.h"

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <LumerisWidgets/LayerWidget.h>
#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/VisualStateMenu.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/FilterCreationActions.h>
#include <TaskCore/FilterSet.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteObjectGroupTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>
#include <TaskCore/VisibilityModel.h>

#include <KalKernel/kalActionManager.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzGlView/qzDropShadowWidget.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace kv::client {

namespace {

// Gives the free helpers and the form one fixed translation context, so catalogue entries must be
// filed under this name.
QString Tr(const char* text) { return QCoreApplication::translate("VisibilityTool", text); }

// The object name is more than a label: connectSlotsByName in the constructor matches it against
// the on_<name>_clicked slots, so renaming a button here silently cuts its click handler.
QPushButton* IconButton(QWidget* parent, const char* name, const char* icon) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setFixedSize(28, 28);
  button->setIcon(QIcon(QString::fromLatin1(icon)));
  button->setIconSize(QSize(20, 20));
  button->setProperty("class", QStringLiteral("iconButton"));
  return button;
}

} // namespace

// The order of the steps matters: the form has to exist before the filter, the receiver and the
// marker attach to its widgets, and before slots are connected by name. Services or their context
// may be null, in which case the tool is built without following the context.
VisibilityTool::VisibilityTool(WidgetBuilder* builder, ServicesInterface* services,
                               const QString& internalName, const QString& name, QWidget* parent,
                               Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      GenericContentContainer<LayerModel>(services),
      mWidgetBuilder(builder) {
  buildForm();
  mMainLayerFrame->installEventFilter(this);
  mMainLayerFrame->setAcceptDrops(true);
  mMoveReceiver = new GenericMoveReceiver(ObjectGroupWidget::sObjectGroupMimeType, mMainLayerFrame,
                                          Qt::Vertical, this);
  connect(mMoveReceiver, &GenericMoveReceiver::drop, this, &VisibilityTool::onDrop);
  // The marker is a child of the colour button. At 16 px and offset 2 it sits centred once
  // onBaseColorChanged has fixed the button at 20 px: 2 + 16 + 2.
  mOverrideMarker = new QLabel(mBaseColorButton);
  mOverrideMarker->setFixedSize(16, 16);
  mOverrideMarker->move(2, 2);
  mOverrideMarker->setStyleSheet(QStringLiteral("background-color:transparent;"));
  mOverrideMarker->hide();
  if (services && services->mContext) {
    connect(services->mContext, &ContextInterface::activeVisibilityChanged, this,
            &VisibilityTool::onActiveVisibilityChanged);
    connect(services->mContext, &ContextInterface::activeObjectGroupChanged, this,
            &VisibilityTool::onActiveObjectGroupChanged);
  }
  // Created without a parent, so no widget deletes it and the destructor has to. The false leaves
  // out the ghost entry.
  mVisualStateMenu = new VisualStateMenu(services, false, nullptr);
  connect(this, &GenericTools::activationChanged, this, &VisibilityTool::onActivationChanged);
  // Finds only children that exist by now. The split buttons come and go later, which is why
  // initializeHelperItems connects them by hand.
  QMetaObject::connectSlotsByName(this);
  initializeHelperItems();
  updateVisibilityToolWidget();
}

// Rows go back to the builder while the frame that holds them is still alive; the base class
// destructor would otherwise delete them as child widgets.
VisibilityTool::~VisibilityTool() {
  clearLayerWidgets();
  clearHelperItems();
  delete mVisualStateMenu;
}

void VisibilityTool::buildForm() {
  setObjectName(QStringLiteral("VisibilityTool"));
  setWindowTitle(QStringLiteral("LayersTabWidget"));
  resize(390, 352);
  // These selectors address the arrow and the label by object name, so the names given further
  // down must stay the same.
  setStyleSheet(QStringLiteral("#newLayerArrow { margin-left: 18px; margin-top: 6px; }\n"
                               "#newLayerLabel { margin-left: 3px; }"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* background = new QWidget(this);
  background->setObjectName(QStringLiteral("background"));
  background->setProperty("class", QStringLiteral("defaultBack"));
  outer->addWidget(background);
  auto* backgroundLayout = new QVBoxLayout(background);
  backgroundLayout->setContentsMargins(0, 0, 0, 0);
  backgroundLayout->setSpacing(0);

  mToolsFrame = new QWidget(background);
  mToolsFrame->setObjectName(QStringLiteral("toolsFrame"));
  mToolsFrame->setProperty("class", QStringLiteral("sectionHeader"));
  auto* header = new QHBoxLayout(mToolsFrame);
  header->setSpacing(6);
  header->setContentsMargins(9, 6, 3, 4);
  auto* label = new QLabel(Tr("Filtering"), mToolsFrame);
  label->setObjectName(QStringLiteral("label"));
  header->addWidget(label);
  header->addStretch();
  mBaseColorButton = new QPushButton(mToolsFrame);
  mBaseColorButton->setObjectName(QStringLiteral("baseColorButton"));
  mBaseColorButton->setFixedSize(24, 24);
  mBaseColorButton->setProperty("class", QStringLiteral("colorButton"));
  mBaseColorButton->setToolTip(Tr("Set global filtering color"));
  header->addWidget(mBaseColorButton);
  // The spelling with three t's is repeated in on_defaultBackgroundButtton_clicked; both must
  // change together or the click is lost.
  mDefaultBackgroundButton = IconButton(mToolsFrame, "defaultBackgroundButtton", ":/icons/icons/hidden.png");
  mDefaultBackgroundButton->setToolTip(Tr("Toggle between hide/ghost elements unfiltered"));
  header->addWidget(mDefaultBackgroundButton);
  QPushButton* create = IconButton(mToolsFrame, "createLayerButton", ":/icons/icons/layer.png");
  create->setStatusTip(Tr("Create a layer"));
  header->addWidget(create);
  backgroundLayout->addWidget(mToolsFrame);

  mContent = new QWidget(background);
  mContent->setObjectName(QStringLiteral("widget_2"));
  auto* content = new QVBoxLayout(mContent);
  content->setContentsMargins(0, 0, 0, 0);
  mEmptyLayerFrame = new QWidget(mContent);
  mEmptyLayerFrame->setObjectName(QStringLiteral("emptyLayerFrame"));
  auto* empty = new QVBoxLayout(mEmptyLayerFrame);
  empty->setContentsMargins(0, 9, 0, 0);
  mNewLayerFrame = new QWidget(mEmptyLayerFrame);
  mNewLayerFrame->setObjectName(QStringLiteral("newLayerFrame"));
  auto* newLayer = new QHBoxLayout(mNewLayerFrame);
  newLayer->setContentsMargins(0, 0, 20, 0);
  auto* newLayerLabel = new QLabel(Tr("Create new layer"), mNewLayerFrame);
  newLayerLabel->setObjectName(QStringLiteral("newLayerLabel"));
  newLayerLabel->setProperty("class", QStringLiteral("specialText"));
  newLayerLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  newLayer->addWidget(newLayerLabel);
  auto* arrow = new QLabel(mNewLayerFrame);
  arrow->setObjectName(QStringLiteral("newLayerArrow"));
  arrow->setMaximumWidth(64);
  arrow->setPixmap(QPixmap(QStringLiteral(":/emptyState/emptyState/newLayerArrow.png")));
  arrow->setAlignment(Qt::AlignRight | Qt::AlignTop);
  newLayer->addWidget(arrow);
  empty->addWidget(mNewLayerFrame);
  mSplitterFrame = new QWidget(mEmptyLayerFrame);
  mSplitterFrame->setObjectName(QStringLiteral("splitterFrame"));
  auto* splitter = new QVBoxLayout(mSplitterFrame);
  splitter->setSpacing(6);
  auto* splitLabel = new QLabel(Tr("or\nsplit with"), mSplitterFrame);
  splitLabel->setObjectName(QStringLiteral("splitLabel"));
  splitLabel->setProperty("class", QStringLiteral("specialText"));
  splitLabel->setAlignment(Qt::AlignCenter);
  splitter->addWidget(splitLabel);
  mSplitterButtonsFrame = new QWidget(mSplitterFrame);
  mSplitterButtonsFrame->setObjectName(QStringLiteral("splitterButtonsFrame"));
  // Constructing the layout with the frame as its parent installs it there, so it needs no
  // variable and is reached through layout() from here on.
  new QVBoxLayout(mSplitterButtonsFrame);
  mSplitterButtonsFrame->layout()->setSpacing(12);
  splitter->addWidget(mSplitterButtonsFrame);
  // Stays hidden until initializeHelperItems has found at least one attribute to split by.
  mSplitterFrame->hide();
  empty->addWidget(mSplitterFrame);
  empty->addStretch();
  content->addWidget(mEmptyLayerFrame);

  auto* shadow = new qz::qzDropShadowWidget(mContent);
  shadow->setObjectName(QStringLiteral("dropShadowFrame"));
  shadow->setElevationLevel(0);
  auto* shadowLayout = new QVBoxLayout(shadow);
  shadowLayout->setContentsMargins(0, 0, 0, 0);
  mMainLayerFrame = new QWidget(shadow);
  mMainLayerFrame->setObjectName(QStringLiteral("mainLayerFrame"));
  mMainLayerFrame->setProperty("class", QStringLiteral("sectionContainer"));
  auto* rows = new QVBoxLayout(mMainLayerFrame);
  rows->setSpacing(0);
  rows->setContentsMargins(0, 0, 0, 0);
  // This stretch must remain the last item of the layout. It pushes the rows to the top, and the
  // insertion code in onLayerModelAdded counts on it when it works with count() - 1.
  rows->addStretch();
  shadowLayout->addWidget(mMainLayerFrame);
  content->addWidget(shadow);
  backgroundLayout->addWidget(mContent);
}

QWidget* VisibilityTool::getHeader() { return mToolsFrame; }
QWidget* VisibilityTool::getContent() { return mContent; }

// The margin set here belongs to the frame and adds to the 20 px right margin of its layout, so
// the arrow stands 52 px from the edge in a popup and 20 px otherwise.
void VisibilityTool::setIsInPopupToolContainer(bool inPopup) {
  GenericTools::setIsInPopupToolContainer(inPopup);
  QMargins margins = mNewLayerFrame->contentsMargins();
  margins.setRight(inPopup ? 32 : 0);
  mNewLayerFrame->setContentsMargins(margins);
}

// Only tells the context; the tool itself reacts through the activeObjectGroupChanged signal.
void VisibilityTool::activeContent(const QByteArray& id) {
  if (getServices() && getServices()->mContext) getServices()->mContext->setActiveObjectGroup(id);
}

// Looks the model up by its id on each call instead of keeping a pointer, so the answer depends on
// the ids bound at that moment. It is null without a container or with an empty list id, and
// callers must test for that.
VisibilityModel* VisibilityTool::getVisibilityModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !getOrderedListModelId().isEmpty()
             ? container->getContent<VisibilityModel>(getOrderedListModelId())
             : nullptr;
}

// Deleting a button also takes it out of its parent and layout. The list is emptied right after,
// so that no dangling pointer remains in it.
void VisibilityTool::clearHelperItems() {
  for (QPushButton* button : mSplitButtons) delete button;
  mSplitButtons.clear();
  mSplitterFrame->hide();
}

// Appends to mSplitButtons without emptying it, so clearHelperItems must run first on a tool that
// already has buttons, or each attribute would show twice.
void VisibilityTool::initializeHelperItems() {
  AttributesDictionnaryInterface* dictionary =
      getServices() && getServices()->mCommonServices
          ? getServices()->mCommonServices->getAttributesDictionnary()
          : nullptr;
  if (dictionary) {
    for (const AttributesDictionnaryInterface::AttributeInfo& info : dictionary->getDictionnary()) {
      // An attribute needs both the quick split mark and at least one value; without values there
      // would be nothing to build a filter from.
      if (!info.mIsQuickSplitHelper || info.mValues.isEmpty()) continue;
      auto* button = new QPushButton(info.mName, mSplitterButtonsFrame);
      button->setCheckable(true);
      button->setContextMenuPolicy(Qt::PreventContextMenu);
      // Read back in onHelperItemClicked, which has only the sender to tell which attribute was
      // meant.
      button->setProperty("attributedbname", info.mName);
      button->setProperty("class", QStringLiteral("raisedButton"));
      mSplitterButtonsFrame->layout()->addWidget(button);
      connect(button, &QPushButton::clicked, this, &VisibilityTool::onHelperItemClicked);
      mSplitButtons.push_back(button);
    }
  }
  mSplitterFrame->setVisible(!mSplitButtons.empty());
}

// Moves the tool from one model to another: first the old model is let go, then the ids change,
// then the rows are built from the new one. An empty visibility id leaves the tool with no model
// and no rows.
void VisibilityTool::setActiveVisibility(kv::asset::Session* session,
                                         const QByteArray& taskContainerId,
                                         const QByteArray& visibilityId) {
  // All three ids have to match before the call is skipped, since the same visibility id may be
  // asked for in another session or container.
  if (visibilityId == getOrderedListModelId() && session == mSession &&
      taskContainerId == getTaskId())
    return;
  // Has to come before the ids change, because getVisibilityModel resolves the old model through
  // them. A connection left behind would let the old model add rows to the new list.
  if (VisibilityModel* old = getVisibilityModel()) disconnect(old, nullptr, this, nullptr);
  clearLayerWidgets();
  updateVisibilityToolWidget();
  // The session, container and list id must be in place before the loop below, as
  // onLayerModelAdded reads them to bind each row.
  mSession = session;
  setTaskContainer(session, taskContainerId);
  setOrderedListModelId(visibilityId);
  // Drops a creation still waiting for its layer. Otherwise the first layer loaded below would be
  // taken for the new one, opened for editing and given the split filter.
  setProperty("editing", false);
  mPendingSplitAttribute.clear();
  // The dictionary of the build loaded since the last binding.
  clearHelperItems();
  initializeHelperItems();
  if (VisibilityModel* visibility = getVisibilityModel()) {
    connect(visibility, &VisibilityModelBase::added, this, &VisibilityTool::onLayerModelAdded);
    connect(visibility, &VisibilityModelBase::deleted, this, &VisibilityTool::onLayerModelRemoved);
    connect(visibility, &VisibilityModelBase::moved, this, &VisibilityTool::onLayerModelMoved);
    connect(visibility, &VisibilityModel::baseVisualStateChanged, this,
            &VisibilityTool::updateDefaultBackgroundButtton);
    connect(visibility, &VisibilityModel::baseColorChanged, this, &VisibilityTool::onBaseColorChanged);
    // Walks a copy, so a change to the model's list during the loop cannot invalidate the
    // iteration.
    const std::list<QByteArray> ids = visibility->getContentList();
    for (const QByteArray& id : ids) onLayerModelAdded(id);
    // The final true selects base colour mode: choices in the menu are written to the baseColor of
    // the visibility model and not to a layer.
    mVisualStateMenu->setObjectGroupId(session, taskContainerId, visibilityId, true);
  }
  updateDefaultBackgroundButtton();
  onBaseColorChanged();
}

// Only the visibility id is new; the session and task container stay as last bound.
void VisibilityTool::onActiveVisibilityChanged(const QByteArray& pActiveVisibilityId) {
  setActiveVisibility(mSession, getTaskId(), pActiveVisibilityId);
}

// Serves both the first filling in setActiveVisibility and the model's added signal. It places a
// row, then finishes a creation that the user started here, first the editing and then the split
// filter. Without a model or a builder no row is made, but the remaining steps still run.
void VisibilityTool::onLayerModelAdded(const QByteArray& pLayerModelId) {
  VisibilityModel* visibility = getVisibilityModel();
  LayerWidget* row = visibility && mWidgetBuilder ? mWidgetBuilder->getLayerWidget(this) : nullptr;
  if (row) {
    row->setObjectGroupId(mSession, getTaskId(), pLayerModelId);
    connect(row, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
            &GenericMoveReceiver::setDropFramePosition);
    connect(row, &ObjectGroupWidget::move, this, &VisibilityTool::onMove);
    auto* layout = static_cast<QVBoxLayout*>(mMainLayerFrame->layout());
    const unsigned int order = visibility->getOrder(pLayerModelId);
    // The stretch is the last item, so count() - 1 is the place just behind the last row. With two
    // rows the layout counts 3 items; an order of 5 is cut to 2 here and in the list below, and
    // both put the row third.
    const int index = order == VisibilityModel::cNotFound ? layout->count() - 1
                                                          : static_cast<int>(order);
    layout->insertWidget(std::min(index, layout->count() - 1), row);
    row->show();
    auto position = mLayerWidgets.begin();
    // Advancing a list iterator past end() is undefined, hence the limit to the current size.
    std::advance(position, std::min<std::size_t>(static_cast<std::size_t>(std::max(index, 0)),
                                                  mLayerWidgets.size()));
    mLayerWidgets.insert(position, row);
  }
  updateVisibilityToolWidget();
  // Selects the new layer and then acts as if it had been double clicked. The flag is reset
  // afterwards, so later additions such as a redo stay quiet.
  if (property("editing").toBool()) {
    onContentWidgetClicked(pLayerModelId, Qt::NoModifier, true);
    onContentWidgetDblClicked(pLayerModelId);
    setProperty("editing", false);
  }
  if (mPendingSplitAttribute.isEmpty()) return;
  // Taken over and cleared before anything can return or trigger, so the attribute is used for one
  // layer at most, even when the filter cannot be created.
  const QString attribute = mPendingSplitAttribute;
  mPendingSplitAttribute.clear();
  kv::asset::Container* container = editTaskContainer();
  AttributesDictionnaryInterface* dictionary =
      getServices()->mCommonServices ? getServices()->mCommonServices->getAttributesDictionnary() : nullptr;
  auto* create = widgets::FindAction<CreateAttributeValuesFilterAction>(
      getServices(), "CreateAttributeValuesFilterAction");
  if (!container || pLayerModelId.isEmpty() || !dictionary || !create) return;
  const AttributesDictionnaryInterface::AttributeInfo& info = dictionary->getAttributeInfo(attribute);
  // The filter covers all the values the dictionary lists for the attribute, and it is attached to
  // the layer that has just been added.
  const QVariantList data =
      FilterSet::AttributeFilterHelper::CreateAttributeVariant(info.mName, info.mValues, true);
  const of::ofBuildProperties* build = getServices()->mCommonServices->getBuildProperties();
  // Without build properties the id is simply empty and the filter is still created.
  const QByteArray buildId = build ? QByteArray::fromStdString(build->getBuildId()) : QByteArray();
  create->setData(container, pLayerModelId, Filter::FilterId::null, Filter::Exclusion, data, buildId,
                  true);
  create->trigger();
}

// Undoes what onLayerModelAdded set up and hands the row back to the builder. It does not touch
// mLayerWidgets, since both callers are iterating over that list and remove the entry themselves.
void VisibilityTool::unregisterLayerWidget(LayerWidget* widget) {
  disconnect(widget, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
             &GenericMoveReceiver::setDropFramePosition);
  disconnect(widget, &ObjectGroupWidget::move, this, &VisibilityTool::onMove);
  widget->hide();
  // Unbinds the row from its layer, so that it goes back without a session or ids of this tool.
  widget->setObjectGroupId(nullptr, QByteArray(), QByteArray());
  mMainLayerFrame->layout()->removeWidget(widget);
  // Takes the row out of the frame's ownership; otherwise destroying this tool would also delete a
  // widget that was already given back.
  widget->setParent(nullptr);
  if (mWidgetBuilder) mWidgetBuilder->giveBackLayerWidget(widget);
}

void VisibilityTool::clearLayerWidgets() {
  for (LayerWidget* widget : mLayerWidgets) unregisterLayerWidget(widget);
  mLayerWidgets.clear();
}

void VisibilityTool::onLayerModelRemoved(const QByteArray& pLayerModelId) {
  for (auto it = mLayerWidgets.begin(); it != mLayerWidgets.end();) {
    // erase() returns the next valid iterator, which is why the loop advances only in the other
    // branch.
    if ((*it)->getObjectGroupId() == pLayerModelId) {
      unregisterLayerWidget(*it);
      it = mLayerWidgets.erase(it);
    } else {
      ++it;
    }
  }
  updateVisibilityToolWidget();
  // A removed layer must not stay the active one, so the context is reset to no active group.
  if (getServices() && getServices()->mContext &&
      getServices()->mContext->getActiveObjectGroupId() == pLayerModelId)
    getServices()->mContext->setActiveObjectGroup(QByteArray());
}

// The model has already moved the layer when this runs, so getOrder gives the new place. With rows
// A B C D and A moved to 2, taking A out leaves B C D and inserting at 2 gives B C A D. The row
// must be taken out first, in the list as in the layout, for the index to fit.
void VisibilityTool::onLayerModelMoved(const QByteArray& pContentId) {
  VisibilityModel* visibility = getVisibilityModel();
  if (!visibility) return;
  const unsigned int order = visibility->getOrder(pContentId);
  if (order == VisibilityModel::cNotFound) return;
  for (auto it = mLayerWidgets.begin(); it != mLayerWidgets.end(); ++it) {
    if ((*it)->getObjectGroupId() != pContentId) continue;
    LayerWidget* row = *it;
    mLayerWidgets.erase(it);
    auto position = mLayerWidgets.begin();
    std::advance(position, std::min<std::size_t>(order, mLayerWidgets.size()));
    mLayerWidgets.insert(position, row);
    auto* layout = static_cast<QVBoxLayout*>(mMainLayerFrame->layout());
    layout->removeWidget(row);
    layout->insertWidget(static_cast<int>(order), row);
    // The iterator was invalidated by the erase above, so the loop must end here.
    break;
  }
  if (getServices()->mGuiServices) getServices()->mGuiServices->requestUpdateDisplay();
}

// An empty id is passed on as a plain click on no layer, which keeps the rows in step with the
// context. Any other id only refreshes the header and frames.
void VisibilityTool::onActiveObjectGroupChanged(const QByteArray& id) {
  if (id.isEmpty()) onContentWidgetClicked(QByteArray(), Qt::NoModifier, true);
  updateVisibilityToolWidget();
}

// Leaves no layer active or clicked whenever the activation changes, whichever way it went. The
// click is made directly, so it does not depend on the context reporting a change.
void VisibilityTool::onActivationChanged() {
  if (!getServices() || !getServices()->mContext) return;
  getServices()->mContext->setActiveObjectGroup(QByteArray());
  onContentWidgetClicked(QByteArray(), Qt::NoModifier, true);
}

// Handles a drop on the frame itself by sending the layer to the end of the list. Data of another
// format, or a payload from which no id can be read, is ignored.
void VisibilityTool::onDrop(QDropEvent* pDropEvent) {
  const QMimeData* data = pDropEvent ? pDropEvent->mimeData() : nullptr;
  VisibilityModel* visibility = getVisibilityModel();
  if (!data || !visibility || !data->hasFormat(ObjectGroupWidget::sObjectGroupMimeType)) return;
  const std::optional<QByteArray> dragged =
      DragPayload::ReadId(data->data(ObjectGroupWidget::sObjectGroupMimeType));
  if (!dragged) return;
  // The destination is one past the last index: 3 for a list of three layers.
  onMove(getOrder(*dragged), static_cast<int>(visibility->getContentList().size()));
}

// Also called by the move signal of the rows. It changes only the model; the rows follow when the
// moved signal reaches onLayerModelMoved.
void VisibilityTool::onMove(int pOrigin, int pDestination) {
  kv::asset::Container* container = editTaskContainer();
  auto* move = widgets::FindAction<MoveAction<LayerModel>>(getServices(), "MoveLayerModelAction");
  if (!container || !move) return;
  move->mContainer = container;
  move->mListId = getOrderedListModelId();
  move->mFrom = pOrigin;
  move->mTo = pDestination;
  move->trigger();
}

// Returns true once the action has been triggered, which is no promise that a layer exists. The
// row appears through onLayerModelAdded. Callers use false to take back the flags they set
// beforehand.
bool VisibilityTool::createLayer() {
  kv::asset::Container* container = editTaskContainer();
  auto* create =
      widgets::FindAction<CreateAction<LayerModel>>(getServices(), "CreateLayerModelAction");
  if (!container || !create) return false;
  create->mContainer = container;
  create->mListId = getOrderedListModelId();
  create->mServices = getServices();
  create->mUndoable = true;
  create->trigger();
  return true;
}

void VisibilityTool::on_createLayerButton_clicked() {
  // Set only for a creation that happens: a stale flag would take over the
  // next layer that a redo or a paste brings.
  setProperty("editing", true);
  if (!createLayer()) setProperty("editing", false);
}

// Relies on sender(), so it works only as a slot; a direct call finds no button and returns. The
// empty list id is tested here because createLayer does not check it.
void VisibilityTool::onHelperItemClicked() {
  auto* button = qobject_cast<QPushButton*>(sender());
  if (!button || !editTaskContainer() || getOrderedListModelId().isEmpty()) return;
  // Stored before createLayer, so that it is already there if the added signal arrives while the
  // action is being triggered.
  mPendingSplitAttribute = button->property("attributedbname").toString();
  setProperty("editing", true);
  if (!createLayer()) {
    setProperty("editing", false);
    // Left in place, the name would put a split filter on the next unrelated layer.
    mPendingSplitAttribute.clear();
  }
}

// Switches between 0 and 2: a state of 0 becomes 2, and anything else becomes 0. The picture is
// not changed here but follows from baseVisualStateChanged.
void VisibilityTool::on_defaultBackgroundButtton_clicked() {
  VisibilityModel* visibility = getVisibilityModel();
  auto* update = widgets::FindAction<UpdateAction>(getServices(), "UpdateAction");
  if (!visibility || !update) return;
  update->setData(editTaskContainer(), visibility->getContentId(), "baseVisualState",
                  visibility->getBaseVisualState() != 0 ? 0 : 2, true, nullptr);
  update->trigger();
}

// Reads the enabled state of the button to choose the picture, so setEnabled must have been called
// before. Without a model it falls back to the hidden picture.
void VisibilityTool::updateDefaultBackgroundButtton() {
  VisibilityModel* visibility = getVisibilityModel();
  const bool ghost = visibility && visibility->getBaseVisualState() != 0;
  const bool enabled = mDefaultBackgroundButton->isEnabled();
  // Named in full, so that a search of the sources finds every picture.
  const char* picture = ghost ? (enabled ? ":/icons/icons/ghost.png" : ":/icons/icons/ghost_disabled.png")
                              : (enabled ? ":/icons/icons/hidden.png" : ":/icons/icons/hidden_disabled.png");
  mDefaultBackgroundButton->setIcon(QIcon(QLatin1String(picture)));
}

void VisibilityTool::on_baseColorButton_clicked() {
  VisibilityModel* visibility = getVisibilityModel();
  if (!visibility) return;
  // For the 20 px button this is (9, 9), close to its middle. The menu places itself around the
  // point it is given.
  const QPoint centre((mBaseColorButton->width() - 1) / 2, (mBaseColorButton->height() - 1) / 2);
  const QColor base = visibility->getBaseColor();
  // Only a fully opaque colour counts as set and opens the menu in state 3; any other alpha opens
  // it in state 1, as unset.
  mVisualStateMenu->popup(mBaseColorButton->mapToGlobal(centre), base.alpha() == 255 ? 3 : 1, base);
}

// Uses the same test as the menu call: an alpha of 255 paints the button, while 254 or less shows
// it as having no colour. Does nothing when no model is bound.
void VisibilityTool::onBaseColorChanged() {
  VisibilityModel* visibility = getVisibilityModel();
  if (!visibility) return;
  mBaseColorButton->setFixedSize(20, 20);
  const QColor base = visibility->getBaseColor();
  QStringList classes{QStringLiteral("colorButton"), QStringLiteral("microColorButton")};
  if (base.alpha() == 255) {
    // The class is set before the style sheet, because Qt does not re-evaluate property selectors
    // when a property changes; setting the sheet makes it style the button again.
    mBaseColorButton->setProperty("class", classes);
    mBaseColorButton->setStyleSheet(QStringLiteral("background-color:%1;").arg(base.name()));
  } else {
    mBaseColorButton->setProperty("class", classes << QStringLiteral("removeColorButton"));
    mBaseColorButton->setStyleSheet(QString());
  }
  updateVisibilityToolWidget();
}

// Brings the header and the two content frames in line with the model and may be called at any
// time, even with no model bound.
void VisibilityTool::updateVisibilityToolWidget() {
  VisibilityModel* visibility = getVisibilityModel();
  kv::asset::Container* container = editTaskContainer();
  const bool hasLayers = visibility && !visibility->getContentList().empty();
  bool overridden = false;
  // A single layer with visual state 3, a colour of its own, is enough to show the marker.
  if (visibility && container)
    for (const QByteArray& id : visibility->getContentList())
      if (const LayerModel* layer = container->getContent<LayerModel>(id))
        overridden = overridden || layer->getVisualState() == 3;
  // Must precede the next call, which picks the normal or the disabled picture from this state.
  mDefaultBackgroundButton->setEnabled(hasLayers);
  updateDefaultBackgroundButtton();
  mOverrideMarker->setVisible(overridden);
  const QColor base = visibility ? visibility->getBaseColor() : QColor();
  // Weighs the channels by perceived brightness to keep the marker readable. Yellow (255, 255, 0)
  // gives 226 and gets the black marker, pure green gives 150 and gets the white one. Without a
  // model the colour is invalid and reads as 0, hence white.
  const int luminance = static_cast<int>(0.3f * static_cast<float>(base.red()) +
                                         0.59f * static_cast<float>(base.green()) +
                                         0.11f * static_cast<float>(base.blue()));
  const QString marker = luminance <= 192 ? QStringLiteral(":/icons/icons/override_white.png")
                                          : QStringLiteral(":/icons/icons/override_black.png");
  mOverrideMarker->setPixmap(QPixmap(marker));
  QString tip = QCoreApplication::translate("", "Default filtering color");
  if (overridden) tip += QCoreApplication::translate("", "\nNote that some layer overload default color.");
  mOverrideMarker->setToolTip(tip);
  // The two frames exclude each other: either the hint to create a layer or the rows.
  mEmptyLayerFrame->setVisible(!hasLayers);
  mMainLayerFrame->setVisible(hasLayers);
}

// A plain left double click on the row frame counts as a double click on no layer. The event is
// not consumed and still goes to the base class.
bool VisibilityTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mMainLayerFrame && event->type() == QEvent::MouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && mouse->modifiers() == Qt::NoModifier)
      onContentWidgetDblClicked(QByteArray());
  }
  return GenericTools::eventFilter(watched, event);
}

void VisibilityTool::contextMenuEvent(QContextMenuEvent* event) {
  // This translator is a shared static object, so it is set up for layers on every request and
  // does not rely on what an earlier user left in it.
  PasteObjectGroupTranslator& translator = PasteObjectGroupTranslator::sGlobalInstace;
  translator.configureTranslator(getServices(), LayerModel::sLayerModelTypeName);
  QMenu menu;
  // Near the header means paste in front. With a header 38 px high, a click at y = 51 pastes
  // before and one at 52 does not.
  const bool pasteBefore = event->y() <= mToolsFrame->height() + 13;
  onContentWidgetShowContextMenu(QByteArray(), event->modifiers(), menu, &translator, true,
                                 pasteBefore, nullptr, nullptr);
  if (menu.isEmpty()) return;
  menu.exec(QCursor::pos());
  event->accept();
}

} // namespace kv::client
