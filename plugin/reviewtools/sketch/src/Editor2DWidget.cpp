/*
 * Keeps the sketch controller, the active camera's drawing and the editor bar in step. A camera
 * change finds or creates the drawing and hands it to the controller, while scene changes during a
 * frame decide whether the sketch is shown. Choices in the bar become controller parameters; the
 * controller's signals then write the resulting values back to the bar and into a map that seeds
 * the next shape. A flag marks that write-back so that the bar's echoes are ignored. Neighbours
 * are looked up again at each use, and code after a modal dialog must allow for the editor having
 * been deleted meanwhile.
 */
#include <LumerisPlugin/Editor2DWidget.h>

#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SketchPicture.h>

#include <Drawing/DrawingController.h>
#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/CameraModel.h>
#include <TaskCore/Container.h>
#include <TaskCore/DrawingModel.h>
#include <TaskCore/GuiServicesInterface.h>
#include <TaskCore/ServicesInterface.h>
#include <qzGlView/qzColorDialog.h>
#include <qzGlView/qzMessageBox.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzDirUtils.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGraphicsView>
#include <QSettings>

#include <algorithm>

namespace kv::client {

namespace {

constexpr std::int32_t kControllerPriority = 1000;
// Either of these dirtiness bits makes updateController compare the cameras again; in other frames
// the comparison is skipped.
constexpr std::uint32_t kSceneChangedFlags = 0x04 | 0x10;
constexpr float kLocationTolerance = 0.1f;
constexpr float kFrameTolerance = 0.999f;
// Settings key under which the folder of the last chosen picture is kept. Renaming it would lose
// the folder users already have stored.
const char* const kFolderKey = "LastSketchImageFolder";

// Null when there is no application or when its GUI plug-in is of another type, so callers need to
// test only the pointer.
KevranePlugin* pluginOf(kal::qzDMIApplication* application) {
  return application ? dynamic_cast<KevranePlugin*>(application->getGuiPlugin()) : nullptr;
}

qz::qzEngineInterface* engineOf(kal::qzDMIApplication* application) {
  return application && application->getDMRenderer() ? application->getDMRenderer()->getEngine() : nullptr;
}

KevraneWidget* mainWidgetOf(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = pluginOf(application);
  return plugin ? plugin->editKevraneWidget() : nullptr;
}

// The dialogs used until setDialogs replaces them. The application pointer is captured and must
// outlive them.
Editor2DWidget::Dialogs systemDialogs(kal::qzDMIApplication* application) {
  Editor2DWidget::Dialogs dialogs;
  dialogs.openPicture = [](const QString& folder) {
    return QFileDialog::getOpenFileName(nullptr, QCoreApplication::translate("", "Open File"), folder,
                                        QCoreApplication::translate("Editor2DWidget",
                                                                    "Images (*.png *.xpm *.jpg *.tiff)"));
  };
  dialogs.chooseColor = [](const QColor& initial) { return qz::ColorDialog::GetColor(initial, true, nullptr); };
  dialogs.refuse = [application](const QString& title, const QString& text) {
    // Looked up when the message is shown, not when the dialogs are made, so the parent widget is
    // the one that exists at that moment.
    KevranePlugin* plugin = pluginOf(application);
    qz::qzMessageBox::ShowMessage(title, text, QMessageBox::Ok, plugin ? plugin->getApplicationWidget() : nullptr,
                                  QStringLiteral("textButton"));
  };
  return dialogs;
}

// Turns a controller mode into the bar's name for it, such as FreeForm into freeForm. An empty
// text stays empty.
QString lowerFirst(QString text) {
  if (!text.isEmpty()) text[0] = text[0].toLower();
  return text;
}

} // namespace

// The drawing controller's signals are connected only here, so the plug-in and its GUI services
// must be in place before the editor is constructed.
Editor2DWidget::Editor2DWidget(kal::qzDMIApplication* application, QObject* parent)
    : QObject(parent), mApplication(application), mDialogs(systemDialogs(application)) {
  // Set before installController, so that the engine receives the controller with its final
  // priority.
  setPriority(kControllerPriority);
  if (kv::drawing::controller::DrawingController* drawing = controller()) {
    using kv::drawing::controller::DrawingController;
    connect(drawing, &DrawingController::editableChanged, this, &Editor2DWidget::onEditableChanged);
    connect(drawing, &DrawingController::activePrimitiveChanged, this, &Editor2DWidget::onEditor2DSelectionChanged);
    connect(drawing, &DrawingController::parametersChanged, this, &Editor2DWidget::onActiveParametersChanged);
    connect(drawing, &DrawingController::modeChanged, this, &Editor2DWidget::updateQuickEditor2D);
  }
  if (KevraneWidget* main = mainWidgetOf(mApplication)) main->addResizeListener(this);
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->installController(this);
}

// The widget and the engine were given a plain pointer to this object, so both registrations must
// end here. They are reached through the application, which therefore has to outlive the editor.
Editor2DWidget::~Editor2DWidget() {
  if (KevraneWidget* main = mainWidgetOf(mApplication)) main->removeResizeListener(this);
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->removeController(this);
}

void Editor2DWidget::setDialogs(const Dialogs& dialogs) {
  // Checked in debug builds only. Calling an empty std::function would throw later, when the
  // dialog is wanted.
  Q_ASSERT(dialogs.openPicture && dialogs.chooseColor && dialogs.refuse);
  mDialogs = dialogs;
}

// Walks from the application through the plug-in and its services, and any missing link gives
// null. The result is not cached, so each caller tests it.
kv::drawing::controller::DrawingController* Editor2DWidget::controller() const {
  KevranePlugin* plugin = pluginOf(mApplication);
  ServicesInterface* services = plugin ? plugin->editServicesInterface() : nullptr;
  GuiServicesInterface* gui = services ? services->mGuiServices : nullptr;
  return gui ? gui->getDrawingController() : nullptr;
}

// Session and context are weak pointers that turn null when their objects die, so this is also
// correct after a session has closed.
kv::asset::Container* Editor2DWidget::activeContainer() const {
  if (!mSession || !mContext) return nullptr;
  return mSession->getContainer(mContext->getActiveTaskId());
}

CameraModel* Editor2DWidget::activeCamera() const {
  if (!mContext || mContext->getActiveCameraId().isEmpty()) return nullptr;
  kv::asset::Container* container = activeContainer();
  return container ? container->getContent<CameraModel>(mContext->getActiveCameraId()) : nullptr;
}

// May be called again with other arguments. Session and context are replaced each time, whereas
// the bar's setup runs only while no living bar is bound.
void Editor2DWidget::setContext(Session* session, ContextInterface* context, QObject* quickEditor) {
  mSession = session;
  mContext = context;
  if (context) {
    // The unique connection keeps a second call with the same context from running the slot twice
    // for each signal.
    connect(context, &ContextInterface::activeCameraIdChanged, this, &Editor2DWidget::onActiveCameraChanged,
            Qt::UniqueConnection);
    connect(context, &ContextInterface::allowDrawingEditChanged, this, &Editor2DWidget::onAllowDrawingEditChanged,
            Qt::UniqueConnection);
  }
  // The active camera's drawing is installed before the controller becomes editable, so editing
  // starts on the right sketch.
  onActiveCameraChanged();
  if (kv::drawing::controller::DrawingController* drawing = controller())
    drawing->setEditable(context && context->isDrawingEditAllowed());
  // The weak pointer is null again once the bar is destroyed, and a later call can then bind a new
  // one.
  if (mQuickEditor || !quickEditor) return;
  mQuickEditor = quickEditor;
  // Starting style for new shapes, until onActiveParametersChanged overwrites it with values
  // really in use. An alpha of 20 out of 255 makes the fill about 8 percent opaque.
  mCurrentParameters.insert(QStringLiteral("fillColor"), qz::qzQtUtils::GetHexColorName(QColor(79, 129, 189, 20)));
  mCurrentParameters.insert(QStringLiteral("borderColor"), qz::qzQtUtils::GetHexColorName(QColor(56, 93, 138)));
  mCurrentParameters.insert(QStringLiteral("borderSize"), 3u);
  mCurrentParameters.insert(QStringLiteral("borderRangeMin"), 0);
  mCurrentParameters.insert(QStringLiteral("borderRangeMax"), 99);
  mCurrentParameters.insert(QStringLiteral("fontFamily"), QStringLiteral("Euclid Flex B"));
  mCurrentParameters.insert(QStringLiteral("fontSize"), 28u);
  mCurrentParameters.insert(QStringLiteral("fontColor"), qz::qzQtUtils::GetHexColorName(QColor(0, 0, 0)));
  // The bar is known only as a QObject, so its signals are connected by name. A name or signature
  // that does not match is found at run time, with a warning and no connection, not by the
  // compiler.
  connect(quickEditor, SIGNAL(shapeTypeChanged(QString)), this, SLOT(onShapeTypeChanged(QString)));
  connect(quickEditor, SIGNAL(fillColorClick()), this, SLOT(onFillColorClick()));
  connect(quickEditor, SIGNAL(strokeColorChanged()), this, SLOT(onStrokeColorChanged()));
  connect(quickEditor, SIGNAL(strokeSizeChanged(int)), this, SLOT(onStrokeSizeChanged(int)));
  connect(quickEditor, SIGNAL(fontFamilyChanged(QString)), this, SLOT(onFontFamilyChanged(QString)));
  connect(quickEditor, SIGNAL(fontSizeChanged(int)), this, SLOT(onFontSizeChanged(int)));
  connect(quickEditor, SIGNAL(fontColorChanged()), this, SLOT(onFontColorChanged()));
  connect(quickEditor, SIGNAL(arrowHeadStartChanged(int)), this, SLOT(onArrowHeadStartChanged(int)));
  connect(quickEditor, SIGNAL(arrowHeadEndChanged(int)), this, SLOT(onArrowHeadEndChanged(int)));
  connect(quickEditor, SIGNAL(deleteItem()), this, SLOT(onDeleteButton()));
  connect(quickEditor, SIGNAL(close()), this, SLOT(onCloseEditor()));
  // The controller may have become editable before there was a bar to tell, so the current state
  // is applied once by hand.
  onEditableChanged();
  quickEditor->setProperty("fontFamilies", QFontDatabase().families(QFontDatabase::Latin));
}

void Editor2DWidget::updateController(qz::qzGenericRenderingContext* context) {
  qz::qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  qz::qzScene* scene = engine ? engine->getScene() : nullptr;
  // A scene implies an engine, which is why the engine can be used here without a test of its own.
  if (!scene || !engine->getCamera()) return;
  // Holds the scene for the length of the check, so it cannot be released while its flags are read
  // and the sketch is shown or hidden.
  scene->IncrementReferences();
  if (scene->getDirtinessFlags() & kSceneChangedFlags) checkCameraIsAligned();
  scene->DecrementReferences();
}

void Editor2DWidget::onResize(int width, int height) {
  kv::drawing::controller::DrawingController* drawing = controller();
  qz::qzEngineInterface* engine = engineOf(mApplication);
  if (!drawing || !engine) return;
  // The mode is set before the size, so that the new size is applied under the mode that belongs
  // to the engine's current field of view setting.
  drawing->setResizeMode(static_cast<int>(engine->getConstantFovOrientation()) == 1);
  drawing->updateSize(QSize(width, height));
}

bool Editor2DWidget::hasPrimitivesToDelete() const {
  const kv::drawing::controller::DrawingController* drawing = controller();
  // Visibility counts as well: when the camera has moved off and the sketch is hidden, a delete
  // key must not remove primitives the user cannot see.
  return drawing && drawing->isEditable() && drawing->isVisible() && !drawing->activePrimitives().empty();
}

QVariant Editor2DWidget::getParameterValue(const QString& key) const {
  const kv::drawing::controller::DrawingController* drawing = controller();
  return drawing ? drawing->parameters().value(key) : QVariant();
}

// Reads the whole parameter map, changes one entry and writes the map back, so the other
// parameters keep their values.
void Editor2DWidget::setParameterValue(const QString& key, const QVariant& value) {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing) return;
  QVariantMap parameters = drawing->parameters();
  const auto found = parameters.find(key);
  // Only a key that is already there is changed. A rectangle, for example, gets no
  // arrowHeadEndSize when its border size changes.
  if (found != parameters.end()) *found = value;
  drawing->setParameters(parameters, true);
  // Besides refreshing the bar, this stores the new value in mCurrentParameters, so the next shape
  // starts with it.
  updateQuickEditor2D();
}

