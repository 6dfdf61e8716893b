/*
 * Shows the thumbnail of one camera under a header of buttons that update, visit, export or sketch
 * on it. setActiveCameraId stores the session, container id and camera id, and every operation
 * looks its models up again from these three. A new picture arrives through the camera's
 * thumbnailReady signal, which leads to onThumbnailReady and on to fitThumbnail; resizing the
 * panel enters at fitThumbnail. Sketch editing runs through the context: the button asks for it,
 * and the context's signal sets the button.
 */
#include <LumerisWidgets/CameraTool.h>

#include "PanelForm.h"

#include <KalKernel/kalActionManager.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContextInterface.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/ExportServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/PasteContentToContentAction.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/UpdateCameraModelAction.h>
#include <qzGlView/qzDropShadowWidget.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QMenu>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv::client::impl {

namespace {
constexpr char kCameraIcon[] = ":/icons/icons/camera.png";
}

// Builds the panel and keeps pointers to the parts that CameraTool uses later. The pointers do not
// own anything: the widgets belong to the Qt parent tree under the tool. The export, goto and
// camera buttons have no field because they are reached by object name through connectSlotsByName.
struct CameraToolForm {
  QAction* actionClear_sketch = nullptr;
  QWidget* toolsFrame = nullptr;
  QPushButton* editButton = nullptr;
  QPushButton* refreshButton = nullptr;
  qz::qzDropShadowWidget* dropShadowWidget = nullptr;
  QLabel* thumbnailLabel = nullptr;

  void setupUi(QWidget* tool) {
    const auto tr = [](const char* text) {
      return QCoreApplication::translate("CameraTool", text);
    };
    tool->setObjectName(QStringLiteral("CameraTool"));
    tool->resize(556, 260);
    tool->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tool->setProperty("class", QStringLiteral("defaultBack"));
    // Owned by the tool rather than by a menu, so the same action can be put into each new context
    // menu and survives when that menu is destroyed.
    actionClear_sketch = new QAction(tool);
    actionClear_sketch->setObjectName(QStringLiteral("actionClear_sketch"));
    actionClear_sketch->setIcon(QIcon(QStringLiteral(":/icons/icons/delete.png")));
    actionClear_sketch->setText(tr("Clear sketch"));
    auto* layout = MakeLayout<QVBoxLayout>(tool, "verticalLayout", 0, 0);

    QHBoxLayout* header = MakeToolHeader(tool, toolsFrame, tr("Camera"));
    editButton = AddIconButton(toolsFrame, header, "editButton", ":/icons/icons/sketch.png",
                               tr("Edit sketch"));
    // Needed for on_editButton_toggled: a button that is not checkable does not emit toggled.
    editButton->setCheckable(true);
    AddIconButton(toolsFrame, header, "exportButton", ":/icons/icons/export.png",
                  tr("Export to file..."));
    refreshButton = AddIconButton(toolsFrame, header, "refreshButton", ":/icons/icons/refresh.png",
                                  tr("Refresh"));
    AddIconButton(toolsFrame, header, "gotoButton", ":/icons/icons/navigation.png",
                  tr("Navigate to camera"));
    AddIconButton(toolsFrame, header, "cameraButton", kCameraIcon, tr("Set current view"));
    layout->addWidget(toolsFrame);

    dropShadowWidget = MakeNamed<qz::qzDropShadowWidget>(tool, "dropShadowWidget");
    auto* shadowLayout = MakeLayout<QHBoxLayout>(dropShadowWidget, "horizontalLayout_3", 0, 13);
    auto* section = MakeNamed<QWidget>(dropShadowWidget, "widget_2");
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    section->setProperty("class", QStringLiteral("sectionContainer"));
    auto* sectionLayout = MakeLayout<QHBoxLayout>(section, "horizontalLayout_2", 0, 0);
    thumbnailLabel = MakeNamed<QLabel>(section, "thumbnailLabel");
    thumbnailLabel->setPixmap(QPixmap(QString::fromLatin1(kCameraIcon)));
    // The placeholder icon is drawn at its own size for now; onThumbnailReady turns scaling on
    // once the label gets a computed size.
    thumbnailLabel->setScaledContents(false);
    thumbnailLabel->setAlignment(Qt::AlignCenter);
    sectionLayout->addWidget(thumbnailLabel);
    shadowLayout->addWidget(section);
    layout->addWidget(dropShadowWidget);
  }
};

} // namespace kv::client::impl

