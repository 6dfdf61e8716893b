/*
 * Turns the renderer's X-ray mode on and off from a checkable action. The checked flag is the
 * state, and setting it from a string triggers the action, so onTriggered also serves state
 * strings and resets.
 */
#include <KalViewer/kalXRayAction.h>

#include "kalBuiltInActionSupport.h"

namespace kal {

using namespace impl;

kalXRayAction::kalXRayAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("XRay"), actionText("Enables/Disables the X-Ray navigation mode"), application) {
  setCheckable(true);
  const QString on = QStringLiteral(":/states/States/xRayON.png");
  const QString off = QStringLiteral(":/states/States/xRayOFF.png");
  tStateVisualizationMap map;
  // Giving the icon for the disabled mode too keeps Qt from deriving a greyed version.
  map.insert(1, {actionText("Enabled"), iconWithDisabled(on, on)});
  map.insert(0, {actionText("Disabled"), iconWithDisabled(off, off)});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalXRayAction::onTriggered);
}

QString kalXRayAction::defaultState() const { return QStringLiteral("disabled"); }

QString kalXRayAction::stateToString() const {
  return isChecked() ? QStringLiteral("enabled") : QStringLiteral("disabled");
}

// Any string but "disabled" turns X-ray on.
void kalXRayAction::setStateFromString(const QString& state) { setCheckedState(*this, state); }

void kalXRayAction::onTriggered() {
  const bool enabled = isChecked();
  // Without a renderer the flag and text still change, but nothing is stored for a later one.
  if (qzDMRenderer* renderer = mApplication->getDMRenderer()) renderer->setXRayEnabled(enabled);
  updateActionGuiName(enabled ? statusText("X-Ray navigation mode enabled")
                              : statusText("X-Ray navigation mode disabled"));
}

} // namespace kal