void Editor2DWidget::chooseColor(const QString& key) {
  if (!controller()) return;
  // The dialog runs its own event loop, in which this editor may be deleted:
  // the dialog is called from a copy and nothing of the editor is used after.
  const QPointer<Editor2DWidget> alive(this);
  const auto dialog = mDialogs.chooseColor;
  const QColor chosen = dialog(qz::qzQtUtils::GetColorFromHex(getParameterValue(key).toString()));
  // The order of the test matters: after a deletion, setParameterValue would run on a dead object.
  // An invalid colour changes nothing.
  if (alive && chosen.isValid()) setParameterValue(key, qz::qzQtUtils::GetHexColorName(chosen));
}

void Editor2DWidget::onDrawingModelDestroyed() {}

// Translates the bar's shape name into a controller mode and the parameters that mode starts with.
// A name without a branch, such as selection, leaves the mode empty, which updateQuickEditor2D
// reports back to the bar as selection.
void Editor2DWidget::onShapeTypeChanged(const QString& pShapeType) {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing) return;
  // Takes over only the keys that have been stored. Before a bar is bound the store is empty, and
  // the shape then starts without these parameters.
  const auto copied = [this](std::initializer_list<const char*> keys) {
    QVariantMap map;
    for (const char* key : keys) {
      const QString name = QString::fromLatin1(key);
      if (mCurrentParameters.contains(name)) map.insert(name, mCurrentParameters.value(name));
    }
    return map;
  };
  QString mode;
  QVariantMap parameters;
  if (pShapeType == QLatin1String("rectangle") || pShapeType == QLatin1String("ellipse") ||
      pShapeType == QLatin1String("freeForm")) {
    mode = pShapeType == QLatin1String("rectangle") ? QStringLiteral("Rectangle")
           : pShapeType == QLatin1String("ellipse") ? QStringLiteral("Ellipse")
                                                     : QStringLiteral("FreeForm");
    parameters = copied({"fillColor", "borderColor", "borderSize"});
    // A closed shape may go without a border, so its width can drop to 0. A line is nothing but
    // its stroke and starts at 1.
    parameters.insert(QStringLiteral("borderRangeMin"), 0);
    parameters.insert(QStringLiteral("borderRangeMax"), 99);
  } else if (pShapeType == QLatin1String("line")) {
    mode = QStringLiteral("Line");
    parameters = copied({"borderColor", "borderSize"});
    parameters.insert(QStringLiteral("borderRangeMin"), 1);
    parameters.insert(QStringLiteral("borderRangeMax"), 99);
    // The arrow heads of a new line begin with fixed values, whatever the previous line used.
    parameters.insert(QStringLiteral("arrowHeadStart"), 0u);
    parameters.insert(QStringLiteral("arrowHeadEnd"), 1u);
  } else if (pShapeType == QLatin1String("text")) {
    mode = QStringLiteral("Text");
    parameters = copied({"fillColor", "borderColor", "borderSize"});
    parameters.insert(QStringLiteral("borderRangeMin"), 0);
    parameters.insert(QStringLiteral("borderRangeMax"), 99);
    // The two key lists must stay disjoint: unite does not replace a value whose key is already in
    // the map.
    parameters.unite(copied({"fontFamily", "fontSize", "fontColor"}));
  } else if (pShapeType == QLatin1String("image")) {
    // The file dialog runs its own event loop, in which the editor can be deleted; everything
    // after the branch uses the editor's members.
    const QPointer<Editor2DWidget> alive(this);
    insertPictureFromFile();
    if (!alive) return;
    // Inserting a picture is a single act and not a drawing tool, so the mode the controller has
    // afterwards is kept.
    mode = drawing->mode();
  }
  drawing->setMode(mode);
  // These parameters are meant for the shape to come, hence false, where setParameterValue passes
  // true to restyle the selection.
  drawing->setParameters(parameters, false);
  updateQuickEditor2D();
}

