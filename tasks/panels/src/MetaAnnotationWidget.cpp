/*
 * Shows one meta annotation as a card with a title and rows computed by the customizer, and keeps
 * its selection and 3D display in step with the linked annotation model. The card holds a session,
 * a container id and a model id, and looks the models up afresh at each use, so its methods cope
 * with a lookup that finds nothing. Model signals drive fillUi and onSelectedChanged, while the
 * context menu acts on the models, the camera or the edit panel. For the clipboard, a static
 * callback turns a list of ids into annotation views, plain text and slides.
 */
#include <LumerisTasks/MetaAnnotationWidget.h>

#include <LumerisTasks/AnnotationTaskWidget.h>
#include <LumerisTasks/MetaAnnotationCustomizer.h>
#include <LumerisTasks/MetaAnnotationItemWidget.h>
#include <LumerisTasks/AnnotationTask.h>
#include <LumerisTasks/MetaAnnotationModel.h>
#include <LumerisTasks/SlideModel.h>

#include <LumerisWidgets/ContentContainerInterface.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <TaskCore/AnnotationModel.h>
#include <TaskCore/ApplicableConf.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/CommonServicesInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/ContentListActions.h>
#include <TaskCore/CopyContentAction.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/PasteContentSimpleTranslator.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/Session.h>
#include <TaskCore/VisibilityModel.h>
#include <TaskCore/factory.h>

#include <LumerisTasks/RetrieveAnnotationRasters.h>

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/Json2Qt.h>
#include <JsonQtKit/QtVariantConversion.h>
#include <TaskCore/PrivateContainer.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofUnit.h>
#include <qzSceneGraph/qzAnnotationView.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "TaskLog.h"
#include "ui_MetaAnnotationWidget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QQuaternion>
#include <QVector3D>

#include <iterator>
#include <list>

namespace kv::client {

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("", text); }

// Lists the indices 0 to count - 1, so a model with three views gives 0, 1, 2 and an empty one
// gives an empty list.
std::list<std::size_t> AllViews(const AnnotationModel& annotation) {
  std::list<std::size_t> indices;
  for (std::size_t i = 0; i < annotation.getAnnotationCount(); ++i) indices.push_back(i);
  return indices;
}

bool IsZero(const Wm4::Vector3<float>& v) { return v[0] == 0.f && v[1] == 0.f && v[2] == 0.f; }

} // namespace

QWidget* MetaAnnotationWidget::WidgetFactory(ServicesInterface* services, void*) {
  return new MetaAnnotationWidget(services);
}

MetaAnnotationWidget::MetaAnnotationWidget(ServicesInterface* services, QWidget* parent,
                                           Qt::WindowFlags flags)
    : QWidget(parent, flags), mUi(std::make_unique<Ui::MetaAnnotationWidget>()),
      mServices(services) {
  mUi->setupUi(this);
  // An all-zero location and rotation stand for "no camera", the same convention hasCameraFrame
  // tests. This frame is what callers get when the card has no model.
  mFallbackFrame.mLocation = Wm4::Vector3<float>(0.f, 0.f, 0.f);
  mFallbackFrame.mRotation = Wm4::Quaternion<float>(0.f, 0.f, 0.f, 0.f);
  mScaleTimer.setSingleShot(true);
  // A zero interval fires once the event loop comes round again, so font size clicks already
  // queued can be merged into one rescale.
  mScaleTimer.setInterval(0);
  connect(&mScaleTimer, &QTimer::timeout, this, &MetaAnnotationWidget::onScaleTimeout);
  mUi->extraFrame->hide();
  mUi->mFrameFontSize->hide();
  hide();
}

MetaAnnotationWidget::~MetaAnnotationWidget() { clearItems(); }

void MetaAnnotationWidget::setCustomizer(MetaAnnotationCustomizer* customizer,
                                         AnnotationTaskWidget* panel) {
  // Both pointers are borrowed: this class never deletes them. The customizer is also part of the
  // cache key in readInformations, so changing it makes the next read ask again.
  mCustomizer = customizer;
  mPanel = panel;
}

void MetaAnnotationWidget::setContentContainerInterface(ContentContainerInterface* container) {
  mContainer = container;
}

