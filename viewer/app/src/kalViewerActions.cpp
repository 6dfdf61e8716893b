/*
 * Implements the viewer's four built-in actions, for culling, X-ray, rendering mode and navigation
 * mode, on a common base. Two of them keep their state in the checked flag, the other two as an
 * integer key in the action's data, and the same numbers index the map of texts and icons. A state
 * string, a reset and a click all arrive at triggered(), whose handler reads the state back from
 * the action and applies it. The state must therefore be in place before the trigger fires.
 */
#include <KalViewer/kalViewerActions.h>

#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <QCoreApplication>
#include <QSettings>

#if __has_include(<KalKernel/KalNavigationManager.h>)
#include <KalKernel/KalNavigationManager.h>
#define KALVIEWER_HAS_NAVIGATION 1
#endif

namespace kal {

namespace {

// The text must match the source text in the translation files letter for letter; translate
// returns it unchanged when it finds no entry.
QString actionText(const char* text) { return QCoreApplication::translate("KalActions", text); }
QString statusText(const char* text) { return QCoreApplication::translate("", text); }

// Null when there is no renderer, so callers test the result. They ask again on each trigger
// instead of keeping the pointer.
qz::qzEngineInterface* engineOf(qzDMIApplication* application) {
  qzDMRenderer* renderer = application->getDMRenderer();
  return renderer ? renderer->getEngine() : nullptr;
}

QIcon iconWithDisabled(const QString& normal, const QString& disabled) {
  QIcon icon;
  icon.addFile(normal, QSize(), QIcon::Normal);
  icon.addFile(disabled, QSize(), QIcon::Disabled);
  return icon;
}

// Checkable actions keep their state in the checked flag: the trigger
// toggles it, so starting from the opposite ends on the asked state and
// fires `triggered()`.
void setCheckedState(QAction& action, const QString& state) {
  // For "enabled" this clears the flag and the trigger sets it; for "disabled" it sets the flag
  // and the trigger clears it. Any other string counts as enabled.
  action.setChecked(state == QLatin1String("disabled"));
  action.activate(QAction::Trigger);
}

void setDataState(QAction& action, int key) {
  // Must come before the trigger, because the handlers read data() to learn the new state.
  action.setData(key);
  action.activate(QAction::Trigger);
}

} // namespace

// The application is used at once for its action manager, so it must not be null, and it must
// outlive the action, whose handlers go on using it.
kalBuiltInAction::kalBuiltInAction(const QString& standardName, const QString& text, qzDMIApplication* application)
    : kalAction(standardName, text, application->getActionManager()), mApplication(application) {}

// Runs the action's handler too, as the string setters trigger it, so the default is applied and
// not just recorded.
void kalBuiltInAction::reset() { setStateFromString(defaultState()); }

// Back-face culling.

kalBackfaceCullingAction::kalBackfaceCullingAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("CullState"), actionText("Enables/Disables Backface culling"), application) {
  setCheckable(true);
  tStateVisualizationMap map;
  // Key 1 is shown while the action is checked and key 0 while it is not.
  map.insert(1, {actionText("Enabled"), QIcon(QStringLiteral(":/states/States/backFaceCullingON.png"))});
  map.insert(0, {actionText("Disabled"), QIcon(QStringLiteral(":/states/States/backFaceCullingOFF.png"))});
  setStateVisualizationMap(map);
  // Bound to triggered and not to toggled: setCheckedState's preparing setChecked may emit toggled
  // with the opposite state, which must not reach the engine.
  connect(this, &QAction::triggered, this, &kalBackfaceCullingAction::onTriggered);
}

QString kalBackfaceCullingAction::defaultState() const { return QStringLiteral("enabled"); }

QString kalBackfaceCullingAction::stateToString() const {
  return isChecked() ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

void kalBackfaceCullingAction::setStateFromString(const QString& state) { setCheckedState(*this, state); }

void kalBackfaceCullingAction::onTriggered() {
  const bool enabled = isChecked();
  // Set before the engine is looked up, so the text follows the flag even when there is no engine.
  updateActionGuiName(enabled ? statusText("Backface culling enabled") : statusText("Backface culling disabled"));
  qz::qzEngineInterface* engine = engineOf(mApplication);
  if (!engine) return;
  engine->setBackFaceCulling(enabled);
  // The engine may have no scene yet; the culling flag is set on it all the same.
  if (qz::qzScene* scene = engine->getScene()) scene->setDirty(8, false, false);
}

// X-ray.

kalXRayAction::kalXRayAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("XRay"), actionText("Enables/Disables the X-Ray navigation mode"), application) {
  setCheckable(true);
  const QString on = QStringLiteral(":/states/States/xRayON.png");
  const QString off = QStringLiteral(":/states/States/xRayOFF.png");
  tStateVisualizationMap map;
  // The same picture serves the disabled mode, because Qt would otherwise derive a greyed one from
  // the normal icon.
  map.insert(1, {actionText("Enabled"), iconWithDisabled(on, on)});
  map.insert(0, {actionText("Disabled"), iconWithDisabled(off, off)});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalXRayAction::onTriggered);
}