void Editor2DWidget::updateQuickEditor2D() {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing) return;
  const QString mode = drawing->mode();
  if (mQuickEditor)
    mQuickEditor->setProperty("shapeTypeSelected", mode.isEmpty() ? QStringLiteral("selection") : lowerFirst(mode));
  onActiveParametersChanged();
}

// Runs both on entering and on leaving edit mode, and once more when the bar is bound. The bar is
// optional: camera and navigation are handled without it too.
void Editor2DWidget::onEditableChanged() {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing) return;
  const bool editable = drawing->isEditable();
  if (mQuickEditor) {
    mQuickEditor->setProperty("state", editable ? QStringLiteral("show") : QStringLiteral("hide"));
    if (editable) updateQuickEditor2D();
  }
  // Happens only on entry, and before navigation is switched off below. Leaving edit mode does not
  // move the camera this way.
  if (editable && mApplication && mApplication->getActionManager()) {
    if (kal::kalAction* center = mApplication->getActionManager()->getActionByName("centerCamera")) center->trigger();
  }
  if (kal::KalNavigationManager* navigation = mApplication ? mApplication->getNavigationManager() : nullptr)
    navigation->setControllerEnabled(!editable);
}

// Copies the controller's parameters to the bar and remembers each one found. An absent key and a
// key with an invalid value are different states: the first sets an unset property, the second an
// invalid one, and the bar gets a separate flag for each.
void Editor2DWidget::onActiveParametersChanged() {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing || !mQuickEditor) return;
  const QVariantMap p = drawing->parameters();
  QObject* bar = mQuickEditor;
  const auto colour = [&](const char* key, const char* unset, const char* invalid, const char* property,
                          const char* stored) {
    const QString name = QString::fromLatin1(key);
    // Font colour passes null here, because unsetFont, derived from the font family, already
    // covers the whole font group.
    if (unset) bar->setProperty(unset, !p.contains(name));
    if (!p.contains(name)) return;
    const QVariant value = p.value(name);
    bar->setProperty(invalid, !value.isValid());
    bar->setProperty(property, qz::qzQtUtils::GetColorFromHex(value.toString()));
    mCurrentParameters.insert(QString::fromLatin1(stored), value.toString());
  };
  // Leaves the bar's number as it was when the key is absent. The arrow heads pass null for the
  // invalid flag, as they have none.
  const auto number = [&](const char* key, const char* invalid, const char* property) {
    const QString name = QString::fromLatin1(key);
    if (!p.contains(name)) return;
    const QVariant value = p.value(name);
    if (invalid) bar->setProperty(invalid, !value.isValid());
    bar->setProperty(property, value.toUInt());
    mCurrentParameters.insert(name, value.toUInt());
  };
  // Setting a property can make the bar emit its change signal. While this flag is set the slots
  // ignore such echoes; otherwise a refresh would write parameters again and, for a colour, open
  // the colour dialog.
  mUpdatingEditor = true;
  colour("fillColor", "unsetFill", "invalidFill", "fillColor", "fillColor");
  colour("borderColor", "unsetStroke", "invalidStroke", "strokeColor", "borderColor");
  number("borderSize", "invalidStrokeSize", "strokeSize");
  const QString family = QStringLiteral("fontFamily");
  bar->setProperty("unsetFont", !p.contains(family));
  if (p.contains(family)) {
    bar->setProperty("invalidFont", !p.value(family).isValid());
    bar->setProperty("fontFamily", p.value(family).toString());
    mCurrentParameters.insert(family, p.value(family).toString());
  }
  number("fontSize", "invalidFontSize", "fontSize");
  // The start key stands for both ends, since onShapeTypeChanged gives a line the two keys
  // together.
  bar->setProperty("unsetArrowHead", !p.contains(QStringLiteral("arrowHeadStart")));
  number("arrowHeadStart", nullptr, "arrowHeadStart");
  number("arrowHeadEnd", nullptr, "arrowHeadEnd");
  colour("fontColor", nullptr, "invalidFontColor", "fontColor", "fontColor");
  mUpdatingEditor = false;
  // The allowed stroke width depends on the shape, for instance 0 to 99 for a rectangle and 1 to
  // 99 for a line. Without the keys the bar keeps its earlier limits.
  for (const auto& [key, property] : {std::pair{"borderRangeMin", "strokeSizeRangeMin"},
                                      std::pair{"borderRangeMax", "strokeSizeRangeMax"}}) {
    const QString name = QString::fromLatin1(key);
    if (!p.contains(name)) continue;
    bar->setProperty(property, p.value(name).toInt());
    mCurrentParameters.insert(name, p.value(name).toInt());
  }
}