// Dropping the container makes clicks and the context menu skip their container calls until a new
// one is set.
void MetaAnnotationWidget::onWidgetReturnedToBuilder() { setContentContainerInterface(nullptr); }

kv::asset::Container* MetaAnnotationWidget::editTaskContainer() const {
  return mSession ? mSession->getContainer(mContainerId) : nullptr;
}

MetaAnnotationModel* MetaAnnotationWidget::editMetaAnnotationModel() const {
  kv::asset::Container* container = editTaskContainer();
  return container && !mModelId.isEmpty() ? container->getContent<MetaAnnotationModel>(mModelId)
                                          : nullptr;
}

// The container needs no check of its own here: a model was just found in it.
AnnotationModel* MetaAnnotationWidget::editAnnotationModel() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model || model->getAnnotationId().isEmpty()) return nullptr;
  return editTaskContainer()->getContent<AnnotationModel>(model->getAnnotationId());
}

void MetaAnnotationWidget::setMetaAnnotationModelId(kv::asset::Session* session,
                                                    const QByteArray& containerId,
                                                    const QByteArray& modelId) {
  // Setting the same ids again does nothing, which avoids a second set of connections and hence
  // double handling of each signal.
  if (session == mSession && containerId == mContainerId && modelId == mModelId) return;
  // The old models must be released while the members still hold the old ids, because the edit
  // functions look them up through those. Left connected, they would go on driving a card that now
  // shows something else.
  if (MetaAnnotationModel* model = editMetaAnnotationModel()) {
    if (AnnotationModel* annotation = editAnnotationModel()) {
      annotation->setDisplayIn3D(false);
      disconnect(annotation, &AnnotationModel::annotationSelectionChanged, this,
                 &MetaAnnotationWidget::onAnnotationModelSelectedChanged);
    }
    disconnect(model, nullptr, this, nullptr);
  }
  mSession = session;
  mContainerId = containerId;
  mModelId = modelId;
  if (MetaAnnotationModel* model = editMetaAnnotationModel()) {
    connect(model, &MetaAnnotationModel::selectedChanged, this,
            &MetaAnnotationWidget::onSelectedChanged);
    connect(model, &MetaAnnotationModel::jsonContentChanged, this, &MetaAnnotationWidget::fillUi);
    if (AnnotationModel* annotation = editAnnotationModel()) {
      annotation->setDisplayIn3D(true);
      connect(annotation, &AnnotationModel::annotationSelectionChanged, this,
              &MetaAnnotationWidget::onAnnotationModelSelectedChanged);
    }
  }
  // These run even when no new model is found, so the previous rows, title and selection marks are
  // cleared.
  fillUi();
  onSelectedChanged();
}

// Answers from mInformations as long as the customizer, its script generation, the type and both
// JSON contents are unchanged, and asks the customizer otherwise. It returns false without a model
// or customizer and then leaves both outputs untouched.
bool MetaAnnotationWidget::readInformations(QString& title, QList<QVariant>& informations) const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!mCustomizer || !model) return false;
  QMap<QString, QVariant> json3D = model->getAnnotation3DJsonContent(editTaskContainer());
  // Maps copied from the model share its data: an unchanged one compares
  // without reading its entries.
  const bool asked = mInformations && mInformations->customizer == mCustomizer &&
                     mInformations->generation == mCustomizer->getScriptGeneration() &&
                     mInformations->type == model->getType() && mInformations->json == model->getJsonContent() &&
                     mInformations->json3D == json3D;
  if (!asked) {
    Informations answer{mCustomizer, mCustomizer->getScriptGeneration(), model->getType(), model->getJsonContent(),
                        std::move(json3D), QString(), QList<QVariant>()};
    // The inputs are passed from the answer itself, since json3D has been moved into it. The cache
    // is replaced only after the call, so the key and the rows it belongs to are stored together.
    mCustomizer->getInformations(answer.type, answer.json, answer.json3D, answer.title, answer.rows);
    mInformations = std::move(answer);
  }
  title = mInformations->title;
  informations = mInformations->rows;
  return true;
}

