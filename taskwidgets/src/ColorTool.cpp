/*
 * Lists the colour buckets of one ColorsModel and keeps the rows matched to it. The list is chosen
 * by setActiveColor, called from outside or when the context announces another active colours
 * model. Model signals then add, move and remove rows, while creating and dragging are sent off as
 * named actions and come back as such signals. Each row is on loan from the WidgetBuilder and
 * passes through unregisterColorBucketWidget before it is returned.
 */
#include <LumerisWidgets/ColorTool.h>

#include "ListToolActions.h"
#include "ListToolForm.h"
#include "RowPlacement.h"
#include "ServicesActions.h"

#include <LumerisWidgets/ColorBucketWidget.h>
#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/ColorsModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/PasteObjectGroupTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("ColorTool", text); }

} // namespace

// A drag is recognised by comparing this exact text, so whatever writes colour drags has to use
// the same string.
const QString ColorTool::sColorMimeType = QStringLiteral("application/kevrane.color");

ColorTool::ColorTool(WidgetBuilder* builder, ServicesInterface* services,
                     const QString& internalName, const QString& name, QWidget* parent,
                     Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      GenericContentContainer<ColorBucketModel>(services), mWidgetBuilder(builder) {
  QIcon icon;
  const QString image = QStringLiteral(":/icons/icons/color_palette.png");
  icon.addFile(image, QSize(24, 24), QIcon::Normal, QIcon::Off);
  icon.addFile(image, QSize(24, 24), QIcon::Disabled, QIcon::Off);
  setIcon(icon);
  // Everything below works on widgets made here. connectSlotsByName in particular needs the button
  // named createButton to exist already.
  buildForm();
  mMainObjectGroupFrame->installEventFilter(this);
  mMainObjectGroupFrame->setAcceptDrops(true);
  // Rows are dragged as object groups; the list also takes the older
  // colour type, which onDrop reads as well.
  mMoveReceiver = new GenericMoveReceiver(ObjectGroupWidget::sObjectGroupMimeType,
                                          mMainObjectGroupFrame, Qt::Vertical, nullptr);
  connect(mMoveReceiver, &GenericMoveReceiver::drop, this, &ColorTool::onDrop);
  connect(this, &GenericTools::activationChanged, this, &ColorTool::onActivationChanged);
  // Without services or a context the tool is still usable, but its list then changes only through
  // direct calls to setActiveColor.
  if (services && services->mContext)
    connect(services->mContext, &ContextInterface::activeColorsModelChanged, this,
            &ColorTool::onActiveColorsModelChanged);
  QMetaObject::connectSlotsByName(this);
  updateColorToolWidget();
}

ColorTool::~ColorTool() {
  // Rows are disconnected from the move receiver while being returned, so the receiver is deleted
  // after them.
  clearObjectGroupWidgets();
  delete mMoveReceiver;
}

void ColorTool::buildForm() {
  setObjectName(QStringLiteral("ColorTool"));
  setStyleSheet(QStringLiteral(
      "#newLayerArrow{ margin-left:18px;margin-top:6px;}\n#newLayerLabel{margin-left:3px;}\n"
      "#splitterOrLabel{margin-left:75px;}\n#splitterLabel{margin-left:45px;margin-top:9px;}\n"
      "#splitterArrow{ margin-left:105px;margin-bottom:6px;}\n\n"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* header = impl::MakeToolHeader(this, mToolsFrame, Tr("Color"));
  QPushButton* create = impl::AddIconButton(mToolsFrame, header, "createButton",
                                            ":/icons/icons/layer.png", QString());
  create->setProperty("class", QStringList{Tr("iconButton")});
  create->setStatusTip(Tr("Create a colorization bucket"));
  outer->addWidget(mToolsFrame);
  QWidget* hintRow = nullptr;
  mEmptyStateFrame = impl::MakeEmptyState(this, {Tr("Create new"), Tr("colorization bucket")},
                                          Qt::AlignVCenter, hintRow);
  QWidget* shadow = nullptr;
  mMainObjectGroupFrame = impl::MakeListFrame(this, "mainObjectGroupFrame", mRowsLayout, shadow);
  mContent = impl::MakeToolContent(this, mEmptyStateFrame, shadow);
  outer->addWidget(mContent);
}

QWidget* ColorTool::getHeader() { return mToolsFrame; }
QWidget* ColorTool::getContent() { return mContent; }

// Reserves 32 pixels at the right of the empty state while in a popup container and removes them
// again outside it. The margins are read first so that the other three sides keep their values.
void ColorTool::setIsInPopupToolContainer(bool inPopup) {
  GenericTools::setIsInPopupToolContainer(inPopup);
  QMargins margins = mEmptyStateFrame->contentsMargins();
  margins.setRight(inPopup ? 32 : 0);
  mEmptyStateFrame->setContentsMargins(margins);
}

void ColorTool::activeContent(const QByteArray& id) {
  if (getServices() && getServices()->mContext) getServices()->mContext->setActiveObjectGroup(id);
}

// Resolved from the stored container and list id at every call, so the answer changes as soon as
// either does. The order of steps in setActiveColor depends on this.
ColorsModel* ColorTool::getColorModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !getOrderedListModelId().isEmpty()
             ? container->getContent<ColorsModel>(getOrderedListModelId())
             : nullptr;
}

void ColorTool::setActiveColor(kv::asset::Session* session, const QByteArray& taskContainerId,
                               const QByteArray& colorsId) {
  // All three parts of the address must match for the call to be skipped; the same list id in
  // another session or container is a different list.
  if (colorsId == getOrderedListModelId() && session == getSessionContainer() &&
      taskContainerId == getTaskId())
    return;
  // Has to run while the old ids are still in place, since they are what getColorModel uses. The
  // null arguments drop every connection from the old model to this tool in one go.
  if (ColorsModel* old = getColorModel()) disconnect(old, nullptr, this, nullptr);
  // Returns the old rows before the new address is stored, so the list never mixes rows of two
  // models.
  clearObjectGroupWidgets();
  setTaskContainer(session, taskContainerId);
  setOrderedListModelId(colorsId);
  // Cleared before filling, because the loop below goes through onObjectGroupModelAdded, which
  // would open an existing bucket if the flag were still set.
  setProperty("editing", false);
  ColorsModel* colors = getColorModel();
  if (!colors) return;
  connect(colors, &ColorsModel::added, this, &ColorTool::onObjectGroupModelAdded);
  connect(colors, &ColorsModel::deleted, this, &ColorTool::onObjectGroupModelRemoved);
  connect(colors, &ColorsModel::moved, this, &ColorTool::onObjectGroupModelMoved);
  // The copy keeps the loop valid even if the model's own list changes while rows are being made.
  const std::list<QByteArray> ids = colors->getContentList();
  for (const QByteArray& id : ids) onObjectGroupModelAdded(id);
  updateColorToolWidget();
}

// The context names just the list, so the session and container already in use are kept.
void ColorTool::onActiveColorsModelChanged(const kv::asset::tContentId& pContentId) {
  setActiveColor(getSessionContainer(), getTaskId(), pContentId);
}

// Judges emptiness by the model, not by the rows. After the last bucket is deleted, the hint
// therefore appears only if the model has already dropped the id from its content list when it
// emits deleted.
void ColorTool::updateColorToolWidget() {
  ColorsModel* colors = getColorModel();
  const bool empty = !colors || colors->getContentList().empty();
  mEmptyStateFrame->setVisible(empty);
  mMainObjectGroupFrame->setVisible(!empty);
}

void ColorTool::onObjectGroupModelAdded(kv::asset::tContentId pObjectGroupModelId) {
  ColorsModel* colors = getColorModel();
  ColorBucketWidget* row =
      colors && mWidgetBuilder ? mWidgetBuilder->getColorBucketWidget(this) : nullptr;
  // Without a model or a builder there is no row to set up, yet the visibility update and the
  // editing step below still run.
  if (row) {
    row->setObjectGroupId(getSessionContainer(), getTaskId(), pObjectGroupModelId);
    connect(row, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
            &GenericMoveReceiver::setDropFramePosition);
    connect(row, &ObjectGroupWidget::move, this, &ColorTool::onMove);
    // Takes the place from the model, so a bucket inserted at order 0 is not simply appended below
    // the others.
    impl::PlaceRow(mRowsLayout, mBucketWidgets, row, colors->getOrder(pObjectGroupModelId),
                   ColorsModel::cNotFound);
    row->show();
  }
  updateColorToolWidget();
  // Selects and opens the bucket that has just been added, then clears the request so that later
  // additions, such as pasted ones, stay closed.
  if (property("editing").toBool()) {
    onContentWidgetClicked(pObjectGroupModelId, Qt::NoModifier, true);
    onContentWidgetDblClicked(pObjectGroupModelId);
    setProperty("editing", false);
  }
}

void ColorTool::onObjectGroupModelMoved(kv::asset::tContentId pContentId) {
  if (ColorsModel* colors = getColorModel())
    impl::MoveRow(mRowsLayout, mBucketWidgets, pContentId, colors->getOrder(pContentId),
                  ColorsModel::cNotFound);
}

void ColorTool::onObjectGroupModelRemoved(kv::asset::tContentId pObjectGroupModelId) {
  // RemoveRows calls back for each matching row, so the clean-up is the same as in
  // clearObjectGroupWidgets.
  impl::RemoveRows(mBucketWidgets, pObjectGroupModelId,
                   [this](ColorBucketWidget* row) { unregisterColorBucketWidget(row); });
  updateColorToolWidget();
}

// Reverses the set-up from onObjectGroupModelAdded. A connection forgotten here would fire twice
// once the row is lent out and connected again, so any connect added there needs its disconnect
// here.
void ColorTool::unregisterColorBucketWidget(ColorBucketWidget* widget) {
  disconnect(widget, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
             &GenericMoveReceiver::setDropFramePosition);
  disconnect(widget, &ObjectGroupWidget::move, this, &ColorTool::onMove);
  widget->hide();
  widget->setObjectGroupId(nullptr, QByteArray(), QByteArray());
  mRowsLayout->removeWidget(widget);
  // Leaving the row as a child would let this tool's destruction delete a widget that the builder
  // has taken back.
  widget->setParent(nullptr);
  if (mWidgetBuilder) mWidgetBuilder->giveBackColorBucketWidget(widget);
}

void ColorTool::clearObjectGroupWidgets() {
  // The loop is valid because unregistering does not change mBucketWidgets; the list is emptied
  // afterwards, so no returned row stays reachable from it.
  for (ColorBucketWidget* widget : mBucketWidgets) unregisterColorBucketWidget(widget);
  mBucketWidgets.clear();
}

void ColorTool::on_createButton_clicked() {
  impl::TriggerCreate<ColorBucketModel>(this, getServices(), "CreateColorBucketModelAction",
                                        editTaskContainer(), getOrderedListModelId());
}

void ColorTool::onMove(int pOrigin, int pDestination) {
  impl::TriggerMove<ColorBucketModel>(*this, "MoveColorBucketModelAction", pOrigin, pDestination);
}

// Moves the dropped bucket behind all others: with five buckets and the first one dragged, the
// call is onMove(0, 5).
void ColorTool::onDrop(QDropEvent* pDropEvent) {
  const QMimeData* data = pDropEvent ? pDropEvent->mimeData() : nullptr;
  ColorsModel* colors = getColorModel();
  if (!data || !colors) return;
  std::optional<QByteArray> dragged;
  // The object group format has priority. The colour format is read only if the first one is
  // absent or gave no id.
  for (const QString& type : {ObjectGroupWidget::sObjectGroupMimeType, sColorMimeType})
    if (!dragged && data->hasFormat(type)) dragged = DragPayload::ReadId(data->data(type));
  if (!dragged) return;
  onMove(getOrder(*dragged), static_cast<int>(colors->getContentList().size()));
}

void ColorTool::onActivationChanged() { impl::ForgetActiveGroup(*this); }

bool ColorTool::eventFilter(QObject* watched, QEvent* event) {
  // Double-clicks on the free area of the list are reported with an empty id, and the base class
  // still sees the event.
  if (watched == mMainObjectGroupFrame && impl::IsPlainLeftDoubleClick(event))
    onContentWidgetDblClicked(QByteArray());
  return GenericTools::eventFilter(watched, event);
}

void ColorTool::contextMenuEvent(QContextMenuEvent* event) {
  // BucketTool uses this same global translator with its own type name, so the colour bucket type
  // is set right before each menu.
  PasteObjectGroupTranslator& translator = PasteObjectGroupTranslator::sGlobalInstace;
  translator.configureTranslator(getServices(), ColorBucketModel::sColorBucketTypeName);
  impl::ShowListMenu(*this, event, &translator, mToolsFrame->height());
}

} // namespace kv::client
