#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <KalKernel/kalAction.h>

namespace kv::client {

/// Base of the actions whose whole behaviour is one operation run on every
/// trigger; class templates over an element type derive from it and only
/// implement executeAction(). Owned by its action manager; GUI thread.
class TASKCORE_EXPORT TemplateActionObject : public kal::kalAction {
  Q_OBJECT

public:
  TemplateActionObject(const QString& name, const QString& guiName,
                       kal::kalActionManager* manager);
  ~TemplateActionObject() override;

public slots:
  virtual void executeAction() = 0;

protected slots:
  void onTriggered();
};

} // namespace kv::client
