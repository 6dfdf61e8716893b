/*
 * Switches the engine's back-face culling from a checkable action whose checked flag holds the
 * state. A click and a state string both end in triggered(), so onTriggered is the one place that
 * changes the shown text, the engine and the scene.
 */
#include <KalViewer/kalBackfaceCullingAction.h>

#include "kalBuiltInActionSupport.h"

#include <qzSceneGraph/qzScene.h>

namespace kal {

using namespace impl;

kalBackfaceCullingAction::kalBackfaceCullingAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("CullState"), actionText("Enables/Disables Backface culling"), application) {
  setCheckable(true);
  tStateVisualizationMap map;
  map.insert(1, {actionText("Enabled"), QIcon(QStringLiteral(":/states/States/backFaceCullingON.png"))});
  map.insert(0, {actionText("Disabled"), QIcon(QStringLiteral(":/states/States/backFaceCullingOFF.png"))});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalBackfaceCullingAction::onTriggered);
}

QString kalBackfaceCullingAction::defaultState() const { return QStringLiteral("enabled"); }

QString kalBackfaceCullingAction::stateToString() const {
  return isChecked() ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

// Any string but "disabled" enables: the flag is first cleared, then the trigger toggles it to
// checked and runs onTriggered.
void kalBackfaceCullingAction::setStateFromString(const QString& state) { setCheckedState(*this, state); }

void kalBackfaceCullingAction::onTriggered() {
  const bool enabled = isChecked();
  updateActionGuiName(enabled ? statusText("Backface culling enabled") : statusText("Backface culling disabled"));
  qz::qzEngineInterface* engine = engineOf(mApplication);
  // Without an engine the flag and the text have still changed.
  if (!engine) return;
  engine->setBackFaceCulling(enabled);
  if (qz::qzScene* scene = engine->getScene()) scene->setDirty(8, false, false);
}

} // namespace kal
