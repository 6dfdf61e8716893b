#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/AssetIds.h>

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class QDropEvent;
class QMenu;

namespace Ui {
class TabSessionWidget;
}

namespace kal {
class qzDMIApplication;
}

namespace kv {
class KevranePlugin;
}

namespace kv::asset {
class Container;
}

namespace kv::client {

class ContextInterface;
class GenericMoveReceiver;
class Session;
class TabTaskWidget;

/// The task bar of the main widget: the consultation task's button, then a
/// tab per task of the session in the session's order, then the new-task
/// button; it follows the session's tasks and the context's active task,
/// scrolls when the tabs do not fit, and writes the order of dropped tabs
/// into the session document.
///
/// Owns its form, its tabs, its drop receiver and its new-task menu; the
/// session and the context are the plug-in's, not owned, and may go first.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT TabSessionWidget : public QWidget {
  Q_OBJECT

public:
  TabSessionWidget(kal::qzDMIApplication* application, QWidget* parent = nullptr);
  ~TabSessionWidget() override;

  /// Follows the session's tasks (rebuilding the tabs for a new session)
  /// and the context's active task, and rebuilds the new-task menu, with
  /// "Download" while connected. Either may be null.
  void setSession(Session* session, ContextInterface* context);
  Session* getSession() const;
  ContextInterface* getContext() const;

  /// The tabs, in the session's order.
  const std::vector<TabTaskWidget*>& getTabs() const { return mTabs; }
  /// The drop target of the scroll area (the bar outside any tab).
  GenericMoveReceiver* getMoveReceiver() const { return mReceiver.get(); }
  /// The new-task menu of both add buttons; null before setSession.
  QMenu* getNewTaskMenu() const { return mNewTaskMenu.get(); }

  /// When that task is the active one, activates the task of the tab on its
  /// right, else on its left, else the consultation task.
  void activateNextTask(const kv::asset::tContainerId& id);

public slots:
  void clearTabSession();
  void onSessionChanged();
  void onTaskCreated(kv::asset::Container* container, int index);
  void onTaskRemoved(const kv::asset::tContainerId& id);
  void onTaskMoved(const kv::asset::tContainerId& id, int destination);
  void onActiveTaskChanged(const kv::asset::tContainerId& id);
  void updateAddButtonPosition();
  void ensureLastTaskVisible();

protected slots:
  void on_consultationButton_clicked();
  void onNewTaskTriggered();
  void onDisplayCloud();
  void on_previousScrollButton_clicked();
  void on_nextScrollButton_clicked();
  void onScrollBarChanged(int);
  void onMove(int origin, int destination);
  void onDrop(QDropEvent* event);

protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

  /// True while cloud operations are possible.
  virtual bool isConnected() const;

private:
  kv::asset::tContainerId consultationTaskId() const;
  void connectSession();

  std::unique_ptr<Ui::TabSessionWidget> mUi;
  kal::qzDMIApplication* mApplication;
  KevranePlugin* mPlugin;
  std::unique_ptr<GenericMoveReceiver> mReceiver;
  std::unique_ptr<QMenu> mNewTaskMenu;
  QPointer<Session> mSession;
  QPointer<ContextInterface> mContext;
  std::vector<TabTaskWidget*> mTabs;
};

} // namespace kv::client