void Editor2DWidget::onFillColorClick() {
  if (!mUpdatingEditor) chooseColor(QStringLiteral("fillColor"));
}

// The signal carries no colour: it only asks for a new one, which the dialog then supplies.
void Editor2DWidget::onStrokeColorChanged() {
  if (!mUpdatingEditor) chooseColor(QStringLiteral("borderColor"));
}

void Editor2DWidget::onStrokeSizeChanged(int pValue) {
  if (mUpdatingEditor) return;
  setParameterValue(QStringLiteral("borderSize"), pValue);
  // The arrow heads grow with the stroke but never fall below 9: a stroke of 2 gives max(9, 6) =
  // 9, a stroke of 5 gives 15.
  const int arrowHead = std::max(9, 3 * pValue);
  setParameterValue(QStringLiteral("arrowHeadEndSize"), arrowHead);
  setParameterValue(QStringLiteral("arrowHeadStartSize"), arrowHead);
}

void Editor2DWidget::onArrowHeadStartChanged(int pValue) {
  if (!mUpdatingEditor) setParameterValue(QStringLiteral("arrowHeadStart"), pValue);
}

void Editor2DWidget::onArrowHeadEndChanged(int pValue) {
  if (!mUpdatingEditor) setParameterValue(QStringLiteral("arrowHeadEnd"), pValue);
}

