/*
 * Passes requests about the display, camera, toasts, filter editors and annotations on to the
 * widget or manager that carries them out. The main widget and the display come from the
 * constructor, while the annotation manager is fetched from the plug-in at each call. When a
 * target is absent, a call does nothing or returns a neutral answer such as 0, null or an invalid
 * size. Moves of annotation views come back through the static OnAnnotationMoved, which turns them
 * into a signal.
 */
#include <LumerisPlugin/GuiServices.h>

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/AttributeEditorWidget.h>
#include <LumerisPlugin/BoxFilterEditorWidget.h>
#include <LumerisPlugin/ConfigurationSelectorWidget.h>
#include <LumerisPlugin/CreateFilterEditorWidget.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LiteralEditorWidget.h>
#include <LumerisPlugin/MetaBlockEditorWidget.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/RangeEditorWidget.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <KalKernel/KalNavigationManager.h>
#include <TaskCore/CameraModel.h>
#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <Wm4/Box3.h>
#include <Wm4/Vector3.h>

#include <QGraphicsView>
#include <QSize>
#include <QVector3D>

#include <cmath>

namespace kv::client {

GuiServices::GuiServices(kal::qzDMIApplication* application, KevraneWidget* mainWidget, KevraneDisplay* display,
                         kv::drawing::controller::DrawingController* drawingController)
    : mApplication(application), mMainWidget(mainWidget), mDisplay(display), mDrawingController(drawingController) {
  // Connected by name, so the signature is checked only at run time: renaming displayUpdated() on
  // either side would still compile but forward nothing.
  if (mDisplay) connect(mDisplay, SIGNAL(displayUpdated()), this, SIGNAL(displayUpdated()));
}

// Qt takes the forwarding connection away with whichever object goes first.
// The views added here may outlive the services: their drags report to
// nobody from now on.
GuiServices::~GuiServices() {
  // `this` is the context pointer that addAnnotationView gave to the manager, so it picks out the
  // callbacks to drop. Left in place, they would call into a destroyed object at the next drag.
  if (AnnotationViewManager* manager = annotations()) manager->dropMoveCallbacks(this);
}

// For callers that hold only the application, such as the task actions. The text is dropped when
// there is no plug-in or it has no services yet.
void GuiServices::Toast(kal::qzDMIApplication* application, const QString& text, int duration,
                        const QString& buttonLabel, QObject* receiver, const char* member) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  if (GuiServices* services = plugin ? plugin->editGuiServices() : nullptr)
    services->showMessage(text, buttonLabel, receiver, member, duration, 0);
}

namespace {

// Null unless both the main widget and its 3D widget exist, so the camera methods need just one
// test.
kal::KalNavigationManager* navigationOf(KevraneWidget* mainWidget) {
  return mainWidget && mainWidget->get3DWidget() ? mainWidget->get3DWidget()->getNavigationManager() : nullptr;
}

// Tells whether a vector can be normalised. A zero vector has no length, and a NaN or infinite
// component makes the length non-finite; both are turned down.
bool isUsable(const Wm4::Vector3<float>& v) {
  const float length = v.Length();
  return std::isfinite(length) && length > 0.0f;
}

} // namespace

// Set filters are told apart by their set type, the others by the filter type alone. Attribute
// values use the same editor whether they come as a set or as a dynamic filter. Null means there
// is no editor for the type.
FilterEditorWidgetInterface* GuiServices::getFilterEditor(const tServicesFilterType& type) {
  if (!mMainWidget) return nullptr;
  switch (type.mType) {
  case Filter::SetFilter:
    switch (type.mSetType) {
    case Filter::GenericSet:
      return mMainWidget->getCreateFilterEditorWidget();
    case Filter::AttributeValuesSet:
      return mMainWidget->getAttributeEditorWidget();
    case Filter::MetaBlockSet:
      return mMainWidget->getMetaBlockEditorWidget();
    default:
      return nullptr;
    }
  case Filter::DynamicAttributeValuesFilter:
    return mMainWidget->getAttributeEditorWidget();
  case Filter::BoxFilter:
    return mMainWidget->getBoxFilterEditorWidget();
  case Filter::RangeFilter:
    return mMainWidget->getRangeEditorWidget();
  case Filter::LiteralFilter:
    return mMainWidget->getLiteralEditorWidget();
  default:
    return nullptr;
  }
}

