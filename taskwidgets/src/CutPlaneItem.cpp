/*
 * Shows one cut plane as a list row with a cutting toggle, a name field and a remove button.
 * setCutPlaneData binds the row to a plane id, after which the model's signals refresh the
 * widgets, while user edits go the other way through actions looked up by name. The row's
 * highlight follows the context's editing id, which a double click on the frame sets or clears.
 * Rows are reused, so setting an empty id must undo the earlier binding.
 */
#include <LumerisWidgets/CutPlaneItem.h>

#include "PanelForm.h"
#include "ServicesActions.h"

#include <LumerisWidgets/ContentContainerInterface.h>

#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CutPlaneModel.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateAction.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("CutPlaneItem", text); }

} // namespace

CutPlaneItem::CutPlaneItem(ServicesInterface* services, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), mServices(services) {
  buildForm();
  mMainFrame->installEventFilter(this);
  // The name can't be typed over until Rename in the context menu enables the field.
  mCutPlaneName->setEnabled(false);
  if (services && services->mContext)
    connect(services->mContext, &ContextInterface::editingCutPlaneIdChanged, this,
            &CutPlaneItem::onEditingCutPlaneIdChanged);
  // Matches the on_..._clicked and on_..._editingFinished slots to children by object name, so
  // buildForm must have run and its names must agree with the slots.
  QMetaObject::connectSlotsByName(this);
}

CutPlaneItem::~CutPlaneItem() = default;

QWidget* CutPlaneItem::WidgetFactory(ServicesInterface* services, void*) {
  return new CutPlaneItem(services);
}