void Editor2DWidget::onFontFamilyChanged(const QString& pFamily) {
  if (!mUpdatingEditor) setParameterValue(QStringLiteral("fontFamily"), pFamily);
}

void Editor2DWidget::onFontSizeChanged(int pValue) {
  if (!mUpdatingEditor) setParameterValue(QStringLiteral("fontSize"), pValue);
}

void Editor2DWidget::onFontColorChanged() {
  if (!mUpdatingEditor) chooseColor(QStringLiteral("fontColor"));
}

// Goes through the context and does not hide the bar itself; that is left to onEditableChanged,
// once the controller is no longer editable.
void Editor2DWidget::onCloseEditor() {
  if (mContext) mContext->setActiveCameraId(mContext->getActiveCameraId(), false);
}

void Editor2DWidget::onEditor2DSelectionChanged() {
  const kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing || !mQuickEditor) return;
  // Unlike hasPrimitivesToDelete, this does not ask whether the sketch is visible, so the button
  // does not depend on the camera's position.
  mQuickEditor->setProperty("deleteIsVisible", drawing->isEditable() && !drawing->activePrimitives().empty());
}

void Editor2DWidget::onDeleteButton() {
  if (kv::drawing::controller::DrawingController* drawing = controller())
    drawing->deletePrimitives(drawing->activePrimitives());
}

