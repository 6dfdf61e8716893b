/*
 * Chooses between fly (0), orbit (1) and examine (2), with the key kept in the action's data. A
 * state string is turned into a key and triggers the action; onTriggered then passes the key to
 * the navigation manager and saves the mode's name under "controller". That saved name is also
 * what defaultState returns, so a reset goes back to the last stored mode.
 */
#include <KalViewer/kalNavigationModeAction.h>

#include "kalBuiltInActionSupport.h"

#include <QSettings>

#if __has_include(<KalKernel/KalNavigationManager.h>)
#include <KalKernel/KalNavigationManager.h>
// Without the manager's header the mode is not sent, but the text and the setting still follow the
// key.
#define KALVIEWER_HAS_NAVIGATION 1
#endif

namespace kal {

using namespace impl;

kalNavigationModeAction::kalNavigationModeAction(qzDMIApplication* application)
    : kalBuiltInAction(QStringLiteral("changeNavigationMode"), actionText("Changes the navigation mode"), application) {
  setCheckable(false);
  tStateVisualizationMap map;
  map.insert(1, {actionText("Orbit mode"), QIcon(QStringLiteral(":/states/States/arcBall.png"))});
  map.insert(0, {actionText("Fly mode"), QIcon(QStringLiteral(":/states/States/fly.png"))});
  map.insert(2, {actionText("Examine mode"), QIcon(QStringLiteral(":/states/States/examine.png"))});
  setStateVisualizationMap(map);
  connect(this, &QAction::triggered, this, &kalNavigationModeAction::onTriggered);
}

QString kalNavigationModeAction::defaultState() const {
  return mApplication->getSettings().value(QStringLiteral("controller"), QStringLiteral("arcball")).toString();
}

// Data that was never set converts to 0 and reads as "fly"; a key outside the map, such as 7,
// reads as "arcball".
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
  int key = 1;
  if (state == QLatin1String("examine")) key = 2;
  else if (state == QLatin1String("fly")) key = 0;
  setDataState(*this, key);
}

void kalNavigationModeAction::onTriggered() {
  KalNavigationManager* navigation = mApplication->getNavigationManager();
  // Leaves before the text and the saved setting are touched.
  if (!navigation) return;
  const int mode = data().toInt();
#ifdef KALVIEWER_HAS_NAVIGATION
  // An unknown value is handed on as it is, as the kernel decides what it means.
  navigation->setNavigationMode(static_cast<KalNavigationManager::NavigationMode>(mode), true);
#endif
  static const char* const texts[] = {"Fly Mode", "Orbit Mode", "Examine Mode"};
  if (mode >= 0 && mode <= 2) updateActionGuiName(statusText(texts[mode]));
  mApplication->getSettings().setValue(QStringLiteral("controller"), stateToString());
}

} // namespace kal
