/*
 * Adds a command that asks the main widget to show its session view; the trigger does nothing when
 * the plug-in or that widget cannot be found.
 */
#include <LumerisPlugin/ShowSessionAction.h>

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

namespace kv::client {

ShowSessionAction::ShowSessionAction(kal::qzDMIApplication* application)
    : CommandAction("ShowSessionAction", "Tasks manager", ManagerOf(application)), mApplication(application) {
  connect(this, &QAction::triggered, this, &ShowSessionAction::onTriggered);
}

void ShowSessionAction::onTriggered() {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (KevraneWidget* mainWidget = plugin ? plugin->editKevraneWidget() : nullptr)
    mainWidget->showSessionView(true, false);
}

} // namespace kv::client
