#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QAction>
#include <QIcon>
#include <QMap>
#include <QPair>
#include <QString>

class QContextMenuEvent;
class QPoint;

namespace kal {

class kalActionManager;

/// A user command: a Qt action with a fixed standard name (its registry
/// key), a translatable GUI name, an optional table of how each state is
/// shown, and a state that a review project stores as text. Creating an
/// action does not register it (kalActionManager::addAction). GUI thread.
class KALKERNEL_EXPORT kalAction : public QAction {
  Q_OBJECT
public:
  using tStateVisualizationMap = QMap<int, QPair<QString, QIcon>>;

  /// No parent, application-wide shortcut context.
  kalAction(const QString& standardName, const QString& guiName, kalActionManager* manager);
  ~kalAction() override;

  /// Back to the initial state (before a project is loaded or closed).
  virtual void reset() {}
  virtual bool shouldBeSavedInProject() const { return false; }
  virtual QString stateToString() const { return QString(); }
  virtual void setStateFromString(const QString&) {}
  virtual void triggerContextMenu(const QPoint&) {}

  const QString& getActionStdName() const { return mStdName; }
  QString getActionGuiName() const { return text(); }
  void updateActionGuiName(const QString& name) { setText(name); }
  kalActionManager* getActionManager() const { return mManager; }

  const tStateVisualizationMap& getStateVisualizationMap() const { return mStateMap; }
  /// Empties the map first; false (map left empty) for an empty argument, and
  /// for a checkable action given two entries whose keys are not 0 and 1.
  bool setStateVisualizationMap(const tStateVisualizationMap& map);

Q_SIGNALS:
  /// The state or look changed: the action's widget refreshes.
  void updateUi();

protected Q_SLOTS:
  void onContextMenu(QContextMenuEvent* event);

private:
  kalActionManager* mManager;
  const QString mStdName;
  tStateVisualizationMap mStateMap;
};

} // namespace kal
