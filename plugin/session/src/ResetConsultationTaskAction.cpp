/*
 * Forwards a trigger to the session, which resets its consultation task; without a plug-in or
 * session the trigger does nothing.
 */
#include <LumerisPlugin/ResetConsultationTaskAction.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/Session.h>

namespace kv::client {

ResetConsultationTaskAction::ResetConsultationTaskAction(kal::qzDMIApplication* application)
    : CommandAction("ResetConsultationTaskAction", "Reset", ManagerOf(application)), mApplication(application) {
  connect(this, &QAction::triggered, this, &ResetConsultationTaskAction::onTriggered);
}

void ResetConsultationTaskAction::onTriggered() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (Session* session = plugin ? plugin->editSession() : nullptr) session->resetConsultationTask();
}

} // namespace kv::client
