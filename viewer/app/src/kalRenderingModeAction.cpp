/*
 * Switches the engine between standard (0) and wireframe (1) drawing, with the key kept in the
 * action's data rather than in a checked flag. Setting a state from a string stores the key and
 * triggers the action, so it takes the same path as a user's choice.
 */
#include <KalViewer/kalRenderingModeAction.h>

#include "kalBuiltInActionSupport.h"

namespace kal {

using namespace impl;

kalRenderingModeAction::kalRenderingModeAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("renderingMode"), actionText("Changes the rendering mode"), application) {
  setCheckable(false);
  const QString disabled = QStringLiteral(":/states/States/renderingDisabled.png");
  tStateVisualizationMap map;
  map.insert(0, {actionText("Standard"), iconWithDisabled(QStringLiteral(":/states/States/renderingStd.png"), disabled)});
  map.insert(1, {actionText("Wireframe"),
                 iconWithDisabled(QStringLiteral(":/states/States/renderingWireframe.png"), disabled)});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalRenderingModeAction::onTriggered);
}

QString kalRenderingModeAction::defaultState() const { return QStringLiteral("standard"); }

// Data that was never set converts to 0, which agrees with the default "standard".
QString kalRenderingModeAction::stateToString() const {
  return data().toInt() == 1 ? QStringLiteral("wireframe") : QStringLiteral("standard");
}

// An unknown or empty string falls back to standard.
void kalRenderingModeAction::setStateFromString(const QString& state) {
  setDataState(*this, state == QLatin1String("wireframe") ? 1 : 0);
}

void kalRenderingModeAction::onTriggered() {
  const bool wireframe = data().toInt() == 1;
  // The engine is looked up on each trigger; without one, only the text changes.
  if (qz::qzEngineInterface* engine = engineOf(mApplication)) engine->setWireframe(wireframe);
  updateActionGuiName(wireframe ? statusText("Wireframe rendering") : statusText("Standard rendering"));
}

} // namespace kal