void MetaAnnotationWidget::fillUi() {
  QString title;
  QList<QVariant> informations;
  // The result can be ignored: on false the title and rows stay empty, which leaves the card with
  // its empty-title placeholder and no rows.
  readInformations(title, informations);
  mUi->metaAnnotationTitle->setText(title);
  mUi->metaAnnotationTitle->setVisible(!title.isEmpty());
  mUi->emptyTitle->setVisible(title.isEmpty());
  clearItems();
  for (const QVariant& entry : informations) {
    const QVariantMap information = entry.toMap();
    auto* row = new MetaAnnotationItemWidget(this);
    row->setData(information.value(QStringLiteral("key")).toString(),
                 information.value(QStringLiteral("value")).toString());
    mUi->verticalLayout_2->addWidget(row);
    mRows.push_back(row);
  }
}

void MetaAnnotationWidget::clearItems() {
  for (MetaAnnotationItemWidget* row : mRows) delete row;
  mRows.clear();
}

// Pushes the meta annotation's selection to the views of the linked annotation, then restyles the
// card. onAnnotationModelSelectedChanged carries a selection made on the annotation side the other
// way.
void MetaAnnotationWidget::onSelectedChanged() {
  const bool selected = isSelected();
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->setAnnotationSelected(AllViews(*annotation), selected, false);
  mUi->extraFrame->setVisible(selected);
  mUi->mFrameFontSize->setVisible(selected);
  mUi->extraFrame->setStyleSheet(selected ? QStringLiteral("border-left:6px solid #4B6896;")
                                          : QStringLiteral("border-left:6px solid transparent;"));
  mUi->headerFrame->setStyleSheet(selected ? QStringLiteral("background-color:#4B6896;")
                                           : QStringLiteral("background-color:transparent;"));
}

void MetaAnnotationWidget::onAnnotationModelSelectedChanged() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  AnnotationModel* annotation = editAnnotationModel();
  // View 0 stands for the whole annotation, which fits onSelectedChanged giving all views the same
  // state.
  if (model && annotation) model->setSelected(annotation->isAnnotationSelected(0));
}

bool MetaAnnotationWidget::isSelected() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model && model->isSelected();
}

QString MetaAnnotationWidget::getAnnotationType() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model ? model->getType() : QString();
}

qzCameraFrame MetaAnnotationWidget::getMetaAnnotationModelCameraFrame() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  return model ? model->getCameraFrame() : mFallbackFrame;
}

// A camera counts as present only if both its location and its rotation are non-zero. Location (0,
// 0, 5) with rotation (1, 0, 0, 0) passes; the same rotation at (0, 0, 0) does not, so a camera
// exactly at the origin reads as none.
bool MetaAnnotationWidget::hasCameraFrame() const {
  const MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model) return false;
  const qzCameraFrame& frame = model->getCameraFrame();
  const Wm4::Quaternion<float>& q = frame.mRotation;
  const bool zeroRotation = q[0] == 0.f && q[1] == 0.f && q[2] == 0.f && q[3] == 0.f;
  return !IsZero(frame.mLocation) && !zeroRotation;
}

// The card and its 3D drawing are switched together, so an annotation filtered out of the list
// also leaves the scene.
void MetaAnnotationWidget::setAnnotationVisible(bool visible) {
  setVisible(visible);
  if (AnnotationModel* annotation = editAnnotationModel()) annotation->setDisplayIn3D(visible);
}

// Searches what the card displays and not the raw JSON. Going through readInformations means
// repeated searches over unchanged content reuse the cached rows. An empty text matches any card
// that has a model and a customizer.
bool MetaAnnotationWidget::fullTextSearch(const QString& text) const {
  QString title;
  QList<QVariant> informations;
  if (!readInformations(title, informations)) return false;
  if (title.contains(text, Qt::CaseInsensitive)) return true;
  for (const QVariant& entry : informations) {
    const QVariantMap information = entry.toMap();
    if (information.value(QStringLiteral("key")).toString().contains(text, Qt::CaseInsensitive))
      return true;
    const QVariant value = information.value(QStringLiteral("value"));
    // Only values stored as strings are compared: a value held as the number 42 is skipped,
    // although fillUi shows it as text.
    if (value.userType() == QMetaType::QString &&
        value.toString().contains(text, Qt::CaseInsensitive))
      return true;
  }
  return false;
}