namespace kv::client {

namespace {
/// Room the panel's margins take beside the thumbnail.
constexpr int kThumbnailMargins = 26;
} // namespace

CameraTool::CameraTool(ServicesInterface* services, const QString& internalName,
                       const QString& name, QWidget* parent, Qt::WindowFlags flags)
    : GenericTools(internalName, name, QIcon(), parent, flags),
      mUi(std::make_unique<impl::CameraToolForm>()), mServices(services) {
  QIcon icon;
  const QPixmap picture = QPixmap(QString::fromLatin1(impl::kCameraIcon))
                              .scaled(24, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  icon.addPixmap(picture, QIcon::Normal);
  icon.addPixmap(picture, QIcon::Disabled);
  setIcon(icon);
  // Creates the widgets and their object names, so it must precede the connections below. Until
  // then the pointers in mUi are null.
  mUi->setupUi(this);
  mUi->refreshButton->hide();
  mUi->dropShadowWidget->setElevationLevel(0);
  connect(mUi->actionClear_sketch, &QAction::triggered, this, &CameraTool::onClearSketch);
  QMetaObject::connectSlotsByName(this);
  // Both pointers may be missing; the panel then still shows its camera, but the edit button does
  // not follow the context.
  if (mServices && mServices->mContext)
    connect(mServices->mContext, &ContextInterface::allowDrawingEditChanged, this,
            &CameraTool::onEditor2DEditableChanged);
}

// Defined here because unique_ptr needs the complete CameraToolForm to delete it, and that type is
// declared in this source file.
CameraTool::~CameraTool() = default;

QWidget* CameraTool::getHeader() { return mUi->toolsFrame; }
QWidget* CameraTool::getContent() { return mUi->dropShadowWidget; }

kv::asset::Container* CameraTool::editTaskContainer() const {
  return mSession ? mSession->getContainer(mTaskContainerId) : nullptr;
}

CameraModel* CameraTool::getCameraModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container ? container->getContent<CameraModel>(mCameraId) : nullptr;
}

// Goes through the camera to find its drawing id, then looks that id up in the same container. The
// result is null if any link of the chain is missing.
DrawingModel* CameraTool::getDrawingModel() const {
  const CameraModel* camera = getCameraModel();
  kv::asset::Container* container = editTaskContainer();
  return camera && container ? container->getContent<DrawingModel>(camera->getDrawingId())
                             : nullptr;
}

void CameraTool::setActiveCameraId(const kv::asset::Session* session,
                                   const QByteArray& taskContainerId, const QByteArray& cameraId) {
  if (session == mSession && taskContainerId == mTaskContainerId && cameraId == mCameraId) return;
  // The old camera can be found only while the old ids are still stored, so this disconnect has to
  // stay ahead of the three assignments. Otherwise its later thumbnails would keep triggering this
  // panel.
  if (CameraModel* old = getCameraModel())
    disconnect(old, &CameraModel::thumbnailReady, this, &CameraTool::onThumbnailReady);
  mCameraId = cameraId;
  mSession = session;
  mTaskContainerId = taskContainerId;
  if (CameraModel* camera = getCameraModel())
    connect(camera, &CameraModel::thumbnailReady, this, &CameraTool::onThumbnailReady);
  // Called directly so that the label changes at once, to the picture the camera already has or to
  // the icon, without waiting for a signal.
  onThumbnailReady();
}

void CameraTool::onThumbnailReady() {
  const CameraModel* camera = getCameraModel();
  const QPixmap thumbnail = camera ? camera->getThumbnail() : QPixmap();
  // The label is given a fixed size in fitThumbnail, and the pixmap has to stretch to fill it.
  mUi->thumbnailLabel->setScaledContents(true);
  mUi->thumbnailLabel->setPixmap(
      thumbnail.isNull() ? QPixmap(QString::fromLatin1(impl::kCameraIcon)) : thumbnail);
  fitThumbnail(width());
}

void CameraTool::resizeEvent(QResizeEvent* event) {
  GenericTools::resizeEvent(event);
  fitThumbnail(event->size().width());
}

// Sizes the label to the pixmap's proportions without enlarging it past its own width. A 400 by
// 200 pixmap in a 326 wide tool gives w = min(400, 300) = 300, ratio 2 and h = 150.
void CameraTool::fitThumbnail(int toolWidth) {
  const QPixmap* pixmap = mUi->thumbnailLabel->pixmap();
  if (!pixmap || pixmap->isNull() || pixmap->height() == 0) return;
  // In a tool narrower than the margins the difference is negative, for example 20 - 26 = -6; the
  // outer max turns that into 0.
  const int w = std::max(0, std::min(pixmap->width(), toolWidth - kThumbnailMargins));
  const float ratio = float(pixmap->width()) / float(pixmap->height());
  const int h = int(float(w) / ratio);
  // Equal maximum and minimum pin the label, so the layout cannot distort the picture.
  mUi->thumbnailLabel->setMaximumSize(w, h);
  mUi->thumbnailLabel->setMinimumSize(w, h);
}

namespace {
// Finds a shared action by name and checks its type. Null comes back when the services or the
// manager are missing or the action is not a T, so callers test one result instead of each step.
template <class T> T* FindAction(const ServicesInterface* services, const char* name) {
  if (!services || !services->mCommonServices) return nullptr;
  kal::kalActionManager* manager = services->mCommonServices->getActionManager();
  return manager ? qobject_cast<T*>(manager->getActionByName(name)) : nullptr;
}
} // namespace

void CameraTool::on_cameraButton_clicked() {
  CameraModel* camera = getCameraModel();
  auto* action = FindAction<UpdateCameraModelAction>(mServices, "UpdateCameraModelAction");
  if (!camera || !action) return;
  // The action takes its target from setData, so this has to come before trigger.
  action->setData(camera, true);
  action->trigger();
}

void CameraTool::on_gotoButton_clicked() {
  if (CameraModel* camera = getCameraModel()) camera->moveTo();
}

// Only asks for a picture; the label changes later, when thumbnailReady arrives.
void CameraTool::on_refreshButton_clicked() {
  if (CameraModel* camera = getCameraModel()) camera->requestThumbnail();
}

void CameraTool::on_exportButton_clicked() {
  CameraModel* camera = getCameraModel();
  if (!camera || !mServices || !mServices->mExportServices) return;
  ExportServicesInterface::tImageExportItem item;
  item.mContent = camera;
  mServices->mExportServices->exportImage(item, mServices->mExportServices->getCurrentImageProfil(),
                                          true);
}

// Runs on a change of the checked state made by a click. Changes made in onEditor2DEditableChanged
// are blocked and do not get here.
void CameraTool::on_editButton_toggled(bool pChecked) {
  if (!mServices || !mServices->mContext) return;
  ContextInterface* context = mServices->mContext;
  // The id is copied first: the context may replace what it answered.
  const QByteArray cameraId = context->getActiveCameraId();
  context->setActiveCameraId(cameraId, pChecked);
}

void CameraTool::onEditor2DEditableChanged(bool allowed) {
  // Without the blocker, setChecked would emit toggled and on_editButton_toggled would send the
  // state straight back to the context that has just reported it. Signals resume when the function
  // ends.
  const QSignalBlocker blocker(mUi->editButton);
  mUi->editButton->setChecked(allowed);
  // The thumbnail shows the sketch as it was left.
  if (!allowed)
    if (CameraModel* camera = getCameraModel()) camera->requestThumbnail();
}

void CameraTool::onClearSketch() {
  if (DrawingModel* drawing = getDrawingModel()) drawing->clear();
}

// Leaves the menu empty when there is no camera, which contextMenuEvent takes as a sign to show
// nothing. The copy and paste actions are shared through the action manager, so they are pointed
// at this camera each time before the menu opens.
void CameraTool::fillContextMenu(QMenu& menu) {
  CameraModel* camera = getCameraModel();
  if (!camera) return;
  kv::asset::Container* container = editTaskContainer();
  if (auto* copy = FindAction<CopyContentAction>(mServices, "CopyContentAction")) {
    copy->setContentToCopy(container, camera->getContentId(), nullptr, nullptr);
    menu.addAction(copy);
  }
  if (auto* paste =
          FindAction<PasteContentToContentAction>(mServices, "PasteContentToContentAction")) {
    PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
    // Paste is limited to one format, built from the copy action's prefix and the camera type
    // name, so both sides must keep using the same two constants.
    translator.configureTranslator(mServices,
                                   {CopyContentAction::sMimeTypePrefix +
                                    QString::fromUtf8(CameraModel::sCameraModelTypeName)});
    paste->configurePasteAction(container, camera->getContentId(), &translator);
    menu.addAction(paste);
  }
  menu.addSeparator();
  // Offered even if the camera has no drawing; onClearSketch then finds null and does nothing.
  menu.addAction(mUi->actionClear_sketch);
}

void CameraTool::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  fillContextMenu(menu);
  if (menu.isEmpty()) return;
  menu.exec(QCursor::pos());
  event->accept();
}

} // namespace kv::client