// The display and the 3D widget are asked separately, so one being absent doesn't stop the other.
void GuiServices::requestUpdateDisplay() {
  if (mDisplay) mDisplay->requestUpdateDisplay("GuiService");
  if (mMainWidget && mMainWidget->get3DWidget()) mMainWidget->get3DWidget()->updateOneFrame();
}

void GuiServices::showMessage(const QString& text, const QString& buttonLabel, QObject* receiver, const char* member,
                              int duration, int priority) {
  // An empty text takes the current toast away rather than showing an empty
  // one.
  OverlayWidget* overlay = mMainWidget && mMainWidget->getDeclarativeManager()
                               ? mMainWidget->getDeclarativeManager()->getOverlayWidget()
                               : nullptr;
  // The record in mMessage is updated even without an overlay, here and below, so it holds the
  // last message asked for rather than the last one drawn.
  if (text.isEmpty()) {
    mMessage = ShownMessage();
    if (overlay) overlay->clearToastMessage();
    return;
  }
  // QByteArray copies the characters of `member`, so the record doesn't depend on how long the
  // caller's string lives. A null `member` becomes an empty one.
  mMessage = ShownMessage{text, buttonLabel, receiver, member ? QByteArray(member) : QByteArray(), duration, priority};
  // The priority becomes unsigned, so values should start at zero: -1 would arrive as 4294967295,
  // the highest there is.
  if (overlay)
    overlay->pushToastMessage(text, buttonLabel, receiver, member, duration, static_cast<std::uint32_t>(priority));
}

void GuiServices::showStatusMessage(const QString& text, int duration) {
  showMessage(text, QString(), nullptr, nullptr, duration, 0);
}

void GuiServices::moveToFrame(const Wm4::Vector3<float>& position, const Wm4::Vector3<float>& direction,
                              const Wm4::Vector3<float>& up, const Wm4::Vector3<float>& side, int transition) {
  if (kal::KalNavigationManager* navigation = navigationOf(mMainWidget))
    navigation->moveToFrame(position, direction, up, side, transition, false);
}

void GuiServices::moveToCenterOfInterest(const Wm4::Vector3<float>& point, int transition) {
  if (kal::KalNavigationManager* navigation = navigationOf(mMainWidget))
    navigation->moveToCenterOfInterest(point, transition, false);
}

// Moves the camera back along its line to the centre of the instances' common box, so they are
// seen from the side the user is already on. Only ids in the BuildSource list count. With none of
// them, or when the cache has no box for them, the camera stays where it is.
void GuiServices::fitOnInstances(const kv::tGIIDVector& ids, int transition) {
  kal::KalNavigationManager* navigation = navigationOf(mMainWidget);
  const KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr;
  const std::vector<std::uint32_t>& list = ids.getList(BuildSource);
  if (list.empty() || !navigation || !cache) return;
  Wm4::Box3<float> box;
  if (!cache->getGeometricInstanceAABB(list, box)) return;
  // Extents are half sizes, so this is half the box's diagonal: 3, 4 and 12 give 13, which puts
  // the eye 6 * 13 = 78 from the centre.
  const float radius = Wm4::Vector3<float>(box.Extent[0], box.Extent[1], box.Extent[2]).Length();
  Wm4::Vector3<float> direction = box.Center - navigation->getCameraPosition();
  if (!isUsable(direction)) {
    // The camera stands at the centre: looking from the centre at itself
    // would give no camera axes, so the eye backs off along the current
    // view direction instead.
    Wm4::Vector3<float> up;
    Wm4::Vector3<float> right;
    // Zeroed so that the old, unusable value can't pass the next test if getCameraFrame leaves it
    // unset.
    direction = Wm4::Vector3<float>::ZERO;
    navigation->getCameraFrame(direction, up, right);
    if (!isUsable(direction)) return;
  }
  // Unit length is needed for the distance below to hold. With the centre at the origin, the
  // camera at (0, -50, 0) and radius 13, the direction is (0, 1, 0) and the eye goes to (0, -78,
  // 0).
  direction.Normalize();
  navigation->moveToFrame(box.Center - direction * (6.0f * radius), box.Center, transition);
}