void MetaAnnotationWidget::setMetaAnnnotationData(const QString& type,
                                                  const QMap<QString, QVariant>& data,
                                                  const QMap<QString, QVariant>& view3D,
                                                  const qzCameraFrame& frame) {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (!model) return;
  // The type goes in before the content because jsonContentChanged runs fillUi, which hands both
  // to the customizer; the other order could pair new content with the old type.
  model->setType(type);
  model->setJsonContent(data);
  model->setCameraFrame(frame);
  model->setAnnotation3DJsonContent(view3D, editTaskContainer(), mCustomizer);
}

// Accepting the press keeps it from passing on to the parent and makes Qt deliver the matching
// release to this card, where the click is handled.
void MetaAnnotationWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void MetaAnnotationWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && mContainer)
    mContainer->onContentWidgetClicked(mModelId, event->modifiers(), false);
  event->accept();
}

void MetaAnnotationWidget::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu;
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/edit.png")), Tr("Edit"), this,
                 &MetaAnnotationWidget::onEditTriggered);
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/fit.png")), Tr("Fit view"), this,
                 &MetaAnnotationWidget::onFitTriggered);
  menu.addAction(Tr("Fit to anchor"), this, &MetaAnnotationWidget::onFitAnchorTriggered);
  menu.addSeparator();
  QAction* gotoCamera = menu.addAction(QIcon(QStringLiteral(":/icons/icons/navigation.png")),
                                       Tr("Goto camera"), this,
                                       &MetaAnnotationWidget::onGotoTriggered);
  gotoCamera->setEnabled(hasCameraFrame());
  menu.addAction(QIcon(QStringLiteral(":/icons/icons/camera.png")), Tr("Set camera"), this,
                 &MetaAnnotationWidget::onSetCameraTriggered);
  menu.addSeparator();
  if (mContainer) {
    PasteContentSimpleTranslator& translator = PasteContentSimpleTranslator::sGlobalInstace;
    // The translator is one object shared by the whole program, so it is configured again before
    // each menu for the content type this card accepts.
    translator.configureTranslator(
        mServices, QStringList{QStringLiteral("application/x-com.3davavi:") +
                               QString::fromLatin1(MetaAnnotationModel::sMetaAnnotationTypeName)});
    // The container adds its own entries to the menu. The last argument comes back as the
    // callback's user pointer, so it has to be a MetaAnnotationWidget.
    mContainer->onContentWidgetShowContextMenu(mModelId, event->modifiers(), menu, &translator,
                                               true, false, &GenerateExtraMimeTypeCallback, this);
  }
  menu.exec(event->globalPos());
}

void MetaAnnotationWidget::onEditTriggered() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (model && mPanel) mPanel->editMetaAnnotation(model);
}

void MetaAnnotationWidget::onFitTriggered() {
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->gotoAnnotationView(0, 350, false);
}

// Differs from onFitTriggered only in the last argument, which selects the anchor.
void MetaAnnotationWidget::onFitAnchorTriggered() {
  if (AnnotationModel* annotation = editAnnotationModel())
    annotation->gotoAnnotationView(0, 350, true);
}

void MetaAnnotationWidget::onGotoTriggered() {
  // The menu entry is already disabled without a camera; testing again here keeps an all-zero
  // rotation from reaching getCamVectors by another route.
  if (!hasCameraFrame() || !mServices || !mServices->mGuiServices) return;
  const qzCameraFrame frame = getMetaAnnotationModelCameraFrame();
  Wm4::Vector3<float> direction;
  Wm4::Vector3<float> up;
  Wm4::Vector3<float> right;
  frame.getCamVectors(direction, up, right);
  mServices->mGuiServices->moveToFrame(frame.mLocation, direction, up, right, 1250);
}

void MetaAnnotationWidget::onSetCameraTriggered() {
  MetaAnnotationModel* model = editMetaAnnotationModel();
  if (model && mServices && mServices->mCommonServices)
    model->setCameraFrame(mServices->mCommonServices->getCurrentCameraFrame());
}

