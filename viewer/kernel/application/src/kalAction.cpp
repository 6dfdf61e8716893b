/*
 * Holds the common part of the viewer's actions and menus: Qt objects created without a parent
 * that also carry a standard name, under which the action manager files them.
 */
#include <KalKernel/kalAction.h>
#include <KalKernel/kalMenu.h>

#include <QContextMenuEvent>

namespace kal {

kalAction::kalAction(const QString& standardName, const QString& guiName, kalActionManager* manager)
    : QAction(guiName, nullptr), mManager(manager), mStdName(standardName) {
  setShortcutContext(Qt::ApplicationShortcut);
}

kalAction::~kalAction() = default;

// The old map is dropped first, so a refused map leaves none. A checkable action given two entries
// needs the keys 0 and 1: 0 and 2 are refused, and so is -1, which the unsigned cast makes huge.
bool kalAction::setStateVisualizationMap(const tStateVisualizationMap& map) {
  mStateMap.clear();
  if (map.isEmpty()) return false;
  if (map.size() == 2 && isCheckable()) {
    for (auto it = map.cbegin(); it != map.cend(); ++it)
      if (static_cast<unsigned>(it.key()) > 1u) return false;
  }
  mStateMap = map;
  return true;
}

void kalAction::onContextMenu(QContextMenuEvent* event) {
  if (event) triggerContextMenu(event->globalPos());
}

kalMenu::kalMenu(const QString& standardName, const QString& guiName)
    : QMenu(guiName, nullptr), mStdName(standardName) {}

kalMenu::~kalMenu() = default;

} // namespace kal
