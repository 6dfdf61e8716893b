/*
 * Lists the cut planes of one task as rows and keeps the rows in step with the CutPlanes list.
 * setActiveCutplanes switches lists: it disconnects the old one, returns its rows, then stores the
 * new ids, connects and adds a row per plane. After that the list's added and deleted signals
 * drive the rows. Rows are borrowed from the widget builder and given back through
 * unregisterCutplaneWidget, and mCutPlaneItems holds those in use.
 */
#include <LumerisWidgets/CutPlaneTool.h>

#include "ListToolActions.h"
#include "ListToolForm.h"
#include "ServicesActions.h"

#include <LumerisWidgets/CutPlaneItem.h>
#include <LumerisWidgets/WidgetBuilder.h>

#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlanes.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>

#include <qzGlView/qzCameraFrame.h>

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

#include <algorithm>

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("CutPlaneTool", text); }

} // namespace

CutPlaneTool::CutPlaneTool(WidgetBuilder* builder, ServicesInterface* services,
                           const QString& internalName, const QString& name, QWidget* parent,
                           Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      GenericContentContainer<CutPlaneModel>(services), mWidgetBuilder(builder) {
  buildForm();
  QIcon icon;
  const QString image = QStringLiteral(":/icons/icons/cutPlane.png");
  icon.addFile(image, QSize(24, 24), QIcon::Normal, QIcon::Off);
  icon.addFile(image, QSize(24, 24), QIcon::Disabled, QIcon::Off);
  setIcon(icon);
  if (services && services->mContext)
    connect(services->mContext, &ContextInterface::activeCutPlanesIdChanged, this,
            &CutPlaneTool::onActiveCutPlanesIdChanged);
  QMetaObject::connectSlotsByName(this);
}

// Rows go back to the builder while the layout and frames still exist; a builder that was given
// must therefore outlive the tool.
CutPlaneTool::~CutPlaneTool() { clearCutplaneWidgets(); }

void CutPlaneTool::buildForm() {
  setObjectName(QStringLiteral("CutPlaneTool"));
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QHBoxLayout* header = impl::MakeToolHeader(this, mToolsFrame, Tr("Cut plane"));
  QPushButton* create = impl::AddIconButton(mToolsFrame, header, "createCutPlane",
                                            ":/icons/icons/new.png", QString());
  create->setProperty("class", QStringList{Tr("iconButton")});
  create->setStatusTip(Tr("Create cut plane"));
  outer->addWidget(mToolsFrame);
  QWidget* hintRow = nullptr;
  mEmptyStateFrame = impl::MakeEmptyState(this, {Tr("Want to cut ?")}, Qt::AlignBottom, hintRow);
  QWidget* shadow = nullptr;
  mMainCutPlaneContainer =
      impl::MakeListFrame(this, "mainCutPlaneContainer", mCutPlaneLayout, shadow);
  mCutPlaneLayout->setObjectName(QStringLiteral("cutPlaneLayout"));
  mContent = impl::MakeToolContent(this, mEmptyStateFrame, shadow);
  outer->addWidget(mContent);
}

QWidget* CutPlaneTool::getHeader() { return mToolsFrame; }
QWidget* CutPlaneTool::getContent() { return mContent; }

// Just the right margin changes, to 32 in a popup and 0 elsewhere.
void CutPlaneTool::setIsInPopupToolContainer(bool inPopup) {
  GenericTools::setIsInPopupToolContainer(inPopup);
  QMargins margins = mEmptyStateFrame->contentsMargins();
  margins.setRight(inPopup ? 32 : 0);
  mEmptyStateFrame->setContentsMargins(margins);
}

void CutPlaneTool::activeContent(const QByteArray&) {}

CutPlanes* CutPlaneTool::getCutPlanes() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !getOrderedListModelId().isEmpty()
             ? container->getContent<CutPlanes>(getOrderedListModelId())
             : nullptr;
}

// Order matters: getCutPlanes() resolves through the stored ids, so the old list has to be
// disconnected before they are replaced. The same list, session and task again is a no-op, so no
// signal is connected twice.
void CutPlaneTool::setActiveCutplanes(kv::asset::Session* session,
                                      const QByteArray& taskContainerId,
                                      const QByteArray& cutPlanesId) {
  if (cutPlanesId == getOrderedListModelId() && session == getSessionContainer() &&
      taskContainerId == getTaskId())
    return;
  if (CutPlanes* old = getCutPlanes()) disconnect(old, nullptr, this, nullptr);
  clearCutplaneWidgets();
  setTaskContainer(session, taskContainerId);
  setOrderedListModelId(cutPlanesId);
  // Drops a pending request, so a plane of the new list is not opened for editing by mistake.
  setProperty("editing", false);
  CutPlanes* planes = getCutPlanes();
  if (!planes) return;
  connect(planes, &CutPlanes::added, this, &CutPlaneTool::onCutPlaneModelAdded);
  connect(planes, &CutPlanes::deleted, this, &CutPlaneTool::onCutPlaneModelRemoved);
  connect(planes, &CutPlanes::moved, this, &CutPlaneTool::onCutPlaneModelMoved);
  const std::list<QByteArray> ids = planes->getContentList();
  for (const QByteArray& id : ids) onCutPlaneModelAdded(id);
  updateCutPlaneTool();
}