// Makes sure the active camera has a drawing before it is shown, and follows that camera from then
// on.
void Editor2DWidget::onActiveCameraChanged() {
  kv::asset::Container* container = activeContainer();
  if (CameraModel* camera = container ? activeCamera() : nullptr) {
    // Also true when the camera names a drawing that the container no longer holds; it then gets a
    // new one.
    if (!container->getContent<DrawingModel>(camera->getDrawingId())) {
      auto* drawing = new DrawingModel();
      // The id is stored only after the container has accepted the drawing, so the camera is not
      // pointed at a drawing that was refused.
      if (container->addContent(drawing, nullptr, false)) camera->setDrawingId(drawing->getContentId());
    }
    // The same camera can become active many times, hence the unique connections. Cameras left
    // earlier stay connected, but the slots read the active camera and not the sender, so their
    // signals only repeat the current state.
    connect(camera, &CameraModel::contentModified, this, &Editor2DWidget::updateTargetCamera, Qt::UniqueConnection);
    connect(camera, &CameraModel::graphicsChanged, this, &Editor2DWidget::onDrawingModelChanged, Qt::UniqueConnection);
    updateTargetCamera();
  }
  // Needed without a camera too: this call is what takes the old sketch off the controller.
  onDrawingModelChanged();
}

void Editor2DWidget::onDrawingModelChanged() {
  kv::drawing::controller::DrawingController* drawing = controller();
  if (!drawing) return;
  // Without an active camera both the sketch and the legend are cleared.
  if (!mContext || mContext->getActiveCameraId().isEmpty()) {
    drawing->setModel(nullptr, nullptr);
    drawing->setLegendModel(nullptr);
    return;
  }
  kv::asset::Container* container = activeContainer();
  CameraModel* camera = activeCamera();
  // A camera can only have come from the active container, so the container is not null when it is
  // used here.
  DrawingModel* model = camera ? container->getContent<DrawingModel>(camera->getDrawingId()) : nullptr;
  // When no drawing is found the controller keeps the one it has. That is why insertPicture
  // compares the stores before it adds anything.
  if (model) drawing->setModel(model->model(), model->getContainer());
}