QString kalXRayAction::defaultState() const { return QStringLiteral("disabled"); }

QString kalXRayAction::stateToString() const {
  return isChecked() ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

void kalXRayAction::setStateFromString(const QString& state) { setCheckedState(*this, state); }

void kalXRayAction::onTriggered() {
  const bool enabled = isChecked();
  // X-ray is a switch of the renderer itself, so this handler does not go through engineOf.
  if (qzDMRenderer* renderer = mApplication->getDMRenderer()) renderer->setXRayEnabled(enabled);
  updateActionGuiName(enabled ? statusText("X-Ray navigation mode enabled")
                              : statusText("X-Ray navigation mode disabled"));
}

// Rendering mode.

kalRenderingModeAction::kalRenderingModeAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("renderingMode"), actionText("Changes the rendering mode"), application) {
  setCheckable(false);
  // One picture stands for both modes while the action is disabled.
  const QString disabled = QStringLiteral(":/states/States/renderingDisabled.png");
  tStateVisualizationMap map;
  map.insert(0, {actionText("Standard"), iconWithDisabled(QStringLiteral(":/states/States/renderingStd.png"), disabled)});
  map.insert(1, {actionText("Wireframe"),
                 iconWithDisabled(QStringLiteral(":/states/States/renderingWireframe.png"), disabled)});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalRenderingModeAction::onTriggered);
}

QString kalRenderingModeAction::defaultState() const { return QStringLiteral("standard"); }

QString kalRenderingModeAction::stateToString() const {
  return data().toInt() == 1 ? QStringLiteral("wireframe") : QStringLiteral("standard");
}

void kalRenderingModeAction::setStateFromString(const QString& state) {
  // Only the exact word "wireframe" gives key 1; all else gives 0.
  setDataState(*this, state == QLatin1String("wireframe") ? 1 : 0);
}

void kalRenderingModeAction::onTriggered() {
  const bool wireframe = data().toInt() == 1;
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->setWireframe(wireframe);
  updateActionGuiName(wireframe ? statusText("Wireframe rendering") : statusText("Standard rendering"));
}

// Navigation mode.

kalNavigationModeAction::kalNavigationModeAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("changeNavigationMode"), actionText("Changes the navigation mode"), application) {
  setCheckable(false);
  tStateVisualizationMap map;
  // The keys must agree with the cases of stateToString, the keys of setStateFromString and the
  // order of texts in onTriggered.
  map.insert(1, {actionText("Orbit mode"), QIcon(QStringLiteral(":/states/States/arcBall.png"))});
  map.insert(0, {actionText("Fly mode"), QIcon(QStringLiteral(":/states/States/fly.png"))});
  map.insert(2, {actionText("Examine mode"), QIcon(QStringLiteral(":/states/States/examine.png"))});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalNavigationModeAction::onTriggered);
}

// Not a constant: it returns the mode that onTriggered saved last, or "arcball" when nothing is
// stored.
QString kalNavigationModeAction::defaultState() const {
  return mApplication->getSettings().value(QStringLiteral("controller"), QStringLiteral("arcball")).toString();
}

QString kalNavigationModeAction::stateToString() const {
  switch (data().toInt()) {
  case 0:
    return QStringLiteral("fly");
  case 2:
    return QStringLiteral("examine");
  default:
    return QStringLiteral("arcball");
  }
}

void kalNavigationModeAction::setStateFromString(const QString& state) {
  // Orbit is the fallback, so "arcball" and an unknown stored word both give key 1.
  int key = 1;
  if (state == QLatin1String("examine")) key = 2;
  else if (state == QLatin1String("fly")) key = 0;
  setDataState(*this, key);
}

void kalNavigationModeAction::onTriggered() {
  KalNavigationManager* navigation = mApplication->getNavigationManager();
  // With no manager the key stays in the action's data, but neither the text nor the setting
  // changes.
  if (!navigation) return;
  const int mode = data().toInt();
#ifdef KALVIEWER_HAS_NAVIGATION
  // An unknown value is handed on as it is, as the kernel decides what it means.
  navigation->setNavigationMode(static_cast<KalNavigationManager::NavigationMode>(mode), true);
#endif
  static const char* const texts[] = {"Fly Mode", "Orbit Mode", "Examine Mode"};
  // The range check guards the array: key 2 picks "Examine Mode", while key 7 would leave the
  // former text.
  if (mode >= 0 && mode <= 2) updateActionGuiName(statusText(texts[mode]));
  // Saved on every trigger that finds a manager, which makes this mode the next default.
  mApplication->getSettings().setValue(QStringLiteral("controller"), stateToString());
}

} // namespace kal
