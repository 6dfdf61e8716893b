/*
 * Shows the export buckets of one task container as a vertical list of rows. setExportsModelId
 * picks the ExportsModel and connects to its signals; from then on added, deleted and moved
 * create, drop and reorder the rows. User input travels the other way: creating and moving are
 * triggered as named actions, and the rows follow when the model reports the change. Rows are
 * borrowed from the WidgetBuilder and handed back, so the row list, the layout and the signal
 * connections have to change together.
 */
#include <LumerisWidgets/BucketTool.h>

#include "ListToolActions.h"
#include "ListToolForm.h"
#include "RowPlacement.h"
#include "ServicesActions.h"

#include <LumerisWidgets/DragPayload.h>
#include <LumerisWidgets/ExportBucketWidget.h>
#include <LumerisWidgets/GenericMoveReceiver.h>
#include <LumerisWidgets/ObjectGroupWidget.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/ExportsModel.h>
#include <TaskCore/PasteObjectGroupTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

#include <vector>

namespace kv::client {

namespace {

// A free function has no tr(), so the translation context is passed by hand. It must equal the
// context name in the translation catalogue, otherwise the source text is shown.
QString Tr(const char* text) { return QCoreApplication::translate("BucketTool", text); }

} // namespace

BucketTool::BucketTool(WidgetBuilder* builder, ServicesInterface* services,
                       const QString& internalName, const QString& name, QWidget* parent,
                       Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      GenericContentContainer<ExportBucketModel>(services), mWidgetBuilder(builder) {
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/icons/export.png"), QSize(24, 24), QIcon::Normal, QIcon::On);
  icon.addFile(QStringLiteral(":/icons/icons/export.png"), QSize(24, 24), QIcon::Disabled,
               QIcon::On);
  setIcon(icon);
  // buildForm creates mMainObjectGroupFrame and the header button, so it has to run before the
  // event filter, the move receiver and connectSlotsByName, which all need them.
  buildForm();
  mMainObjectGroupFrame->installEventFilter(this);
  mMainObjectGroupFrame->setAcceptDrops(true);
  mMoveReceiver = new GenericMoveReceiver(ObjectGroupWidget::sObjectGroupMimeType,
                                          mMainObjectGroupFrame, Qt::Vertical, nullptr);
  connect(mMoveReceiver, &GenericMoveReceiver::drop, this, &BucketTool::onDrop);
  connect(this, &GenericTools::activationChanged, this, &BucketTool::onActivationChanged);
  // Links on_createExportBucketButton_clicked to the child of that object name. Renaming either
  // side breaks the link without a compile error.
  QMetaObject::connectSlotsByName(this);
  updateBucketToolWidget();
}

BucketTool::~BucketTool() {
  // The rows go first: unregisterExportBucketWidget disconnects each one from mMoveReceiver, so
  // the receiver must still exist.
  clearObjectGroupWidgets();
  delete mMoveReceiver;
}

void BucketTool::buildForm() {
  setObjectName(QStringLiteral("BucketTool"));
  setWindowTitle(Tr("BucketTool"));
  setStyleSheet(QStringLiteral(
      "#newLayerArrow{ margin-left:18px;margin-top:6px;}\n#newLayerLabel{margin-left:3px;}\n"
      "#splitterOrLabel{margin-left:75px;}\n#splitterLabel{margin-left:45px;margin-top:9px;}\n"
      "#splitterArrow{ margin-left:105px;margin-bottom:6px;}\n\n\n"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* header = impl::MakeToolHeader(this, mToolsFrame, Tr("Export"));
  header->setContentsMargins(3, 3, 3, 4);
  QPushButton* create = impl::AddIconButton(mToolsFrame, header, "createExportBucketButton",
                                            ":/icons/icons/layer.png", QString());
  create->setStatusTip(Tr("Create a export bucket"));
  outer->addWidget(mToolsFrame);
  QWidget* hintRow = nullptr;
  mEmptyStateFrame = impl::MakeEmptyState(this, {Tr("Create new"), Tr("export bucket")},
                                          Qt::AlignVCenter, hintRow);
  // MakeListFrame fills in shadow, which then goes into mContent together with the empty state;
  // updateBucketToolWidget shows one or the other.
  QWidget* shadow = nullptr;
  mMainObjectGroupFrame = impl::MakeListFrame(this, "mainObjectGroupFrame", mRowsLayout, shadow);
  mContent = impl::MakeToolContent(this, mEmptyStateFrame, shadow);
  outer->addWidget(mContent);
}

QWidget* BucketTool::getHeader() { return mToolsFrame; }
QWidget* BucketTool::getContent() { return mContent; }

void BucketTool::activeContent(const QByteArray& id) {
  if (getServices() && getServices()->mContext) getServices()->mContext->setActiveObjectGroup(id);
}

// Looks the model up by id on each call instead of keeping a pointer that could go stale. Callers
// must expect null, for instance while the list id is empty.
ExportsModel* BucketTool::getExportModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !getOrderedListModelId().isEmpty()
             ? container->getContent<ExportsModel>(getOrderedListModelId())
             : nullptr;
}

// Rebinds the tool to the first ExportsModel of the given container. When no container or list is
// found, the list id stays empty and the tool falls back to its hint.
void BucketTool::setExportsModelId(kv::asset::Session* session, const QByteArray& taskContainerId) {
  if (session == getSessionContainer() && taskContainerId == getTaskId()) return;
  // Must come before the id and container are replaced, because getExportModel finds the old model
  // through them. A connection left behind would let the old list add rows to the new one.
  if (ExportsModel* old = getExportModel()) disconnect(old, nullptr, this, nullptr);
  setOrderedListModelId(QByteArray());
  clearObjectGroupWidgets();
  setTaskContainer(session, taskContainerId);
  kv::asset::Container* container = session ? session->getContainer(taskContainerId) : nullptr;
  const std::vector<ExportsModel*> exportLists =
      container ? container->getContentsOfType<ExportsModel>() : std::vector<ExportsModel*>();
  if (ExportsModel* exports = exportLists.empty() ? nullptr : exportLists.front()) {
    // Stored before the rows are filled in, since onObjectGroupModelAdded resolves the model
    // through this id.
    setOrderedListModelId(exports->getContentId());
    // A leftover flag would open the first existing bucket for editing while the list is being
    // filled.
    setProperty("editing", false);
    connect(exports, &ExportsModel::added, this, &BucketTool::onObjectGroupModelAdded);
    connect(exports, &ExportsModel::deleted, this, &BucketTool::onObjectGroupModelRemoved);
    connect(exports, &ExportsModel::moved, this, &BucketTool::onObjectGroupModelMoved);
    // Walks a local copy and calls the signal handler directly, so initial rows get the same
    // set-up as rows added later.
    const std::list<QByteArray> ids = exports->getContentList();
    for (const QByteArray& id : ids) onObjectGroupModelAdded(id);
  }
  updateBucketToolWidget();
}

void BucketTool::updateBucketToolWidget() {
  mEmptyStateFrame->setVisible(mBucketWidgets.empty());
  mMainObjectGroupFrame->setVisible(!mBucketWidgets.empty());
}

void BucketTool::onObjectGroupModelAdded(kv::asset::tContentId id) {
  ExportsModel* exports = getExportModel();
  ExportBucketWidget* row =
      exports && mWidgetBuilder ? mWidgetBuilder->getExportBucketWidget(this) : nullptr;
  if (!row) return;
  row->setObjectGroupId(getSessionContainer(), getTaskId(), id);
  connect(row, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
          &GenericMoveReceiver::setDropFramePosition);
  connect(row, &ObjectGroupWidget::move, this, &BucketTool::onMove);
  connect(row, &ExportBucketWidget::doExport, this, &BucketTool::onExport);
  // The position comes from the model's order, not from the sequence in which signals arrive;
  // cNotFound is the value that stands for no position.
  impl::PlaceRow(mRowsLayout, mBucketWidgets, row, exports->getOrder(id), ExportsModel::cNotFound);
  row->show();
  updateBucketToolWidget();
  // While this property is true, the new row is selected and opened as if double-clicked. It is
  // reset at once, so one request opens one row.
  if (property("editing").toBool()) {
    onContentWidgetClicked(id, Qt::NoModifier, true);
    onContentWidgetDblClicked(id);
    setProperty("editing", false);
  }
}

void BucketTool::onObjectGroupModelMoved(kv::asset::tContentId id) {
  if (ExportsModel* exports = getExportModel())
    impl::MoveRow(mRowsLayout, mBucketWidgets, id, exports->getOrder(id), ExportsModel::cNotFound);
}

void BucketTool::onObjectGroupModelRemoved(kv::asset::tContentId id) {
  impl::RemoveRows(mBucketWidgets, id,
                   [this](ExportBucketWidget* row) { unregisterExportBucketWidget(row); });
  updateBucketToolWidget();
}

// Undoes what onObjectGroupModelAdded set up, because a returned row may be handed out again and
// must not carry old connections or an old bucket id. It leaves mBucketWidgets alone, which lets
// clearObjectGroupWidgets call it while looping over that list.
void BucketTool::unregisterExportBucketWidget(ExportBucketWidget* widget) {
  disconnect(widget, &ObjectGroupWidget::showDropFrame, mMoveReceiver,
             &GenericMoveReceiver::setDropFramePosition);
  disconnect(widget, &ObjectGroupWidget::move, this, &BucketTool::onMove);
  disconnect(widget, &ExportBucketWidget::doExport, this, &BucketTool::onExport);
  widget->hide();
  widget->setObjectGroupId(nullptr, QByteArray(), QByteArray());
  mRowsLayout->removeWidget(widget);
  // Qt deletes children with their parent, so the row must leave this tool before the builder
  // takes it back.
  widget->setParent(nullptr);
  if (mWidgetBuilder) mWidgetBuilder->giveBackExportBucketWidget(widget);
}

void BucketTool::clearObjectGroupWidgets() {
  for (ExportBucketWidget* widget : mBucketWidgets) unregisterExportBucketWidget(widget);
  mBucketWidgets.clear();
}

void BucketTool::on_createExportBucketButton_clicked() {
  impl::TriggerCreate<ExportBucketModel>(this, getServices(), "CreateExportBucketModelAction",
                                         editTaskContainer(), getOrderedListModelId());
}

void BucketTool::onMove(int pOrigin, int pDestination) {
  impl::TriggerMove<ExportBucketModel>(*this, "MoveExportBucketModelAction", pOrigin, pDestination);
}

// A drop on the list frame moves the dragged bucket to the end. With four buckets, dropping the
// one at order 1 calls onMove(1, 4). Foreign formats and unreadable payloads are ignored.
void BucketTool::onDrop(QDropEvent* pDropEvent) {
  const QMimeData* data = pDropEvent ? pDropEvent->mimeData() : nullptr;
  ExportsModel* exports = getExportModel();
  if (!data || !exports || !data->hasFormat(ObjectGroupWidget::sObjectGroupMimeType)) return;
  const std::optional<QByteArray> dragged =
      DragPayload::ReadId(data->data(ObjectGroupWidget::sObjectGroupMimeType));
  if (!dragged) return;
  onMove(getOrder(*dragged), static_cast<int>(exports->getContentList().size()));
}

void BucketTool::onExport(kv::asset::tContentId id) {
  ServicesInterface* services = getServices();
  if (!services || !services->mExportServices) return;
  std::vector<ExportServicesInterface::tExportItem> items;
  if (kv::asset::Container* container = editTaskContainer()) {
    const auto add = [&items, container](const QByteArray& bucketId) {
      const auto* bucket = container->getContent<ExportBucketModel>(bucketId);
      if (!bucket) return;
      ExportServicesInterface::tExportItem item;
      item.mContent = bucket;
      item.mSimplification = bucket->getSimplification();
      items.push_back(item);
    };
    // The bucket whose export was requested is skipped here and added last, so it is exported once
    // even if it is also selected. With A, B and C selected and the request coming from B, the
    // items are A, C, B. If it is not selected, it joins the selection.
    for (const QByteArray& selected : getSelectedIds())
      if (selected != id) add(selected);
    add(id);
  }
  ExportServicesInterface* exporter = services->mExportServices;
  exporter->exportItems(items, exporter->getCurrentGeometricProfil(), nullptr, false, nullptr,
                        nullptr);
}

void BucketTool::onActivationChanged() { impl::ForgetActiveGroup(*this); }

// An empty id stands for a double-click on the frame itself rather than on a bucket. The event is
// still passed on to the base class.
bool BucketTool::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mMainObjectGroupFrame && impl::IsPlainLeftDoubleClick(event))
    onContentWidgetDblClicked(QByteArray());
  return GenericTools::eventFilter(watched, event);
}

void BucketTool::contextMenuEvent(QContextMenuEvent* event) {
  // This translator is a single global object that ColorTool configures too, so the bucket type
  // has to be set again each time before the menu opens.
  PasteObjectGroupTranslator& translator = PasteObjectGroupTranslator::sGlobalInstace;
  translator.configureTranslator(getServices(), ExportBucketModel::sExportBucketTypeName);
  impl::ShowListMenu(*this, event, &translator, mToolsFrame->height());
}

} // namespace kv::client