void Editor2DWidget::onAllowDrawingEditChanged(bool pAllowed) {
  if (kv::drawing::controller::DrawingController* drawing = controller()) drawing->setEditable(pAllowed);
}

void Editor2DWidget::updateTargetCamera() {
  CameraModel* camera = activeCamera();
  // Without a valid camera the last target stays in force and the sketch's visibility is left
  // alone.
  if (!camera || !camera->isValid()) return;
  camera->convertToQz(mTargetCamera);
  checkCameraIsAligned();
}

// Called from the frame and after each change of the target, so the sketch appears or disappears
// whichever of the two cameras has moved.
void Editor2DWidget::checkCameraIsAligned() {
  kv::drawing::controller::DrawingController* drawing = controller();
  qz::qzEngineInterface* engine = engineOf(mApplication);
  const qz::qzCamera* camera = engine ? engine->getCamera() : nullptr;
  if (!drawing || !camera) return;
  drawing->setVisible(camera->isCameraFrameSimilar(mTargetCamera, kLocationTolerance, kFrameTolerance), false);
}

void Editor2DWidget::insertPictureFromFile() {
  kal::qzDMIApplication* application = mApplication;
  if (!application) return;
  // Frames stop while the dialog is open. They must be resumed before the first return that
  // follows it, or the view would stay frozen after a cancelled dialog.
  application->setUpdateEngineEnabled(false);
  QSettings& settings = application->getSettings();
  const QString folder =
      settings.value(QLatin1String(kFolderKey), QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8()))
          .toString();
  // This editor may be deleted in the dialog's event loop; the frames are
  // resumed through the application all the same.
  const QPointer<Editor2DWidget> alive(this);
  const auto dialog = mDialogs.openPicture;
  const QString path = dialog(folder);
  application->setUpdateEngineEnabled(true);
  if (!alive || path.isEmpty()) return;
  const QString chosenFolder = QFileInfo(path).absolutePath();
  // Written only when the folder differs from the one offered, so choosing from the same place
  // again does not touch the settings.
  if (chosenFolder != folder) settings.setValue(QLatin1String(kFolderKey), chosenFolder);
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) insertPicture(&file);
}

// Covers reading, refusal and insertion. An unreadable picture gets no message: it passes the size
// test and insertInto then returns false for it.
bool Editor2DWidget::insertPicture(QIODevice* device) {
  const SketchPicture picture = SketchPicture::Read(device);
  // The limit is 9 * 1024 * 1024 = 9437184 pixels. A picture of 4096x2160 has 8847360 and passes;
  // one of 4096x2400 has 9830400 and is refused.
  if (picture.status() == SketchPicture::Status::TooBig) {
    const auto refuse = mDialogs.refuse; // a message box: as for the other dialogs
    refuse(QCoreApplication::translate("Editor2DWidget", "Image too big"),
                    QCoreApplication::translate(
                        "Editor2DWidget", "Your image is too big (%1x%2).\nMaximum resolution is limit to 9MPx (eg 4096x2160).")
                        .arg(picture.size().width())
                        .arg(picture.size().height()));
    return false;
  }
  // Looked up only after the picture has been read, so a refusal for size does not depend on a
  // controller, a task or a view being present.
  kv::drawing::controller::DrawingController* drawing = controller();
  kv::asset::Container* container = activeContainer();
  KevranePlugin* plugin = pluginOf(mApplication);
  QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
  // The active task may change while the sketch of another task's camera
  // stays on view: the bytes go only to the store its pictures are read from.
  if (!drawing || !container || !view || drawing->editExternalResources() != container) return false;
  // The view's size goes along because the picture is scaled down when it would not fit into the
  // view.
  return picture.insertInto(*drawing, *container, view->size());
}

} // namespace kv::client