void CutPlaneItem::buildForm() {
  setObjectName(QStringLiteral("CutPlaneItem"));
  setStyleSheet(QStringLiteral(
      "#mainFrame[isSelected=\"true\"]{ background:rgba(0,0,0,60); border-left:3px solid "
      "rgba(85,154,255,192);}\n#mainFrame[isSelected=\"false\"]{ "
      "background:transparent;\tborder-left:"
      "none;}\n"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mMainFrame = impl::MakeNamed<QWidget>(this, "mainFrame");
  mMainFrame->setMinimumHeight(42);
  mMainFrame->setProperty("isSelected", false);
  mMainFrame->setProperty("class", QStringLiteral("sectionContent"));
  auto* layout = new QHBoxLayout(mMainFrame);
  layout->setContentsMargins(3, 0, 0, 0);
  mCuttingButton = impl::MakeNamed<QPushButton>(mMainFrame, "cuttingButton");
  mCuttingButton->setFixedSize(32, 32);
  mCuttingButton->setCheckable(true);
  mCuttingButton->setChecked(true);
  QIcon cutting;
  cutting.addFile(QStringLiteral(":/icons/icons/cutting_off.png"), QSize(), QIcon::Normal,
                  QIcon::Off);
  cutting.addFile(QStringLiteral(":/icons/icons/cutting_on.png"), QSize(), QIcon::Normal,
                  QIcon::On);
  mCuttingButton->setIcon(cutting);
  mCuttingButton->setIconSize(QSize(24, 24));
  mCuttingButton->setProperty("class", QStringLiteral("iconButton"));
  mCuttingButton->setStyleSheet(
      QStringLiteral(".iconButton:!hover:checked{background-color:\"transparent\";}\n"
                     ".iconButton:hover:checked{background-color:rgba(204,204,204,38);}"));
  layout->addWidget(mCuttingButton);
  mCutPlaneName = impl::MakeNamed<QLineEdit>(mMainFrame, "cutPlaneName");
  mCutPlaneName->setPlaceholderText(Tr("Unnamed cut plane"));
  mCutPlaneName->setProperty("class", QStringLiteral("lineEditBorderless"));
  layout->addWidget(mCutPlaneName);
  auto* remove = impl::MakeNamed<QPushButton>(mMainFrame, "removeButton");
  remove->setFixedWidth(24);
  remove->setMinimumHeight(24);
  remove->setMaximumHeight(28);
  remove->setIcon(QIcon(QStringLiteral(":/icons/icons/close_dark.png")));
  remove->setIconSize(QSize(16, 16));
  remove->setProperty("class", QStringList{QStringLiteral("iconButton")});
  layout->addWidget(remove);
  outer->addWidget(mMainFrame);
}

void CutPlaneItem::setContentContainerInterface(ContentContainerInterface* container) {
  mContentContainer = container;
}

// Drops the container and the text; the plane id is let go by setCutPlaneData with an empty id.
void CutPlaneItem::onWidgetReturnedToBuilder() {
  setContentContainerInterface(nullptr);
  mCutPlaneName->clear();
}

// Resolves through the context's active task on each call, so the answer can change while the row
// keeps its plane id. Null when a link is missing or either id is empty.
kv::asset::Container* CutPlaneItem::getContainer() const {
  ContextInterface* context = mServices ? mServices->mContext : nullptr;
  if (!context || context->getActiveTaskId().isEmpty() || mCutPlaneId.isEmpty()) return nullptr;
  const kv::asset::Session* session = context->getSession(false);
  return session ? session->getContainer(context->getActiveTaskId()) : nullptr;
}

CutPlaneModel* CutPlaneItem::getCutPlaneModel() const {
  kv::asset::Container* container = getContainer();
  return container ? container->getContent<CutPlaneModel>(mCutPlaneId) : nullptr;
}

// Releases the old plane, then binds the new one. An empty id leaves the row unbound, and
// repeating the current id does nothing, which also avoids connecting twice.
void CutPlaneItem::setCutPlaneData(const QByteArray& id) {
  if (id == mCutPlaneId) return;
  // The plane followed so far, not the one the id finds now: the context
  // may already have moved to another task when the row is let go.
  if (mCutPlane) {
    disconnect(mCutPlane, &CutPlaneModel::isCuttingChanged, this,
               &CutPlaneItem::onIsCuttingChanged);
    disconnect(mCutPlane, &CutPlaneModel::nameChanged, this, &CutPlaneItem::onNameChanged);
  }
  mCutPlaneId = id;
  mCutPlane = getCutPlaneModel();
  ContextInterface* context = mServices ? mServices->mContext : nullptr;
  // Runs before the null check so that a row losing its plane also loses its highlight.
  onEditingCutPlaneIdChanged(context ? context->getEditingCutPlaneId() : QByteArray());
  if (!mCutPlane) return;
  connect(mCutPlane, &CutPlaneModel::isCuttingChanged, this, &CutPlaneItem::onIsCuttingChanged);
  connect(mCutPlane, &CutPlaneModel::nameChanged, this, &CutPlaneItem::onNameChanged);
  // The signals report later changes, so the present name and state are copied in once.
  mCutPlaneName->setText(mCutPlane->getName());
  onIsCuttingChanged(mCutPlane->getIsCutting());
}

void CutPlaneItem::onIsCuttingChanged(bool pIsCutting) {
  // Silences the button's signals, such as toggled, while it copies the model's state.
  const QSignalBlocker blocker(mCuttingButton);
  mCuttingButton->setChecked(pIsCutting);
  mCuttingButton->setToolTip(pIsCutting ? QCoreApplication::translate("", "Cutting is enabled")
                                        : QCoreApplication::translate("", "Cutting is disabled"));
}

void CutPlaneItem::onNameChanged(const QString& pName) { mCutPlaneName->setText(pName); }

// False means nothing was triggered, for want of a container or the action; true says no more than
// that the action was triggered.
bool CutPlaneItem::updateProperty(const char* property, const QVariant& value) {
  kv::asset::Container* container = getContainer();
  auto* update = widgets::FindAction<UpdateAction>(mServices, "UpdateAction");
  if (!container || !update) return false;
  update->setData(container, mCutPlaneId, property, value, true, nullptr);
  update->trigger();
  return true;
}

// A checkable button has already flipped when clicked arrives, so isChecked() is the wanted new
// state.
void CutPlaneItem::on_cuttingButton_clicked() {
  updateProperty("isCutting", mCuttingButton->isChecked());
}

// Locks the field again after an edit. An unchanged name or a missing plane locks it without an
// update; if the update can't be triggered, the field stays open with the typed text.
void CutPlaneItem::on_cutPlaneName_editingFinished() {
  const QString text = mCutPlaneName->text();
  CutPlaneModel* plane = getCutPlaneModel();
  if (!plane || text == plane->getName()) {
    mCutPlaneName->setEnabled(false);
    return;
  }
  if (updateProperty("name", text)) mCutPlaneName->setEnabled(false);
}

void CutPlaneItem::on_removeButton_clicked() {
  kv::asset::Container* container = getContainer();
  if (!container || mCutPlaneId.isEmpty()) return;
  // A container was found, so mServices and its context are known to be non-null here.
  ContextInterface* context = mServices->mContext;
  // Editing ends first, so the context is not left editing a plane that is about to go.
  if (context->getEditingCutPlaneId() == mCutPlaneId) context->setEditingCutPlaneId(QByteArray());
  auto* remove =
      widgets::FindAction<RemoveAction<CutPlaneModel>>(mServices, "RemoveCutPlaneModelAction");
  if (!remove) return;
  remove->mContainer = container;
  remove->mListId = context->getActiveCutPlanesId();
  remove->mContentIds = {mCutPlaneId};
  remove->trigger();
}

void CutPlaneItem::onEditingCutPlaneIdChanged(const kv::asset::tContentId& pEditing) {
  // Two empty ids would compare equal, so an unbound row is ruled out first.
  const bool editing = !mCutPlaneId.isEmpty() && pEditing == mCutPlaneId;
  setSelected(editing);
  setObjectName(editing ? QStringLiteral("activeCutPlaneWidget") : QString());
}

void CutPlaneItem::setSelected(bool selected) {
  if (selected == mSelected) return;
  mSelected = selected;
  mMainFrame->setProperty("isSelected", selected);
  // Qt does not re-evaluate property selectors when a property changes; setting the same sheet
  // again forces it.
  setStyleSheet(styleSheet());
}

// Qt sends the second press as MouseButtonDblClick, so the stored position and time belong to the
// first press. Events are passed on afterwards, not swallowed.
bool CutPlaneItem::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mMainFrame && mServices && mServices->mContext) {
    if (event->type() == QEvent::MouseButtonPress) {
      mPressPosition = static_cast<QMouseEvent*>(event)->pos();
      mPressTime.start();
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const bool inTime =
          mPressTime.isValid() && mPressTime.elapsed() <= QApplication::startDragTime();
      // Sum of the horizontal and vertical moves: with a limit of 10, a move of 4 and 5 passes, 6
      // and 5 does not.
      const bool near =
          (mouse->pos() - mPressPosition).manhattanLength() <= QApplication::startDragDistance();
      // Double-clicking the plane being edited sends an empty id, which ends editing.
      if (inTime && near && mouse->button() == Qt::LeftButton)
        mServices->mContext->setEditingCutPlaneId(mSelected ? QByteArray() : mCutPlaneId);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CutPlaneItem::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  QAction* rename = menu.addAction(QCoreApplication::translate("", "Rename"));
  menu.addSeparator();
  // One global translator is shared, so it is configured again for cut planes before each menu.
  PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
  translator.configureTranslator(mServices,
                                 {QStringLiteral("application/x-com.3davavi:") +
                                  QString::fromLatin1(CutPlaneModel::sCutPlaneTypeName)});
  if (mContentContainer)
    mContentContainer->onContentWidgetShowContextMenu(mCutPlaneId, event->modifiers(), menu,
                                                      &translator, true, false, nullptr, nullptr);
  // exec blocks and returns null when the menu is dismissed, which can't equal rename.
  if (menu.exec(event->globalPos()) == rename) {
    mCutPlaneName->setEnabled(true);
    mCutPlaneName->setFocus(Qt::MouseFocusReason);
  }
}

} // namespace kv::client