// Removal goes through the registered action instead of deleting the model here. The action is
// found by name, and the cast gives null if that name belongs to another type. Its container, list
// and ids must be set before activate, which runs it with whatever it holds.
void MetaAnnotationWidget::onDeleteTriggered() {
  kv::asset::Container* container = editTaskContainer();
  if (!container || !mContainer || !mServices || !mServices->mCommonServices) return;
  kal::kalActionManager* manager = mServices->mCommonServices->getActionManager();
  if (!manager) return;
  auto* remove = dynamic_cast<RemoveAction<MetaAnnotationModel>*>(
      manager->getActionByName("RemoveMetaAnnotationModelAction"));
  if (!remove) return;
  remove->mContainer = container;
  remove->mListId = mContainer->getOrderedListModelId();
  remove->mContentIds = {mModelId};
  remove->activate(QAction::Trigger);
}

void MetaAnnotationWidget::on_pushButtonIncreaseFontSize_clicked() {
  // Clicks multiply up until the timer fires: three quick increases give about 1.331, applied in a
  // single call, and one increase followed by one decrease returns to 1 and changes nothing.
  mPendingScale *= 1.1f;
  mScaleTimer.start();
}

void MetaAnnotationWidget::on_pushButtonDecreaseFontSize_clicked() {
  mPendingScale /= 1.1f;
  mScaleTimer.start();
}

void MetaAnnotationWidget::onScaleTimeout() {
  if (mPendingScale != 1.0f) {
    if (AnnotationModel* annotation = editAnnotationModel()) {
      const std::list<std::size_t> indices = AllViews(*annotation);
      annotation->scaleAnnotationContent(indices,
                                         std::vector<float>(indices.size(), mPendingScale));
    }
  }
  // Reset even when there was no annotation to scale, so a leftover factor is not applied to the
  // next one shown.
  mPendingScale = 1.0f;
}

namespace {

/// Where a copied annotation stands in the world: its view's first
/// annotation at its first leader point (or at itself), else the view's
/// origin.
Wm4::Vector3<float> AnchorOf(const qz::qzAnnotationView& view) {
  if (view.mAnnotations.empty() || !view.mAnnotations.front()) return view.mOrigin;
  const qz::qzAnnotationInterface& first = *view.mAnnotations.front();
  qz::qzGenericTransformation<float> plane;
  view.getPlaneTransform(plane);
  // Annotation positions are in the view's plane, and the plane transform takes them to world
  // space. With leaders present, the anchor is what the first leader points at and not where the
  // text sits.
  return plane.ApplyForward(first.mLeaders.empty() ? first.mPosition : first.mLeaders.front().mPosition, true);
}

/// Points the slide's camera at the copied annotation: the meta
/// annotation's stored camera when it has one, else one metre (in the
/// build's unit) away on the -X side, turned a quarter about Z to look at it.
void AimSlideCamera(CameraModel& camera, const qz::qzAnnotationView& view, const qzCameraFrame& frame,
                    CommonServicesInterface* common) {
  float frustum[6] = {0, 0, 0, 0, 0, 0};
  QVector3D location, coi;
  QQuaternion orientation;
  // Only the frustum is used from the current camera; location, orientation and centre of interest
  // are set below from the annotation. If the call fails, the camera model keeps the frustum it
  // was created with.
  if (common && common->getCameraParameters(location, orientation, frustum, coi))
    camera.setFrustum(QVariantList(std::begin(frustum), std::end(frustum)));
  const Wm4::Vector3<float> anchor = AnchorOf(view);
  const Wm4::Quaternion<float>& q = frame.mRotation;
  const bool stored = !(frame.mLocation.X() == 0.f && frame.mLocation.Y() == 0.f && frame.mLocation.Z() == 0.f) ||
                      !(q[0] == 0.f && q[1] == 0.f && q[2] == 0.f && q[3] == 0.f);
  if (stored) {
    camera.setLocation(QVector3D(frame.mLocation.X(), frame.mLocation.Y(), frame.mLocation.Z()));
    camera.setOrientation(QQuaternion(q[0], q[1], q[2], q[3]));
  } else {
    const of::ofBuildProperties* build = common ? common->getBuildProperties() : nullptr;
    // Without build properties the unit is taken as millimetres, so the distance is 1000: an
    // anchor at (200, 0, 0) puts the camera at (-800, 0, 0).
    const float metre = static_cast<float>(
        ofUnit::Convert(ofUnit::U_Meter, build ? build->getBuildUnit() : ofUnit::U_Millimeter, 1.0));
    camera.setLocation(QVector3D(anchor.X() - metre, anchor.Y(), anchor.Z()));
    // The scalar comes first: 0.7071 is both the cosine and the sine of 45 degrees, half of the 90
    // degree turn about Z.
    camera.setOrientation(QQuaternion(0.70710677f, 0.0f, 0.0f, 0.70710677f));
  }
  // The centre of interest is the anchor in both cases, even with a stored camera.
  camera.setCOI(QVector3D(anchor.X(), anchor.Y(), anchor.Z()));
}

} // namespace