// Restores a saved view. The stored quaternion is turned into the direction, up and right vectors
// that the navigation manager takes; a null or invalid camera changes nothing.
void GuiServices::moveToCamera(const CameraModel* camera, int transition) {
  kal::KalNavigationManager* navigation = navigationOf(mMainWidget);
  if (!camera || !camera->isValid() || !navigation) return;
  const QVector3D& coi = camera->getCOI();
  const QVector3D& location = camera->getLocation();
  const QQuaternion& orientation = camera->getOrientation();
  qz::qzCoreCameraFrame frame;
  // Both quaternion types are used scalar first here; passing x first would give another rotation.
  frame.mRotation = Wm4::Quaternion<float>(orientation.scalar(), orientation.x(), orientation.y(), orientation.z());
  Wm4::Vector3<float> direction;
  Wm4::Vector3<float> up;
  Wm4::Vector3<float> right;
  frame.getCamVectors(direction, up, right);
  // The centre of interest is set first and the frame last, so the saved location and axes are the
  // final request the camera gets.
  navigation->moveToCenterOfInterest(Wm4::Vector3<float>(coi.x(), coi.y(), coi.z()), transition, false);
  navigation->moveToFrame(Wm4::Vector3<float>(location.x(), location.y(), location.z()), direction, up, right,
                          transition, false);
}

void GuiServices::getRasterData(const std::string& name, QByteArray& data, std::string& extension) {
  // Emptied first, so without a manager the caller gets empty results and not what its variables
  // held before.
  data.clear();
  extension.clear();
  if (AnnotationViewManager* manager = annotations()) manager->getRasterBytes(name, data, extension);
}

// Without a manager there is nothing to wait for, so the answer is true; isDisplayUpToDate treats
// a missing display the same way. False would keep a caller that waits for it waiting.
bool GuiServices::areAnnotationsUpToDate() {
  const AnnotationViewManager* manager = annotations();
  return !manager || manager->isUpToDate();
}

void GuiServices::setAnnotationEditingEnabled(bool enabled) {
  if (AnnotationViewManager* manager = annotations()) manager->setAnnotationEditingEnabled(enabled);
}

void GuiServices::setApplicationStatus(kal::qzDMIApplication::AppStatus status, const QString& text) {
  if (mApplication) mApplication->setApplicationStatus(status, text);
}

void GuiServices::setProgress(float progress) {
  if (mMainWidget) mMainWidget->setProgress(progress);
}

kal::qzDMIApplication::AppStatus GuiServices::getApplicationStatus() {
  // Without an application this is the status whose value is zero, which a caller can't tell from
  // a real one.
  return mApplication ? mApplication->getApplicationStatus() : kal::qzDMIApplication::AppStatus{};
}

void GuiServices::setUpdateEngineEnabled(bool enabled) {
  if (mApplication) mApplication->setUpdateEngineEnabled(enabled);
}

QSize GuiServices::get3DViewSize() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  // QSize(-1, -1) fails isValid(), whereas a view shrunk to 0 by 0 passes it, so a missing view
  // can be told from an empty one.
  return view ? view->size() : QSize(-1, -1);
}

Wm4::Box3<float> GuiServices::getVisibleGeometriesBoundingBox() {
  return mDisplay ? mDisplay->getBvOfVisibleGeometries() : Wm4::Box3<float>();
}

void GuiServices::pickPoint(int x, int y, unsigned int& instanceId, Wm4::Vector3<float>& point) {
  // Both outputs get a value before the picker is looked for, so without one the caller reads id 0
  // and the origin.
  instanceId = 0;
  point = Wm4::Vector3<float>(0.0f, 0.0f, 0.0f);
  ScreenPicker* picker = mDisplay ? mDisplay->getScreenPicker() : nullptr;
  if (!picker) return;
  // The whole id word: callers tell instances from annotations by its source.
  tGeometryInstanceId id;
  picker->pickPoint(x, y, id, point);
  instanceId = id.rawData();
}

int GuiServices::execConfigurationSelector(const QByteArray& id) {
  ConfigurationSelectorWidget* selector = mMainWidget ? mMainWidget->getConfigurationSelector() : nullptr;
  // 0 is also the value of QDialog::Rejected, so a missing selector reads like a cancelled one.
  if (!selector) return 0;
  // The id and the mode have to be set before exec(), which returns only when the selector is
  // closed.
  selector->setApplicableConfId(id);
  selector->setEditorMode(true);
  return selector->exec();
}

