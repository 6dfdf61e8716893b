#pragma once

#include <LumerisPlugin/CommandAction.h>

#include <QByteArray>

namespace kv::asset {
class Container;
}

namespace kv::client {

struct ServicesInterface;

/// "CloneTasksAction": appends to the user session a copy of the task set
/// by `setTaskId`, named with " - Copy", with new ids and never stored. A
/// task no longer in the session is not copied. The services bundle and the
/// application are not owned. GUI thread only.
class LUMERISPLUGIN_EXPORT CloneTasksAction : public CommandAction {
  Q_OBJECT
public:
  CloneTasksAction(ServicesInterface* services, kal::qzDMIApplication* application);

  /// The task copied by the next triggers.
  void setTaskId(const QByteArray& id) { mTaskId = id; }

  /// A copy of the task in no session, which the caller owns: its name
  /// followed by " - Copy", new ids for it and its contents, no stored
  /// revision. Null for a null task, or when the copy cannot be built.
  static asset::Container* cloneTask(const asset::Container* task);

protected slots:
  virtual void onTriggered();

private:
  QByteArray mTaskId;
  ServicesInterface* mServices;
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