// Builds a complete slide for one meta annotation and returns it as a clipboard payload. A null
// view is allowed: the slide then keeps its camera and annotation contents as they were created.
QVariantMap MetaAnnotationWidget::slidePayload(const MetaAnnotationModel& model, const QString& title,
                                               const QString& description, const qz::qzAnnotationView* view,
                                               const QVariantMap& viewMap,
                                               const std::map<QByteArray, QByteArray>& rasters) const {
  // The slide and the contents it aggregates live in a container of their
  // own for as long as the payload is made.
  kv::asset::Container scratch;
  auto* slide = new SlideModel();
  std::vector<kv::asset::Content*> aggregated;
  slide->instanciateAggregatedContent(aggregated);
  // Each call may append further contents to the vector being walked. The index and the size read
  // on every turn let the loop reach those too, where iterators would be invalidated by growth.
  for (std::size_t i = 0; i < aggregated.size(); ++i) aggregated[i]->instanciateAggregatedContent(aggregated);
  scratch.addContent(slide, nullptr, true);
  // Going backwards adds nested contents before the ones that created them. They must all be in
  // the container before the getContent lookups below can find them by id.
  for (auto each = aggregated.rbegin(); each != aggregated.rend(); ++each) scratch.addContent(*each, nullptr, true);
  slide->setName(title);
  slide->setDescription(description);

  CommonServicesInterface* common = mServices ? mServices->mCommonServices : nullptr;
  if (view) {
    if (auto* camera = scratch.getContent<CameraModel>(slide->getCameraId()))
      AimSlideCamera(*camera, *view, model.getCameraFrame(), common);
    if (auto* annotation = scratch.getContent<AnnotationModel>(slide->getAnnotationId()))
      annotation->addAnnotation(viewMap, 0);
  }
  const AnnotationTask* task = mPanel ? mPanel->getAnnotationTask() : nullptr;
  kv::asset::Container* container = editTaskContainer();
  const VisibilityModel* taskVisibility = task ? task->getVisibilityModel() : nullptr;
  auto* visibility = scratch.getContent<VisibilityModel>(slide->getVisibilityId());
  // The task's visibility is carried over only when it lists exactly one content; with none or
  // several, the slide's own list is left as created.
  if (visibility && taskVisibility && container && taskVisibility->getContentList().size() == 1) {
    const QByteArray& layerId = taskVisibility->getContentList().front();
    if (const kv::asset::Content* layer = container->getContent(layerId)) {
      // The layer belongs to the task's container, so the slide gets a copy rebuilt from its
      // serialized form. The visibility list takes the copy's id, not the original's, and only
      // once the copy has been added.
      QVariantMap stored;
      layer->toVariantMap(stored);
      kv::asset::Content* copy = kv::asset::factory::BuildContent(layer->getTypeName(), stored, QByteArray());
      const QByteArray copyId = copy ? copy->getContentId() : QByteArray();
      if (copy && scratch.addContent(copy, nullptr, true)) visibility->push_back(copyId);
    }
  }
  const ApplicableConf* taskConf = task ? task->getApplicableConfModel() : nullptr;
  if (auto* conf = scratch.getContent<ApplicableConf>(slide->getApplicableConfId()); conf && taskConf)
    conf->setApplicableConf(taskConf->getApplicableConf());

  QVariantMap payload;
  // The payload has to be finished here, while the scratch container still holds the slide and its
  // contents.
  CopyContentAction::BuildMimeDataPayload(slide, scratch.listContents(), rasters, payload);
  return payload;
}