// The list id alone changes; the session and task set earlier are kept.
void CutPlaneTool::onActiveCutPlanesIdChanged(const kv::asset::tContentId& pCutPlanesId) {
  setActiveCutplanes(getSessionContainer(), getTaskId(), pCutPlanesId);
}

void CutPlaneTool::updateCutPlaneTool() {
  // The hint and the list exclude each other: one is made visible exactly when the other is
  // hidden.
  mEmptyStateFrame->setVisible(mCutPlaneItems.empty());
  mMainCutPlaneContainer->setVisible(!mCutPlaneItems.empty());
}

// Serves both the initial fill and the list's added signal. Without a list or a builder, or if the
// builder yields no widget, no row appears.
void CutPlaneTool::onCutPlaneModelAdded(kv::asset::tContentId id) {
  CutPlanes* planes = getCutPlanes();
  if (!planes || !mWidgetBuilder) return;
  auto* item = mWidgetBuilder->getWidget<CutPlaneItem>(mMainCutPlaneContainer);
  if (!item) return;
  item->setContentContainerInterface(this);
  const unsigned int order = planes->getOrder(id);
  // Slot before the layout's last item, so that item stays at the end. With 4 items, order 1
  // inserts at 1, while order 7 or an id not found inserts at 3.
  const int last = mCutPlaneLayout->count() - 1;
  mCutPlaneLayout->insertWidget(
      order == CutPlanes::cNotFound ? last : std::min(static_cast<int>(order), last), item);
  item->show();
  mCutPlaneItems.push_back(item);
  // The flag is used once: the new plane is fitted to the visible geometry and camera if the
  // services allow, then clicked and double-clicked in code, and the flag is cleared so later
  // planes just get a row.
  if (property("editing").toBool()) {
    ServicesInterface* services = getServices();
    auto* plane = editTaskContainer()->getContent<CutPlaneModel>(id);
    if (plane && services->mGuiServices && services->mCommonServices)
      plane->adaptToBox(services->mGuiServices->getVisibleGeometriesBoundingBox(),
                        services->mCommonServices->getCurrentCameraFrame());
    onContentWidgetClicked(id, Qt::NoModifier, true);
    onContentWidgetDblClicked(id);
    setProperty("editing", false);
  }
  // After the editing step, because binding reads the context's editing id to set the highlight.
  item->setCutPlaneData(id);
  updateCutPlaneTool();
}

void CutPlaneTool::onCutPlaneModelRemoved(kv::asset::tContentId id) {
  for (auto it = mCutPlaneItems.begin(); it != mCutPlaneItems.end();) {
    if ((*it)->getCutplaneId() == id) {
      unregisterCutplaneWidget(*it);
      it = mCutPlaneItems.erase(it);
    } else {
      ++it;
    }
  }
  updateCutPlaneTool();
}

void CutPlaneTool::onCutPlaneModelMoved(kv::asset::tContentId) {}

// Undoes onCutPlaneModelAdded. The empty id disconnects the row from its plane, and clearing the
// parent keeps the tool from deleting a row it gives back. The caller must take the item out of
// mCutPlaneItems.
void CutPlaneTool::unregisterCutplaneWidget(CutPlaneItem* item) {
  item->hide();
  item->setCutPlaneData(QByteArray());
  mCutPlaneLayout->removeWidget(item);
  item->setParent(nullptr);
  item->setContentContainerInterface(nullptr);
  if (mWidgetBuilder) mWidgetBuilder->giveBackWidget(item);
}

void CutPlaneTool::clearCutplaneWidgets() {
  // unregisterCutplaneWidget leaves mCutPlaneItems alone, so the loop can run over it and the list
  // is emptied afterwards.
  for (CutPlaneItem* item : mCutPlaneItems) unregisterCutplaneWidget(item);
  mCutPlaneItems.clear();
}

// Works on the context's active task and list rather than those stored in the tool. Without a
// container nothing is created.
void CutPlaneTool::on_createCutPlane_clicked() {
  ServicesInterface* services = getServices();
  ContextInterface* context = services ? services->mContext : nullptr;
  const kv::asset::Session* session = context ? context->getSession(false) : nullptr;
  kv::asset::Container* container =
      session ? session->getContainer(context->getActiveTaskId()) : nullptr;
  if (!container) return;
  impl::TriggerCreate<CutPlaneModel>(this, services, "CreateCutPlaneModelAction", container,
                                     context->getActiveCutPlanesId());
}

void CutPlaneTool::contextMenuEvent(QContextMenuEvent* event) {
  // Configured before the menu is built, as cut plane rows and other widgets share this one
  // translator.
  PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
  translator.configureTranslator(getServices(),
                                 {QStringLiteral("application/x-com.3davavi:") +
                                  QString::fromLatin1(CutPlaneModel::sCutPlaneTypeName)});
  impl::ShowListMenu(*this, event, &translator, mToolsFrame->height());
}

} // namespace kv::client
