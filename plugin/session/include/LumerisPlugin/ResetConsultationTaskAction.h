/*
 * Declares a triggerable command, relying on CommandAction.h for the export macro and the
 * application's declaration.
 */
#pragma once

#include <LumerisPlugin/CommandAction.h>

namespace kv::client {

/// "ResetConsultationTaskAction": resets the consultation task's filters.
class LUMERISPLUGIN_EXPORT ResetConsultationTaskAction : public CommandAction {
  Q_OBJECT
public:
  explicit ResetConsultationTaskAction(kal::qzDMIApplication* application);

protected slots:
  // Being virtual, a connection to this slot runs a subclass's override.
  virtual void onTriggered();

private:
  kal::qzDMIApplication* mApplication;
};

} // namespace kv::client
