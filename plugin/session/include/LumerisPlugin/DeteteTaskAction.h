#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <QPointer>

namespace kv::asset {
class Container;
}

namespace kv::client {

/// "DeteteTaskAction": asks whether to take the task set by `setContainer`
/// out of the user session ("REMOVE" for a task stored in the database,
/// "DELETE" for one never stored) and on Ok moves the active task away from
/// it, removes it and clears the undo history. The task is forgotten after
/// every trigger; one removed or deleted in between is not asked about.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT DeteteTaskAction : public CommandAction {
  Q_OBJECT
public:
  explicit DeteteTaskAction(kal::qzDMIApplication* application);
  /// Not owned; forgotten when it is deleted.
  void setContainer(asset::Container* container);
  asset::Container* getContainer() const;

protected slots:
  virtual void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
  QPointer<asset::Container> mContainer;
};

} // namespace kv::client