void GuiServices::setCentralWidgetAspectRatio(float ratio) {
  if (mMainWidget) mMainWidget->setCentralWidgetAspectRatio(ratio);
}

bool GuiServices::isDisplayUpToDate() { return !mDisplay || mDisplay->isDisplayUpToDate(); }

void GuiServices::clearAnnotationSelection(bool alsoApplicationAnnotations) {
  if (AnnotationViewManager* manager = annotations()) manager->clearSelection(alsoApplicationAnnotations);
}

bool GuiServices::addResizeListener(kal::kalResizeInterface* listener) {
  // False means either that there is no main widget or that it turned the listener down; removal
  // works alike.
  return mMainWidget && mMainWidget->addResizeListener(listener);
}

bool GuiServices::removeResizeListener(kal::kalResizeInterface* listener) {
  return mMainWidget && mMainWidget->removeResizeListener(listener);
}

// Nothing is cached, so callers have to test for null each time, and a manager that comes or goes
// with the plug-in is noticed at the next call.
AnnotationViewManager* GuiServices::annotations() const {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  return plugin ? plugin->editAnnotationViewManager() : nullptr;
}

void GuiServices::OnAnnotationMoved(const float start[3], const float anchor[3], std::uint32_t viewId, int value,
                                    void* context) {
  // `context` is the pointer handed over in addAnnotationView, so the cast is valid only for
  // callbacks registered there. Both arrays must hold three floats.
  auto* services = static_cast<GuiServices*>(context);
  emit services->annotationMoved(QVector3D(start[0], start[1], start[2]), QVector3D(anchor[0], anchor[1], anchor[2]),
                                 viewId, value);
}

void GuiServices::moveToAnnotationView(unsigned int viewId, int transition, bool toAnchor) {
  if (AnnotationViewManager* manager = annotations()) manager->focusView(viewId, transition, toAnchor);
}

// Returns the id that the other view methods take, or 0 when there is no manager. The view is
// moved from only when a manager receives it.
unsigned int GuiServices::addAnnotationView(qz::qzPointer<qz::qzAnnotationView> view) {
  AnnotationViewManager* manager = annotations();
  return manager ? manager->addApplicationView(std::move(view), &GuiServices::OnAnnotationMoved, this, false) : 0;
}

void GuiServices::removeAnnotationView(unsigned int viewId) {
  if (AnnotationViewManager* manager = annotations()) manager->removeApplicationView(viewId);
}

void GuiServices::selectAnnotationViews(const std::vector<unsigned int>& viewIds, bool selected) {
  if (AnnotationViewManager* manager = annotations())
    manager->setApplicationViewsSelected(AnnotationViewManager::tIds(viewIds.begin(), viewIds.end()), selected);
}

std::vector<unsigned int> GuiServices::getAnnotationIdsOfView(unsigned int viewId) {
  const AnnotationViewManager* manager = annotations();
  const AnnotationViewManager::tIds ids = manager ? manager->getApplicationViewAnnotationIds(viewId)
                                                  : AnnotationViewManager::tIds();
  return std::vector<unsigned int>(ids.begin(), ids.end());
}

// Forwards the manager's selection signal to a signal of the receiver, which has to declare
// annotationSelectionChanged(); if it doesn't, the connection fails at run time and the result is
// false. Listening twice delivers each change twice, and a single call with `listen` false removes
// both connections.
bool GuiServices::listenAnnotationSelection(QObject* receiver, bool listen) {
  AnnotationViewManager* manager = annotations();
  if (!manager || !receiver) return false;
  if (listen)
    return static_cast<bool>(connect(manager, SIGNAL(selectedApplicationAnnotationChanged()), receiver,
                                     SIGNAL(annotationSelectionChanged())));
  // False when there was no connection to remove.
  return disconnect(manager, SIGNAL(selectedApplicationAnnotationChanged()), receiver,
                    SIGNAL(annotationSelectionChanged()));
}

void GuiServices::recomputeAnnotationViewPosition(qz::qzPointer<qz::qzAnnotationView> view) {
  if (AnnotationViewManager* manager = annotations()) manager->recomputeAnnotationViewPosition(view);
}

bool GuiServices::isAnnotationDisplaySelected(unsigned int displayId) {
  const AnnotationViewManager* manager = annotations();
  return manager && manager->isApplicationViewSelected(displayId);
}

} // namespace kv::client
