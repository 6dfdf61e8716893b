#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QObject>

#include <utility>
#include <vector>

class QMenu;
class QPoint;

namespace kv::client {
class ExportProfilBuilder;
}

namespace kv::asset {

class Container;

/// The task object that a task library creates for one container of its
/// types: it hands the type's tools and views to the services while the
/// task is the active one.
///
/// The container is not owned and may be destroyed first: editContainer()
/// is then null and getContainerId() still names it. The task is created
/// without a Qt parent and belongs to its library. GUI thread only.
class TASKCORE_EXPORT TaskInterface : public QObject {
  Q_OBJECT

public:
  using tExportProfilBuilders =
      std::vector<std::pair<QString, kv::client::ExportProfilBuilder*>>;

  /// `container` may be null (the id is then empty).
  explicit TaskInterface(Container* container);
  ~TaskInterface() override;
  TaskInterface(const TaskInterface&) = delete;
  TaskInterface& operator=(const TaskInterface&) = delete;

  /// Appends the export-profile builders this task contributes.
  virtual void getExportProfilBuilders(tExportProfilBuilders& builders) const = 0;
  /// Adds the task's entries to a context menu opened at `position`; none
  /// by default.
  virtual void addContextMenuActions(QMenu* menu, const QPoint& position) const;

  Container* editContainer() const { return mContainer; }
  const QByteArray& getContainerId() const { return mContainerId; }
  bool isTaskActive() const { return mTaskActive; }

  /// While the task is inactive, every call first switches the container's
  /// documents off, cancelling what they had pending. A change of state is
  /// stored, the documents accept updates exactly when the task is now
  /// active, and onTaskActiveChanged is told.
  void setTaskActive(bool active);

  /// Lets the container's configuration contexts, then its object groups'
  /// solvers, accept updates (solvers restart) or stops and cancels them.
  /// Nothing for a null container.
  static void SetAsyncDocumentAcceptUpdateOnContainer(Container* container, bool accept);

signals:
  void taskIsReady(bool ready);

protected:
  /// Called by setTaskActive after a change, with the new state.
  virtual void onTaskActiveChanged(bool active) = 0;

private slots:
  void onContainerDestroyed();

private:
  Container* mContainer;
  QByteArray mContainerId;
  bool mTaskActive = false;
};

} // namespace kv::asset
