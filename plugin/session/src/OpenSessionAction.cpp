/*
 * Opens a session file, either one preset in mSessionFile or one the user picks, after checking
 * that the current session may be left. The loading itself is done by the main widget.
 */
#include <LumerisPlugin/OpenSessionAction.h>

#include "SessionFileDialog.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/qzDMIApplication.h>

#include <QCoreApplication>

namespace kv::client {

OpenSessionAction::OpenSessionAction(kal::qzDMIApplication* application)
    : kal::kalAction(QStringLiteral("OpenSessionAction"), QCoreApplication::translate("OpenSessionAction", "Open"),
                     application ? application->getActionManager() : nullptr),
      mApplication(application) {
  connect(this, &QAction::triggered, this, &OpenSessionAction::onTriggered);
}

OpenSessionAction::~OpenSessionAction() = default;

void OpenSessionAction::onTriggered() {
  const bool proceed = MayLeaveSession(mApplication, this);
  QString path;
  // Taken before the refusal is acted on, so a preset path is used up even when the user stays,
  // and cannot reappear at a later trigger.
  path.swap(mSessionFile);
  if (!proceed) return;
  if (path.isEmpty()) {
    path = AskSessionFile(mApplication, nullptr, QCoreApplication::translate("OpenSessionAction", "Open session"),
                          false);
    // An empty answer from the dialog ends the command with the current session untouched.
    if (path.isEmpty()) return;
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (KevraneWidget* mainWidget = plugin ? plugin->editKevraneWidget() : nullptr) mainWidget->openSessionFile(path);
}

} // namespace kv::client
