/*
 * Places two QML items over a graphics view, an overlay and a toast, and keeps their properties in
 * step with the plugin's display. Signals from the QML roots arrive through string-based
 * connections and change the display; the display's own signals come back through
 * onLockHiddenChanged and onIsHiddenVisibleSpaceChanged and set the QML properties. As a frame
 * updater, onFrameUpdate polls the renderer and hands three flags to showLoaderState, which
 * steadies them before QML sees them. initializeEditor2D has to run before connectEditor2D has an
 * effect and before the display's signals are heard.
 */
#include <LumerisPlugin/OverlayWidget.h>

#include "DeclarativeDocument.h"
#include "PluginLog.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Editor2DWidget.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/UpdateHiddenSelectionCommand.h>
#include <LumerisPlugin/kv3DWidget.h>

#include <AppWidgetKit/PlainText.h>
#include <DeclarativeItem/qzDeclarativeItem.h>
#include <Drawing/DrawingController.h>
#include <KalKernel/KalGraphicsOrientation.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <qzSceneGraph/qzResourceController.h>

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QQuickItem>
#include <QTextDocument>
#include <QUrl>

namespace kv::client {

namespace {

// Quiet time in milliseconds after the last report of work before showLoaderState lets the spinner
// stop. Without it, short gaps between requests would make the spinner flicker.
constexpr qint64 kLoaderHoldMs = 200;

// Gives null for a null application and, through dynamic_cast, for a plugin of another type, so
// callers test one result for both cases.
KevranePlugin* pluginOf(kal::qzDMIApplication* application) {
  return application ? dynamic_cast<KevranePlugin*>(application->getGuiPlugin()) : nullptr;
}

} // namespace

// A view that is not a kv3DWidget leaves mApplication null: createItem then passes a null engine
// and no frame updater is installed. A view that is not a QGraphicsView leaves no scene to follow.
OverlayWidget::OverlayWidget(QWidget* view, QObject* parent)
    : QObject(parent), mView(qobject_cast<QGraphicsView*>(view)) {
  if (auto* view3D = qobject_cast<kv3DWidget*>(view)) mApplication = view3D->getApplication();
  QGraphicsScene* scene = mView ? mView->scene() : nullptr;
  if (scene) connect(scene, &QGraphicsScene::sceneRectChanged, this, &OverlayWidget::onSceneRectChanged);

  mOverlayItem = createItem("qrc:/qml/qml/kvOverlayWidget.qml", 1.0);
  if (mOverlayItem) {
    QQuickItem* root = mOverlayItem->rootObject();
    root->setProperty("annotationVisible", false);
    // These signals are declared in QML, so there is no C++ member pointer for them and the SIGNAL
    // and SLOT strings are matched at run time. Renaming one in QML breaks the connection without
    // a compile error.
    connect(root, SIGNAL(clearHiddenGeometries()), this, SLOT(onClearHiddenGeometries()));
    connect(root, SIGNAL(switchVisibleSpace()), this, SLOT(onSwitchVisibleSpace()));
    connect(root, SIGNAL(clearAnnotations()), this, SIGNAL(clearLockedAnnotations()));
  }
  // A z of 15 against the overlay's 1 stacks the toast in front of it.
  mToastItem = createItem("qrc:/qml/qml/toastMessage.qml", 15.0);
  if (mToastItem) connect(mToastItem->rootObject(), SIGNAL(hoverDragHandle(bool)), this, SLOT(onHoverDragHandle(bool)));
  if (mApplication) mFrameUpdaterInstalled = mApplication->installFrameUpdater(this);
  setOverlayProperty("isDisconnected", false);
}

OverlayWidget::~OverlayWidget() {
  // Goes first, so that no frame update reaches an object whose items are being deleted. The flag
  // can be true only if mApplication was non-null, hence no test here.
  if (mFrameUpdaterInstalled) mApplication->removeFrameUpdater(this);
  // removeItem hands ownership back from the scene, so the deletes below are the only ones for
  // these items.
  if (mView && mView->scene()) {
    if (mOverlayItem) mView->scene()->removeItem(mOverlayItem);
    if (mToastItem) mView->scene()->removeItem(mToastItem);
  }
  delete mOverlayItem.data();
  delete mToastItem.data();
}

// A null item is returned as it is, not treated as an error; callers test it before they touch
// rootObject().
qz::qzDeclarativeItem* OverlayWidget::createItem(const char* url, qreal z) {
  qz::qzDeclarativeItem* item =
      makeDeclarativeItem(mApplication ? mApplication->getDeclarativeEngine() : nullptr, QUrl(QString::fromLatin1(url)),
                          z, mView ? mView->scene() : nullptr);
  if (item) item->show();
  return item;
}

// Without an overlay item the value is dropped, not kept for later.
void OverlayWidget::setOverlayProperty(const char* name, const QVariant& value) {
  if (mOverlayItem) mOverlayItem->rootObject()->setProperty(name, value);
}

// Can be called again: the editor is created once, and Qt::UniqueConnection refuses a second
// identical connection, without which one change would run onLockHiddenChanged twice.
void OverlayWidget::initializeEditor2D(drawing::controller::DrawingController* sketch,
                                       AnnotationViewManager* annotations) {
  mAnnotations = annotations;
  if (sketch) {
    sketch->setEditable(false);
    sketch->setVisible(false, true);
  }
  if (!mEditor2D && mApplication) mEditor2D = new Editor2DWidget(mApplication, this);
  if (annotations)
    connect(annotations, &AnnotationViewManager::hiddenAnnotationChanged, this, &OverlayWidget::onLockHiddenChanged,
            Qt::UniqueConnection);
  if (KevranePlugin* plugin = pluginOf(mApplication)) {
    if (KevraneDisplay* display = plugin->editKevraneDisplay()) {
      connect(display, &KevraneDisplay::hiddenGeometricChanged, this, &OverlayWidget::onLockHiddenChanged,
              Qt::UniqueConnection);
      connect(display, &KevraneDisplay::hiddenVisibleSpaceChanged, this,
              &OverlayWidget::onIsHiddenVisibleSpaceChanged, Qt::UniqueConnection);
    }
  }
}

Editor2DWidget* OverlayWidget::getEditor2D() const { return mEditor2D; }

// The bar is the object held in the overlay root's editor2D property. It is passed on as null when
// there is no overlay or the property holds no object.
void OverlayWidget::connectEditor2D(Session* session, ContextInterface* context) {
  if (!mEditor2D) return;
  QObject* bar = mOverlayItem ? mOverlayItem->rootObject()->property("editor2D").value<QObject*>() : nullptr;
  mEditor2D->setContext(session, context, bar);
}

// A message is accepted when its priority is at least that of the last one: with mToastPriority at
// 2, a push of 1 is dropped and a push of 2 is shown. The slot must be a SLOT() string, because
// its text is kept to undo the connection later.
void OverlayWidget::pushToastMessage(const QString& text, const QString& button, QObject* receiver, const char* slot,
                                     std::int32_t durationMs, std::uint32_t priority) {
  if (!mOverlayItem || priority < mToastPriority || !mToastItem) return;
  QQuickItem* toast = mToastItem->rootObject();
  // The old button handler goes before the test for empty text, so a push that merely clears the
  // toast ends it as well.
  if (mToastReceiver || !mToastSlot.isEmpty()) {
    if (mToastReceiver) disconnect(toast, SIGNAL(toastsButtonClicked()), mToastReceiver, mToastSlot.constData());
    mToastReceiver = nullptr;
    mToastSlot.clear();
  }
  const bool richText = Qt::mightBeRichText(text);
  QString visible = text;
  if (richText) {
    // Parsed only: a document that is never laid out loads no image.
    QTextDocument document;
    document.setHtml(text);
    visible = document.toPlainText();
  }
  // Emptiness is judged on what a reader would see: rich text made of tags around nothing counts
  // as empty. Such a push clears the toast and sets the priority to 0, which lets in a later
  // message of any priority.
  if (visible.trimmed().isEmpty()) {
    QMetaObject::invokeMethod(toast, "clearToastMessage");
    mToastPriority = 0;
    return;
  }
  // Toasts carry reasons from servers, file names and texts of scripts and
  // other users: what is shown is the text as it stands, never markup,
  // whose images the GUI thread would read from the disk.
  QVariant ignored;
  QMetaObject::invokeMethod(toast, "pushToastMessage", Q_RETURN_ARG(QVariant, ignored),
                            Q_ARG(QVariant, plaintext::forAutoFormat(text)), Q_ARG(QVariant, button),
                            Q_ARG(QVariant, durationMs), Q_ARG(QVariant, richText));
  // The pair is remembered only if connect succeeded, so the next push has a real connection to
  // undo.
  if (receiver && slot && *slot && connect(toast, SIGNAL(toastsButtonClicked()), receiver, slot)) {
    mToastReceiver = receiver;
    mToastSlot = slot;
  }
  mToastPriority = priority;
}

// The button's connection is left in place here; the next accepted push removes it.
void OverlayWidget::clearToastMessage() {
  if (!mToastItem) return;
  QVariant ignored;
  QMetaObject::invokeMethod(mToastItem->rootObject(), "clearToastMessage", Q_RETURN_ARG(QVariant, ignored));
  mToastPriority = 0;
}

void OverlayWidget::setAnnotationVisible(bool visible) { setOverlayProperty("annotationVisible", visible); }

void OverlayWidget::setAnnotationAnimation(bool on) {
  setOverlayProperty("annotationAnimationStart", on);
  setOverlayProperty("annotationSubText", on ? QCoreApplication::translate("", "Loading...")
                                             : QCoreApplication::translate("", "Click to detach all"));
}

void OverlayWidget::setDisconnected(bool disconnected) {
  mDisconnected = disconnected;
  setOverlayProperty("isDisconnected", disconnected);
}

// The orientation widget follows the overlay, but without an overlay item the early return leaves
// it untouched too. The toast keeps its own visibility.
void OverlayWidget::setOverlayVisible(bool visible) {
  if (!mOverlayItem) return;
  mOverlayItem->setVisible(visible);
  auto* view3D = qobject_cast<kv3DWidget*>(mView.data());
  kal::KalNavigationManager* navigation = view3D ? view3D->getNavigationManager() : nullptr;
  if (kal::KalGraphicsOrientation* orientation = navigation ? navigation->getGraphicsOrientationWidget() : nullptr)
    orientation->setVisible(visible);
}

// Starts the pulse from the hidden state only, so a call made while one is running does not set it
// back to its first step.
void OverlayWidget::startHidePulse() {
  if (!mOverlayItem) return;
  QQuickItem* root = mOverlayItem->rootObject();
  if (root->property("hidePulseState").toString() == QLatin1String("hidden"))
    root->setProperty("hidePulseState", QStringLiteral("step1"));
}

// Work shows at once, its end only after the hold time. If the last working call came at 1000 ms,
// a call at 1200 still returns early and one at 1201 stops the spinner. The budget and error flags
// wait for the same quiet time; before the first work the timer is invalid and they pass straight
// through. The members mirror what QML was last told, so a property is written on a change and not
// on each frame.
void OverlayWidget::showLoaderState(bool working, bool outOfBudget, bool error) {
  if (working) {
    if (!mLoaderLoading) {
      setOverlayProperty("loaderIsLoading", true);
      mLoaderLoading = true;
    }
    mLoaderHold.start();
    return;
  }
  if (mLoaderHold.isValid() && mLoaderHold.elapsed() <= kLoaderHoldMs) return;
  if (mLoaderLoading) {
    setOverlayProperty("loaderIsLoading", false);
    mLoaderLoading = false;
    // For whoever follows the viewer from its log: the streaming has caught
    // up with the view, as the spinner's end shows the user.
    pluginlog::Line(qz::INFO) << kVisibleGeometryLoaded;
  }
  if (outOfBudget != mLoaderOutOfBudget) {
    setOverlayProperty("loaderOutOfBudget", outOfBudget);
    mLoaderOutOfBudget = outOfBudget;
  }
  if (error != mLoaderError) {
    setOverlayProperty("loaderError", error);
    mLoaderError = error;
  }
}

// Each engine type has its own source for the working flag, and the error flag is filled for the
// deferred engine alone. With any other type than the two handled here both stay false, so a
// spinner left on ends after the hold time.
void OverlayWidget::onFrameUpdate() {
  KevranePlugin* plugin = pluginOf(mApplication);
  kal::qzDMRenderer* renderer = mApplication ? mApplication->getDMRenderer() : nullptr;
  if (!plugin || !renderer) return;
  KevraneDisplay* display = plugin->editKevraneDisplay();
  bool working = false;
  bool error = false;
  const ofLoader::ResourceRequestClient* client = display ? display->getOFResourceRequestClient() : nullptr;
  if (renderer->getEngineType() == kal::qzDMRenderer::DeferredEngine) {
    const of::ofGeometryManager* geometries = display ? display->getOFGeometryManager() : nullptr;
    error = geometries && !geometries->getLoadingErrorSourceModelGeometries().empty();
    const qz::qzResourceController* resources = renderer->getResourceController();
    working = (resources && resources->isWorking()) || (client && client->isInitializing());
  } else if (renderer->getEngineType() == kal::qzDMRenderer::SoftwareEngine) {
    const SoftEngineSceneUpdater* updater = display ? display->editSoftEngineSceneUpdater() : nullptr;
    working = updater && updater->isLoading();
  }
  showLoaderState(working, client && client->isOutOfBudget(), error);
}

void OverlayWidget::onSceneRectChanged(const QRectF& rect) {
  if (mOverlayItem) mOverlayItem->setSize(rect.size());
  if (mToastItem) mToastItem->setSize(rect.size());
}

// The hidden geometries are replaced by an empty selection through a command, while annotations
// and the visible space are changed directly. Display and action manager are tested before the
// command is created, so none is made without a manager to take it.
void OverlayWidget::onClearHiddenGeometries() {
  KevranePlugin* plugin = pluginOf(mApplication);
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  kal::kalActionManager* actions = mApplication ? mApplication->getActionManager() : nullptr;
  if (!display || !actions) return;
  actions->pushCommand(new UpdateHiddenSelectionCommand(
      QCoreApplication::translate("OverlayWidget", "Update quick hidden selection"), display, {}));
  if (AnnotationViewManager* annotations = plugin->editAnnotationViewManager()) annotations->clearHiddenAnnotations();
  display->setIsHiddenVisibleSpace(false);
}

// The display holds the state; the overlay's property follows when hiddenVisibleSpaceChanged
// arrives.
void OverlayWidget::onSwitchVisibleSpace() {
  KevranePlugin* plugin = pluginOf(mApplication);
  if (KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr)
    display->setIsHiddenVisibleSpace(!display->isHiddenVisibleSpace());
}

// With nothing hidden, the button goes away in two steps. If the visible space is still switched,
// it is switched back here and the button left alone; hiddenVisibleSpaceChanged then leads through
// onIsHiddenVisibleSpaceChanged back to this method, where the flag is now false and the button is
// hidden. lockHiddenChanged is emitted on both passes.
void OverlayWidget::onLockHiddenChanged() {
  emit lockHiddenChanged();
  KevranePlugin* plugin = pluginOf(mApplication);
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  if (!display) return;
  if (display->getHiddenGeometricIds().isAllEmpty()) {
    if (display->isHiddenVisibleSpace())
      display->setIsHiddenVisibleSpace(false);
    else
      setOverlayProperty("isHiddenButtonVisible", false);
    return;
  }
  setOverlayProperty("isHiddenButtonVisible", true);
}

// The property is set before onLockHiddenChanged runs, so QML knows the new state before the
// button's visibility may change.
void OverlayWidget::onIsHiddenVisibleSpaceChanged() {
  KevranePlugin* plugin = pluginOf(mApplication);
  KevraneDisplay* display = plugin ? plugin->editKevraneDisplay() : nullptr;
  if (!display) return;
  setOverlayProperty("isHiddenVisibleSpace", display->isHiddenVisibleSpace());
  onLockHiddenChanged();
}

// The signal comes from the toast item, but the cursor is set on the overlay item.
void OverlayWidget::onHoverDragHandle(bool hover) {
  if (!mOverlayItem) return;
  if (hover)
    mOverlayItem->setCursor(Qt::SplitVCursor);
  else
    mOverlayItem->unsetCursor();
}

} // namespace kv::client