// Fills the clipboard data for the given ids with up to three formats: the annotation views with
// their rasters, a readable text, and the slides. Each format is left out when it has nothing to
// carry. The card supplies the container, customizer and services, while the ids may name other
// annotations than its own.
void MetaAnnotationWidget::GenerateExtraMimeTypeCallback(const std::vector<QByteArray>& ids,
                                                         QMimeData& data, void* user) {
  const auto* card = static_cast<const MetaAnnotationWidget*>(user);
  kv::asset::Container* container = card ? card->editTaskContainer() : nullptr;
  if (!container || !card->mCustomizer) return;
  QStringList texts;
  qz::qzVariant::qzVariantListImpl views;
  QVariantList slides;
  std::map<QByteArray, QByteArray> rasters;
  // The gatherer writes into this one map for all ids, so it keeps growing as the loop goes on and
  // must outlive the gatherer.
  RetrieveAnnotationRasters gatherRasters(&rasters, card->mCustomizer);
  for (const QByteArray& id : ids) {
    const auto* model = container->getContent<MetaAnnotationModel>(id);
    if (!model) continue;
    QString title;
    QList<QVariant> informations;
    // The customizer is asked directly because the card's cached answer covers its own model only.
    card->mCustomizer->getInformations(model->getType(), model->getJsonContent(),
                                       model->getAnnotation3DJsonContent(container), title,
                                       informations);
    QString description = title;
    for (const QVariant& entry : informations) {
      const QVariantMap information = entry.toMap();
      // A title "Crack" with a row Depth and 3 gives "Crack", then "Depth : 3" on the next line.
      description += QLatin1Char('\n') + information.value(QStringLiteral("key")).toString() +
                     QStringLiteral(" : ") + information.value(QStringLiteral("value")).toString();
    }
    if (!description.isEmpty()) texts.push_back(description);

    const auto* annotation =
        model->getAnnotationId().isEmpty()
            ? nullptr
            : container->getContent<AnnotationModel>(model->getAnnotationId());
    const qz::qzAnnotationView* view = annotation ? annotation->getAnnotationView(0) : nullptr;
    QVariantMap viewMap;
    if (view) {
      // Rasters must be gathered before slidePayload is called, which embeds the map as it stands
      // at that moment.
      gatherRasters.iterateOverAnnotationTree(view->mAnnotations);
      qz::qzVariant::qzVariantMapImpl map;
      view->toVariantMap(map);
      // The slide needs the view as a Qt map, so it is converted before the original map is moved
      // into the list.
      map.toQVariantMap(viewMap);
      views.push_back(qz::qzVariant(std::move(map)));
    }
    slides.push_back(card->slidePayload(*model, title, description, view, viewMap, rasters));
  }
  if (!views.empty()) {
    qz::qzVariant::qzVariantMapImpl root;
    root["views"] = qz::qzVariant(std::move(views));
    QVariantMap resources;
    kv::asset::PrivateContainer::ResourcesToVariantMap(rasters, resources);
    qz::qzVariant::qzVariantMapImpl rasterMap;
    qVariantMapToQzVariantMap(resources, rasterMap);
    root["rasters"] = qz::qzVariant(std::move(rasterMap));
    std::string text;
    // A failed conversion costs only this format: it is logged, and the text and slides are still
    // offered.
    if (qz::json::Json2Variant::Convert(root, text, false)) {
      data.setData(QStringLiteral("application/x-com.3davavi:annotationview"),
                   QByteArray::fromStdString(text));
    } else {
      tasklog::Line(qz::WARNING) << "Fail to stream annotation view in json";
    }
  }
  if (!texts.isEmpty())
    data.setText(texts.join(QStringLiteral("\n###########################\n")));
  QByteArray slideText;
  // The slides travel as one JSON list under the slide type's own format name, in the order of the
  // ids; if the conversion fails the format is not set.
  if (!slides.isEmpty() && qz::json::Json2Qt::Convert(slides, slideText, false))
    data.setData(CopyContentAction::sMimeTypePrefix + QString::fromUtf8(SlideModel::sSlideTypeName), slideText);
}

} // namespace kv::client
